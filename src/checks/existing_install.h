#pragma once

bool detectExistingInstall();
bool readProductKey(char* path, char* version, char* id);
int compareVersions(const char* first, const char* second);
void defaultInstallDir(char* out);
