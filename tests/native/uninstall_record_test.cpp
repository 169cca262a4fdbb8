/*
 * Writes uninstall records and reads them back, holding both directions against a byte layout that
 * the tests put together themselves. One `Record` value is the common source: `recordBytes` turns
 * it into the expected bytes, `fill` into the `SetupData` the writer takes, and `expectRead`
 * compares it with what the reader gave. The lists in `SetupData` consist of linked nodes, and a
 * refused read can leave some behind, so they are released after failures too. The last tests
 * cover the rules for recorded paths, the slot in the stub and the complete uninstaller image,
 * where the slot is patched before the image is written.
 */
#include "format/uninstall_record.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "byte_builder.h"
#include "list_texts.h"
#include "pe_stub.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Strings = std::vector<std::string>;

// The contents of a record in plain strings. The index into `links` follows `linkLists`: group,
// Start menu, desktop, Quick Launch.
struct Record {
    std::string folder;
    Strings files;
    std::string programsFolder;
    Strings links[4];
};

// The link lists have 2, 1, 0 and 1 entries, so that an empty list stands between filled ones and
// a reader that loses its place there is noticed.
const Record fullRecord = {
    "C:\\Program Files\\Vorlix",
    {"vxplayer.exe", "bin\\vxboard.exe", "doc\\readme.txt"},
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix",
    {{"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix\\Player.lnk",
      "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix\\Uninstall  Vorlix Demo.lnk"},
     {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Player.lnk"},
     {},
     {"C:\\users\\root\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Board.lnk"}}};

// The record as the layout has it, with fill after every terminator.
ByteBuilder recordBytes(const Record& r, unsigned char fill = 0)
{
    // The fixed part is four fields of 40 bytes, a folder of 260 and the file count, which puts
    // the count at offset 420 and the first name at 424. Each file adds 100 bytes and each link
    // 260. Every link list starts with its count, and the first has the programs folder between
    // its count and its paths.
    ByteBuilder b;
    b.field("Vorlix Demo", 40, fill).field("2.1.0", 40, fill).field("vxplayer.exe", 40, fill);
    b.field("{4F1A-GUID}", 40, fill).field(r.folder, 260, fill).word(static_cast<uint32_t>(r.files.size()));
    for (const std::string& name : r.files)
        b.field(name, 100, fill);
    for (int i = 0; i < 4; ++i) {
        b.word(static_cast<uint32_t>(r.links[i].size()));
        if (i == 0)
            b.field(r.programsFolder, 260, fill);
        for (const std::string& path : r.links[i])
            b.field(path, 260, fill);
    }
    return b;
}

// Gives the lists in the order in which the record stores them. The index must be 0 to 3, as
// nothing checks it, and the pointer is good only as long as `data` lives.
LinkList* linkLists(SetupData& data, int i)
{
    LinkList* lists[] = {&data.groupLinks, &data.startMenuLinks, &data.desktopLinks, &data.quickLaunchLinks};
    return lists[i];
}

// Appends to the lists and doesn't empty them first, so `data` must be fresh. The counts are set
// from the record apart from the nodes, which lets a test change one and leave the other.
void fill(SetupData& data, const Record& r, const std::string& installDir)
{
    strcpy(data.productName, "Vorlix Demo");
    strcpy(data.productVersion, "2.1.0");
    strcpy(data.mainExe, "vxplayer.exe");
    strcpy(data.productId, "{4F1A-GUID}");
    // A text that must not turn up: the expected bytes have no place for it, so a writer that
    // stored this member would fail the comparison.
    strcpy(data.folderName, "not in the record");
    strcpy(data.installDir, installDir.c_str());
    data.fileCount = static_cast<int32_t>(r.files.size());
    for (const std::string& name : r.files)
        copyField(appendNode(data.installedFiles)->name, name.c_str());
    strcpy(data.programsFolder, r.programsFolder.c_str());
    for (int i = 0; i < 4; ++i) {
        LinkList* list = linkLists(data, i);
        list->count = static_cast<uint32_t>(r.links[i].size());
        for (const std::string& path : r.links[i])
            copyField(appendNode(list->nodes)->path, path.c_str());
    }
}

void expectRead(const SetupData& data, const Record& r)
{
    EXPECT_STREQ(data.productName, "Vorlix Demo");
    EXPECT_STREQ(data.productVersion, "2.1.0");
    EXPECT_STREQ(data.mainExe, "vxplayer.exe");
    EXPECT_STREQ(data.productId, "{4F1A-GUID}");
    EXPECT_EQ(fileNamesOf(data.installedFiles), r.files);
    EXPECT_EQ(std::string(data.programsFolder), r.programsFolder);
    // The cast is there only because `linkLists` takes a non-const reference; nothing is changed
    // through it.
    SetupData& mutableData = const_cast<SetupData&>(data);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(linkLists(mutableData, i)->count, r.links[i].size()) << "list " << i;
        EXPECT_EQ(linkPathsOf(*linkLists(mutableData, i)), r.links[i]) << "list " << i;
    }
}

// `length` may be smaller than the bytes, which is how a cut record is made. The two outputs for
// the folder and the count are optional and left out here. Whatever nodes the reader made stay in
// `data`, also when it returns false, and the caller releases them.
bool readRecord(const Bytes& bytes, size_t length, const char* folder, SetupData& data)
{
    FILE* file = fileWith(bytes, length);
    bool ok = readUninstallRecordFrom(file, folder, data, nullptr, nullptr);
    fclose(file);
    return ok;
}

// An install records the names of its package's file entries as they were
// read back when the record is written: the same bytes as from a list holding
// them, each field cut to its width and zeros after its NUL, whatever the
// package holds there; an entry area that runs short fails the write.
TEST(UninstallRecord, NamesReadBackFromThePackageEntries)
{
    const std::string longest(100, 'x');  // no NUL in the packed field
    const Strings packed = {"vxplayer.exe", "bin\\vxboard.exe", longest, "doc\\readme.txt"};
    Record expected = fullRecord;
    expected.files = {"vxplayer.exe", "bin\\vxboard.exe", longest.substr(0, 99), "doc\\readme.txt"};
    ByteBuilder package;
    package.raw(Bytes(37, 0x5A)).word(static_cast<uint32_t>(packed.size()));
    for (size_t i = 0; i < packed.size(); ++i) {
        // The streams are 3, 703, 1403 and 2103 bytes long. As no two are equal, the next name is
        // found only by skipping the size given in the entry itself.
        Bytes stream(i * 700 + 3, static_cast<unsigned char>(0xC0 + i));
        package.field(packed[i], 100, 0xAA).word(static_cast<uint32_t>(stream.size())).raw(stream);
    }
    struct Case {
        const char* what;
        size_t cut;  // bytes taken off the package's end
        bool written;
    };
    // The second cut takes off 2105 bytes: the last stream's 2103 and two of the four bytes of its
    // size. The last name is then still whole, but its header is not, and that must be enough to
    // fail the write.
    const Case cases[] = {
        {"whole entry area", 0, true},
        {"last entry's header cut", 700 * 3 + 3 + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupData data;
        fill(data, expected, expected.folder + "\\");
        // `fileCount` stays at 4 while the list is emptied, so the names can come only from the
        // package.
        releaseNodes(data.installedFiles);
        FILE* names = fileWith(package.bytes, package.bytes.size() - c.cut);
        // Moves past the 37 bytes and the count to the first entry, because the writer reads on
        // from the current position.
        ASSERT_EQ(fseek(names, 37 + 4, SEEK_SET), 0);
        FILE* file = tmpfile();
        EXPECT_EQ(writeUninstallRecord(file, data, names), c.written);
        fclose(names);
        Bytes bytes = contentOf(file);
        fclose(file);
        if (c.written) {
            EXPECT_EQ(bytes, recordBytes(expected).bytes);
        }
    }
}

// The names are checked again where they are read back for the record: an
// entry that breaks the name rule fails the write.
TEST(UninstallRecord, AnUnsafeNameReadBackFromThePackageFailsTheWrite)
{
    struct Case {
        const char* name;
        bool written;
    };
    // The refused names climb out of the folder, name a drive, name a device or use a forward
    // slash. Each stands in the second entry behind a good name, so a check of the first entry
    // alone would miss it. The last case shows that the same package is accepted once the name is
    // plain.
    const Case cases[] = {
        {"..\\escaped.txt", false}, {"C:\\escaped.txt", false}, {"bin\\CON", false}, {"a/b.txt", false},
        {"bin\\safe.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuilder package;
        package.word(2);
        package.field("vxplayer.exe", 100, 0).word(1).raw(Bytes(1, 0x11));
        package.field(c.name, 100, 0).word(1).raw(Bytes(1, 0x22));
        SetupData data;
        fill(data, fullRecord, fullRecord.folder + "\\");
        releaseNodes(data.installedFiles);
        // Must match the two entries: with the three files of `fullRecord` the package would run
        // short, and every case would fail for that reason instead of for the name.
        data.fileCount = 2;
        FILE* names = fileWith(package.bytes, package.bytes.size());
        ASSERT_EQ(fseek(names, 4, SEEK_SET), 0);
        FILE* file = tmpfile();
        EXPECT_EQ(writeUninstallRecord(file, data, names), c.written);
        fclose(names);
        fclose(file);
    }
}

TEST(UninstallRecord, WriterProducesTheLayoutAndReadsBack)
{
    const Record emptyRecord = {"D:\\Vorlix", {}, "", {}};
    struct Case {
        Record record;
        std::string installDir;  // as the install worker holds it
        size_t size;
    };
    // The install folder ends in a backslash and the record leaves it out, so `C:\` is stored as
    // `C:`. An empty record takes 424 + 4 * 4 + 260 = 700 bytes, one file makes it 800, and the
    // full record comes to 2040.
    const Case cases[] = {
        {fullRecord, fullRecord.folder + "\\", 424 + 300 + 16 + 260 + 260 * 4},
        {emptyRecord, "D:\\Vorlix\\", 700},
        {{"C:", {"a.txt"}, "", {}}, "C:\\", 800},
    };
    for (const Case& c : cases) {
        SetupData written;
        fill(written, c.record, c.installDir);
        FILE* file = tmpfile();
        ASSERT_TRUE(writeUninstallRecord(file, written));
        Bytes bytes = contentOf(file);
        fclose(file);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes, recordBytes(c.record).bytes) << c.record.folder;

        SetupData read;
        // The reader has to leave this member alone and hand out the recorded count through its
        // own parameter. The 99 here and the -1 below show which of the two was written.
        read.fileCount = 99;
        char recordedFolder[PathWidth];
        int32_t recordedCount = -1;
        file = fileWith(bytes);
        ASSERT_TRUE(readUninstallRecordFrom(file, c.record.folder.c_str(), read, recordedFolder, &recordedCount));
        fclose(file);
        expectRead(read, c.record);
        EXPECT_EQ(read.fileCount, 99);
        EXPECT_STREQ(read.folderName, "");
        EXPECT_EQ(std::string(recordedFolder), c.record.folder);
        EXPECT_EQ(recordedCount, int32_t(c.record.files.size()));
        releaseSetupLists(written);
        releaseSetupLists(read);
    }
}

TEST(UninstallRecord, BytesAfterTerminatorsAreIgnored)
{
    SetupData data;
    // The fill byte changes no widths, so the length of the record with zeros fits this one too.
    // The bytes of 0xCC behind each NUL must neither show up in the texts nor get the record
    // refused.
    ASSERT_TRUE(readRecord(recordBytes(fullRecord, 0xCC).bytes, recordBytes(fullRecord).size(),
                           fullRecord.folder.c_str(), data));
    expectRead(data, fullRecord);
    releaseSetupLists(data);
}

TEST(UninstallRecord, BytesAfterTheLastListAreNotLookedAt)
{
    ByteBuilder b = recordBytes(fullRecord);
    b.word(12345).field("trailing", 300);
    SetupData data;
    ASSERT_TRUE(readRecord(b.bytes, b.size(), fullRecord.folder.c_str(), data));
    expectRead(data, fullRecord);
    releaseSetupLists(data);
}

TEST(UninstallRecord, RecordedFolderIsComparedIgnoringAsciiCase)
{
    struct Case {
        std::string recorded;
        std::string given;
        bool accepted;
    };
    // Only the letters A to Z are folded: 0xC9 and 0xE9 are the two cases of one letter in the
    // Western code page and still count as different. A longer folder or an added backslash is no
    // match either, so the whole text has to agree and not just its beginning.
    const Case cases[] = {
        {"C:\\Program Files\\Vorlix", "c:\\PROGRAM FILES\\vorlix", true},
        {"C:", "C:", true},
        {"C:", "c:", true},
        {"C:\\Program Files\\Vorlix", "C:\\Program Files\\Vorlix2", false},
        {"C:\\Program Files\\Vorlix", "C:\\Program Files\\Vorlix\\", false},
        {"C:\\Program Files\\Vorlix", "D:\\Program Files\\Vorlix", false},
        {"C:\\Caf\xC9", "C:\\Caf\xE9", false},
        {"C:\\Caf\xC9", "c:\\caf\xC9", true},
    };
    for (const Case& c : cases) {
        Record record = fullRecord;
        record.folder = c.recorded;
        SetupData data;
        ByteBuilder b = recordBytes(record);
        EXPECT_EQ(readRecord(b.bytes, b.size(), c.given.c_str(), data), c.accepted) << c.recorded << " vs " << c.given;
        if (c.accepted)
            expectRead(data, record);
        else
            EXPECT_EQ(data.installedFiles.head, nullptr);
        releaseSetupLists(data);
    }
}

TEST(UninstallRecord, RecordEndingInsideAnySectionIsRefused)
{
    ByteBuilder b = recordBytes(fullRecord);
    // Tries every length from 0 to one byte short, so each field and each count is cut at every
    // possible place.
    for (size_t length = 0; length < b.size(); ++length) {
        SetupData data;
        EXPECT_FALSE(readRecord(b.bytes, length, fullRecord.folder.c_str(), data)) << "cut at " << length;
        releaseSetupLists(data);
    }
    // What came before the cut stays read: here the files and the group links.
    size_t startMenuListStart = 424 + 300 + 4 + 260 + 2 * 260;
    SetupData data;
    EXPECT_FALSE(readRecord(b.bytes, startMenuListStart + 100, fullRecord.folder.c_str(), data));
    EXPECT_EQ(fileNamesOf(data.installedFiles), fullRecord.files);
    EXPECT_EQ(linkPathsOf(data.groupLinks), fullRecord.links[0]);
    EXPECT_EQ(std::string(data.programsFolder), fullRecord.programsFolder);
    releaseSetupLists(data);
}

TEST(UninstallRecord, CountBeyondTheFileStopsAtTheFirstShortEntry)
{
    struct Case {
        const char* what;
        int section;  // 0: files, 1 to 4: link lists
        uint32_t count;
    };
    const Case cases[] = {
        {"files", 0, 0x7FFFFFFFu}, {"files", 0, 5},
        {"group links", 1, 0xFFFFFFFFu}, {"start menu links", 2, 0xFFFFFFFFu},
        {"desktop links", 3, 0x80000000u}, {"quick launch links", 4, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        ByteBuilder b;
        b.field("Vorlix Demo", 40).field("2.1.0", 40).field("vxplayer.exe", 40).field("{GUID}", 40);
        b.field("C:\\Vorlix", 260);
        b.word(c.section == 0 ? c.count : 0);
        // The first name is whole and the second ends after 60 of its 100 bytes, so whatever the
        // count claims, the reader meets the end of the file in the second entry.
        if (c.section == 0)
            b.field("one", 100).field("two", 60);
        for (int i = 1; i <= 4 && c.section != 0; ++i) {
            b.word(i == c.section ? c.count : 0);
            if (i == 1)
                b.field("C:\\Programs\\Vorlix", 260);
            if (i == c.section) {
                // Nothing is added after the short path. Without the break the following lists
                // would supply the missing bytes, and the reader would not meet the end of the
                // file here.
                b.field("C:\\one.lnk", 260).field("C:\\two.lnk", 100);
                break;
            }
        }
        SetupData data;
        EXPECT_FALSE(readRecord(b.bytes, b.size(), "C:\\Vorlix", data)) << c.what;
        unsigned nodes = countNodes(data.installedFiles);
        for (int i = 0; i < 4; ++i)
            nodes += countNodes(linkLists(data, i)->nodes);
        // One node for the whole entry and at most one for the short one. A reader that made nodes
        // from the count alone would try to allocate billions of them.
        EXPECT_LE(nodes, 2u) << c.what;
        releaseSetupLists(data);
    }
}

TEST(UninstallRecord, NegativeFileCountNamesNoFiles)
{
    Record record = fullRecord;
    record.files.clear();
    ByteBuilder b = recordBytes(record);
    // Offset 420 is the file count, and four bytes of 0xFF make it -1 as a signed number. The link
    // lists follow directly, so they read correctly only if a negative count takes no names at
    // all.
    b.bytes[420] = b.bytes[421] = b.bytes[422] = b.bytes[423] = 0xFF;
    SetupData data;
    ASSERT_TRUE(readRecord(b.bytes, b.size(), record.folder.c_str(), data));
    expectRead(data, record);
    releaseSetupLists(data);
}

// A field that fills its width has no terminator: cut to width - 1, a path
// could name another file, so the record is refused instead.
TEST(UninstallRecord, TextWithoutItsTerminatorIsADamagedRecord)
{
    struct Case {
        const char* what;
        Record record;
        const char* expectedFolder;
        bool read;
    };
    // 259 letters and the NUL fill the 260 bytes exactly, the longest text the field can hold. The
    // refused cases have one letter more, which takes the NUL's place.
    const std::string folder259(259, 'D');
    const Case cases[] = {
        {"every field one short of its width", {folder259, {std::string(99, 'f')}, std::string(259, 'P'),
                                                {{std::string(259, 'L')}}}, folder259.c_str(), true},
        {"folder", {std::string(260, 'D'), {}, "", {}}, nullptr, false},
        {"installed-file name", {fullRecord.folder, {"a.txt", std::string(100, 'f')}, "", {}},
         fullRecord.folder.c_str(), false},
        {"program group folder", {fullRecord.folder, {"a.txt"}, std::string(260, 'P'), {}},
         fullRecord.folder.c_str(), false},
        {"link path", {fullRecord.folder, {"a.txt"}, "", {{}, {}, {"C:\\a.lnk", std::string(260, 'L')}, {}}},
         fullRecord.folder.c_str(), false},
    };
    for (const Case& c : cases) {
        ByteBuilder b = recordBytes(c.record);
        SetupData data;
        EXPECT_EQ(readRecord(b.bytes, b.size(), c.expectedFolder, data), c.read) << c.what;
        if (c.read)
            expectRead(data, c.record);
        releaseSetupLists(data);
    }
}

TEST(RecordedPaths, OnlyFullPathsOnADriveOrAShareWithoutClimbingAndLinksEndingInLnk)
{
    struct Case {
        const char* path;
        bool plain;
        bool link;
    };
    // A link path has to pass the plain check as well, so no case has `link` without `plain`. Only
    // a part that is exactly two dots climbs, which is why `...` is accepted. The ending is
    // compared without regard to case and must be the last one: `a.lnk.txt` is a full path but no
    // link.
    const Case cases[] = {
        {"C:\\ProgramData\\Start Menu\\Programs\\Vorlix\\Player.lnk", true, true},
        {"c:\\a.LNK", true, true},
        {"C:\\ProgramData\\Start Menu\\Programs\\Vorlix", true, false},
        {"C:\\Users\\Public\\Desktop\\..\\..\\x.lnk", false, false},
        {"C:\\Users\\Public\\Desktop/../../x.lnk", false, false},
        {"C:\\a\\..", false, false},
        {"C:\\a\\...\\b.lnk", true, true},
        {"C:\\Windows\\system32\\kernel32.dll", true, false},
        {"C:\\a.lnk.txt", true, false},
        {"relative\\x.lnk", false, false},
        // A share's root: server and share plain names, no device path.
        {"\\\\server\\share\\x.lnk", true, true},
        {"\\\\files.example\\Desktops$\\Ann\\Desktop\\Vorlix.lnk", true, true},
        {"\\\\server\\share", true, false},
        {"\\\\server\\share\\..\\other\\x.lnk", false, false},
        {"\\\\server\\share/../x.lnk", false, false},
        {"\\\\?\\C:\\x.lnk", false, false},
        {"\\\\.\\C:\\x.lnk", false, false},
        {"\\\\?\\UNC\\server\\share\\x.lnk", false, false},
        {"\\\\..\\share\\x.lnk", false, false},
        {"\\\\server\\..\\x.lnk", false, false},
        {"\\\\server\\.\\x.lnk", false, false},
        {"\\\\server.\\share\\x.lnk", false, false},
        {"\\\\CON\\share\\x.lnk", false, false},
        {"\\\\server\\nul\\x.lnk", false, false},
        {"\\\\server\\sh:are\\x.lnk", false, false},
        {"\\\\server\\\\x.lnk", false, false},
        {"\\\\\\share\\x.lnk", false, false},
        {"\\\\server", false, false},
        {"\\\\server/share\\x.lnk", false, false},
        {"\\x.lnk", false, false},
        {"C:x.lnk", false, false},
        {".lnk", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPlainFullPath(c.path), c.plain) << c.path;
        EXPECT_EQ(isRecordedLinkPath(c.path), c.link) << c.path;
    }
}

TEST(UninstallRecord, WriterRefusesListsThatDisagreeWithTheirCounts)
{
    struct Case {
        const char* what;
        int32_t fileCount;
        uint32_t startMenuCount;
        bool written;
    };
    // fullRecord has 3 files and 1 Start menu link.
    const Case cases[] = {
        {"as recorded", 3, 1, true},
        {"file count above the names", 4, 1, false},
        {"file count below the names", 2, 1, false},
        {"link count above the paths", 3, 2, false},
        {"link count 0 with a path", 3, 0, true},
    };
    for (const Case& c : cases) {
        SetupData data;
        fill(data, fullRecord, fullRecord.folder);
        data.fileCount = c.fileCount;
        data.startMenuLinks.count = c.startMenuCount;
        FILE* file = tmpfile();
        EXPECT_EQ(writeUninstallRecord(file, data), c.written) << c.what;
        if (c.written && c.startMenuCount == 0) {
            Record expected = fullRecord;
            // The path is still in the list that was written, but the expected record has just a
            // zero count in its place.
            expected.links[1].clear();
            EXPECT_EQ(contentOf(file), recordBytes(expected).bytes);
        }
        fclose(file);
        releaseSetupLists(data);
    }
}

TEST(PatchStubSlot, OnlyTheFirstAlignedMarkerIsPatched)
{
    // The marker as it lies in the file, low byte first: 0x12345678. It is spelled out here and
    // not derived from SetupMarker, so the byte order is tested as well.
    const unsigned char marker[] = {0x78, 0x56, 0x34, 0x12};
    struct Case {
        const char* what;
        std::vector<size_t> markers;  // offsets where the marker bytes are placed
        size_t length;
        long patched;                 // offset of the patched slot, -1 for none
    };
    // A slot needs 48 bytes from its marker on: at 80 of 128 they just fit, at 84 only 44 are
    // left. The offsets 6, 13 and 71 are not multiples of four and must be passed over. Of two
    // aligned markers the lower one is taken.
    const Case cases[] = {
        {"slot only", {64}, 128, 64},
        {"unaligned occurrence before the slot", {13, 64}, 128, 64},
        {"two aligned occurrences", {32, 64}, 128, 32},
        {"unaligned only", {6, 71}, 128, -1},
        {"no marker", {}, 128, -1},
        {"slot in the last 48 bytes", {80}, 128, 80},
        {"marker without room for the seal", {84}, 128, -1},
        {"stub shorter than a slot", {0}, 6, -1},
    };
    for (const Case& c : cases) {
        // The filler stays between 0xA0 and 0xA6 and so shares no byte with the marker; a match
        // can only come from the offsets listed in the case.
        Bytes stub(c.length);
        for (size_t i = 0; i < stub.size(); ++i)
            stub[i] = static_cast<unsigned char>(0xA0 + i % 7);
        for (size_t offset : c.markers)
            memcpy(stub.data() + offset, marker, std::min<size_t>(4, c.length - offset));
        Bytes expected = stub;
        if (c.patched >= 0) {
            // The marker and size, and no seal: it was the last payload's.
            unsigned char slot[SlotSize] = {0x21, 0x43, 0x65, 0x87, 0x00, 0x5E, 0x01, 0x00};
            // The size 0x15E00 is stored as 00 5E 01 00. The initialiser sets the rest of the slot
            // to zero, so the comparison also demands that the filler behind the size was cleared.
            memcpy(expected.data() + c.patched, slot, sizeof slot);
        }
        EXPECT_EQ(patchStubSlot(stub.data(), static_cast<uint32_t>(stub.size()), SetupMarker, UninstallerMarker, 0x15E00),
                  c.patched >= 0)
            << c.what;
        // Also holds where nothing was patched: a refused stub must come back with every byte
        // unchanged.
        EXPECT_EQ(stub, expected) << c.what;
    }
}

// Uninstall.exe from a signed setup's stub: the security entry points at a
// signature the copy does not carry, and the CheckSum was the signed file's.
TEST(UninstallerImage, SignatureEntryIsEmptiedAndNothingElseOfTheStubChanges)
{
    struct Case {
        const char* what;
        bool pe;
        bool pe32Plus;
        uint32_t checksum;  // in the stub's header
        bool signedSetup;
    };
    const Case cases[] = {
        {"signed PE32", true, false, 0x000A9177, true},
        {"signed PE32+", true, true, 0x000A9177, true},
        {"unsigned PE32 with the linker's checksum", true, false, 0x0005206F, false},
        {"unsigned PE32+ without a checksum", true, true, 0, false},
        {"no PE header", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases start from the same stub, the one without a PE header included. There only the
        // first letter is spoiled, so the image must be written without touching the fields that
        // still lie at their usual offsets.
        Bytes stub = peStub(c.pe32Plus);
        if (!c.pe)
            stub[0] = 'S';
        PeStubLayout layout = peStubLayout(c.pe32Plus);
        // Patched before `expected` is copied, so the new slot is in both and the later comparison
        // shows only what writing the image changed.
        ASSERT_TRUE(patchStubSlot(stub.data(), PeStubSize, SetupMarker, UninstallerMarker, PeStubSize));
        if (c.pe) {
            ByteBuilder header;
            header.word(c.checksum);
            std::copy(header.bytes.begin(), header.bytes.end(), stub.begin() + layout.checksumOffset);
            if (c.signedSetup) {
                ByteBuilder entry;
                // The signature would start at 1536 + 300008 = 301544, far behind the stub's 1536
                // bytes, as in a setup whose payload lies between the two.
                entry.word(PeStubSize + 300008).word(1544);
                std::copy(entry.bytes.begin(), entry.bytes.end(), stub.begin() + layout.securityOffset);
            }
        }
        Bytes expected = stub;
        // Both words of the entry, offset and size, must become zero. In the unsigned cases they
        // already are, and the fill changes nothing.
        if (c.pe)
            std::fill(expected.begin() + layout.securityOffset, expected.begin() + layout.securityOffset + 8, 0);

        SetupData data;
        fill(data, fullRecord, fullRecord.folder);
        FILE* file = tmpfile();
        ASSERT_TRUE(writeUninstallerImage(file, stub.data(), PeStubSize, data));
        Bytes written = contentOf(file);
        fclose(file);
        releaseSetupLists(data);

        // The entry is emptied in the caller's buffer itself. The CheckSum in that buffer must
        // still be the old one, since `expected` keeps it; the new value is looked for only in the
        // written file.
        EXPECT_TRUE(stub == expected) << "the caller's buffer holds what was written";
        // The record, then an empty registrations extension: "EXTN", its length, version 1, no entries.
        Bytes record = recordBytes(fullRecord).word(0x4E545845).word(8).word(1).word(0).bytes;
        ASSERT_EQ(written.size(), PeStubSize + record.size());
        EXPECT_TRUE(std::equal(record.begin(), record.end(), written.begin() + PeStubSize));
        uint32_t checksum = 0;
        if (c.pe) {
            for (int i = 0; i < 4; ++i)
                checksum |= uint32_t(written[layout.checksumOffset + i]) << (8 * i);
            // The value itself is checked against a signing tool's in the packer's tests.
            if (c.checksum == 0)
                EXPECT_EQ(checksum, 0u) << "a CheckSum that was not set stays unset";
            else
                EXPECT_NE(checksum, c.checksum) << "the stub's CheckSum is not the new file's";
            // The CheckSum is the one field in which file and buffer may differ, and it has been
            // judged above. Clearing it on both sides lets the rest of the stub be compared byte
            // for byte.
            std::fill(written.begin() + layout.checksumOffset, written.begin() + layout.checksumOffset + 4, 0);
            std::fill(expected.begin() + layout.checksumOffset, expected.begin() + layout.checksumOffset + 4, 0);
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()));
    }
}

}  // namespace
