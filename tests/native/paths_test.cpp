// Path joining and cutting as every engine uses them: one backslash between
// folder and name, overflow refused rather than cut, names read only within
// their field.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "app/paths.h"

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

TEST(Paths, CaseIsIgnoredForAsciiLettersOnly)
{
    EXPECT_TRUE(sameTextIgnoringCase("C:\\Program Files\\Vorlix", "c:\\PROGRAM FILES\\vorlix"));
    EXPECT_FALSE(sameTextIgnoringCase("C:\\Vorlix", "C:\\Vorlix2"));
    EXPECT_FALSE(sameTextIgnoringCase("C:\\Vorlix2", "C:\\Vorlix"));
    // Letters beyond ASCII compare as bytes: the code page decides their case, not this routine.
    EXPECT_FALSE(sameTextIgnoringCase("\xC4", "\xE4"));
}

}  // namespace
