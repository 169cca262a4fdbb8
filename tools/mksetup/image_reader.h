#pragma once
// The inspect and verify commands: finished images read back.

bool inspectImage(const char* path, bool json);
bool verifyImage(const char* path, bool quiet);
