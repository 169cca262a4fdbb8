#pragma once

// True when folder is a drive root or a shell folder whose whole-tree delete
// would destroy data that is not the product's.
bool isProtectedFolder(const char* folder);
