#pragma once
// Every situation the setup tells of, named once. A code's third byte is its
// subject, its second byte 1 for failures, its low byte the item; the host
// program sees the numbers, so they never change.
#include <cstdint>

using StatusCode = uint32_t;

namespace Status {

constexpr StatusCode Completed = 0x00000;
constexpr StatusCode QuitAsked = 0x00100;

constexpr StatusCode CheckingSystem = 0x10000;
constexpr StatusCode SystemFound = 0x10001;
constexpr StatusCode SystemRefused = 0x10101;
constexpr StatusCode CheckingBrowser = 0x20000;
constexpr StatusCode BrowserFound = 0x20001;
constexpr StatusCode BrowserRefused = 0x20101;
constexpr StatusCode CheckingConfiguration = 0x30000;
constexpr StatusCode ConfigurationTooLow = 0x30101;

constexpr StatusCode Initializing = 0x40000;
constexpr StatusCode OlderVersionInstalled = 0x40001;
constexpr StatusCode NewerVersionInstalled = 0x40002;
constexpr StatusCode CreateFolderAsked = 0x40003;
constexpr StatusCode ServerAddressIrregular = 0x40004;
constexpr StatusCode DeleteAllAsked = 0x40005;
constexpr StatusCode SetupFileNotFound = 0x40101;
constexpr StatusCode InitializationFailed = 0x40102;
constexpr StatusCode InitializationOutOfMemory = 0x40103;
constexpr StatusCode InstallPathTooLong = 0x40104;
constexpr StatusCode GroupNameTooLong = 0x40105;
constexpr StatusCode UninstallFilesInUse = 0x40106;

constexpr StatusCode Installing = 0x50000;
constexpr StatusCode OutputFolderReady = 0x50001;
constexpr StatusCode FolderCreated = 0x50002;
constexpr StatusCode FileCopied = 0x50003;
constexpr StatusCode ShortcutCreated = 0x50004;
constexpr StatusCode UninstallerCreated = 0x50005;
constexpr StatusCode RegistryAdded = 0x50006;
constexpr StatusCode ComponentsRegistered = 0x50009;
constexpr StatusCode InstallFailed = 0x50101;
constexpr StatusCode CreateFailed = 0x50102;
constexpr StatusCode WriteFailed = 0x50103;
constexpr StatusCode UninstallerFailed = 0x50104;
constexpr StatusCode RegistryFailed = 0x50105;
constexpr StatusCode FolderFailed = 0x50106;
constexpr StatusCode FileOpenFailed = 0x50107;
constexpr StatusCode TargetOpenAsked = 0x50108;
constexpr StatusCode ExtractionFailed = 0x50109;
constexpr StatusCode ComponentsFailed = 0x5010A;

constexpr StatusCode UninstallFailed = 0x60101;

constexpr StatusCode ServiceRunning = 0x70101;
constexpr StatusCode SpareQuestion = 0x70102;
constexpr StatusCode SpareNotice = 0x70103;
constexpr StatusCode UninstallFilesStillInUse = 0x70104;

// A code no table holds: told nowhere.
constexpr StatusCode None = 0xFFFFFFFFu;

}  // namespace Status
