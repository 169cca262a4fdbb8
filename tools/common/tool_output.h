#pragma once
// What the tools share in their output: JSON through one library, the
// package's 8-bit texts turned into UTF-8 in one place, the system's reason
// for a failed call, and the version.
#include <string>
#include <nlohmann/json.hpp>

// Fields keep the order they were added in.
using Json = nlohmann::ordered_json;

// A text of the setup (package, record, host message) as UTF-8. Its 8-bit
// characters are read as Windows-1252, the product's ANSI code page.
std::string ansiToUtf8(const char* text);

// A path of the machine the tool runs on, as UTF-8: a Linux name is taken as
// UTF-8 already, a Windows one is in the system's ANSI code page.
std::string localPathToUtf8(const char* path);

// The document and a line end on stdout; indent < 0 puts it on one line.
void printJson(const Json& document, int indent);

// Why the last system call on this thread failed, as the system words it:
// strerror(errno); on Windows the message text of GetLastError(), or of errno
// where the C library failed without a system call. Call it before anything
// else can change either.
std::string systemReason();

// With --version anywhere on the command line: prints "TOOL VERSION" and
// returns true; the caller exits with 0.
bool printedVersion(const char* tool, int argc, char** argv);
