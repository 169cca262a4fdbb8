#include "test_support.h"
#include <gtest/gtest.h>
#include <imagehlp.h>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include "app/own_image.h"
#include "app/setup_state.h"
#include "app/system_hash.h"
#include "format/payload_seal.h"

std::string binFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    slash[1] = '\0';
    return path;
}

std::string stubPath()
{
    return binFolder() + "stub.exe";
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    bytes.resize(size);
    bool ok = size == 0 || fread(bytes.data(), 1, size, file) == static_cast<size_t>(size);
    fclose(file);
    return ok;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

bool readImageHeaderFacts(const std::string& path, ImageHeaderFacts& facts)
{
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes) || bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return false;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    size_t nt = static_cast<size_t>(dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt + sizeof(IMAGE_NT_HEADERS64) > bytes.size())
        return false;
    const IMAGE_NT_HEADERS32* headers32 = reinterpret_cast<const IMAGE_NT_HEADERS32*>(&bytes[nt]);
    const IMAGE_NT_HEADERS64* headers64 = reinterpret_cast<const IMAGE_NT_HEADERS64*>(&bytes[nt]);
    const IMAGE_DATA_DIRECTORY* security;
    if (headers32->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        security = &headers64->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
        facts.checksumOffset = nt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.CheckSum);
    } else {
        security = &headers32->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
        facts.checksumOffset = nt + offsetof(IMAGE_NT_HEADERS32, OptionalHeader.CheckSum);
    }
    facts.securityAddress = security->VirtualAddress;
    facts.securitySize = security->Size;
    facts.securityEntryOffset = static_cast<size_t>(reinterpret_cast<const uint8_t*>(security) - bytes.data());
    return MapFileAndCheckSumA(path.c_str(), &facts.headerChecksum, &facts.computedChecksum) == CHECKSUM_SUCCESS;
}

bool startsWithStubAndOwnChecksum(const std::string& path, std::vector<uint8_t> stub)
{
    ImageHeaderFacts facts;
    std::vector<uint8_t> image;
    if (!readImageHeaderFacts(path, facts) || !readFileBytes(path, image) || image.size() < stub.size() ||
        facts.checksumOffset + 4 > stub.size())
        return false;
    if (facts.headerChecksum == 0 || facts.headerChecksum != facts.computedChecksum)
        return false;
    memcpy(&stub[facts.checksumOffset], &image[facts.checksumOffset], 4);
    // The slot: the uninstaller's marker with the stub size behind it. Its
    // seal is the record's, and must match what follows the stub.
    size_t slot = 0;
    while (slot + SlotSize <= stub.size() &&
           !(wordAt(&stub[slot]) == UninstallerMarker && wordAt(&stub[slot + 4]) == stub.size()))
        slot += 4;
    if (slot + SlotSize > stub.size())
        return false;
    memcpy(&stub[slot + SlotLengthOffset], &image[slot + SlotLengthOffset], SlotSize - SlotLengthOffset);
    PayloadSeal seal = sealInSlot(&image[slot]);
    FILE* file = fopen(path.c_str(), "rb");
    bool sealed = file && !sealIsEmpty(seal) && seal.length == image.size() - stub.size() &&
                  payloadMatchesSeal(file, stub.size(), seal, hashFileRange);
    if (file)
        fclose(file);
    return sealed && std::equal(stub.begin(), stub.end(), image.begin());
}

bool fileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void removeTree(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(entry.cFileName, ".") || !strcmp(entry.cFileName, ".."))
                continue;
            std::string path = folder + "\\" + entry.cFileName;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string freshFolder(const std::string& name)
{
    CreateDirectoryA("C:\\tests", nullptr);
    std::string folder = "C:\\tests\\" + name;
    removeTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool writePatchedStub(const std::string& path, uint32_t marker, uint32_t stubSize)
{
    std::vector<uint8_t> bytes;
    if (!readFileBytes(stubPath(), bytes))
        return false;
    const uint8_t setupBytes[4] = {0x78, 0x56, 0x34, 0x12};
    for (size_t offset = 0; offset + 8 <= bytes.size(); offset += 4) {
        if (memcmp(&bytes[offset], setupBytes, 4) != 0)
            continue;
        uint32_t size = stubSize == 0xFFFFFFFF ? static_cast<uint32_t>(bytes.size()) : stubSize;
        memcpy(&bytes[offset], &marker, 4);
        memcpy(&bytes[offset + 4], &size, 4);
        return writeFileBytes(path, bytes);
    }
    return false;
}

HANDLE startProcess(const std::string& commandLine, const char* workingFolder)
{
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, workingFolder, &startup,
                        &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

bool waitProcess(HANDLE process, DWORD timeoutMs, DWORD* exitCode)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT);
        if (waited == WAIT_OBJECT_0) {
            if (exitCode)
                GetExitCodeProcess(process, exitCode);
            return true;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (GetTickCount() - start > timeoutMs)
            return false;
    }
}

long runProcess(const std::string& commandLine, DWORD timeoutMs)
{
    HANDLE process = startProcess(commandLine);
    if (!process)
        return -3;
    DWORD exitCode = 0;
    bool finished = waitProcess(process, timeoutMs, &exitCode);
    if (!finished)
        TerminateProcess(process, 1);
    CloseHandle(process);
    return finished ? static_cast<long>(static_cast<int>(exitCode)) : -2;
}

namespace {

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        HostRecorder* recorder = reinterpret_cast<HostRecorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        HostMessage received;
        received.code = static_cast<uint32_t>(data->dwData);
        const char* text = static_cast<const char*>(data->lpData);
        size_t length = text ? strnlen(text, data->cbData) : 0;
        received.text.assign(text ? text : "", length);
        // The size counts the text and exactly one terminating NUL: a host
        // that trusts cbData must not read past the text or miss its end.
        if (!text || data->cbData != length + 1)
            ADD_FAILURE() << "host message 0x" << std::hex << received.code << std::dec << " has cbData "
                          << data->cbData << " for a text of " << length << " characters: " << received.text;
        recorder->messages.push_back(received);
        if (recorder->onMessage)
            recorder->onMessage(received);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool createHostRecorder(HostRecorder& recorder)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TestSetupHost";
    RegisterClassA(&windowClass);
    recorder.window = CreateWindowA("TestSetupHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    if (!recorder.window)
        return false;
    SetWindowLongPtrA(recorder.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
    return true;
}

void destroyHostRecorder(HostRecorder& recorder)
{
    if (recorder.window)
        DestroyWindow(recorder.window);
    recorder.window = nullptr;
}

long runUnattended(HostRecorder& recorder, const std::string& setupPath, const char* folder, DWORD timeoutMs)
{
    char line[1024];
    if (folder)
        snprintf(line, sizeof line, "\"%s\" -d x %lld x \"%s\"", setupPath.c_str(),
                 static_cast<long long>(reinterpret_cast<INT_PTR>(recorder.window)), folder);
    else
        snprintf(line, sizeof line, "\"%s\" -d x %lld", setupPath.c_str(),
                 static_cast<long long>(reinterpret_cast<INT_PTR>(recorder.window)));
    return runProcess(line, timeoutMs);
}

std::vector<HostMessage> runSetupRecorded(const std::string& setupPath, const std::string& folder)
{
    HostRecorder recorder;
    EXPECT_TRUE(createHostRecorder(recorder));
    EXPECT_EQ(runUnattended(recorder, setupPath, folder.empty() ? nullptr : folder.c_str()), 0);
    destroyHostRecorder(recorder);
    return recorder.messages;
}

void resetSetupState()
{
    releaseImage();
    setup = SetupState{};
    setup.instance = GetModuleHandleA(nullptr);
}

bool readRegistryString(HKEY root, const char* key, const char* name, std::string& value)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    char data[2048];
    DWORD size = sizeof data;
    DWORD type = 0;
    LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS)
        return false;
    value.assign(data, size && data[size - 1] == '\0' ? size - 1 : size);
    return true;
}

long runCaptured(const std::string& commandLine, const std::string& outputPath, std::string& output)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -3;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process);
    CloseHandle(file);
    if (!started)
        return -3;
    CloseHandle(process.hThread);
    DWORD exitCode = 0;
    bool finished = waitProcess(process.hProcess, 120000, &exitCode);
    CloseHandle(process.hProcess);
    std::vector<uint8_t> bytes;
    readFileBytes(outputPath, bytes);
    output.assign(bytes.begin(), bytes.end());
    return finished ? static_cast<long>(exitCode) : -2;
}

std::vector<std::string> outputLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string describe(const std::vector<HostMessage>& messages)
{
    std::string text;
    for (const HostMessage& message : messages) {
        char code[16];
        snprintf(code, sizeof code, "0x%05X ", message.code);
        text += code + message.text + "\n";
    }
    return text;
}
