#pragma once
// Every situation the setup tells of, named once. A code's third byte is its
// subject, its second byte 1 for failures, its low byte the item; the host
// program sees the numbers, so they never change. What a code shows and sends
// is its row in report/status_table.h, whose rows follow this list in order.
#include <cstdint>

using StatusCode = uint32_t;

// code(name, number) for every code, in number order.
#define SETUP_STATUS_CODES(code)             \
    code(Completed, 0x00000)                 \
    code(QuitAsked, 0x00100)                 \
    code(CheckingSystem, 0x10000)            \
    code(SystemFound, 0x10001)               \
    code(SystemRefused, 0x10101)             \
    code(CheckingBrowser, 0x20000)           \
    code(BrowserFound, 0x20001)              \
    code(BrowserRefused, 0x20101)            \
    code(CheckingConfiguration, 0x30000)     \
    code(ConfigurationTooLow, 0x30101)       \
    code(Initializing, 0x40000)              \
    code(OlderVersionInstalled, 0x40001)     \
    code(NewerVersionInstalled, 0x40002)     \
    code(CreateFolderAsked, 0x40003)         \
    code(ServerAddressIrregular, 0x40004)    \
    code(DeleteAllAsked, 0x40005)            \
    code(UsageAsked, 0x40006)                \
    code(SetupFileNotFound, 0x40101)         \
    code(InitializationFailed, 0x40102)      \
    code(InitializationOutOfMemory, 0x40103) \
    code(InstallPathTooLong, 0x40104)        \
    code(GroupNameTooLong, 0x40105)          \
    code(UninstallFilesInUse, 0x40106)       \
    code(SetupAlreadyRunning, 0x40107)       \
    code(DiskSpaceTooLow, 0x40108)           \
    code(BadCommandLine, 0x40109)            \
    code(NewerVersionRefused, 0x4010A)       \
    code(Installing, 0x50000)                \
    code(OutputFolderReady, 0x50001)         \
    code(FolderCreated, 0x50002)             \
    code(FileCopied, 0x50003)                \
    code(ShortcutCreated, 0x50004)           \
    code(UninstallerCreated, 0x50005)        \
    code(RegistryAdded, 0x50006)             \
    code(ComponentsRegistered, 0x50009)      \
    code(InstallFailed, 0x50101)             \
    code(CreateFailed, 0x50102)              \
    code(WriteFailed, 0x50103)               \
    code(UninstallerFailed, 0x50104)         \
    code(RegistryFailed, 0x50105)            \
    code(FolderFailed, 0x50106)              \
    code(FileOpenFailed, 0x50107)            \
    code(TargetOpenAsked, 0x50108)           \
    code(ExtractionFailed, 0x50109)          \
    code(ComponentsFailed, 0x5010A)          \
    code(FileDeleted, 0x60001)               \
    code(FolderRemoved, 0x60002)             \
    code(RegistryCleaned, 0x60003)           \
    code(UninstallFailed, 0x60101)           \
    code(DeleteFailed, 0x60102)              \
    code(RegistryCleanFailed, 0x60103)       \
    code(ServiceRunning, 0x70101)            \
    code(SpareQuestion, 0x70102)             \
    code(SpareNotice, 0x70103)               \
    code(UninstallFilesStillInUse, 0x70104)

namespace Status {

#define SETUP_STATUS_CONSTANT(name, number) constexpr StatusCode name = number;
SETUP_STATUS_CODES(SETUP_STATUS_CONSTANT)
#undef SETUP_STATUS_CONSTANT

// A code no table holds: told nowhere.
constexpr StatusCode None = 0xFFFFFFFFu;

}  // namespace Status

// What the process ends with, as deployment tools read it: the numbers
// Windows Installer uses for the same outcomes, 0 for success.
namespace ExitCode {
constexpr int Success = 0;
constexpr int FileInUse = 32;            // ERROR_SHARING_VIOLATION
constexpr int DiskFull = 112;            // ERROR_DISK_FULL
constexpr int Cancelled = 1602;          // ERROR_INSTALL_USEREXIT
constexpr int InstallFailed = 1603;      // ERROR_INSTALL_FAILURE
constexpr int AlreadyRunning = 1618;     // ERROR_INSTALL_ALREADY_RUNNING
constexpr int DamagedSetup = 1620;       // ERROR_INSTALL_PACKAGE_INVALID
constexpr int SystemNotSupported = 1633; // ERROR_INSTALL_PLATFORM_UNSUPPORTED
constexpr int NewerInstalled = 1638;     // ERROR_PRODUCT_VERSION
constexpr int BadCommandLine = 1639;     // ERROR_INVALID_COMMAND_LINE
}  // namespace ExitCode

// The codes in the order of the list: the status table's rows follow it.
#define SETUP_STATUS_LISTED(name, number) Status::name,
constexpr StatusCode statusCodes[] = {SETUP_STATUS_CODES(SETUP_STATUS_LISTED)};
#undef SETUP_STATUS_LISTED
