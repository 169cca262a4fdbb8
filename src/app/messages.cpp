#include "app/messages.h"
#include <cstdio>
#include "app/setup_state.h"
#include "resources/resource.h"

namespace {

struct MessageRow {
    StatusCode code;
    UINT caption;
    UINT text;
    UINT type;
};

// Boxes whose text is shown as loaded (the quit question is formatted with the product).
const MessageRow plainMessages[] = {
    {Status::QuitAsked, IDS_CAPTION_PROMPT, IDS_QUIT_QUESTION, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
    {Status::SystemRefused, IDS_CAPTION_PROMPT, IDS_OS_REFUSED, MB_ICONINFORMATION},
    {Status::BrowserRefused, IDS_CAPTION_PROMPT, IDS_IE_REFUSED, MB_ICONINFORMATION},
    {Status::ConfigurationTooLow, IDS_CAPTION_PROMPT, IDS_CONFIG_LOW, MB_ICONINFORMATION},
    {Status::OlderVersionInstalled, IDS_CAPTION_PROMPT, IDS_OLDER_INSTALLED, MB_OKCANCEL | MB_ICONQUESTION},
    {Status::NewerVersionInstalled, IDS_CAPTION_PROMPT, IDS_NEWER_INSTALLED, MB_OKCANCEL | MB_ICONQUESTION},
    {Status::ServerAddressIrregular, IDS_CAPTION_ERROR, IDS_IRREGULAR_IP, MB_ICONERROR},
    {Status::InitializationFailed, IDS_CAPTION_ERROR, IDS_INIT_FAILED, MB_ICONERROR},
    {Status::InitializationOutOfMemory, IDS_CAPTION_WARNING, IDS_INIT_NO_MEMORY, MB_ICONWARNING},
    {Status::InstallPathTooLong, IDS_CAPTION_WARNING, IDS_PATH_TOO_LONG, MB_ICONWARNING},
    {Status::GroupNameTooLong, IDS_CAPTION_WARNING, IDS_GROUP_TOO_LONG, MB_ICONWARNING},
    {Status::UninstallFilesInUse, IDS_CAPTION_PROMPT, IDS_FILES_IN_USE, MB_ICONERROR},
    {Status::ServiceRunning, IDS_CAPTION_PROMPT, IDS_SERVICE_RUNNING, MB_ICONERROR},
    {Status::SpareQuestion, IDS_CAPTION_PROMPT, IDS_TEST2, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
    {Status::UninstallFilesStillInUse, IDS_CAPTION_PROMPT, IDS_FILES_IN_USE_2, MB_ICONERROR},
};

// Boxes whose text is a format taking one string argument.
const MessageRow formattedMessages[] = {
    {Status::CreateFolderAsked, IDS_CAPTION_PROMPT, IDS_CREATE_FOLDER_QUESTION, MB_OKCANCEL | MB_ICONQUESTION},
    {Status::DeleteAllAsked, IDS_CAPTION_WARNING, IDS_REMOVE_ALL_QUESTION, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
    {Status::SetupFileNotFound, IDS_CAPTION_ERROR, IDS_CANT_FIND_FILE, MB_RETRYCANCEL | MB_ICONERROR},
    {Status::FolderFailed, IDS_CAPTION_ERROR, IDS_FOLDER_FAILED, MB_ICONERROR},
    {Status::FileOpenFailed, IDS_CAPTION_ERROR, IDS_CANT_OPEN_FILE, MB_ICONERROR},
    {Status::TargetOpenAsked, IDS_CAPTION_ERROR, IDS_ERROR_OPENING, MB_ABORTRETRYIGNORE | MB_ICONERROR},
    {Status::ExtractionFailed, IDS_CAPTION_ERROR, IDS_EXTRACT_FAILED, MB_ICONERROR},
    {Status::SpareNotice, IDS_CAPTION_PROMPT, IDS_TEST3, MB_ICONQUESTION},
};

template <size_t N>
const MessageRow* findRow(const MessageRow (&rows)[N], StatusCode code)
{
    for (const MessageRow& row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

}  // namespace

int loadText(UINT id, char* buffer, int size)
{
    buffer[0] = '\0';
    return LoadStringA(setup.instance, id, buffer, size);
}

void loadProductText(UINT id, char* buffer, int size)
{
    char format[400];
    loadText(id, format, sizeof format);
    snprintf(buffer, size, format, setup.productName, setup.productVersion);
}

int showMessage(HWND owner, StatusCode code)
{
    const MessageRow* row = findRow(plainMessages, code);
    if (!row)
        return 0;
    char caption[10];
    char text[800];
    loadText(row->caption, caption, sizeof caption);
    if (code == Status::QuitAsked)
        loadProductText(row->text, text, sizeof text);
    else
        loadText(row->text, text, sizeof text);
    return MessageBoxA(owner, text, caption, row->type);
}

int showMessageWith(HWND owner, const char* argument, StatusCode code)
{
    const MessageRow* row = findRow(formattedMessages, code);
    if (!row)
        return 0;
    char caption[10];
    char format[400];
    char text[800];
    loadText(row->caption, caption, sizeof caption);
    loadText(row->text, format, sizeof format);
    snprintf(text, sizeof text, format, argument);
    return MessageBoxA(owner, text, caption, row->type);
}
