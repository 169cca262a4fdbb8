/*
 * Turns a status code into a string and hands it to a host window as a WM_COPYDATA message. Both
 * senders look the code up in one table, and a code without a row ends there, before any text is
 * loaded. The text lives in the sender's stack buffer, which the synchronous send keeps alive
 * until the host has handled it.
 */
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"
#include "report/host_messages.h"
#include "resources/resource.h"

namespace {

struct HostRow {
    StatusCode code;
    UINT text;
};

// Every code the host can receive, with its string; other codes send nothing.
const HostRow hostMessages[] = {
    {Status::Completed, IDS_COMPLETED},
    {Status::CheckingSystem, IDS_CHECK_OS},       {Status::SystemFound, IDS_OS_IS},          {Status::SystemRefused, IDS_OS_REFUSED},
    {Status::CheckingBrowser, IDS_CHECK_IE},       {Status::BrowserFound, IDS_IE_IS},          {Status::CheckingConfiguration, IDS_CHECK_CONFIG},
    {Status::Initializing, IDS_INITIALIZING},   {Status::InitializationFailed, IDS_INIT_FAILED},    {Status::Installing, IDS_INSTALLING},
    {Status::OutputFolderReady, IDS_OUTPUT_FOLDER},  {Status::FolderCreated, IDS_CREATE_FOLDER},  {Status::FileCopied, IDS_COPY_FILE},
    {Status::ShortcutCreated, IDS_CREATE_SHORTCUT}, {Status::UninstallerCreated, IDS_CREATE_UNINSTALLER}, {Status::RegistryAdded, IDS_ADD_REGISTRY},
    {Status::ComponentsRegistered, IDS_REGISTER_COMPONENTS}, {Status::InstallFailed, IDS_INSTALL_ERR}, {Status::CreateFailed, IDS_CANT_CREATE},
    {Status::WriteFailed, IDS_CANT_WRITE},     {Status::UninstallerFailed, IDS_UNINSTALLER_FAILED}, {Status::RegistryFailed, IDS_REGISTRY_FAILED},
    {Status::FolderFailed, IDS_FOLDER_FAILED},  {Status::ComponentsFailed, IDS_COMPONENTS_FAILED},
};

const HostRow* findHostRow(StatusCode code)
{
    for (const HostRow& row : hostMessages)
        if (row.code == code)
            return &row;
    return nullptr;
}

void sendText(HWND host, StatusCode code, const char* text)
{
    COPYDATASTRUCT data;
    data.dwData = code;
    // The count includes the terminating NUL, so a text of 4 characters goes out as 5 bytes and
    // arrives as a complete C string.
    data.cbData = static_cast<DWORD>(strlen(text) + 1);
    data.lpData = const_cast<char*>(text);
    // Must be sent, not posted: data and the text it points to are gone once the callers return.
    SendMessageA(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

void sendHostStatus(HWND host, StatusCode code)
{
    const HostRow* row = findHostRow(code);
    if (!row)
        return;
    char text[800];
    loadText(row->text, text, sizeof text);
    sendText(host, code, text);
}

void sendHostFileStatus(HWND host, const char* path, StatusCode code)
{
    const HostRow* row = findHostRow(code);
    if (!row)
        return;
    char format[400];
    char text[800] = {};
    loadText(row->text, format, sizeof format);
    // The loaded string is itself the format, so it may ask for no more than one string argument.
    // A result longer than 799 characters is cut and still terminated.
    snprintf(text, sizeof text, format, path);
    sendText(host, code, text);
}
