#pragma once
// Files, processes and a host window for the Windows tests.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The folder of the running test program (the build's bin folder), with a trailing backslash.
std::string binFolder();
std::string stubPath();

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);
// Whether path is gone, or goes within a few seconds: the uninstaller's file
// and its folder go a moment after the uninstaller has ended.
bool goneSoon(const std::string& path);
// The names of the uninstaller's "zz~" copies in the temporary folder.
std::vector<std::string> temporaryCopies();
// Deletes a folder tree (test scratch only).
void removeTree(const std::string& folder);
// A new empty scratch folder C:\tests\<name> (no trailing backslash).
std::string freshFolder(const std::string& name);

// Copies the built stub to path with the slot set to marker and stubSize
// (stubSize 0xFFFFFFFF: the copy's own size).
bool writePatchedStub(const std::string& path, uint32_t marker, uint32_t stubSize = 0xFFFFFFFF);

// What the system reads from an image's header: the CheckSum it holds and the
// one imagehlp computes over the file, and the security directory entry.
struct ImageHeaderFacts {
    DWORD headerChecksum = 0;
    DWORD computedChecksum = 0;
    DWORD securityAddress = 0;
    DWORD securitySize = 0;
    size_t securityEntryOffset = 0;  // file offset of the entry
    size_t checksumOffset = 0;       // file offset of CheckSum
};
bool readImageHeaderFacts(const std::string& path, ImageHeaderFacts& facts);
// Whether the image at path begins with stub (an uninstaller's: its slot
// patched), CheckSum and seal apart, holds in CheckSum the non-zero checksum
// the system computes for the whole file, and in its seal that of the record behind the stub.
bool startsWithStubAndOwnChecksum(const std::string& path, std::vector<uint8_t> stub);

// Starts a command line; returns the process handle (null on failure).
HANDLE startProcess(const std::string& commandLine, const char* workingFolder = nullptr);
// Waits for a process while pumping this thread's messages; false on time-out.
bool waitProcess(HANDLE process, DWORD timeoutMs, DWORD* exitCode);
// Runs a command line to its end; returns its exit code, or -2 on time-out.
long runProcess(const std::string& commandLine, DWORD timeoutMs = 60000);
// Runs a console program with its output and errors in a file, read back
// into output; returns its exit code, or -2 on time-out.
long runCaptured(const std::string& commandLine, const std::string& outputPath, std::string& output);
// The lines of a program's output, without their line ends.
std::vector<std::string> outputLines(const std::string& output);

struct HostMessage {
    uint32_t code;
    std::string text;
};
// A message-only window that records the host messages of an unattended setup.
struct HostRecorder {
    HWND window = nullptr;
    std::vector<HostMessage> messages;
    // Called with each message as it arrives, while the setup waits for the answer.
    std::function<void(const HostMessage&)> onMessage;
};
bool createHostRecorder(HostRecorder& recorder);
void destroyHostRecorder(HostRecorder& recorder);
// Runs "SETUP -d x HANDLE [x FOLDER]" against the recorder to its end.
long runUnattended(HostRecorder& recorder, const std::string& setupPath, const char* folder = nullptr,
                   DWORD timeoutMs = 120000);
// The same against a fresh recorder (folder empty: none given); returns what
// the setup sent, a test failure when it did not exit with 0.
std::vector<HostMessage> runSetupRecorded(const std::string& setupPath, const std::string& folder);
// The messages one a line, "0x50003 TEXT", for comparing runs in a test's output.
std::string describe(const std::vector<HostMessage>& messages);

// Messages one per line, as "0xCODE text" (the form setuphost prints them in).
std::string describe(const std::vector<HostMessage>& messages);
// The host texts as a log line holds them: line breaks as blanks.
std::vector<HostMessage> asLogLines(std::vector<HostMessage> messages);
// The texts with every from replaced by to.
std::vector<HostMessage> withFolder(std::vector<HostMessage> messages, const std::string& from,
                                    const std::string& to);
// A run's log file (/LOG=): each line's time stamp checked and cut off, the
// steps with their codes, and the last line.
struct RunLog {
    std::vector<HostMessage> steps;
    std::string last;
    int unstamped = 0;  // lines without a well-formed time stamp
};
RunLog readRunLog(const std::string& path);

// Resets the process-wide setup state to its start values, with this program's resources.
void resetSetupState();

// Reads a registry string value; false when missing.
bool readRegistryString(HKEY root, const char* key, const char* name, std::string& value);

// Reads a shell link back: its target as set (SLGP_RAWPATH) and its working folder.
bool readLink(const std::string& linkPath, std::string& target, std::string& workingFolder);
