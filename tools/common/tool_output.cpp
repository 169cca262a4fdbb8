#include "tool_output.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined read
// as the control characters of the same number, as Windows reads them.
const char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char16_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string ansiToUtf8(const char* text)
{
    std::string utf8;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        appendUtf8(utf8, *c >= 0x80 && *c < 0xA0 ? Windows1252High[*c - 0x80] : char16_t(*c));
    return utf8;
}

std::string localPathToUtf8(const char* path)
{
#ifdef _WIN32
    int wideLength = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::wstring wide(wideLength, L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], wideLength);
    int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(utf8Length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], utf8Length, nullptr, nullptr);
    utf8.resize(strlen(utf8.c_str()));
    return utf8;
#else
    return path;
#endif
}

void printJson(const Json& document, int indent)
{
    // A Linux name that is not UTF-8 comes out with U+FFFD in place of its
    // stray bytes rather than making the output invalid.
    std::string text = document.dump(indent, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    fputs(text.c_str(), stdout);
}

std::string systemReason()
{
    int error = errno;
#ifdef _WIN32
    DWORD code = GetLastError();
    if (code) {
        char text[512];
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
        // The system's texts end in a full stop and a line break; the reason
        // stands inside a line of ours.
        while (length && strchr(" .\r\n", text[length - 1]))
            --length;
        if (length)
            return std::string(text, length);
        return "error " + std::to_string(code);
    }
#endif
    return strerror(error);
}

bool printedVersion(const char* tool, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--version") == 0) {
            printf("%s %s\n", tool, SETUP_VERSION);
            return true;
        }
    }
    return false;
}
