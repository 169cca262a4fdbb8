#pragma once
// Everything about each status code, one row per code: its text, its message
// box, whether the host hears it, and whether it is a failure or the
// completion. The setup tells through it; setuphost asks it what a message was.
#include <windows.h>
#include <cstddef>
#include <iterator>
#include "report/status_codes.h"
#include "resources/resource.h"

// How a code's box takes its text.
enum StatusBox : unsigned char {
    NoBox,
    BoxAsLoaded,      // showMessage, the text as loaded
    BoxWithProduct,   // showMessage, the text a format of productName and productVersion
    BoxWithArgument,  // showMessageWith, the text a format of its one string argument
};

// Whether the unattended run sends the code to the host, and every run logs
// it; with an argument the text is a format of it. The uninstall's steps are
// logged with their codes too, though no host ever runs an uninstall.
enum StatusHost : unsigned char { NotSent, Sent };

// What the code says about the run; for a code the host hears, the second
// byte of its number says the same.
enum StatusKind : unsigned char {
    Progress,  // a step, information or a question
    Failure,
    Completion,
};

struct StatusRow {
    StatusCode code;
    UINT text;     // the box's text and the host's, one string (0: neither has one)
    StatusBox box;
    UINT caption;  // the box's caption
    UINT boxType;  // the box's buttons, icon and default button
    StatusHost host;
    StatusKind kind;
    int exitCode;  // the process's exit code when the run ends on this code
};

namespace StatusBoxType {
constexpr UINT Information = MB_ICONINFORMATION;
constexpr UINT Warning = MB_ICONWARNING;
constexpr UINT Error = MB_ICONERROR;
constexpr UINT Question = MB_ICONQUESTION;
constexpr UINT OkCancelQuestion = MB_OKCANCEL | MB_ICONQUESTION;
constexpr UINT YesNoWarningNoFirst = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
constexpr UINT RetryCancelError = MB_RETRYCANCEL | MB_ICONERROR;
constexpr UINT AbortRetryIgnoreError = MB_ABORTRETRYIGNORE | MB_ICONERROR;
}  // namespace StatusBoxType

// In the order of statusCodes.
inline constexpr StatusRow statusTable[] = {
    // clang-format off
    // code                             text                         box              caption              box type                              host     kind        exit code
    {Status::Completed,                 IDS_COMPLETED,               NoBox,           0,                   0,                                    Sent,    Completion, ExitCode::Success},
    {Status::QuitAsked,                 IDS_QUIT_QUESTION,           BoxWithProduct,  IDS_CAPTION_PROMPT,  StatusBoxType::YesNoWarningNoFirst,   NotSent, Progress,   ExitCode::Cancelled},
    {Status::CheckingSystem,            IDS_CHECK_OS,                NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::SystemFound,               IDS_OS_IS,                   NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::SystemRefused,             IDS_OS_REFUSED,              BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           Sent,    Failure,    ExitCode::SystemNotSupported},
    {Status::CheckingBrowser,           IDS_CHECK_IE,                NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::BrowserFound,              IDS_IE_IS,                   NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::BrowserRefused,            IDS_IE_REFUSED,              BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           NotSent, Failure,    ExitCode::SystemNotSupported},
    {Status::CheckingConfiguration,     IDS_CHECK_CONFIG,            NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::ConfigurationTooLow,       IDS_CONFIG_LOW,              BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           NotSent, Failure,    ExitCode::SystemNotSupported},
    {Status::Initializing,              IDS_INITIALIZING,            NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::OlderVersionInstalled,     IDS_OLDER_INSTALLED,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::OkCancelQuestion,      NotSent, Progress,   ExitCode::Cancelled},
    {Status::NewerVersionInstalled,     IDS_NEWER_INSTALLED,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::OkCancelQuestion,      NotSent, Progress,   ExitCode::Cancelled},
    {Status::CreateFolderAsked,         IDS_CREATE_FOLDER_QUESTION,  BoxWithArgument, IDS_CAPTION_PROMPT,  StatusBoxType::OkCancelQuestion,      NotSent, Progress,   ExitCode::Cancelled},
    {Status::ServerAddressIrregular,    IDS_IRREGULAR_IP,            BoxAsLoaded,     IDS_CAPTION_ERROR,   StatusBoxType::Error,                 NotSent, Progress,   ExitCode::Success},
    {Status::DeleteAllAsked,            IDS_REMOVE_ALL_QUESTION,     BoxWithArgument, IDS_CAPTION_WARNING, StatusBoxType::YesNoWarningNoFirst,   NotSent, Progress,   ExitCode::Success},
    {Status::UsageAsked,                IDS_USAGE,                   BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           NotSent, Progress,   ExitCode::Success},
    {Status::SetupFileNotFound,         IDS_CANT_FIND_FILE,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::RetryCancelError,      NotSent, Failure,    ExitCode::DamagedSetup},
    {Status::InitializationFailed,      IDS_INIT_FAILED,             BoxAsLoaded,     IDS_CAPTION_ERROR,   StatusBoxType::Error,                 Sent,    Failure,    ExitCode::DamagedSetup},
    {Status::InitializationOutOfMemory, IDS_INIT_NO_MEMORY,          BoxAsLoaded,     IDS_CAPTION_WARNING, StatusBoxType::Warning,               NotSent, Failure,    ExitCode::InstallFailed},
    {Status::InstallPathTooLong,        IDS_PATH_TOO_LONG,           BoxAsLoaded,     IDS_CAPTION_WARNING, StatusBoxType::Warning,               NotSent, Failure,    ExitCode::Success},
    {Status::GroupNameTooLong,          IDS_GROUP_TOO_LONG,          BoxAsLoaded,     IDS_CAPTION_WARNING, StatusBoxType::Warning,               NotSent, Failure,    ExitCode::Success},
    {Status::UninstallFilesInUse,       IDS_FILES_IN_USE,            BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 Sent,    Failure,    ExitCode::FileInUse},
    {Status::SetupAlreadyRunning,       IDS_ALREADY_RUNNING,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 Sent,    Failure,    ExitCode::AlreadyRunning},
    {Status::DiskSpaceTooLow,           IDS_DISK_SPACE_LOW,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 Sent,    Failure,    ExitCode::DiskFull},
    {Status::BadCommandLine,            IDS_BAD_COMMAND_LINE,        BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 Sent,    Failure,    ExitCode::BadCommandLine},
    {Status::NewerVersionRefused,       IDS_NEWER_REFUSED,           NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::NewerInstalled},
    {Status::Installing,                IDS_INSTALLING,              NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::OutputFolderReady,         IDS_OUTPUT_FOLDER,           NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::FolderCreated,             IDS_CREATE_FOLDER,           NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::FileCopied,                IDS_COPY_FILE,               NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::ShortcutCreated,           IDS_CREATE_SHORTCUT,         NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::UninstallerCreated,        IDS_CREATE_UNINSTALLER,      NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::RegistryAdded,             IDS_ADD_REGISTRY,            NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::ComponentsRegistered,      IDS_REGISTER_COMPONENTS,     NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::InstallFailed,             IDS_INSTALL_ERR,             NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::CreateFailed,              IDS_CANT_CREATE,             NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::WriteFailed,               IDS_CANT_WRITE,              NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::FileInUse},
    {Status::UninstallerFailed,         IDS_UNINSTALLER_FAILED,      NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::RegistryFailed,            IDS_REGISTRY_FAILED,         NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::FolderFailed,              IDS_FOLDER_FAILED,           BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 Sent,    Failure,    ExitCode::InstallFailed},
    {Status::FileOpenFailed,            IDS_CANT_OPEN_FILE,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 NotSent, Failure,    ExitCode::FileInUse},
    {Status::TargetOpenAsked,           IDS_ERROR_OPENING,           BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::AbortRetryIgnoreError, NotSent, Failure,    ExitCode::InstallFailed},
    {Status::ExtractionFailed,          IDS_EXTRACT_FAILED,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 NotSent, Failure,    ExitCode::InstallFailed},
    {Status::ComponentsFailed,          IDS_COMPONENTS_FAILED,       NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::FileDeleted,               IDS_DELETE_FILE,             NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::FolderRemoved,             IDS_REMOVE_FOLDER,           NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::RegistryCleaned,           IDS_CLEAN_REGISTRY,          NoBox,           0,                   0,                                    Sent,    Progress,   ExitCode::Success},
    {Status::UninstallFailed,           0,                           NoBox,           0,                   0,                                    NotSent, Failure,    ExitCode::InstallFailed},
    {Status::DeleteFailed,              IDS_CANT_DELETE,             NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::RegistryCleanFailed,       IDS_CLEAN_REGISTRY_FAILED,   NoBox,           0,                   0,                                    Sent,    Failure,    ExitCode::InstallFailed},
    {Status::ServiceRunning,            IDS_SERVICE_RUNNING,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 NotSent, Failure,    ExitCode::FileInUse},
    {Status::SpareQuestion,             IDS_PLACEHOLDER_QUESTION,    BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::YesNoWarningNoFirst,   NotSent, Failure,    ExitCode::Cancelled},
    {Status::SpareNotice,               IDS_PLACEHOLDER_NOTICE,      BoxWithArgument, IDS_CAPTION_PROMPT,  StatusBoxType::Question,              NotSent, Failure,    ExitCode::InstallFailed},
    {Status::UninstallFilesStillInUse,  IDS_FILES_IN_USE_2,          BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 NotSent, Failure,    ExitCode::FileInUse},
    // clang-format on
};

// A code without its row, or rows out of the code list's order, does not compile.
static_assert(std::size(statusTable) == std::size(statusCodes), "one row for every status code");

template <typename Rule>
constexpr bool everyStatusRow(Rule rule)
{
    for (size_t i = 0; i < std::size(statusTable); ++i)
        if (!rule(statusTable[i], statusCodes[i]))
            return false;
    return true;
}
static_assert(everyStatusRow([](const StatusRow& row, StatusCode listed) { return row.code == listed; }),
              "rows in the order of the code list");
// A host tells a failure by the number's second byte and the completion by 0.
static_assert(everyStatusRow([](const StatusRow& row, StatusCode) {
                  return row.host == NotSent || ((row.kind == Failure) == (((row.code >> 8) & 0xFF) == 1) &&
                                                 (row.kind == Completion) == (row.code == Status::Completed));
              }),
              "a sent code's kind as its number says");
static_assert(everyStatusRow([](const StatusRow& row, StatusCode) {
                  return (row.box == NoBox && row.host == NotSent) || (row.text && (row.box == NoBox) == !row.caption);
              }),
              "a text for what is shown or sent, a caption for every box");
// No failure the host hears ends the process with 0; the completion does.
// (The wizard's input errors are failures that end no run.)
static_assert(everyStatusRow([](const StatusRow& row, StatusCode) {
                  return (row.host == NotSent || row.kind != Failure || row.exitCode != ExitCode::Success) &&
                         (row.kind != Completion || row.exitCode == ExitCode::Success);
              }),
              "an exit code for every failure");

// The code's row; nullptr for a code the table does not hold.
constexpr const StatusRow* findStatusRow(StatusCode code)
{
    for (const StatusRow& row : statusTable)
        if (row.code == code)
            return &row;
    return nullptr;
}

constexpr bool isFailureStatus(StatusCode code)
{
    const StatusRow* row = findStatusRow(code);
    return row && row->kind == Failure;
}

// The exit code of a run that ends on code; one no row holds is a failure.
constexpr int exitCodeOf(StatusCode code)
{
    const StatusRow* row = findStatusRow(code);
    return row ? row->exitCode : ExitCode::InstallFailed;
}

constexpr bool isCompletionStatus(StatusCode code)
{
    const StatusRow* row = findStatusRow(code);
    return row && row->kind == Completion;
}
