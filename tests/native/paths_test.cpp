// Path joining and cutting as every engine uses them: one backslash between
// folder and name, overflow refused rather than cut, names read only within
// their field, and a double-byte character whose second byte is 0x5C never
// taken for a backslash. Built for Linux and for Windows, where the code page
// tables are the system's.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "format/paths.h"

namespace {

struct JoinCase {
    const char* folder;
    std::string name;
    size_t nameWidth;
    size_t width;
    bool fits;
    std::string joined;
};

TEST(Paths, JoinPutsOneBackslashAndRefusesOverflow)
{
    const std::string longName(250, 'n');
    const JoinCase cases[] = {
        {"C:\\Vorlix", "vx.exe", PathWidth, PathWidth, true, "C:\\Vorlix\\vx.exe"},
        // A folder that already ends in its backslash (a root, installDir during an install).
        {"C:\\Vorlix\\", "vx.exe", PathWidth, PathWidth, true, "C:\\Vorlix\\vx.exe"},
        {"C:\\", "vx.exe", PathWidth, PathWidth, true, "C:\\vx.exe"},
        {"C:", "Vorlix", PathWidth, PathWidth, true, "C:\\Vorlix"},
        {"", "vx.exe", PathWidth, PathWidth, true, "\\vx.exe"},
        // Exactly filling the buffer with its terminator, and one byte more.
        {"C:\\ab", "cd", PathWidth, 9, true, "C:\\ab\\cd"},
        {"C:\\ab", "cde", PathWidth, 9, false, ""},
        {"C:\\Vorlix", longName, PathWidth, PathWidth, false, ""},
        // A field without its terminator is read only within its width.
        {"C:\\V", "abcdef", 3, PathWidth, true, "C:\\V\\abc"},
    };
    for (const JoinCase& c : cases) {
        char path[PathWidth];
        memset(path, 'x', sizeof path);
        bool fits = joinPath(path, c.width, c.folder, c.name.c_str(), c.nameWidth);
        EXPECT_EQ(fits, c.fits) << c.folder << " + " << c.name;
        if (c.fits && fits) {
            EXPECT_STREQ(path, c.joined.c_str()) << c.folder << " + " << c.name;
        }
    }
}

TEST(Paths, JoinIntoItsOwnFolderBuffer)
{
    char path[PathWidth] = "C:\\Vorlix";
    ASSERT_TRUE(joinPath(path, path, "vx.exe"));
    EXPECT_STREQ(path, "C:\\Vorlix\\vx.exe");
}

TEST(Paths, StripDropsOneClosingBackslash)
{
    const struct {
        const char* path;
        const char* stripped;
    } cases[] = {
        {"C:\\Vorlix\\", "C:\\Vorlix"},
        {"C:\\Vorlix", "C:\\Vorlix"},
        {"C:\\Vorlix\\\\", "C:\\Vorlix\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char path[PathWidth];
        strcpy(path, c.path);
        stripTrailingBackslash(path);
        EXPECT_STREQ(path, c.stripped) << c.path;
    }
}

// "\x95\x5C" is one Shift-JIS character (code page 932), "\x81\x5C" one GBK
// character (936); in Windows-1252 each is two characters, the second a backslash.
const char* const Cp932Folder = "C:\\\x95\x5C";

TEST(Paths, JoinTakesNoSecondByteForTheClosingBackslash)
{
    const struct {
        const char* folder;
        unsigned codePage;
        const char* joined;
    } cases[] = {
        {Cp932Folder, 932, "C:\\\x95\x5C\\vx.exe"},
        {"C:\\\x81\x5C", 936, "C:\\\x81\x5C\\vx.exe"},
        {"C:\\\x95\x5C", 1252, "C:\\\x95\x5Cvx.exe"},
        {"C:\\\x95\x5C\\", 932, "C:\\\x95\x5C\\vx.exe"},
    };
    for (const auto& c : cases) {
        char path[PathWidth];
        ASSERT_TRUE(joinPath(path, sizeof path, c.folder, "vx.exe", PathWidth, c.codePage)) << c.codePage;
        EXPECT_STREQ(path, c.joined) << c.codePage;
    }
}

// Each operation on one row: the path, the code page, what it gives.
enum class Cut { Strip, Ensure, Parent, Name };

TEST(Paths, CutsWalkCharactersNotBytes)
{
    const struct {
        Cut cut;
        const char* path;
        unsigned codePage;
        bool done;
        const char* result;
    } cases[] = {
        {Cut::Strip, Cp932Folder, 932, false, Cp932Folder},
        {Cut::Strip, "C:\\\x95\x5C\\", 932, true, Cp932Folder},
        {Cut::Strip, "C:\\\x95\x5C", 1252, true, "C:\\\x95"},
        {Cut::Ensure, Cp932Folder, 932, true, "C:\\\x95\x5C\\"},
        {Cut::Ensure, "C:\\\x81\x5C", 936, true, "C:\\\x81\x5C\\"},
        {Cut::Ensure, "C:\\Vorlix\\", 932, true, "C:\\Vorlix\\"},
        {Cut::Ensure, "C:\\Vorlix", 1252, true, "C:\\Vorlix\\"},
        {Cut::Ensure, "", 1252, true, "\\"},
        {Cut::Parent, "C:\\\x95\x5C\\\x95\x5C", 932, true, Cp932Folder},
        {Cut::Parent, "C:\\\x95\x5C\\\x95\x5C", 1252, true, "C:\\\x95\x5C\\\x95"},
        {Cut::Parent, "C:\\Vorlix\\vx.exe", 1252, true, "C:\\Vorlix"},
        {Cut::Parent, "C:\\vx.exe", 1252, true, "C:"},
        {Cut::Parent, "vx.exe", 1252, false, "vx.exe"},
        {Cut::Name, "C:\\Vorlix\\\x95\x5C", 932, true, "\x95\x5C"},
        {Cut::Name, "C:\\Vorlix\\\x95\x5C", 1252, true, ""},
        {Cut::Name, "sub\\vx.exe", 1252, true, "vx.exe"},
        {Cut::Name, "vx.exe", 1252, true, "vx.exe"},
    };
    for (const auto& c : cases) {
        char path[PathWidth];
        strcpy(path, c.path);
        bool done = true;
        switch (c.cut) {
        case Cut::Strip:
            done = stripTrailingBackslash(path, c.codePage);
            break;
        case Cut::Ensure:
            done = ensureTrailingBackslash(path, sizeof path, c.codePage);
            break;
        case Cut::Parent:
            done = cutToParentFolder(path, c.codePage);
            break;
        case Cut::Name:
            memmove(path, nameOf(path, c.codePage), strlen(nameOf(path, c.codePage)) + 1);
            break;
        }
        EXPECT_EQ(done, c.done) << static_cast<int>(c.cut) << " " << c.path << " in " << c.codePage;
        EXPECT_STREQ(path, c.result) << static_cast<int>(c.cut) << " " << c.path << " in " << c.codePage;
    }
}

TEST(Paths, EnsureRefusesABackslashThatDoesNotFit)
{
    char path[6] = "C:\\ab";
    EXPECT_FALSE(ensureTrailingBackslash(path, sizeof path, 1252));
    EXPECT_STREQ(path, "C:\\ab");
    char fits[7] = "C:\\ab";
    EXPECT_TRUE(ensureTrailingBackslash(fits));
    EXPECT_STREQ(fits, "C:\\ab\\");
}

TEST(Paths, RootIsTheDriveOrTheShare)
{
    const struct {
        const char* path;
        unsigned codePage;
        size_t length;
    } cases[] = {
        {"C:", 1252, 2},
        {"C:\\", 1252, 2},
        {"c:\\Vorlix\\vx.exe", 1252, 2},
        {"\\\\server\\share", 1252, 14},
        {"\\\\server\\share\\Vorlix", 1252, 14},
        {"\\\\server", 1252, 0},
        {"\\Vorlix", 1252, 0},
        {"Vorlix", 1252, 0},
        {"", 1252, 0},
        // A server name ending in a double-byte character with 0x5C second.
        {"\\\\srv\x95\x5C\\share\\Vorlix", 932, 13},
        {"\\\\srv\x95\x5C\\share\\Vorlix", 1252, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rootLength(c.path, c.codePage), c.length) << c.path << " in " << c.codePage;
}

TEST(Paths, CaseIsIgnoredForAsciiLettersOnly)
{
    EXPECT_TRUE(sameTextIgnoringCase("C:\\Program Files\\Vorlix", "c:\\PROGRAM FILES\\vorlix"));
    EXPECT_FALSE(sameTextIgnoringCase("C:\\Vorlix", "C:\\Vorlix2"));
    EXPECT_FALSE(sameTextIgnoringCase("C:\\Vorlix2", "C:\\Vorlix"));
    // Letters beyond ASCII compare as bytes: the code page decides their case, not this routine.
    EXPECT_FALSE(sameTextIgnoringCase("\xC4", "\xE4"));
}

}  // namespace
