#pragma once

bool systemFolder(char* out);
// Runs the eight component operations in their fixed order, every one of them;
// true when all eight succeeded.
bool registerComponents();

enum ProductModule { ProxyModule, ImageModule, GrabberModule, ProductModuleCount };
// In the order of documentFileTypes.
enum DocumentType { RecordingType, WhiteboardType, PollType, DocumentTypeCount };

bool registerSampleGrabber();
bool registerModule(ProductModule module);
bool registerFileType(DocumentType type);
bool installVirtualPrinter();
