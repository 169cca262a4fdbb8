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
    {0x00000, IDS_COMPLETED},
    {0x10000, IDS_CHECK_OS},       {0x10001, IDS_OS_IS},          {0x10101, IDS_OS_REFUSED},
    {0x20000, IDS_CHECK_IE},       {0x20001, IDS_IE_IS},          {0x30000, IDS_CHECK_CONFIG},
    {0x40000, IDS_INITIALIZING},   {0x40102, IDS_INIT_FAILED},    {0x50000, IDS_INSTALLING},
    {0x50001, IDS_OUTPUT_FOLDER},  {0x50002, IDS_CREATE_FOLDER},  {0x50003, IDS_COPY_FILE},
    {0x50004, IDS_CREATE_SHORTCUT}, {0x50005, IDS_CREATE_UNINSTALLER}, {0x50006, IDS_ADD_REGISTRY},
    {0x50009, IDS_REGISTER_COMPONENTS}, {0x50101, IDS_INSTALL_ERR}, {0x50102, IDS_CANT_CREATE},
    {0x50103, IDS_CANT_WRITE},     {0x50104, IDS_UNINSTALLER_FAILED}, {0x50105, IDS_REGISTRY_FAILED},
    {0x50106, IDS_FOLDER_FAILED},  {0x5010A, IDS_COMPONENTS_FAILED},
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
    data.cbData = static_cast<DWORD>(strlen(text) + 1);
    data.lpData = const_cast<char*>(text);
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
    snprintf(text, sizeof text, format, path);
    sendText(host, code, text);
}
