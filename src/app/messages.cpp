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

// Boxes whose text is shown as loaded (0x100 is formatted with the product).
const MessageRow plainMessages[] = {
    {0x100, IDS_CAPTION_PROMPT, IDS_QUIT_QUESTION, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
    {0x10101, IDS_CAPTION_PROMPT, IDS_OS_REFUSED, MB_ICONINFORMATION},
    {0x20101, IDS_CAPTION_PROMPT, IDS_IE_REFUSED, MB_ICONINFORMATION},
    {0x30101, IDS_CAPTION_PROMPT, IDS_CONFIG_LOW, MB_ICONINFORMATION},
    {0x40001, IDS_CAPTION_PROMPT, IDS_OLDER_INSTALLED, MB_OKCANCEL | MB_ICONQUESTION},
    {0x40002, IDS_CAPTION_PROMPT, IDS_NEWER_INSTALLED, MB_OKCANCEL | MB_ICONQUESTION},
    {0x40004, IDS_CAPTION_ERROR, IDS_IRREGULAR_IP, MB_ICONERROR},
    {0x40102, IDS_CAPTION_ERROR, IDS_INIT_FAILED, MB_ICONERROR},
    {0x40103, IDS_CAPTION_WARNING, IDS_INIT_NO_MEMORY, MB_ICONWARNING},
    {0x40104, IDS_CAPTION_WARNING, IDS_PATH_TOO_LONG, MB_ICONWARNING},
    {0x40105, IDS_CAPTION_WARNING, IDS_GROUP_TOO_LONG, MB_ICONWARNING},
    {0x40106, IDS_CAPTION_PROMPT, IDS_FILES_IN_USE, MB_ICONERROR},
    {0x70101, IDS_CAPTION_PROMPT, IDS_SERVICE_RUNNING, MB_ICONERROR},
    {0x70102, IDS_CAPTION_PROMPT, IDS_TEST2, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
    {0x70104, IDS_CAPTION_PROMPT, IDS_FILES_IN_USE_2, MB_ICONERROR},
};

// Boxes whose text is a format taking one string argument.
const MessageRow formattedMessages[] = {
    {0x40003, IDS_CAPTION_PROMPT, IDS_CREATE_FOLDER_QUESTION, MB_OKCANCEL | MB_ICONQUESTION},
    {0x40005, IDS_CAPTION_WARNING, IDS_REMOVE_ALL_QUESTION, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
    {0x40101, IDS_CAPTION_ERROR, IDS_CANT_FIND_FILE, MB_RETRYCANCEL | MB_ICONERROR},
    {0x50106, IDS_CAPTION_ERROR, IDS_FOLDER_FAILED, MB_ICONERROR},
    {0x50107, IDS_CAPTION_ERROR, IDS_CANT_OPEN_FILE, MB_ICONERROR},
    {0x50108, IDS_CAPTION_ERROR, IDS_ERROR_OPENING, MB_ABORTRETRYIGNORE | MB_ICONERROR},
    {0x50109, IDS_CAPTION_ERROR, IDS_EXTRACT_FAILED, MB_ICONERROR},
    {0x70103, IDS_CAPTION_PROMPT, IDS_TEST3, MB_ICONQUESTION},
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
    if (code == 0x100)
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
