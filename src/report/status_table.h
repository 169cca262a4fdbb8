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

// Whether the unattended run sends the code to the host; with an argument the
// text is a format of it.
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
    // code                             text                         box              caption              box type                              host     kind
    {Status::Completed,                 IDS_COMPLETED,               NoBox,           0,                   0,                                    Sent,    Completion},
    {Status::QuitAsked,                 IDS_QUIT_QUESTION,           BoxWithProduct,  IDS_CAPTION_PROMPT,  StatusBoxType::YesNoWarningNoFirst,   NotSent, Progress},
    {Status::CheckingSystem,            IDS_CHECK_OS,                NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::SystemFound,               IDS_OS_IS,                   NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::SystemRefused,             IDS_OS_REFUSED,              BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           Sent,    Failure},
    {Status::CheckingBrowser,           IDS_CHECK_IE,                NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::BrowserFound,              IDS_IE_IS,                   NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::BrowserRefused,            IDS_IE_REFUSED,              BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           NotSent, Failure},
    {Status::CheckingConfiguration,     IDS_CHECK_CONFIG,            NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::ConfigurationTooLow,       IDS_CONFIG_LOW,              BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Information,           NotSent, Failure},
    {Status::Initializing,              IDS_INITIALIZING,            NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::OlderVersionInstalled,     IDS_OLDER_INSTALLED,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::OkCancelQuestion,      NotSent, Progress},
    {Status::NewerVersionInstalled,     IDS_NEWER_INSTALLED,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::OkCancelQuestion,      NotSent, Progress},
    {Status::CreateFolderAsked,         IDS_CREATE_FOLDER_QUESTION,  BoxWithArgument, IDS_CAPTION_PROMPT,  StatusBoxType::OkCancelQuestion,      NotSent, Progress},
    {Status::ServerAddressIrregular,    IDS_IRREGULAR_IP,            BoxAsLoaded,     IDS_CAPTION_ERROR,   StatusBoxType::Error,                 NotSent, Progress},
    {Status::DeleteAllAsked,            IDS_REMOVE_ALL_QUESTION,     BoxWithArgument, IDS_CAPTION_WARNING, StatusBoxType::YesNoWarningNoFirst,   NotSent, Progress},
    {Status::SetupFileNotFound,         IDS_CANT_FIND_FILE,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::RetryCancelError,      NotSent, Failure},
    {Status::InitializationFailed,      IDS_INIT_FAILED,             BoxAsLoaded,     IDS_CAPTION_ERROR,   StatusBoxType::Error,                 Sent,    Failure},
    {Status::InitializationOutOfMemory, IDS_INIT_NO_MEMORY,          BoxAsLoaded,     IDS_CAPTION_WARNING, StatusBoxType::Warning,               NotSent, Failure},
    {Status::InstallPathTooLong,        IDS_PATH_TOO_LONG,           BoxAsLoaded,     IDS_CAPTION_WARNING, StatusBoxType::Warning,               NotSent, Failure},
    {Status::GroupNameTooLong,          IDS_GROUP_TOO_LONG,          BoxAsLoaded,     IDS_CAPTION_WARNING, StatusBoxType::Warning,               NotSent, Failure},
    {Status::UninstallFilesInUse,       IDS_FILES_IN_USE,            BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 NotSent, Failure},
    {Status::Installing,                IDS_INSTALLING,              NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::OutputFolderReady,         IDS_OUTPUT_FOLDER,           NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::FolderCreated,             IDS_CREATE_FOLDER,           NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::FileCopied,                IDS_COPY_FILE,               NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::ShortcutCreated,           IDS_CREATE_SHORTCUT,         NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::UninstallerCreated,        IDS_CREATE_UNINSTALLER,      NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::RegistryAdded,             IDS_ADD_REGISTRY,            NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::ComponentsRegistered,      IDS_REGISTER_COMPONENTS,     NoBox,           0,                   0,                                    Sent,    Progress},
    {Status::InstallFailed,             IDS_INSTALL_ERR,             NoBox,           0,                   0,                                    Sent,    Failure},
    {Status::CreateFailed,              IDS_CANT_CREATE,             NoBox,           0,                   0,                                    Sent,    Failure},
    {Status::WriteFailed,               IDS_CANT_WRITE,              NoBox,           0,                   0,                                    Sent,    Failure},
    {Status::UninstallerFailed,         IDS_UNINSTALLER_FAILED,      NoBox,           0,                   0,                                    Sent,    Failure},
    {Status::RegistryFailed,            IDS_REGISTRY_FAILED,         NoBox,           0,                   0,                                    Sent,    Failure},
    {Status::FolderFailed,              IDS_FOLDER_FAILED,           BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 Sent,    Failure},
    {Status::FileOpenFailed,            IDS_CANT_OPEN_FILE,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 NotSent, Failure},
    {Status::TargetOpenAsked,           IDS_ERROR_OPENING,           BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::AbortRetryIgnoreError, NotSent, Failure},
    {Status::ExtractionFailed,          IDS_EXTRACT_FAILED,          BoxWithArgument, IDS_CAPTION_ERROR,   StatusBoxType::Error,                 NotSent, Failure},
    {Status::ComponentsFailed,          IDS_COMPONENTS_FAILED,       NoBox,           0,                   0,                                    Sent,    Failure},
    {Status::UninstallFailed,           0,                           NoBox,           0,                   0,                                    NotSent, Failure},
    {Status::ServiceRunning,            IDS_SERVICE_RUNNING,         BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 NotSent, Failure},
    {Status::SpareQuestion,             IDS_PLACEHOLDER_QUESTION,    BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::YesNoWarningNoFirst,   NotSent, Failure},
    {Status::SpareNotice,               IDS_PLACEHOLDER_NOTICE,      BoxWithArgument, IDS_CAPTION_PROMPT,  StatusBoxType::Question,              NotSent, Failure},
    {Status::UninstallFilesStillInUse,  IDS_FILES_IN_USE_2,          BoxAsLoaded,     IDS_CAPTION_PROMPT,  StatusBoxType::Error,                 NotSent, Failure},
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

constexpr bool isCompletionStatus(StatusCode code)
{
    const StatusRow* row = findStatusRow(code);
    return row && row->kind == Completion;
}
