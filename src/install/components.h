#pragma once

bool systemFolder(char* out);
// Runs the eight component operations in their fixed order, every one of them;
// true when all eight succeeded.
bool registerComponents();
