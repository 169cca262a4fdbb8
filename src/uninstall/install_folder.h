#pragma once

// Counts the entries the uninstall may remove; -1 when a file is in use.
int scanInstallFolder(const char* folder);
// The recorded files that are still there.
int countPresentFiles(const char* folder);
