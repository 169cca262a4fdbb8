/*
 * Checks a package format's reader, writer and name rules against bytes laid out field by field
 * here. Most tests build bytes or a filled SetupData, put them in a temporary file, run the read
 * or write under test and compare texts, counts, flags and file positions. The helpers share one
 * layout: a 964-byte header, four counted shortcut lists, a counted file area and an optional
 * registration extension. Header and list order is spelled out in both header()/package() and
 * dataOf(), so these must change together. Filled lists are released with releaseSetupLists or
 * releaseNodes once compared.
 */
#include "format/package_format.h"
#include <gtest/gtest.h>
#include "format/registrations.h"
#include <string>
#include <vector>
#include "byte_builder.h"

namespace {

const char UninstallFormat[] = "Uninstall  %s";
// What UninstallFormat gives for the product name in header(), both blanks kept. It has to change
// together with the format and the first header text.
const char UninstallName[] = "Uninstall  Vorlix Demo";
// Added to positions in the package to get the expected fileAreaOffset. With empty lists that is
// 24576 + 980 = 25556, while the test file itself starts at the package, so ftell gives 980.
const uint32_t StubSize = 0x6000;

// An expected shortcut, held as strings so that the fixed-width fields of a read node can be
// compared by value.
struct Entry {
    std::string name;
    std::string target;
};

struct PackageLists {
    // Reaches the file only when lists[0] has entries; package() leaves it out otherwise.
    std::string group;
    // The index is the order in the file: 0 group, 1 start menu, 2 desktop, 3 quick launch. The
    // pointer tables and flag tables in the tests below rely on the same order.
    std::vector<Entry> lists[4];
};

// The header with recognisable text in every field.
ByteBuilder header()
{
    ByteBuilder b;
    // The order is the file's order, and dataOf() pairs the same fourteen texts with their
    // SetupData fields. A field moved in one place only makes the writer test fail.
    const char* texts[] = {"Vorlix Demo", "2.1.0", "Vorlix", "Vorlix Demo 2", "vxplayer.exe",
                           "Vorlix Ltd", "http://about", "2.1", "support", "http://help",
                           "555-0100", "readme.txt", "http://update", "{4F1A-GUID}"};
    // Fourteen fields of 40 bytes take 560; the comment's 400 and the space's 4 bring the header
    // to 964, the base of the offsets expected below.
    for (const char* text : texts)
        b.field(text, 40);
    b.field("A comment", 400);
    // A negative number shows that the field is read as signed: the cast stores -5 as 0xFFFFFFFB,
    // and the first test expects -5 back.
    b.word(static_cast<uint32_t>(-5));
    return b;
}

// Lays out a whole package up to the file count: header, then for each list its count and its
// entries of 200 bytes. An empty PackageLists gives 964 + 4 x 4 = 980 bytes before the file count.
ByteBuilder package(const PackageLists& lists)
{
    ByteBuilder b = header();
    for (int i = 0; i < 4; ++i) {
        b.word(static_cast<uint32_t>(lists.lists[i].size()));
        // The group text sits between the first count and the first entry, and is there only if
        // that count is not zero. A reader that expected it after a zero count would take the next
        // 40 bytes for it and lose its place.
        if (i == 0 && !lists.lists[0].empty())
            b.field(lists.group, 40);
        for (const Entry& entry : lists.lists[i])
            b.field(entry.name, 100).field(entry.target, 100);
    }
    // The file area's count: the reader must stop before it.
    b.word(7);
    return b;
}

// Fills all four lists, with different lengths and some repeated entries, so that lists read in
// the wrong order or joined together show up. Its lists take 444 + 204 + 404 + 204 = 1256 bytes,
// which puts the end of the lists at 2220.
const PackageLists fullLists = {
    "Vorlix\\Demo",
    {{{"Player", "vxplayer.exe"}, {"Board", "bin\\vxboard.exe"}},
     {{"Player", "vxplayer.exe"}},
     {{"Player", "vxplayer.exe"}, {"Policy editor", "vxpolledit.exe"}},
     {{"Board", "bin\\vxboard.exe"}}}};

// Follows the chain from head to tail, so comparing the result with a vector checks order and
// number as well as texts. An empty list gives an empty vector.
std::vector<Entry> entriesOf(const ShortcutList& list)
{
    std::vector<Entry> entries;
    for (const ShortcutNode* node = list.head; node; node = node->next)
        entries.push_back({node->shortcut.name, node->shortcut.target});
    return entries;
}

// Needed by the EXPECT_EQ calls on vectors of Entry, which compare element by element.
bool operator==(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.target == b.target;
}

// Keeps the position beside the result because the file is closed before the caller can look at
// it.
struct ReadResult {
    bool ok;
    long position;
};

// Reads the first length bytes as a package, so a caller can cut the package anywhere. The file is
// closed whether or not the read succeeds, but the lists in data stay with the caller, who
// releases them after a refusal too.
ReadResult readLists(const std::vector<unsigned char>& bytes, size_t length, SetupData& data)
{
    FILE* file = fileWith(bytes, length);
    bool ok = readPackageLists(file, StubSize, UninstallFormat, data);
    // Has to be taken before fclose. It shows where the reader stopped, which the tests expect to
    // be right before the file count.
    long position = ftell(file);
    fclose(file);
    return {ok, position};
}

TEST(PackageLists, EmptyListsLeaveFlagsClearAndAreaBehindTheCounts)
{
    // With no entries the package holds no group text, so four zero counts follow the header
    // directly.
    ByteBuilder b = package({});
    SetupData data;
    ReadResult result = readLists(b.bytes, b.size(), data);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(data.fileAreaOffset, int32_t(StubSize + 980));
    EXPECT_EQ(result.position, 980);
    EXPECT_STREQ(data.programGroup, "");
    // Joined with OR, so a single flag set by mistake fails the check.
    EXPECT_EQ(data.createGroupLinks | data.createStartMenuLinks | data.createDesktopLinks | data.createQuickLaunchLinks, 0);
    // The uninstaller's shortcut is added to a group that has shortcuts; an empty group list must
    // stay empty.
    EXPECT_EQ(data.groupShortcuts.head, nullptr);
    EXPECT_STREQ(data.productName, "Vorlix Demo");
    EXPECT_STREQ(data.mainExe, "vxplayer.exe");
    EXPECT_STREQ(data.productId, "{4F1A-GUID}");
    EXPECT_STREQ(data.comments, "A comment");
    EXPECT_EQ(data.requiredSpace, -5);
    releaseSetupLists(data);
}

TEST(PackageLists, ListsAreReadInOrderAndTheUninstallerShortcutIsAdded)
{
    struct Case {
        PackageLists lists;
        uint32_t listBytes;  // bytes of the four lists in the file
    };
    // Each sum follows the layout. In the first row 40 is the group text, 404 a count with two
    // entries and 12 the three zero counts, so the area starts at 964 + 456 = 1420. The last row
    // has no group text, so its first list takes 4 bytes and the total is 216.
    const Case cases[] = {
        {{"Vorlix", {{{"Player", "vxplayer.exe"}, {"Board", "vxboard.exe"}}, {}, {}, {}}}, 40 + 404 + 12},
        {fullLists, 40 + 404 + 204 + 404 + 204},
        {{"", {{}, {{"Player", "vxplayer.exe"}}, {}, {}}}, 4 + 204 + 4 + 4},
    };
    for (const Case& c : cases) {
        ByteBuilder b = package(c.lists);
        SetupData data;
        ReadResult result = readLists(b.bytes, b.size(), data);
        ASSERT_TRUE(result.ok);
        // Both the stored offset and the file position are checked, since they differ by the
        // stub's size. For fullLists they are 24576 + 2220 = 26796 and 2220.
        EXPECT_EQ(data.fileAreaOffset, int32_t(StubSize + 964 + c.listBytes));
        EXPECT_EQ(result.position, long(964 + c.listBytes));

        // The expected group is a copy, because the uninstaller's entry is not in the file: the
        // reader appends it behind the entries it read, and only if there were some.
        std::vector<Entry> group = c.lists.lists[0];
        if (!group.empty())
            group.push_back({UninstallName, "Uninstall.exe"});
        EXPECT_EQ(entriesOf(data.groupShortcuts), group);
        EXPECT_EQ(entriesOf(data.startMenuShortcuts), c.lists.lists[1]);
        EXPECT_EQ(entriesOf(data.desktopShortcuts), c.lists.lists[2]);
        EXPECT_EQ(entriesOf(data.quickLaunchShortcuts), c.lists.lists[3]);
        EXPECT_STREQ(data.programGroup, c.lists.lists[0].empty() ? "" : c.lists.group.c_str());
        // Same order as PackageLists::lists, so index i compares a flag with its own list. The
        // added uninstaller shortcut does not matter here, as it comes only with a list that is
        // already filled.
        const uint8_t flags[] = {data.createGroupLinks, data.createStartMenuLinks, data.createDesktopLinks,
                                 data.createQuickLaunchLinks};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(flags[i], c.lists.lists[i].empty() ? 0 : 1) << "list " << i;
        releaseSetupLists(data);
    }
}

TEST(PackageLists, UninstallerShortcutNameIsCutToItsField)
{
    ByteBuilder b = package(fullLists);
    SetupData data;
    // Opened here and not through readLists, which passes the fixed UninstallFormat.
    FILE* file = fileWith(b.bytes);
    // The format yields 90 + 11 = 101 characters for "Vorlix Demo", two more than a 100-byte name
    // field holds beside its NUL.
    std::string longFormat = std::string(90, 'u') + "%s";
    ASSERT_TRUE(readPackageLists(file, StubSize, longFormat.c_str(), data));
    fclose(file);
    // The tail is the uninstaller's node, as it is appended last. Of the product name 99 - 90 = 9
    // characters remain, "Vorlix De".
    EXPECT_EQ(std::string(data.groupShortcuts.tail->shortcut.name), std::string(90, 'u') + "Vorlix De");
    releaseSetupLists(data);
}

TEST(PackageLists, FieldsWithoutTerminatorKeepAllButTheirLastByte)
{
    // Built by hand because the texts here fill their fields to the last byte. The reader must put
    // a NUL over that byte, or a text would run on into the field behind it.
    ByteBuilder b;
    b.field(std::string(40, 'N'), 40);
    // The thirteen other short header fields, starting at 1 because the product name is already
    // written.
    for (int i = 1; i < 14; ++i)
        b.field("x", 40);
    b.field(std::string(400, 'C'), 400).word(1000);
    // One group entry with its group text, all three texts full. Lengths of 39 for the 40-byte
    // group and 99 for the 100-byte name and target are expected back.
    b.word(1).field(std::string(40, 'G'), 40).field(std::string(100, 'n'), 100).field(std::string(100, 't'), 100);
    b.word(0).word(0).word(0);
    SetupData data;
    ASSERT_TRUE(readLists(b.bytes, b.size(), data).ok);
    EXPECT_EQ(std::string(data.productName), std::string(39, 'N'));
    EXPECT_EQ(std::string(data.comments), std::string(399, 'C'));
    EXPECT_EQ(std::string(data.programGroup), std::string(39, 'G'));
    EXPECT_EQ(std::string(data.groupShortcuts.head->shortcut.name), std::string(99, 'n'));
    EXPECT_EQ(std::string(data.groupShortcuts.head->shortcut.target), std::string(99, 't'));
    releaseSetupLists(data);
}

TEST(PackageLists, PackageEndingInsideAnySectionIsRefused)
{
    ByteBuilder b = package(fullLists);
    // Takes off the file count, which the list reader does not need. For fullLists the package has
    // 2224 bytes, and the lists end at 2220.
    size_t listsEnd = b.size() - 4;
    // Each cut from 0 to 2219 bytes is tried, so the end falls once at each byte of the header,
    // the counts, the group text and the entries.
    for (size_t length = 0; length < listsEnd; ++length) {
        SetupData data;
        EXPECT_FALSE(readLists(b.bytes, length, data).ok) << "cut at " << length;
        // A refused read may already have appended nodes from the entries before the cut, so the
        // lists are released here as after a success.
        releaseSetupLists(data);
    }
    SetupData data;
    // The other side of the boundary: one byte more than the last refused length, and the read
    // succeeds although no file count follows.
    EXPECT_TRUE(readLists(b.bytes, listsEnd, data).ok);
    releaseSetupLists(data);
}

TEST(PackageLists, CountBeyondTheFileStopsAtTheFirstShortEntry)
{
    // The largest 32-bit count; 21474836, the largest whose entries and 4-byte count still fit a
    // 32-bit sum (200 x 21474836 + 4 = 4294967204); a count that would be negative as a signed
    // number; and a plain one too many for the bytes that follow.
    const uint32_t counts[] = {0xFFFFFFFFu, (0xFFFFFFFFu - 4) / 200, 0x80000000u, 3};
    for (int list = 0; list < 4; ++list) {
        for (uint32_t count : counts) {
            ByteBuilder b = header();
            for (int i = 0; i < 4; ++i) {
                // Lists before the one under test are empty, so the reader reaches the false count
                // with nothing else to object to.
                if (i != list) {
                    b.word(0);
                    continue;
                }
                b.word(count);
                if (i == 0)
                    b.field("Group", 40);
                b.field("one", 100).field("one.exe", 100);
                // The second entry has 150 of its 200 bytes, so the file ends inside its target.
                b.field("two", 100).field("two", 50);
                // Nothing is written after the damaged list, as later counts would supply the
                // bytes the second entry lacks.
                break;
            }
            SetupData data;
            EXPECT_FALSE(readLists(b.bytes, b.size(), data).ok) << "list " << list << " count " << count;
            ShortcutList* lists[] = {&data.groupShortcuts, &data.startMenuShortcuts, &data.desktopShortcuts,
                                     &data.quickLaunchShortcuts};
            // The bound that matters for memory: nodes follow the bytes present, not the count
            // claimed. Two allows for a node appended before its entry turns out short; a count
            // refused outright leaves none.
            EXPECT_LE(countNodes(*lists[list]), 2u);
            releaseSetupLists(data);
        }
    }
}

TEST(PackageLists, CountWhoseEntriesOverflowTheByteSumIsRefused)
{
    // 200 x 21474837 + 4 wraps to a small 32-bit sum.
    ByteBuilder b = header();
    // The count is 21474837, put in the start menu list behind an empty group list. The true sum
    // is 4294967404, which leaves 108 in 32 bits. The 200 bytes of the one entry that follows
    // would cover that, so a check on the wrapped sum would let the count through.
    b.word(0).word((0xFFFFFFFFu - 4) / 200 + 1).field("one", 100).field("one", 100);
    SetupData data;
    EXPECT_FALSE(readLists(b.bytes, b.size(), data).ok);
    // The refusal must come before the first entry is read, although that entry is complete.
    EXPECT_EQ(data.startMenuShortcuts.head, nullptr);
    releaseSetupLists(data);
}

// Fills a SetupData the way the writer takes it, with the texts header() writes, so that writer
// output can be compared with package(). No uninstaller shortcut is added and no flag is set here.
// The caller releases the lists.
SetupData dataOf(const PackageLists& lists)
{
    SetupData data;
    std::string headerTexts[] = {"Vorlix Demo", "2.1.0", "Vorlix", "Vorlix Demo 2", "vxplayer.exe",
                                 "Vorlix Ltd", "http://about", "2.1", "support", "http://help",
                                 "555-0100", "readme.txt", "http://update", "{4F1A-GUID}"};
    // Must stay in step with headerTexts, since the loop below pairs them by index.
    char* fields[] = {data.productName, data.productVersion, data.folderName, data.displayName,
                      data.mainExe, data.publisher, data.urlInfoAbout, data.displayVersion,
                      data.contact, data.helpLink, data.helpTelephone, data.readme,
                      data.urlUpdateInfo, data.productId};
    for (int i = 0; i < 14; ++i)
        strcpy(fields[i], headerTexts[i].c_str());
    strcpy(data.comments, "A comment");
    data.requiredSpace = -5;
    // Copied even when the group list is empty, so that the writer has to decide whether the text
    // belongs in the file.
    strcpy(data.programGroup, lists.group.c_str());
    ShortcutList* targets[] = {&data.groupShortcuts, &data.startMenuShortcuts, &data.desktopShortcuts,
                               &data.quickLaunchShortcuts};
    for (int i = 0; i < 4; ++i)
        for (const Entry& entry : lists.lists[i]) {
            // Appending keeps the order of the entries, which the comparison byte by byte depends
            // on.
            ShortcutNode* node = appendNode(*targets[i]);
            copyField(node->shortcut.name, entry.name.c_str());
            copyField(node->shortcut.target, entry.target.c_str());
        }
    return data;
}

TEST(PackageWriter, WritesTheLayoutTheReaderExpects)
{
    // The last row has a group name but no group shortcuts. package() leaves the name out then, so
    // a writer that put "Unused" in the file would be 40 bytes too long.
    const PackageLists cases[] = {{}, fullLists, {"Unused", {{}, {}, {{"Player", "vxplayer.exe"}}, {}}}};
    for (const PackageLists& lists : cases) {
        SetupData data = dataOf(lists);
        FILE* file = tmpfile();
        ASSERT_TRUE(writePackageHeader(file, data));
        ASSERT_TRUE(writePackageLists(file, data));
        // Matches the 7 with which package() ends, so the three writer calls together must give
        // the same bytes, in this order.
        ASSERT_TRUE(writeFileCount(file, 7));
        ByteBuilder expected = package(lists);
        EXPECT_EQ(contentOf(file), expected.bytes);
        fclose(file);
        releaseSetupLists(data);
    }
}

TEST(PackageWriter, PackedFileHeaderRoundTrip)
{
    struct Case {
        std::string name;
        bool fits;
    };
    // The limit of the 100-byte name field: 99 characters leave room for the NUL, 100 do not and
    // must be refused.
    const Case cases[] = {{"bin\\vxboard.exe", true}, {std::string(99, 'f'), true}, {std::string(100, 'f'), false}};
    for (const Case& c : cases) {
        FILE* file = tmpfile();
        // All four bytes of the size differ, so a byte lost or put in the wrong place shows in the
        // comparison below.
        EXPECT_EQ(writePackedFileHeader(file, c.name.c_str(), 0x01020304), c.fits);
        if (c.fits) {
            std::vector<unsigned char> expected = ByteBuilder().field(c.name, 100).word(0x01020304).bytes;
            EXPECT_EQ(contentOf(file), expected);
            // The same file is read back from its start, so writer and reader are checked against
            // each other as well as against the expected bytes.
            rewind(file);
            char name[PackedFileNameSize];
            uint32_t size = 0;
            ASSERT_TRUE(readPackedFileHeader(file, name, size));
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(size, 0x01020304u);
        }
        fclose(file);
    }
}

TEST(PackageWriter, PackedFileNameWithoutTerminatorIsReadCut)
{
    ByteBuilder b;
    // A name without a NUL in its 100 bytes is still read, cut to 99 characters. The header reader
    // does not refuse it; the walk over the file area does, as the FileArea test expects.
    b.field(std::string(100, 'n'), 100).word(12);
    FILE* file = fileWith(b.bytes);
    char name[PackedFileNameSize];
    uint32_t size = 0;
    ASSERT_TRUE(readPackedFileHeader(file, name, size));
    EXPECT_EQ(std::string(name), std::string(99, 'n'));
    fclose(file);
    // 102 bytes hold the name and half of the size, so the header is incomplete and the read must
    // fail.
    file = fileWith(b.bytes, 102);
    EXPECT_FALSE(readPackedFileHeader(file, name, size));
    fclose(file);
}

// A refusal tells where (a part of fault.where) and which rule (a part of fault.rule).
void expectFault(const PackageFault& fault, const char* where, const char* rule, const char* what)
{
    // Compares by part, so a table row can give as much of the message as it cares about. An empty
    // text is found in any string and checks nothing.
    EXPECT_NE(std::string(fault.where).find(where), std::string::npos) << what << ": " << fault.where;
    // Must stop here on null, as the next line builds a string from it. ASSERT leaves this helper
    // only; the calling test goes on with its next row.
    ASSERT_NE(fault.rule, nullptr) << what;
    EXPECT_NE(std::string(fault.rule).find(rule), std::string::npos) << what << ": " << fault.rule;
}

// Names that become part of a path the stub writes or deletes.
TEST(NameRule, TableOfNames)
{
    struct Case {
        std::string name;
        bool fileName;      // one component
        bool relativePath;  // components separated by backslashes
    };
    // A name usable as a single file name is usable as a path as well; the two rows under "Docs"
    // and "Vorlix" show that the reverse does not hold. "CONSOLE.txt", "COM0", "LPT10" and "NULL"
    // guard against matching a device by its first letters, while "prn.log.txt" shows that what
    // follows the first dot does not hide one.
    const Case cases[] = {
        {"vxclass.exe", true, true},
        {"Getting Started.txt", true, true},
        {".settings", true, true},
        {"a..b", true, true},
        {"Docs\\Deep\\notes.txt", false, true},
        {"Vorlix\\Demo", false, true},
        {"\xC4rger.txt", true, true},
        {"CONSOLE.txt", true, true},
        {"COM0", true, true},
        {"LPT10", true, true},
        {"NULL", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"..\\..\\x.dll", false, false},
        {"a\\..\\..\\x", false, false},
        {"a\\.\\x", false, false},
        {"a/../../x", false, false},
        {"a/b", false, false},
        {"\\x.dll", false, false},
        {"/x.dll", false, false},
        {"a\\", false, false},
        {"a\\\\b", false, false},
        {"C:x.dll", false, false},
        {"C:\\Windows\\x.dll", false, false},
        {"file.txt:stream", false, false},
        {"name.", false, false},
        {"name ", false, false},
        {"dir.\\x", false, false},
        {"dir \\x", false, false},
        {"CON", false, false},
        {"con.txt", false, false},
        {"Docs\\Nul.dat", false, false},
        {"aux", false, false},
        {"prn.log.txt", false, false},
        {"COM1", false, false},
        {"com9.x", false, false},
        {"LPT1", false, false},
        {"lpt9", false, false},
        {"a<b", false, false},
        {"a>b", false, false},
        {"a\"b", false, false},
        {"a|b", false, false},
        {"a?b", false, false},
        {"a*b", false, false},
        {"tab\there", false, false},
        {"line\nbreak", false, false},
        {"\x1f", false, false},
    };
    for (const Case& c : cases) {
        // The width passed is the text and its NUL, the smallest in which the name still ends.
        EXPECT_EQ(isSafeFileName(c.name.c_str(), c.name.size() + 1), c.fileName) << c.name;
        EXPECT_EQ(isSafeRelativePath(c.name.c_str(), c.name.size() + 1), c.relativePath) << c.name;
    }
    // A name is taken only when it ends inside its width.
    char unterminated[8];
    // Eight letters in a width of eight leave no NUL, and the check must not look beyond the width
    // for one.
    memcpy(unterminated, "abcdefgh", 8);
    EXPECT_FALSE(isSafeFileName(unterminated, sizeof unterminated));
    EXPECT_FALSE(isSafeRelativePath(unterminated, sizeof unterminated));
    // Seven letters put the NUL in the last byte of the width, which is still inside it.
    EXPECT_TRUE(isSafeRelativePath("abcdefg", 8));
}

// Device names as Windows reads a name, from one table: its console devices,
// ports numbered with the superscript digits of Windows-1252, and blanks
// between the device and the extension.
TEST(NameRule, DeviceNamesAsWindowsReadsThem)
{
    struct Case {
        std::string name;
        bool device;
    };
    // The device is sought in the part before the first dot, less the blanks at its end: "con
    // .tar.gz" gives "con". A blank in front, a further character or a second digit makes it an
    // ordinary name, as in " CON", "CON_.txt" and "COM\xB9\xB9".
    const Case cases[] = {
        {"CONIN$", true},
        {"conout$", true},
        {"CONIN$.txt", true},
        {"Conout$ .log", true},
        {"COM\xB9", true},
        {"com\xB2.txt", true},
        {"LPT\xB3", true},
        {"lpt\xB9.dat", true},
        {"NUL .txt", true},
        {"con  .tar.gz", true},
        {"AUX ", true},
        {"COM1 .x", true},
        {"COM\xB4", false},
        {"LPT\xBC", false},
        {"COM\xB9\xB9", false},
        {"CONIN", false},
        {"CONIN$$", false},
        {"CON$", false},
        {"x CON", false},
        {" CON", false},
        {"CON_.txt", false},
        {"COM0", false},
        {"LPT10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameFault expected = c.device ? NameDeviceName : NameSafe;
        // The trailing blank of "AUX " is its own fault, found first.
        if (c.name.back() == ' ')
            expected = NameTrailingDotOrBlank;
        EXPECT_EQ(fileNameFault(c.name.c_str(), c.name.size() + 1), expected);
        // The same name as the last part of a path must give the same fault, so the path check has
        // to judge each part by the file name's rules and not just the path's beginning.
        std::string nested = "Docs\\" + c.name;
        EXPECT_EQ(relativePathFault(nested.c_str(), nested.size() + 1), expected);
    }
}

// Each refusal names the first rule the name breaks.
TEST(NameRule, TheRuleBrokenIsNamed)
{
    struct Case {
        std::string name;
        NameFault fileName;
        NameFault relativePath;
    };
    // Shows the order of the rules. ".." also ends in a dot but is reported as a dot part. As a
    // single file name, "Docs \a.txt" is refused for its backslash; as a path it is split first,
    // and the blank at the end of "Docs " is what counts.
    const Case cases[] = {
        {"a.txt", NameSafe, NameSafe},
        {"Docs\\a.txt", NameForbiddenCharacter, NameSafe},
        {"", NameEmptyPart, NameEmptyPart},
        {"Docs\\\\a.txt", NameForbiddenCharacter, NameEmptyPart},
        {"\\a.txt", NameForbiddenCharacter, NameEmptyPart},
        {"..", NameDotPart, NameDotPart},
        {"Docs\\.\\a.txt", NameForbiddenCharacter, NameDotPart},
        {"a.", NameTrailingDotOrBlank, NameTrailingDotOrBlank},
        {"Docs \\a.txt", NameForbiddenCharacter, NameTrailingDotOrBlank},
        {"a:b", NameForbiddenCharacter, NameForbiddenCharacter},
        {"Docs\\PRN", NameForbiddenCharacter, NameDeviceName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileNameFault(c.name.c_str(), c.name.size() + 1), c.fileName);
        EXPECT_EQ(relativePathFault(c.name.c_str(), c.name.size() + 1), c.relativePath);
    }
    // Four letters, no NUL: neither check may name a fault of the text when its end was not found.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(fileNameFault(unterminated, sizeof unterminated), NameUnterminated);
    EXPECT_EQ(relativePathFault(unterminated, sizeof unterminated), NameUnterminated);
    // Runs over the whole enumeration, NameSafe included, so a fault added without a text fails
    // here and not when a message is put together.
    for (int fault = NameSafe; fault < NameFaultCount; ++fault)
        EXPECT_TRUE(nameFaultTexts[fault] && nameFaultTexts[fault][0]) << fault;
}

// A shortcut's name is its link file's name less ".lnk": what ".lnk" makes
// usable passes, and a program group's shortcut may sit in folders of the group.
TEST(NameRule, LinkNamesAreJudgedWithTheirExtension)
{
    struct Case {
        std::string name;
        NameFault single;
        NameFault nested;
    };
    // The extension settles a dot or blank at the end, since "Player." becomes "Player..lnk", but
    // it does not rescue a device: "CON.lnk" is still refused. An empty last part is refused as
    // well, although ".lnk" alone would be a file name. Folders before the last part get no
    // extension, so "Tools.\Editor" fails.
    const Case cases[] = {
        {"Player", NameSafe, NameSafe},
        {"Player.", NameSafe, NameSafe},
        {"Player ", NameSafe, NameSafe},
        {"Vorlix 2.0", NameSafe, NameSafe},
        {"Tools\\Editor", NameForbiddenCharacter, NameSafe},
        {"Tools\\Deep\\Editor.", NameForbiddenCharacter, NameSafe},
        {"", NameEmptyPart, NameEmptyPart},
        {"Tools\\", NameForbiddenCharacter, NameEmptyPart},
        {"\\Editor", NameForbiddenCharacter, NameEmptyPart},
        {"Tools\\\\Editor", NameForbiddenCharacter, NameEmptyPart},
        {"..", NameSafe, NameSafe},  // "...lnk", a plain file name
        {"..\\Editor", NameForbiddenCharacter, NameDotPart},
        {"Tools.\\Editor", NameForbiddenCharacter, NameTrailingDotOrBlank},
        {"CON", NameDeviceName, NameDeviceName},
        {"Tools\\lpt1", NameForbiddenCharacter, NameDeviceName},
        {"NUL\\Editor", NameForbiddenCharacter, NameDeviceName},
        {"a:b", NameForbiddenCharacter, NameForbiddenCharacter},
        {"Tools/Editor", NameForbiddenCharacter, NameForbiddenCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument says whether folders are allowed. Without them any backslash is a
        // forbidden character, whatever else is wrong with the name.
        EXPECT_EQ(linkNameFault(c.name.c_str(), c.name.size() + 1, false), c.single);
        EXPECT_EQ(linkNameFault(c.name.c_str(), c.name.size() + 1, true), c.nested);
    }
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(linkNameFault(unterminated, sizeof unterminated, true), NameUnterminated);
    EXPECT_EQ(embeddedNameFault(unterminated, sizeof unterminated), NameUnterminated);
    // An embedded text is only a piece of a longer name, so its ends, its emptiness and device
    // names do not matter. What counts is whether each character may stand in a file name, and the
    // second loop covers that.
    for (const char* text : {"Vorlix", "Vorlix.", " Vorlix ", "CON", "..", ""})
        EXPECT_EQ(embeddedNameFault(text, strlen(text) + 1), NameSafe) << text;
    for (const char* text : {"Vorlix\\Demo", "Vorlix: Demo", "a/b", "a?", "a\x1f"})
        EXPECT_EQ(embeddedNameFault(text, strlen(text) + 1), NameForbiddenCharacter) << text;
}

// A package the stub must not act on is refused while its lists are read.
// Only what could leave its folder, name a device or move the registry key is
// refused; vendor folders, grouped shortcuts, empty version and group texts
// and names ending in a dot where Windows takes them pass.
TEST(PackageLists, UnsafeIdentityAndNamesAreRefusedAndTheRestAccepted)
{
    struct Case {
        const char* what;
        // These replace the texts dataOf() sets; the other header fields stay the same in every
        // row.
        std::string productName, productVersion, folderName;
        PackageLists lists;
        bool read;
        const char* where = "";  // where and rule: parts of what a refusal tells
        const char* rule = "";
    };
    // Has no group list, so no uninstaller shortcut is made and no group text is read. A refusal
    // with these lists comes from the product or folder name.
    const PackageLists noGroup = {"", {{}, {{"Player", "vxplayer.exe"}}, {}, {}}};
    // One shortcut in the group list, enough for the group text to be written and the
    // uninstaller's shortcut to be added.
    const auto grouped = [](const std::string& group, const std::string& name) {
        return PackageLists{group, {{{name, "vxplayer.exe"}}, {}, {}, {}}};
    };
    // Some rows work in pairs. "Vorlix: Demo?" passes without a group, and is refused with one
    // because it then becomes part of the uninstaller's link name. "Tools\Editor" passes in the
    // group list and is refused in the start menu list. A backslash in the product name is refused
    // even without a group.
    const Case cases[] = {
        {"usable", "Vorlix Demo", "2.1.0", "Vorlix", fullLists, true},
        {"empty version", "Vorlix Demo", "", "Vorlix", fullLists, true},
        {"folder below a vendor folder", "Vorlix Demo", "2.1.0", "Acme\\Paint", fullLists, true},
        {"folder two vendor folders deep", "Vorlix Demo", "2.1.0", "Acme\\Graphics\\Paint", noGroup, true},
        {"group shortcut in a folder of the group", "Vorlix Demo", "2.1.0", "Vorlix",
         grouped("Vorlix", "Tools\\Editor"), true},
        {"group in a vendor folder, shortcut in a folder of it", "Vorlix Demo", "2.1.0", "Vorlix",
         grouped("Acme\\Paint", "Tools\\Deep\\Editor"), true},
        {"empty group: the Programs folder itself", "Vorlix Demo", "2.1.0", "Vorlix", grouped("", "Player"), true},
        {"empty group, shortcut in a folder", "Vorlix Demo", "2.1.0", "Vorlix", grouped("", "Tools\\Editor"), true},
        {"product name ending in a dot, inside the uninstaller's link name", "Vorlix Demo.", "2.1.0", "Vorlix",
         fullLists, true},
        {"product name a device name, inside the uninstaller's link name", "CON", "2.1.0", "Vorlix", fullLists,
         true},
        {"shortcut names ending in a dot or a blank, before .lnk", "Vorlix Demo", "2.1.0", "Vorlix",
         {"Vorlix", {{{"Player.", "vxplayer.exe"}}, {{"Player ", "vxplayer.exe"}}, {}, {}}}, true},
        {"empty product name", "", "2.1.0", "Vorlix", noGroup, false, "productName", "empty"},
        {"product name with a backslash", "Vorlix\\Demo", "2.1.0", "Vorlix", noGroup, false,
         "productName \"Vorlix\\Demo\"", "backslash"},
        {"empty folder name", "Vorlix Demo", "2.1.0", "", noGroup, false, "folderName", "empty name"},
        {"folder name climbing", "Vorlix Demo", "2.1.0", "..", noGroup, false, "folderName \"..\"", "\"..\""},
        {"folder name climbing out of a vendor folder", "Vorlix Demo", "2.1.0", "Acme\\..\\..\\Windows", noGroup,
         false, "folderName", "\"..\""},
        {"folder name with a drive", "Vorlix Demo", "2.1.0", "C:\\Vorlix", noGroup, false, "folderName",
         "a character below 32"},
        {"folder name from the root", "Vorlix Demo", "2.1.0", "\\Vorlix", noGroup, false, "folderName", "empty name"},
        {"folder name ending in a backslash", "Vorlix Demo", "2.1.0", "Acme\\", noGroup, false, "folderName",
         "empty name"},
        {"folder name ending in a dot", "Vorlix Demo", "2.1.0", "Vorlix.", noGroup, false, "folderName",
         "ending in a dot"},
        {"vendor folder a device", "Vorlix Demo", "2.1.0", "NUL\\Paint", noGroup, false, "folderName",
         "a device name"},
        {"product name that is no file name, no group", "Vorlix: Demo?", "2.1.0", "Vorlix", noGroup, true},
        {"product name that is no file name, names the group's uninstaller link", "Vorlix: Demo?", "2.1.0",
         "Vorlix", fullLists, false, "productName \"Vorlix: Demo?\", which names the uninstaller's shortcut",
         "a character below 32"},
        {"group climbing", "Vorlix Demo", "2.1.0", "Vorlix", grouped("..\\..\\Startup", "Player"), false,
         "programGroup", "\"..\""},
        {"group with a drive", "Vorlix Demo", "2.1.0", "Vorlix", grouped("C:\\Users", "Player"), false,
         "programGroup \"C:\\Users\"", "a character below 32"},
        {"group ending in a dot", "Vorlix Demo", "2.1.0", "Vorlix", grouped("Vorlix.", "Player"), false,
         "programGroup", "ending in a dot"},
        {"group shortcut climbing", "Vorlix Demo", "2.1.0", "Vorlix", grouped("Vorlix", "..\\..\\Startup\\x"), false,
         "entry 1 of 1 of groupShortcuts, name \"..\\..\\Startup\\x\"", "\"..\""},
        {"group shortcut from the group's root", "Vorlix Demo", "2.1.0", "Vorlix", grouped("Vorlix", "\\x"), false,
         "entry 1 of 1 of groupShortcuts", "empty name"},
        {"group shortcut naming a folder only", "Vorlix Demo", "2.1.0", "Vorlix", grouped("Vorlix", "Tools\\"), false,
         "entry 1 of 1 of groupShortcuts", "empty name"},
        {"group shortcut's folder ending in a dot", "Vorlix Demo", "2.1.0", "Vorlix",
         grouped("Vorlix", "Tools.\\Editor"), false, "entry 1 of 1 of groupShortcuts", "ending in a dot"},
        {"group shortcut naming a device in its folder", "Vorlix Demo", "2.1.0", "Vorlix",
         grouped("Vorlix", "Tools\\con"), false, "entry 1 of 1 of groupShortcuts", "a device name"},
        {"start menu shortcut in a folder, which nothing makes", "Vorlix Demo", "2.1.0", "Vorlix",
         {"", {{}, {{"Tools\\Editor", "vxplayer.exe"}}, {}, {}}}, false, "entry 1 of 1 of startMenuShortcuts",
         "one of"},
        {"desktop shortcut with a slash", "Vorlix Demo", "2.1.0", "Vorlix",
         {"", {{}, {}, {{"../x", "vxplayer.exe"}}, {}}}, false, "entry 1 of 1 of desktopShortcuts", "one of"},
        {"quick launch shortcut naming a device", "Vorlix Demo", "2.1.0", "Vorlix",
         {"", {{}, {}, {}, {{"NUL", "vxplayer.exe"}}}}, false, "entry 1 of 1 of quickLaunchShortcuts, name \"NUL\"",
         "a device name"},
        {"start menu shortcut with a stream", "Vorlix Demo", "2.1.0", "Vorlix",
         {"", {{}, {{"x.lnk:s", "vxplayer.exe"}}, {}, {}}}, false, "startMenuShortcuts", "a character below 32"},
    };
    for (const Case& c : cases) {
        SetupData written = dataOf(c.lists);
        copyField(written.productName, c.productName.c_str());
        copyField(written.productVersion, c.productVersion.c_str());
        copyField(written.folderName, c.folderName.c_str());
        FILE* file = tmpfile();
        // The writer has to accept every row, the bad names too: the rules are the reader's to
        // apply, and a refusal here would leave it untested.
        ASSERT_TRUE(writePackageHeader(file, written) && writePackageLists(file, written));
        rewind(file);
        SetupData data;
        // Cleared for each row, so a message cannot be left over from the row before.
        PackageFault fault = {};
        EXPECT_EQ(readPackageLists(file, StubSize, UninstallFormat, data, &fault), c.read) << c.what;
        if (!c.read)
            expectFault(fault, c.where, c.rule, c.what);
        fclose(file);
        // Two separate sets of nodes: those dataOf() appended and those the reader built, the
        // latter perhaps only in part.
        releaseSetupLists(written);
        releaseSetupLists(data);
    }
}

// The file area is walked before the install starts: every name passes the
// rule, every size fits its signed field, every stream can be skipped.
TEST(FileArea, CheckRefusesHostileNamesAndSizes)
{
    struct File {
        std::string name;
        // The size the header claims; for large values no stream of that length is written.
        uint32_t size;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        uint32_t count;  // as written; files.size() unless it lies
        bool usable;
        const char* where = "";  // what the refusal tells
        const char* rule = "";
    };
    // "climbing last" and the last row put the bad entry second, so the walk must not stop at the
    // first good one. 0x80000000 is one more than a signed 32-bit field holds. 0x7FFFFFFF still
    // fits, so that row fails on the stream instead. A control character appears escaped in the
    // message: the tab in "a\tb.txt" is expected as \x09. Rows without texts only require that
    // some rule is named.
    const Case cases[] = {
        {"no files", {}, 0, true},
        {"plain names", {{"a.txt", 3}, {"Docs\\b.txt", 0}, {"Docs\\Deep\\c.txt", 5}}, 3, true},
        {"climbing first", {{"..\\..\\x.dll", 3}, {"b.txt", 3}}, 2, false, "packed file 1 of 2, \"..\\..\\x.dll\"",
         "\"..\""},
        {"climbing last", {{"a.txt", 3}, {"Docs\\..\\..\\x.dll", 3}}, 2, false, "packed file 2 of 2", "\"..\""},
        {"absolute", {{"C:\\Windows\\x.dll", 3}}, 1, false},
        {"forward slashes", {{"a/../../x.dll", 3}}, 1, false},
        {"device", {{"Docs\\aux.txt", 3}}, 1, false, "\"Docs\\aux.txt\"", "a device name"},
        {"console device", {{"CONOUT$ .txt", 3}}, 1, false, "\"CONOUT$ .txt\"", "a device name"},
        {"port numbered with a superscript", {{"Docs\\COM\xB3", 3}}, 1, false, "\"Docs\\COM\xB3\"",
         "a device name"},
        {"control character", {{"a\tb.txt", 3}}, 1, false, "\"a\\x09b.txt\"", "a character below 32"},
        {"name filling its field", {{std::string(100, 'n'), 3}}, 1, false, "packed file 1 of 1",
         "no terminating NUL"},
        {"size beyond the signed field", {{"a.txt", 0x80000000u}}, 1, false, "\"a.txt\"", "below 2 GiB"},
        {"count beyond the entries", {{"a.txt", 3}}, 2, false, "the header of packed file 2 of 2", "ends inside"},
        {"stream running past the end", {{"a.txt", 3}, {"b.txt", 0x7FFFFFFF}}, 2, false,
         "packed file 2 of 2, \"b.txt\"", "the package ends inside it"},
    };
    for (const Case& c : cases) {
        ByteBuilder b;
        b.word(c.count);
        for (const File& file : c.files) {
            b.field(file.name, 100).word(file.size);
            // Keeps the test file small: streams under 4096 bytes are written in full, larger ones
            // left out so that the package ends before the claimed size does.
            if (file.size < 0x1000)
                b.field("", file.size);
        }
        FILE* area = fileWith(b.bytes);
        PackageFault fault = {};
        EXPECT_EQ(checkFileArea(area, &fault), c.usable) << c.what;
        if (!c.usable)
            expectFault(fault, c.where, c.rule, c.what);
        fclose(area);
    }
}

// The extension's bytes as the layout gives them, built apart from the writer.
ByteBuilder componentEntry(uint32_t kind, uint32_t placement, uint32_t com, const std::string& module,
                           const std::string& entryPoint = "")
{
    // Three words and two 100-byte texts, 212 bytes. The entry point field is written even when
    // empty, so component entries of every kind have the same length.
    return ByteBuilder().word(kind).word(placement).word(com).field(module, 100).field(entryPoint, 100);
}

// An entry of 388 bytes: the kind, two texts of 40, three of 100 and the icon index. The
// description is fixed to "A document", which the writer test has to use as well. A negative index
// is stored as its 32-bit pattern, -2 as 0xFFFFFFFE.
ByteBuilder fileTypeEntry(const std::string& extension, const std::string& progId, const std::string& program,
                          const std::string& icon, int32_t iconIndex)
{
    return ByteBuilder()
        .word(FileTypeKind)
        .field(extension, 40)
        .field(progId, 40)
        .field("A document", 100)
        .field(program, 100)
        .field(icon, 100)
        .word(static_cast<uint32_t>(iconIndex));
}

// Marker, length (version, count and entries, off by lengthError), version, count.
ByteBuilder extensionOf(const std::vector<ByteBuilder>& entries, uint32_t version = 1, int lengthError = 0,
                        uint32_t count = UINT32_MAX)
{
    // Put together first because its size goes into the head before it.
    ByteBuilder body;
    for (const ByteBuilder& entry : entries)
        body.raw(entry.bytes);
    // The length leaves out the marker and itself, hence 8 for version and count: an empty
    // extension says 8 and takes 16 bytes. UINT32_MAX as count means the true number of entries.
    // Any other count, or a lengthError, makes the head disagree with the entries on purpose.
    return ByteBuilder()
        .word(0x4E545845)
        .word(static_cast<uint32_t>(8 + body.size() + lengthError))
        .word(version)
        .word(count == UINT32_MAX ? static_cast<uint32_t>(entries.size()) : count)
        .raw(body.bytes);
}

// One name for each entry, in list order: the extension for a file type, the module for anything
// else. That is enough to tell which list was read.
std::vector<std::string> namesOf(const RegistrationList& list)
{
    std::vector<std::string> names;
    for (const RegistrationNode* node = list.head; node; node = node->next)
        names.push_back(node->entry.kind == FileTypeKind ? node->entry.extension : node->entry.module);
    return names;
}

// Callback for walkFileArea. The pointer must be to a vector of exactly this pair type, as the
// cast cannot check it. It returns true for each entry, and the walk is expected to report both
// files.
bool collectName(const PackedFileEntry& entry, void* names)
{
    static_cast<std::vector<std::pair<std::string, uint64_t>>*>(names)->push_back(
        {entry.relativeName, entry.streamOffset});
    return true;
}

TEST(Registrations, WriterGivesTheLayout)
{
    // Emptied explicitly, as appendNode works on the head and tail it finds.
    RegistrationList list = {};
    appendNode(list)->entry =
        componentRegistration(EntryPointKind, "bin\\vxprinst.dll", ModuleInPlace, true, "InstallVorlixVPrinter");
    appendNode(list)->entry =
        fileTypeRegistration(".vxw", "Vorlix_vxw", "vxboard.exe", "A document", "Icons\\board.ico", -2);
    FILE* file = tmpfile();
    ASSERT_TRUE(writeRegistrations(file, list));
    // One entry of each form, so both layouts are checked in one file. The length comes to 8 + 212
    // + 388 = 608, and the whole extension to 616 bytes.
    ByteBuilder expected = extensionOf({componentEntry(EntryPointKind, ModuleInPlace, 1, "bin\\vxprinst.dll",
                                                       "InstallVorlixVPrinter"),
                                        fileTypeEntry(".vxw", "Vorlix_vxw", "vxboard.exe", "Icons\\board.ico", -2)});
    EXPECT_EQ(contentOf(file), expected.bytes);
    fclose(file);
    // This list does not belong to a SetupData, so it is released directly.
    releaseNodes(list);
}

// The stub walks the file area to its end, then reads the extension there:
// its list, the built-in one without it, a refusal when it is damaged.
TEST(Registrations, ReadBehindTheFileArea)
{
    ByteBuilder area;
    // Two files, the second empty. The first stream starts at 4 + 100 + 4 = 108 and ends at 111;
    // the second header brings the position to 215, which is both the second stream's offset and
    // the end of the area.
    area.word(2).field("a.txt", 100).word(3).field("abc", 3).field("Docs\\b.txt", 100).word(0);
    // The list expected when no extension follows the area, in its order. It has to change
    // together with the built-in registrations.
    const std::vector<std::string> builtIn = {"qedit.dll", "vxproxy.ocx", "vximage.dll",  ".vxr",
                                              ".vxw",      ".vot",        "vxprinst.dll", "vxgrabber.ax"};
    const ByteBuilder two = extensionOf({componentEntry(ServerKind, ModuleMoved, 1, "vximage.dll"),
                                         fileTypeEntry(".vxr", "Vorlix_vxr", "vxplayer.exe", "", 0)});
    const ByteBuilder copiedServer = componentEntry(ServerKind, ModuleCopied, 0, "a.ocx");
    std::vector<unsigned char> cut = two.bytes;
    // Takes the 4-byte icon index and the last 6 bytes of the icon text from the second entry. The
    // head and the first entry stay whole, so the refusal must name entry 2.
    cut.resize(cut.size() - 10);
    struct Case {
        const char* what;
        std::vector<unsigned char> behind;  // the bytes after the last stream
        bool usable;
        bool found;
        // Expected only for usable rows; for the others the list is not compared.
        std::vector<std::string> names;  // or where and rule of the refusal
        const char* where = "";
        const char* rule = "";
    };
    // Without the marker, bytes behind the area mean no extension and the built-in list applies;
    // with it, any damage is a refusal and never a return to that list. An empty extension is a
    // third case: found, with no registrations. In "length beyond its entries" the head says 8 + 4
    // = 12 with no entries. The count 4097 is refused as a count, before an entry is sought.
    const Case cases[] = {
        {"none: the file ends", {}, true, false, builtIn},
        {"none: a signature's padding follows", std::vector<unsigned char>(8, 0), true, false, builtIn},
        {"empty", extensionOf({}).bytes, true, true, {}},
        {"a component and a file type", two.bytes, true, true, {"vximage.dll", ".vxr"}},
        {"cut in its head", ByteBuilder().word(0x4E545845).word(8).bytes, false, false, {}, "the extension's head",
         "ends inside"},
        {"cut in an entry", cut, false, false, {}, "entry 2 of 2 of the extension", "ends inside"},
        {"another version", extensionOf({}, 2).bytes, false, false, {}, "the extension's version 2", "version 1"},
        {"length beyond its entries", extensionOf({}, 1, 4).bytes, false, false, {}, "the extension's length 12",
         "fill its length exactly"},
        {"length short of its entries", extensionOf({copiedServer}, 1, -4).bytes, false, false, {},
         "the extension's length", "fill its length exactly"},
        {"count beyond the limit", extensionOf({}, 1, 0, 4097).bytes, false, false, {}, "entry count 4097",
         "at most 4096"},
        {"an unknown kind", extensionOf({componentEntry(9, ModuleCopied, 0, "a.ocx")}).bytes, false, false, {},
         "entry 1 of 1 of the extension, kind 9", "a kind of"},
        {"an entry breaking a rule",
         extensionOf({componentEntry(SampleGrabberKind, ModuleInPlace, 0, "qedit.dll")}).bytes, false, false, {},
         "entry 1 of 1 of the extension, SampleGrabber \"qedit.dll\"", "moved into the system folder"},
        {"a text without its NUL",
         extensionOf({componentEntry(ServerKind, ModuleCopied, 0, std::string(100, 'm'))}).bytes, false, false, {},
         "entry 1 of 1 of the extension", "no terminating NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuilder bytes = area;
        bytes.raw(c.behind);
        FILE* file = fileWith(bytes.bytes);
        uint64_t areaEnd = 0;
        PackageFault fault = {};
        std::vector<std::pair<std::string, uint64_t>> walked;
        // ASSERT, because the registrations are read from where this walk ends.
        ASSERT_TRUE(walkFileArea(file, areaEnd, &fault, collectName, &walked)) << fault.where;
        EXPECT_EQ(areaEnd, area.size());
        // Offsets count from the start of the file and point at the stream, not at its header.
        EXPECT_EQ(walked, (std::vector<std::pair<std::string, uint64_t>>{{"a.txt", 108}, {"Docs\\b.txt", 215}}));
        SetupData data;
        // Starts as the opposite of what is expected, so a read that never sets it fails the
        // check.
        bool found = !c.found;
        // areaEnd is not passed and no seek comes before this call, so the walk must have left the
        // file at the end of the area.
        EXPECT_EQ(readPackageRegistrations(file, data, &fault, &found), c.usable);
        if (c.usable) {
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(namesOf(data.registrations), c.names);
        } else {
            expectFault(fault, c.where, c.rule, c.what);
        }
        fclose(file);
        // Also after a refusal, which may come when earlier entries are already in the list.
        releaseSetupLists(data);
    }
}

}  // namespace
