#pragma once

bool systemFolder(char* out);
// Runs the eight component operations in their fixed order, every one of them;
// true when all eight succeeded.
bool registerComponents();

enum ProductModule { ProxyModule, ImageModule, GrabberModule };
enum DocumentType { RecordingType, WhiteboardType, PollType };

bool registerSampleGrabber();
bool registerModule(ProductModule module);
bool registerFileType(DocumentType type);
bool installVirtualPrinter();
