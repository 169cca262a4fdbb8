#pragma once
// Texts as a setup stores them (8-bit, Windows-1252) and as the tools' JSON
// must give them back (UTF-8): quotes, backslashes, control characters, 8-bit
// characters, and the five bytes Windows-1252 leaves undefined, which read as
// the control characters of the same number.
struct StoredText {
    const char* stored;
    const char* utf8;
};

inline constexpr StoredText storedTexts[] = {
    {"say \"hi\"", "say \"hi\""},
    {"C:\\Program Files\\", "C:\\Program Files\\"},
    {"tab\tnew\nline\rbell\x07\x01\x1f del\x7f", "tab\tnew\nline\rbell\x07\x01\x1f del\x7f"},
    {"caf\xe9 \xc4\xd6\xdc \xa0\xff", "caf\xc3\xa9 \xc3\x84\xc3\x96\xc3\x9c \xc2\xa0\xc3\xbf"},
    {"\x80 \x85 \x93x\x94 \x99", "\xe2\x82\xac \xe2\x80\xa6 \xe2\x80\x9cx\xe2\x80\x9d \xe2\x84\xa2"},
    {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
};
