// Runs the built packer on real files and reads what it wrote back through
// the format code the stub uses.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include <libdeflate.h>
#include <zlib.h>
#include "format/extract.h"
#include "format/package_format.h"
#include "format/registrations.h"
#include "format/solid_area.h"
#include "format/uninstall_record.h"
#include "package_writer.h"
#include "pe_resources.h"
#include "pe_stub.h"
#include "stored_texts.h"
#include "tool_output.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Aligned offset at which fakeStub() lays the patch slot. The tests count from it: the marker at
// +0, the stub size word at +4, and the seal from +8, which starts with the package length in two
// words, low word first. The value has to stay a multiple of four inside the 2048 bytes of the
// fake stub, and the text "slot at offset 512" expected from inspect has to change with it.
const size_t SlotOffset = 512;

// Reads a whole file in blocks of 64 KiB. A file that cannot be opened gives the same empty result
// as an empty file, so callers check the packer's exit code or the size before they trust a
// comparison with it.
Bytes readBytes(const fs::path& path)
{
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    unsigned char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}

// Creates the parent folders as well, so a test can name a nested path such as
// product/docs/sub/big.bin without making the folders first. It has to return void because
// ASSERT_NE returns from the function it stands in; a failed open ends this helper, not the test
// that called it.
void writeBytes(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Writes the characters as they are, with no change of line ends: "Read me.\r\n" makes a file of
// 10 bytes, a size that the RequiredSpace check counts on.
void writeText(const fs::path& path, const std::string& text)
{
    writeBytes(path, Bytes(text.begin(), text.end()));
}

// Overwrites four bytes in place, lowest byte first, whatever the byte order of the machine:
// 0x00012345 becomes 45 23 01 00. The vector is not grown, so offset + 4 has to lie within it.
void putWord(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A stand-in stub: filler, the marker's bytes at an unaligned offset (which
// must be left alone), and the slot as built at an aligned offset.
Bytes fakeStub()
{
    Bytes stub(2048, 'S');
    // The value is the same as the slot's marker, but 101 is no multiple of four, so a search that
    // steps by words passes over it. A packer that matched at every byte would find this place
    // first and patch filler.
    putWord(stub, 101, SetupMarker);
    putWord(stub, SlotOffset, SetupMarker);
    // The size and the seal, zero as a stub's initialised data holds them.
    std::fill(stub.begin() + SlotOffset + 4, stub.begin() + SlotOffset + SlotSize, 0);
    return stub;
}

// The result of one finished program: its exit code, or -1 when it could not be started or did not
// end by itself, and everything it printed, standard output and standard error in one string.
struct PackerRun {
    int status;
    std::string output;
};

// A tool's JSON output read back; not an object when it is not valid JSON
// (the parser refuses text that is not UTF-8 as well).
Json parsedJson(const std::string& output)
{
    // The second argument is a parser callback, none here; false turns exceptions off. A bad text
    // therefore gives a discarded value, for which is_object() is false, and the test can fail
    // with the raw output in its message instead of ending on an exception.
    return Json::parse(output, nullptr, false);
}

// Makes the shell behind popen take backslashes, blanks, '$' and '#' literally, as the paths and
// options of these tests contain them. The text must hold no single quote itself, since that would
// end the quoting.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs a program with its output and errors together.
PackerRun runProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::string command = quoted(program);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    // popen hands over standard output only. Without this redirection the refusals and warnings
    // that a program prints on standard error would be missing from run.output, and the message
    // checks would fail.
    command += " 2>&1";
    PackerRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char block[4096];
    size_t got;
    // Reads up to the end of the pipe before pclose. A program with more output than the pipe
    // holds would otherwise block, or be cut off while still writing.
    while ((got = fread(block, 1, sizeof block, pipe)) > 0)
        run.output.append(block, got);
    // pclose waits for the program and returns a wait status, not an exit code; the macros take it
    // apart. A program that a signal ended has no exit code and keeps -1, which none of the
    // expected codes 0 to 3 matches.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the packer with a pipe as its output, so it sees no terminal and shows no progress line.
// Tests of the progress display go through runPackerOnTerminal() instead.
PackerRun runPacker(const std::vector<std::string>& args)
{
    return runProgram(MKSETUP_PATH, args);
}

std::string repeat(char c, size_t count)
{
    return std::string(count, c);
}

// One packed file as the package should list it: the name stored in it, with backslashes, and the
// file on disk whose bytes it has to hold, with forward slashes. Several entries may share one
// source, as readme.txt does three times.
struct Expected {
    std::string relativeName;
    std::string source;  // below the product folder
};

// 5 characters for the folder, 90 for the repeated letter and 4 for the extension make 99.
// RefusalsLeaveNoOutput adds one more to cross the limit. It has to be defined before
// expectedFiles, which copies it: objects at namespace scope are initialised in the order in which
// they stand in the file.
const std::string LongName = "Long\\" + repeat('n', 90) + ".txt";  // 99 characters, the most that fit

// Every header field at a distinct value, Comments at its longest.
const std::pair<const char*, std::string> headerValues[] = {
    {"ProductName", "Vorlix Classroom Test " + repeat('x', 17)},  // 39 characters
    {"ProductVersion", "2.0"},
    {"FolderName", "Vorlix Test"},
    {"DisplayName", "Vorlix Classroom Test 2.0"},
    {"MainExe", "bin\\main.exe"},
    {"Publisher", "Vorlix Demo"},
    {"URLInfoAbout", "http://www.vorlix.example/"},
    {"DisplayVersion", "2.0.1"},
    {"Contact", "support@vorlix.example"},
    {"HelpLink", "http://www.vorlix.example/help"},
    {"HelpTelephone", "+1 555 0100"},
    {"Readme", "readme.txt"},
    {"URLUpdateInfo", "http://www.vorlix.example/update"},
    {"ProductId", "{6F1C2A4E-3B7D-4C85-9E21-0A5D7B3C9F42}"},
    {"Comments", repeat('c', 399)},
};

// Gives the header field that belongs to headerValues[i]. Both lists have to keep the same order
// and the same 15 entries; the index runs from 0 to 14 and is not checked. Other tests reach into
// headerValues by number too, 0 for the product name, 2 for the folder name, 13 for the product id
// and 14 for the comments.
const char* headerFieldOf(const SetupData& data, int i)
{
    const char* fields[] = {data.productName, data.productVersion, data.folderName, data.displayName,
                            data.mainExe,     data.publisher,      data.urlInfoAbout, data.displayVersion,
                            data.contact,     data.helpLink,       data.helpTelephone, data.readme,
                            data.urlUpdateInfo, data.productId,    data.comments};
    return fields[i];
}

// 6 characters and 93 make 99, the longest shortcut name that is taken; the refusal test appends
// one letter to get "shortcut name is 100".
const std::string ShortcutName99 = "Board " + repeat('b', 93);

// The manifest that most tests start from and then change by replacing pieces of its text. It
// mixes the spellings the packer has to take: a comment line, both kinds of slash, blanks around
// '=' and '|', an empty section, an empty destination, a destination folder ending in a backslash
// and a source ending in '*'. [Files] stands last, so a test can append more file lines, or whole
// sections, at the end.
std::string baseManifest()
{
    std::string text = "; test product\n[Product]\n";
    for (const auto& field : headerValues)
        text += std::string(field.first) + "=" + field.second + "\n";
    // RequiredSpace=auto leaves the sum of the file sizes to the packer. Compression=zlib asks for
    // one stream per file, which streamOffsets() needs to walk the file area;
    // withoutCompressionLine() takes this line out to get the solid layout.
    text += "RequiredSpace=auto\n"
            "Compression=zlib\n"
            "\n[ProgramGroup]\nName=Vorlix Test\nShortcut=Main Program|bin\\main.exe\n"
            "Shortcut=" + ShortcutName99 + "|bin/main.exe\n"
            "[StartMenu]\nShortcut=Main Program|bin\\main.exe\n"
            "[Desktop]\n"
            "[QuickLaunch]\nShortcut = Read Me | readme.txt\n"
            "[Files]\n"
            "product\\main.exe=bin\\main.exe\n"
            "product/readme.txt=\n"
            "product\\docs=Docs\n"
            "product\\extra\\*=\n"
            "product\\readme.txt=Copies\\\n"
            "product\\readme.txt=" + LongName + "\n";
    return text;
}

// The package order the manifest above gives: lines in order, folders walked by name.
const Expected expectedFiles[] = {
    {"bin\\main.exe", "main.exe"},
    {"readme.txt", "readme.txt"},
    {"Docs\\a.txt", "docs/a.txt"},
    {"Docs\\empty.txt", "docs/empty.txt"},
    {"Docs\\sub\\big.bin", "docs/sub/big.bin"},
    {"z.txt", "extra/z.txt"},
    {"Copies\\readme.txt", "readme.txt"},
    {LongName, "readme.txt"},
};

// Gives each test a temporary folder of its own with a manifest, a stub and a small product tree.
// A test changes what it needs, calls build(), and then looks at the output file, at the text the
// packer printed, or at both. The folder out receives nothing but what the packer writes, so
// outputFolder() shows leftovers as well as the setup.
class Packer : public ::testing::Test {
protected:
    fs::path dir;
    fs::path manifest;
    fs::path stub;
    fs::path output;

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal; afterwards it holds the folder's name.
        char pattern[] = "/tmp/mksetup-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        manifest = dir / "product.ini";
        stub = dir / "stub.exe";
        output = dir / "out" / "setup.exe";
        // Made here because the packer does not create the folder of its output: a path below a
        // folder that is missing ends with exit code 3, as ExitCodesSayWhatWentWrong checks.
        fs::create_directories(dir / "out");
        writeBytes(stub, fakeStub());
        writeText(manifest, baseManifest());
        writeText(dir / "product/main.exe", "MZ main program stand-in\n");
        writeText(dir / "product/readme.txt", "Read me.\r\n");
        writeText(dir / "product/docs/a.txt", repeat('a', 5000));
        writeText(dir / "product/docs/empty.txt", "");
        writeText(dir / "product/extra/z.txt", "zzz");
        // Larger than the packer's read block and the stub's 4096-byte buffers.
        Bytes big(200000);
        uint32_t seed = 12345;
        // A fixed generator gives the same bytes in every run. The bytes at 0, 3, 6 and so on are
        // 'k' and the others are noise, so the content can be compressed somewhat but its stream
        // still stays far longer than one buffer.
        for (size_t i = 0; i < big.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            big[i] = i % 3 ? static_cast<unsigned char>(seed >> 16) : 'k';
        }
        writeBytes(dir / "product/docs/sub/big.bin", big);
    }

    void TearDown() override { fs::remove_all(dir); }

    // Builds the fixture's manifest into output. The extra options go behind the usual ones. The
    // manifest and the stub are read from disk at each call, so a test changes them by writing the
    // files anew and calling this again.
    PackerRun build(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"build", manifest.string(), "--stub", stub.string(), "-o", output.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPacker(args);
    }

    // The names in out, in whatever order the file system gives them. The tests compare the result
    // with no name or with one, so the order does not matter; a test expecting several names would
    // have to sort them.
    std::vector<std::string> outputFolder()
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Stream offsets of the packed files, walked with the format's readers.
    std::vector<std::pair<std::string, long>> streamOffsets()
    {
        // Each pair is a stored name and the offset at which its compressed stream starts. The
        // walk reads the file that output names at that moment and takes the stub's length from
        // fakeStub(), so it must be called while an undamaged zlib setup on the fake stub is in
        // place. The entry's size word is the last part of its header and so lies four bytes
        // before the offset returned.
        std::vector<std::pair<std::string, long>> offsets;
        FILE* file = fopen(output.c_str(), "rb");
        SetupData data;
        uint32_t stubSize = uint32_t(fakeStub().size());
        fseek(file, stubSize, SEEK_SET);
        EXPECT_TRUE(readPackageLists(file, stubSize, "Uninstall  %s", data));
        fseek(file, data.fileAreaOffset, SEEK_SET);
        uint32_t count = 0;
        EXPECT_TRUE(readFileCount(file, count));
        for (uint32_t i = 0; i < count; ++i) {
            char name[PackedFileNameSize];
            uint32_t size = 0;
            EXPECT_TRUE(readPackedFileHeader(file, name, size));
            // After the header has been read the position is the first byte of the stream. The
            // size just read is the stored, compressed size, and skipping that many bytes leads to
            // the next header.
            offsets.push_back({name, ftell(file)});
            fseek(file, size, SEEK_CUR);
        }
        fclose(file);
        // The list nodes that readPackageLists hung into data are given back here; the offsets
        // returned hold copies of the names.
        releaseSetupLists(data);
        return offsets;
    }
};

// Flattens a shortcut list into pairs of name and target in list order, so that a whole list is
// compared at once and a missing, surplus or swapped entry shows in the failure.
std::vector<std::pair<std::string, std::string>> shortcutsOf(const ShortcutList& list)
{
    std::vector<std::pair<std::string, std::string>> specs;
    for (const ShortcutNode* node = list.head; node; node = node->next)
        specs.push_back({node->shortcut.name, node->shortcut.target});
    return specs;
}

TEST_F(Packer, SetupReadsBackThroughTheStubsReader)
{
    PackerRun run = build({"--jobs", "3"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << "progress shown without a terminal";
    EXPECT_EQ(outputFolder(), std::vector<std::string>{"setup.exe"});

    Bytes stubBytes = fakeStub();
    Bytes image = readBytes(output);
    // The comparisons below read from image up to the stub's length, so a shorter file has to stop
    // the test here.
    ASSERT_GT(image.size(), stubBytes.size());
    // Only the slot's size word and seal differ from the stub; the seal gives the package's length.
    Bytes patched = stubBytes;
    // Builds the expected front of the setup from the untouched stub: the size word gets 2048, the
    // stub's length, and the seal is copied from the result, as its digest is not computed here.
    // What the comparison then proves is that every other byte is unchanged, the marker at offset
    // 101 included.
    putWord(patched, SlotOffset + 4, uint32_t(stubBytes.size()));
    std::copy(image.begin() + SlotOffset + 8, image.begin() + SlotOffset + SlotSize, patched.begin() + SlotOffset + 8);
    EXPECT_TRUE(std::equal(patched.begin(), patched.end(), image.begin()));
    // The seal's first two words are the package length as a 64-bit number. The low word is the
    // file's size less the 2048 bytes of the stub, and the high word is zero for a package this
    // small.
    EXPECT_EQ(wordAt(image.data() + SlotOffset + 8), image.size() - stubBytes.size());
    EXPECT_EQ(wordAt(image.data() + SlotOffset + 12), 0u);

    FILE* file = fopen(output.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint32_t stubSize = uint32_t(stubBytes.size());
    fseek(file, stubSize, SEEK_SET);
    SetupData data;
    ASSERT_TRUE(readPackageLists(file, stubSize, "Uninstall  %s", data));

    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(headerFieldOf(data, i), headerValues[i].second) << headerValues[i].first;
    // Sums the sources once per packed entry, so readme.txt with its 10 bytes counts three times:
    // 25 + 3 * 10 + 5000 + 0 + 200000 + 3 = 205058 bytes.
    int64_t total = 0;
    for (const Expected& e : expectedFiles)
        total += int64_t(fs::file_size(dir / "product" / e.source));
    EXPECT_EQ(data.requiredSpace, total);

    using Specs = std::vector<std::pair<std::string, std::string>>;
    // The manifest lists two group shortcuts, but three come back: the reader adds the one for the
    // uninstaller itself, its name made from the format passed to readPackageLists. The second
    // target was written with a forward slash and is stored with a backslash.
    EXPECT_STREQ(data.programGroup, "Vorlix Test");
    EXPECT_EQ(shortcutsOf(data.groupShortcuts),
              (Specs{{"Main Program", "bin\\main.exe"},
                     {ShortcutName99, "bin\\main.exe"},
                     {"Uninstall  " + headerValues[0].second, "Uninstall.exe"}}));
    EXPECT_EQ(shortcutsOf(data.startMenuShortcuts), (Specs{{"Main Program", "bin\\main.exe"}}));
    EXPECT_EQ(shortcutsOf(data.desktopShortcuts), Specs{});
    EXPECT_EQ(shortcutsOf(data.quickLaunchShortcuts), (Specs{{"Read Me", "readme.txt"}}));
    // Each flag follows from whether its list has entries. [Desktop] stands in the manifest
    // without a shortcut and therefore counts as not wanted.
    EXPECT_TRUE(data.createGroupLinks && data.createStartMenuLinks && data.createQuickLaunchLinks);
    EXPECT_FALSE(data.createDesktopLinks);

    ASSERT_EQ(fseek(file, data.fileAreaOffset, SEEK_SET), 0);
    uint32_t count = 0;
    ASSERT_TRUE(readFileCount(file, count));
    ASSERT_EQ(count, std::size(expectedFiles));
    for (const Expected& e : expectedFiles) {
        char name[PackedFileNameSize];
        uint32_t size = 0;
        ASSERT_TRUE(readPackedFileHeader(file, name, size));
        EXPECT_EQ(name, e.relativeName);
        long start = ftell(file);
        FILE* content = tmpfile();
        // The return value is the number of compressed bytes taken from the package, so equality
        // with the stored size shows that the stream ends exactly where the entry does.
        // extractionComplete() takes no argument, so it is asked straight after the call it is
        // about.
        EXPECT_EQ(uint32_t(extractStream(content, file)), size) << name;
        EXPECT_TRUE(extractionComplete()) << name;
        fflush(content);
        Bytes inflated;
        rewind(content);
        unsigned char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, content)) > 0)
            inflated.insert(inflated.end(), block, block + got);
        fclose(content);
        EXPECT_EQ(inflated, readBytes(dir / "product" / e.source)) << name;
        // Goes to the next header by the stored size and not by where extraction stopped, so that
        // one bad stream gives one failure and does not shift all the files behind it.
        fseek(file, start + long(size), SEEK_SET);
    }
    // The manifest declares no registrations: an empty extension ends the file.
    bool declared = false;
    // The reader stands right behind the last file's stream, where the extension begins. It has to
    // be found although the manifest has no registrations, since an extension without entries says
    // "register nothing", while no extension at all means the stub's built-in list.
    EXPECT_TRUE(readPackageRegistrations(file, data, nullptr, &declared));
    EXPECT_TRUE(declared);
    EXPECT_EQ(data.registrations.head, nullptr);
    // The extension is the last thing in the setup; a position before the end of the file would
    // mean bytes that no reader accounts for.
    EXPECT_EQ(ftell(file), long(image.size()));
    fclose(file);
    releaseSetupLists(data);
}

// Content of a given kind and size, the same every run.
enum Content { Words, Noise, Echo };

// Words gives text that compresses well, Noise gives bytes that hardly compress, and Echo gives
// 20480 bytes of noise that then repeat as a whole. The same kind, size and seed give the same
// bytes. Pieces are appended until the size is reached or passed and the result is then cut to it,
// so a size of 0 returns an empty vector.
Bytes makeContent(Content kind, size_t size, uint32_t seed)
{
    static const char* const words[] = {"lorem ", "vorlix ", "class ", "room ", "setup ", "pack ", "ed. ", "\r\n"};
    Bytes bytes;
    bytes.reserve(size + 8);
    Bytes chunk;  // Echo: 20 KiB of noise over and over, reachable only through the last 32 KiB
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        unsigned char r = static_cast<unsigned char>(seed >> 16);
        if (kind == Words) {
            const char* word = words[r % std::size(words)];
            bytes.insert(bytes.end(), word, word + strlen(word));
        } else if (kind == Noise || chunk.size() < 20480) {
            // Serves Noise for its whole length and Echo for its first 20480 bytes, which are
            // recorded in chunk at the same time. Once chunk is full, Echo leaves this branch for
            // good and appends chunk as one piece per turn.
            bytes.push_back(r);
            if (kind == Echo)
                chunk.push_back(r);
        } else {
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
    }
    bytes.resize(size);
    return bytes;
}

// One zlib stream of the whole content, as the level's own encoder writes it.
Bytes oneStream(const Bytes& bytes, int level)
{
    // The two libraries have separate level ranges here: 10 and above go to libdeflate, 0 to 9 to
    // zlib. The bytes differ between the libraries, so this border has to match the one in the
    // packer or the exact comparison for files of one block fails.
    if (level > 9) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        Bytes stream(libdeflate_zlib_compress_bound(compressor, bytes.size()));
        // The compression runs first, into the full worst-case buffer, and its result then
        // shortens the vector to the stream's true length.
        stream.resize(libdeflate_zlib_compress(compressor, bytes.data(), bytes.size(), stream.data(), stream.size()));
        libdeflate_free_compressor(compressor);
        return stream;
    }
    uLongf length = compressBound(uLong(bytes.size()));
    Bytes stream(length);
    EXPECT_EQ(compress2(stream.data(), &length, bytes.data(), uLong(bytes.size()), level), Z_OK);
    stream.resize(length);
    return stream;
}

// Files are compressed in blocks on several threads; each must still be one
// zlib stream the stub's reader takes to the exact bytes, and no thread count
// may show in the output.
TEST_F(Packer, BlockStreamsReadBackExactly)
{
    // The block size the packer splits files by. The cases are expressed in it so that they stay
    // on the block borders if the constant changes.
    const size_t B = PackBlockSize;
    struct Case {
        const char* name;
        Content kind;
        size_t size;
    };
    // The sizes lie around the block borders: B - 1 and B fill at most one block, B + 1 leaves a
    // single byte for a second one, 2 * B ends exactly on a border, and the last two run past
    // several blocks with a part of one at the end. Empty and one-byte files are the smallest
    // inputs the splitting has to handle.
    const Case cases[] = {
        {"empty.bin", Words, 0},
        {"one.bin", Noise, 1},
        {"under.txt", Words, B - 1},
        {"block.txt", Words, B},
        {"past.txt", Words, B + 1},
        {"two.bin", Noise, 2 * B},
        {"echo.bin", Echo, 3 * B + 777},
        {"words.txt", Words, 4 * B + 12345},
    };
    std::string text = baseManifest();
    // [Files] is the last section, so cutting from its header to the end leaves the rest of the
    // manifest whole and the cases can be written in its place.
    text.erase(text.find("[Files]\n"));
    text += "[Files]\n";
    std::vector<Bytes> contents;
    for (const Case& c : cases) {
        // The seed is derived from the size, so cases of the same kind do not simply begin with
        // the same bytes.
        contents.push_back(makeContent(c.kind, c.size, uint32_t(c.size) ^ 0x5eed));
        writeBytes(dir / "blocks" / c.name, contents.back());
        text += std::string("blocks\\") + c.name + "=\n";
    }
    // Behind the cases: the main program and the read-me the header and the shortcuts name.
    text += "product\\main.exe=bin\\main.exe\nproduct\\readme.txt=\n";
    writeText(manifest, text);

    // 12 and 10 take the libdeflate path, 9, 1 and 0 that of zlib, with 0 storing without
    // compression. For each level the build on one thread is the reference that the builds on two
    // and three threads must equal.
    for (int level : {12, 10, 9, 1, 0}) {
        std::string levelText = std::to_string(level);
        PackerRun run = build({"--jobs", "1", "--level", levelText});
        ASSERT_EQ(run.status, 0) << run.output;
        Bytes image = readBytes(output);
        for (const char* jobs : {"2", "3"}) {
            ASSERT_EQ(build({"--jobs", jobs, "--level", levelText}).status, 0);
            EXPECT_EQ(readBytes(output), image) << "--jobs " << jobs << " --level " << level;
        }
        PackerRun verify = runPacker({"verify", output.string()});
        EXPECT_EQ(verify.status, 0) << verify.output;

        // The offsets are read from the setup on disk, written by the last build with three
        // threads, and are then used to index image, which comes from the build with one. That
        // fits because both were compared just before.
        auto offsets = streamOffsets();
        ASSERT_EQ(offsets.size(), std::size(cases) + 2);
        FILE* file = fopen(output.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + " at level " + levelText);
            // Takes the stored size from the four bytes before the stream, lowest byte first,
            // where the entry's header ends. The extraction must consume exactly this many bytes.
            uint32_t size = 0;
            for (int k = 0; k < 4; ++k)
                size |= uint32_t(image[size_t(offsets[i].second) - 4 + k]) << (8 * k);
            fseek(file, offsets[i].second, SEEK_SET);
            FILE* content = tmpfile();
            EXPECT_EQ(uint32_t(extractStream(content, file)), size);
            EXPECT_TRUE(extractionComplete());
            EXPECT_EQ(size_t(ftell(content)), c.size);
            rewind(content);
            // The buffer has one byte more than expected, so that a file that came out too long
            // makes fread return more than c.size instead of passing unnoticed.
            Bytes inflated(c.size + 1);
            EXPECT_EQ(fread(inflated.data(), 1, inflated.size(), content), c.size);
            fclose(content);
            inflated.resize(c.size);
            EXPECT_TRUE(inflated == contents[i]);

            Bytes stream(image.begin() + offsets[i].second, image.begin() + offsets[i].second + size);
            // A file of at most one block has nothing to join, so its stream has to be byte for
            // byte what the encoder gives for the whole content in one call.
            if (c.size <= B) {
                // Above 9 too: libdeflate's zlib stream of the whole file.
                EXPECT_TRUE(stream == oneStream(contents[i], level))
                    << "a file of one block is what one stream would give";
            } else {
                // Each block sees the 32 KiB before it: splitting costs a few bytes a block.
                // Above zlib's levels the blocks are libdeflate's, which sees no
                // primed window: against zlib's best, the echo's first repeat
                // (20 KiB of noise) comes again in every block, nothing else.
                Bytes single = oneStream(contents[i], level > 9 ? 9 : level);
                // Rounds up to whole blocks: a size of B + 1 gives 2. The stream may exceed the
                // single one by a thousandth and 64 bytes a block, so two.bin with its two blocks
                // may be 128 bytes larger plus that thousandth. For the echo above level 9 the
                // allowance is 20480 + 64 = 20544 bytes a block, which is 82176 for four blocks.
                size_t blocks = (c.size + B - 1) / B;
                size_t perBlock = level > 9 && c.kind == Echo ? 20480 + 64 : 64;
                EXPECT_LE(stream.size(), single.size() + single.size() / 1000 + perBlock * blocks)
                    << "one stream " << single.size();
            }
        }
        fclose(file);
    }
}

// Each case changes one thing in a good manifest or a good stub. The packer has to end with code
// 1, say what it refuses, and leave the output folder empty, without even a partly written file.
TEST_F(Packer, RefusalsLeaveNoOutput)
{
    // A case with an empty find leaves the manifest alone and supplies a bad stub; a case with
    // empty stubBytes uses the good stub and changes the manifest.
    struct Case {
        const char* what;
        std::string find;        // manifest text to replace
        std::string replacement;
        Bytes stubBytes;         // empty: the good stub
        const char* message;     // part of the refusal
    };
    // The marker stands at offset 101 and nowhere else. As that offset is not aligned the packer
    // must not accept it, so this stub counts as one without a slot.
    Bytes noSlot(2048, 'S');
    putWord(noSlot, 101, SetupMarker);
    Bytes packed = fakeStub();
    // A size word other than zero behind the marker is what tells a stub that already took a
    // package from a fresh one.
    putWord(packed, SlotOffset + 4, 2048);
    const std::string product = "ProductName=" + headerValues[0].second;
    const std::string comments = "Comments=" + headerValues[14].second;
    const Case cases[] = {
        {"40-byte field overflows", product, product + "y", {}, "ProductName is 40 characters"},
        {"Comments overflows", comments, comments + "c", {}, "Comments is 400 characters"},
        {"shortcut name overflows", ShortcutName99, ShortcutName99 + "b", {}, "shortcut name is 100"},
        {"shortcut target absolute", "Read Me | readme.txt", "Read Me|\\readme.txt", {}, "is absolute"},
        {"destination with a drive", "=bin\\main.exe", "=C:\\bin\\main.exe", {}, "names a drive"},
        {"destination climbs out", "=bin\\main.exe", "=bin\\..\\..\\main.exe", {}, "\"..\""},
        {"MainExe climbs out", "MainExe=bin\\main.exe", "MainExe=..\\main.exe", {}, "MainExe"},
        {"relative name overflows", LongName, LongName + "t", {}, "holds at most 99"},
        {"destination names a device", "main.exe=bin\\main.exe", "main.exe=bin\\con.exe", {}, "which the installer refuses"},
        {"destination ends in a dot", "main.exe=bin\\main.exe", "main.exe=bin.\\main.exe", {}, "which the installer refuses"},
        {"shortcut name names a device", "Read Me | readme.txt", "NUL|readme.txt", {}, "does not name a usable link file"},
        {"group shortcut climbs out", "Main Program|", "..\\Startup\\Main|", {}, "does not name a usable link file"},
        {"group shortcut's folder ends in a dot", "Main Program|", "Tools.\\Main|", {},
         "does not name a usable link file"},
        {"start menu shortcut in a folder, which nothing makes", "[StartMenu]\nShortcut=Main Program|",
         "[StartMenu]\nShortcut=Tools\\Main|", {}, "does not name a usable link file"},
        {"program group climbs out", "\nName=Vorlix Test", "\nName=..\\Startup", {}, "not a usable folder path"},
        {"program group with a drive", "\nName=Vorlix Test", "\nName=C:\\Group", {}, "not a usable folder path"},
        {"folder name climbs out", "FolderName=" + headerValues[2].second, "FolderName=..", {},
         "not a usable folder path"},
        {"folder name climbs out of its vendor folder", "FolderName=" + headerValues[2].second,
         "FolderName=Acme\\..\\..\\Windows", {}, "not a usable folder path"},
        {"folder name ends in a dot", "FolderName=" + headerValues[2].second, "FolderName=Vorlix.", {},
         "not a usable folder path"},
        {"folder name from the root", "FolderName=" + headerValues[2].second, "FolderName=\\Vorlix", {},
         "not a usable folder path"},
        {"product name with a backslash", product, "ProductName=Vorlix\\Test", {}, "holds a backslash"},
        {"product name names no link", product, "ProductName=Vorlix?", {}, "names the uninstaller's shortcut"},
        {"source missing", "product\\main.exe=", "product\\missing.exe=", {}, "missing.exe does not exist"},
        {"stub without slot", "", "", noSlot, "no patch slot"},
        {"stub already packed", "", "", packed, "already packed"},
    };
    for (const Case& c : cases) {
        std::string text = baseManifest();
        if (!c.find.empty()) {
            // The first occurrence is replaced, so a text that stands in several sections needs
            // enough context to be found in the right one. The Start menu cases therefore search
            // from "[StartMenu]\n" on, because "Main Program|" alone stands in [ProgramGroup]
            // first.
            size_t at = text.find(c.find);
            ASSERT_NE(at, std::string::npos) << c.what;
            text.replace(at, c.find.size(), c.replacement);
        }
        writeText(manifest, text);
        // Written again for each case, because the case before may have left a bad stub in the
        // file.
        writeBytes(stub, c.stubBytes.empty() ? fakeStub() : c.stubBytes);
        PackerRun run = build();
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_TRUE(outputFolder().empty()) << c.what;
    }
}

// What the stub takes, mksetup builds: vendor folders, shortcuts in folders of
// the program group, an empty version or group name, names ending in a dot
// where a link's ".lnk" or the uninstaller's link name follows them. The
// setup reads back as written and verifies.
TEST_F(Packer, WhatTheStubAcceptsBuildsAndReadsBack)
{
    const std::string product = "ProductName=" + headerValues[0].second;
    const std::string folder = "FolderName=" + headerValues[2].second;
    // inspected is a piece of text that inspect has to print for the finished setup, so a case
    // proves that the value was stored and read back and not merely that the build ended well.
    struct Case {
        const char* what;
        std::string find;
        std::string replacement;
        std::string inspected;  // a line of inspect's output
    };
    // A version given as empty and a version left out have to come out alike, as an empty
    // ProductVersion. The expected text includes the line feed, because "ProductVersion=" alone
    // would also match a version that is not empty.
    const Case cases[] = {
        {"folder below a vendor folder", folder, "FolderName=Acme\\Paint", "FolderName=Acme\\Paint"},
        {"group shortcut in a folder of the group", "Main Program|", "Tools\\Editor|", "Tools\\Editor"},
        {"empty version", "ProductVersion=2.0", "ProductVersion=", "ProductVersion=\n"},
        {"no version at all", "ProductVersion=2.0\n", "", "ProductVersion=\n"},
        {"empty program group: the Programs folder itself", "\nName=Vorlix Test", "\nName=", "[ProgramGroup]"},
        {"group in a vendor folder", "\nName=Vorlix Test", "\nName=Acme\\Paint", "Acme\\Paint"},
        {"product name ending in a dot, with a group", product, "ProductName=Vorlix Test.", "Vorlix Test."},
        {"shortcut names ending in a dot or a blank", "Main Program|", "Main Program.|", "Main Program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = baseManifest();
        size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.find.size(), c.replacement);
        writeText(manifest, text);
        writeBytes(stub, fakeStub());
        PackerRun run = build();
        ASSERT_EQ(run.status, 0) << run.output;
        PackerRun verify = runPacker({"verify", output.string()});
        EXPECT_EQ(verify.status, 0) << verify.output;
        PackerRun inspect = runPacker({"inspect", output.string()});
        EXPECT_EQ(inspect.status, 0) << inspect.output;
        EXPECT_NE(inspect.output.find(c.inspected), std::string::npos) << inspect.output;
        // Removes the setup, so that the next case cannot verify and inspect the one of this case
        // should its own build write nothing.
        fs::remove(output);
    }
}

TEST_F(Packer, SameInputGivesTheSameBytes)
{
    ASSERT_EQ(build({"--jobs", "1"}).status, 0);
    Bytes first = readBytes(output);
    // With the first setup gone the second build has to write the file itself; otherwise an old
    // file left in place would compare as equal.
    fs::remove(output);
    // Other times, another job count: nothing of either may reach the file.
    fs::last_write_time(dir / "product/docs/a.txt", fs::file_time_type::clock::now() - std::chrono::hours(30));
    ASSERT_EQ(build({"--jobs", "4"}).status, 0);
    EXPECT_EQ(readBytes(output), first);
}

// The make rule --depfile writes: the output, then every input, blanks, '#'
// and '$' escaped as make reads them; written only when the setup is.
TEST_F(Packer, DepfileNamesEveryInput)
{
    fs::path depfile = dir / "setup.d";
    writeText(dir / "odd names/a b#$.txt", "odd");
    writeText(manifest, baseManifest() + "odd names=Odd\n");
    ASSERT_EQ(build({"--depfile", depfile.string()}).status, 0);
    std::string rule;
    for (unsigned char c : readBytes(depfile))
        rule += char(c);
    // A blank and '#' get a backslash before them, while '$' is doubled. The tests' paths contain
    // no backslash of their own, so that case is left out here.
    auto escaped = [](const fs::path& path) {
        std::string name;
        for (char c : path.string()) {
            if (c == ' ' || c == '#')
                name += '\\';
            else if (c == '$')
                name += '$';
            name += c;
        }
        return name;
    };
    // The output is the rule's target and has to open the file; rfind with position 0 is used as a
    // test for "starts with".
    EXPECT_EQ(rule.rfind(escaped(output) + ": \\\n", 0), 0u) << rule;
    // One input a line: "  NAME \\" and "  NAME" last.
    std::vector<std::string> names;
    for (size_t start = rule.find('\n') + 1; start < rule.size();) {
        size_t end = rule.find('\n', start);
        std::string line = rule.substr(start, end - start);
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0)
            line.resize(line.size() - 2);
        // Drops the two blanks that indent each input. The continuation mark at the line's end was
        // cut off before, so what remains is the escaped name alone.
        names.push_back(line.substr(2));
        start = end + 1;
    }
    // Folders are inputs as well as files. A file added to a folder that the manifest walks
    // changes no file already listed; only the folder's own entry in the rule makes the setup out
    // of date. The folders are docs, its subfolder sub, the folder before "extra\*", and "odd
    // names".
    std::vector<fs::path> inputs = {manifest, stub, dir / "odd names/a b#$.txt", dir / "odd names",
                                    dir / "product/docs", dir / "product/docs/sub", dir / "product/extra"};
    for (const Expected& file : expectedFiles)
        inputs.push_back(dir / "product" / file.source);
    for (const fs::path& input : inputs)
        EXPECT_NE(std::find(names.begin(), names.end(), escaped(input)), names.end())
            << input << " is not in\n" << rule;
    EXPECT_EQ(rule.back(), '\n');

    // The first build's depfile has to go, or the check after the refused build would see that
    // one.
    fs::remove(depfile);
    writeText(manifest, baseManifest() + "missing=Gone\n");
    EXPECT_EQ(build({"--depfile", depfile.string()}).status, 1);
    EXPECT_FALSE(fs::exists(depfile));
}

TEST_F(Packer, VerifyNamesTheDamagedFile)
{
    ASSERT_EQ(build().status, 0);
    PackerRun good = runPacker({"verify", output.string()});
    EXPECT_EQ(good.status, 0) << good.output;

    Bytes image = readBytes(output);
    // Taken while the file on disk is still good, because the walk could not be relied on after
    // the first damaged image has been written.
    auto offsets = streamOffsets();
    ASSERT_EQ(offsets.size(), std::size(expectedFiles));
    struct Case {
        size_t file;
        long into;  // byte of its stream to flip
    };
    // The indices count as in expectedFiles: 4 is big.bin, 2 is a.txt and 0 is main.exe. The
    // damage lies deep inside a long stream, right behind the two bytes of a zlib header, and in a
    // very short stream.
    const Case cases[] = {{4, 3000}, {2, 2}, {0, 10}};
    for (const Case& c : cases) {
        // Each case starts from the good image, so one damaged file at a time exists and the name
        // in the message can belong to no other.
        Bytes damaged = image;
        damaged[size_t(offsets[c.file].second + c.into)] ^= 0x20;
        writeBytes(output, damaged);
        PackerRun run = runPacker({"verify", output.string()});
        EXPECT_NE(run.status, 0) << offsets[c.file].first;
        EXPECT_NE(run.output.find("packed file " + offsets[c.file].first + " is damaged"), std::string::npos)
            << run.output;
    }
}

// A setup the stub would refuse: inspect and verify say which rule it breaks
// and where, the field or the entry with its name.
TEST_F(Packer, InspectAndVerifySayWhichRuleARefusedSetupBreaksAndWhere)
{
    ASSERT_EQ(build().status, 0);
    const Bytes image = readBytes(output);
    auto offsets = streamOffsets();
    ASSERT_GE(offsets.size(), 2u);
    // Each case overwrites a stored text (NUL-terminated) with another of at most its length.
    struct Case {
        const char* what;
        std::string stored;
        int occurrence;  // found after the stub as the nth text; 0: at the packed file's name
        std::string replacement;
        std::string message;
    };
    const Case cases[] = {
        {"packed file climbing", offsets[1].first, 0, "..\\x",
         "packed file 2 of " + std::to_string(offsets.size()) + ", \"..\\x\", is refused: a component that is"},
        {"Start menu shortcut naming a console device", "Main Program", 2, "CONIN$ .x",
         "entry 1 of 1 of startMenuShortcuts, name \"CONIN$ .x\": a device name"},
        {"folder name ending in a blank", "Vorlix Test", 1, "Vorlix ",
         "folderName \"Vorlix \": a component ending in a dot or a blank"},
        {"program group naming a port", "Vorlix Test", 2, "COM\xB2",
         "programGroup \"COM\xB2\": a device name"},
    };
    const size_t stubSize = fakeStub().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(image.begin(), image.end());
        // The closing NUL is part of what is searched, so a match ends where the stored text ends
        // and a longer text that merely begins alike is passed over.
        std::string text = c.stored + std::string(1, '\0');
        // With an occurrence the search starts behind the stub. With 0 the loop below does not
        // run, and the place is the start of the second packed file's header, where its name
        // stands: its stream's offset less the header's size.
        size_t at = c.occurrence ? stubSize : size_t(offsets[1].second) - PackedFileHeaderSize;
        for (int n = 0; n < c.occurrence; ++n) {
            // The first turn searches from the start position itself, the later ones from one byte
            // behind the last match. For "Vorlix Test" the first match is the folder name and the
            // second the program group.
            at = bytes.find(text, n ? at + 1 : at);
            ASSERT_NE(at, std::string::npos);
        }
        ASSERT_LE(c.replacement.size(), c.stored.size());
        Bytes changed = image;
        // Clears the old text before the new one goes in, so that a shorter replacement is
        // followed by NULs and not by the rest of the old text. The check above keeps the
        // replacement within the old text's place.
        std::fill(changed.begin() + long(at), changed.begin() + long(at + c.stored.size()), 0);
        std::copy(c.replacement.begin(), c.replacement.end(), changed.begin() + long(at));
        writeBytes(output, changed);
        for (const char* command : {"inspect", "verify"}) {
            PackerRun run = runPacker({command, output.string()});
            EXPECT_EQ(run.status, 1) << command << "\n" << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << command << "\n" << run.output;
            // The general message for an unreadable file must not appear: it would tell a vendor
            // nothing about which field to correct.
            EXPECT_EQ(run.output.find("truncated or damaged"), std::string::npos) << command;
        }
    }
}

// An uninstaller as an install writes it: the stub with its slot marked and
// the record of data behind it. Releases data's lists.
void writeUninstaller(const fs::path& path, Bytes stubBytes, SetupData& data)
{
    // Turns the setup marker in the slot into the uninstaller marker and gives the size at which
    // the record begins, the stub's own length. stubBytes is a copy, so the caller's stub stays as
    // it was. The assertion returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(patchStubSlot(stubBytes.data(), uint32_t(stubBytes.size()), SetupMarker, UninstallerMarker,
                              uint32_t(stubBytes.size())));
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(stubBytes.data(), 1, stubBytes.size(), file);
    // Writes the bare record without the extension for registrations. writeUninstallerImage(),
    // which other tests use, writes the form that carries them.
    EXPECT_TRUE(writeUninstallRecord(file, data));
    fclose(file);
    releaseSetupLists(data);
}

TEST_F(Packer, InspectShowsSetupAndUninstaller)
{
    ASSERT_EQ(build().status, 0);
    auto offsets = streamOffsets();
    PackerRun text = runPacker({"inspect", output.string()});
    ASSERT_EQ(text.status, 0) << text.output;
    PackerRun json = runPacker({"inspect", output.string(), "--json"});
    ASSERT_EQ(json.status, 0) << json.output;
    const std::string setupText[] = {
        "ProductName=" + headerValues[0].second, "Comments=" + headerValues[14].second, "RequiredSpace=",
        "[ProgramGroup]\nName=Vorlix Test\nShortcut=Main Program|bin\\main.exe\nShortcut=" + ShortcutName99 +
            "|bin\\main.exe\n\n[StartMenu]",
        "[Desktop]\n\n[QuickLaunch]\nShortcut=Read Me|readme.txt\n", "  Docs\\sub\\big.bin\n"};
    for (const std::string& s : setupText)
        EXPECT_NE(text.output.find(s), std::string::npos) << s << "\n" << text.output;
    EXPECT_EQ(text.output.find("Uninstall.exe"), std::string::npos) << "the reader's own shortcut is not stored";
    const std::string setupJson[] = {"\"kind\": \"setup\"", "\"productId\": \"" + headerValues[13].second + "\"",
                                     "\"relativeName\": \"Docs\\\\sub\\\\big.bin\"", "\"programGroup\": \"Vorlix Test\""};
    for (const std::string& s : setupJson)
        EXPECT_NE(json.output.find(s), std::string::npos) << s << "\n" << json.output;

    // An uninstaller as an install writes it: the stub with its slot marked
    // and the record behind it. An aligned uninstaller marker in the stub's
    // code, with a plausible size behind it, must not be taken for the slot.
    Bytes stubBytes = fakeStub();
    putWord(stubBytes, 256, UninstallerMarker);
    putWord(stubBytes, 260, 300);
    SetupData data;
    strcpy(data.productName, "Vorlix Classroom");
    strcpy(data.productVersion, "2.0");
    strcpy(data.mainExe, "vxclass.exe");
    strcpy(data.productId, "{6F1C2A4E-3B7D-4C85-9E21-0A5D7B3C9F42}");
    // Stored with a backslash at its end, while inspect is expected to show the folder without it,
    // both as text and as JSON.
    strcpy(data.installDir, "C:\\Program Files\\Vorlix Classroom\\");
    // The count is a field of its own and has to match the number of nodes appended below; the
    // same holds for the count beside each list of links.
    data.fileCount = 2;
    strcpy(appendNode(data.installedFiles)->name, "vxclass.exe");
    strcpy(appendNode(data.installedFiles)->name, "Docs\\Getting Started.txt");
    strcpy(data.programsFolder, "C:\\ProgramData\\Programs\\Vorlix Classroom");
    data.groupLinks.count = 1;
    strcpy(appendNode(data.groupLinks.nodes)->path, "C:\\ProgramData\\Programs\\Vorlix Classroom\\Vorlix.lnk");
    data.desktopLinks.count = 1;
    strcpy(appendNode(data.desktopLinks.nodes)->path, "C:\\Users\\Public\\Desktop\\Vorlix.lnk");
    fs::path uninstaller = dir / "Uninstall.exe";
    ASSERT_NO_FATAL_FAILURE(writeUninstaller(uninstaller, stubBytes, data));

    text = runPacker({"inspect", uninstaller.string()});
    ASSERT_EQ(text.status, 0) << text.output;
    // The record's 1420 bytes follow from its field widths and from the entries filled in above,
    // two files and two links. A further entry or a wider field changes the number, and this text
    // with it.
    const std::string recordText[] = {
        "slot at offset 512", "record 1420 bytes", "productName=Vorlix Classroom\nproductVersion=2.0\n",
        "installDir=C:\\Program Files\\Vorlix Classroom\n",
        "[installedFiles] 2\nvxclass.exe\nDocs\\Getting Started.txt\n",
        "[groupLinks] 1\nprogramsFolder=C:\\ProgramData\\Programs\\Vorlix Classroom\n"
        "C:\\ProgramData\\Programs\\Vorlix Classroom\\Vorlix.lnk\n",
        "[startMenuLinks] 0\n\n[desktopLinks] 1\nC:\\Users\\Public\\Desktop\\Vorlix.lnk\n", "[quickLaunchLinks] 0\n"};
    for (const std::string& s : recordText)
        EXPECT_NE(text.output.find(s), std::string::npos) << s << "\n" << text.output;
    json = runPacker({"inspect", uninstaller.string(), "--json"});
    ASSERT_EQ(json.status, 0) << json.output;
    const std::string recordJson[] = {"\"kind\": \"uninstaller\"", "\"fileCount\": 2",
                                      "\"installDir\": \"C:\\\\Program Files\\\\Vorlix Classroom\"",
                                      "\"desktopLinks\": [\n    \"C:\\\\Users\\\\Public\\\\Desktop\\\\Vorlix.lnk\"\n  ]"};
    for (const std::string& s : recordJson)
        EXPECT_NE(json.output.find(s), std::string::npos) << s << "\n" << json.output;
}

// A throw-away code-signing certificate and key, made for the test run.
struct SigningKey {
    fs::path certificate;
    fs::path key;
};

// Makes a self-signed certificate, valid for two days, with a key that has no passphrase, so that
// no tool stops to ask. The codeSigning usage marks it as fit for signing programs. It needs
// openssl on the path; false is returned, with the tool's output reported, when that fails.
bool makeSigningKey(const fs::path& dir, SigningKey& signing)
{
    signing = {dir / "cert.pem", dir / "key.pem"};
    PackerRun run = runProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                           signing.key.string(), "-out", signing.certificate.string(), "-days", "2",
                                           "-subj", "/CN=Vorlix Test Signing", "-addext",
                                           "extendedKeyUsage=codeSigning"});
    EXPECT_EQ(run.status, 0) << run.output;
    return run.status == 0;
}

// Removes out first, so that a file signed in an earlier pass of the loop cannot be taken for the
// result of this one.
PackerRun sign(const SigningKey& signing, const fs::path& in, const fs::path& out)
{
    fs::remove(out);
    return runProgram("osslsigncode", {"sign", "-certs", signing.certificate.string(), "-key", signing.key.string(),
                                       "-n", "Vorlix Classroom", "-h", "sha256", "-in", in.string(), "-out",
                                       out.string()});
}

// The certificate signed itself, so it also serves as the root that the tool checks the chain
// against.
PackerRun verifySignature(const SigningKey& signing, const fs::path& file)
{
    return runProgram("osslsigncode", {"verify", "-CAfile", signing.certificate.string(), file.string()});
}

// The counterpart of putWord(), lowest byte first. Each byte is widened to an unsigned word before
// the shift, so a top byte of 0x80 or more does not run into the sign of an int. offset + 4 must
// lie within the bytes.
uint32_t wordIn(const Bytes& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(bytes[offset + i]) << (8 * i);
    return value;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Returns the eight characters behind the label, or an empty string when the label does not occur.
// Close to the end of the text fewer than eight may come back, which is why the caller also checks
// the length.
std::string hexAfter(const std::string& text, const std::string& label)
{
    size_t at = text.find(label);
    return at == std::string::npos ? std::string() : text.substr(at + label.size(), 8);
}

// The signing tool's view of the header's checksum. Newer versions print one
// "PE checksum" line when it is right; older ones the current and the
// calculated value on two lines either way.
bool signingToolChecksumAgrees(const std::string& output)
{
    // The labels are matched with their exact blanks. When neither is found the tool is one that
    // prints the single line, and that line's presence is the good result. When just one is found,
    // the other stays empty and the comparison fails.
    std::string current = hexAfter(output, "Current PE checksum   : ");
    std::string calculated = hexAfter(output, "Calculated PE checksum: ");
    if (current.empty() && calculated.empty())
        return contains(output, "PE checksum   : ");
    return current.size() == 8 && current == calculated;
}

// The vendor's flow with the signing tool: build, sign, check. The signature
// goes behind the package and covers it; the uninstaller an install writes
// from the signed file carries no signature entry and the checksum of its own
// bytes. PE32 like the product, PE32+ like the test vehicle.
TEST_F(Packer, SignedSetupVerifiesAndItsUninstallerIsWellFormed)
{
    SigningKey signing;
    ASSERT_TRUE(makeSigningKey(dir, signing));
    // Both header forms go through the whole flow, because the checksum and the security entry
    // stand at other offsets in each; layout holds the offsets for the form in use.
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeStubLayout layout = peStubLayout(pe32Plus);
        Bytes stubBytes = peStub(pe32Plus);
        // The packer has to replace this value: a checksum for the stub alone is wrong once a
        // package follows. The later "correct" line and the signing tool's own check would both
        // show a stale one.
        putWord(stubBytes, layout.checksumOffset, 0x00012345);  // the linker's, for the stub alone
        writeBytes(stub, stubBytes);
        PackerRun built = build();
        ASSERT_EQ(built.status, 0) << built.output;
        fs::path signedSetup = dir / "signed.exe";
        PackerRun signedRun = sign(signing, output, signedSetup);
        ASSERT_EQ(signedRun.status, 0) << signedRun.output;

        Bytes unsignedImage = readBytes(output);
        Bytes image = readBytes(signedSetup);
        // The security entry holds two words, the place and the size of the signature. Unlike the
        // other directory entries of a PE file its first word is an offset in the file and not an
        // address in memory, so it can be compared with file sizes directly.
        uint32_t signatureOffset = wordIn(image, layout.securityOffset);
        uint32_t signatureSize = wordIn(image, layout.securityOffset + 4);
        // Behind the package, padded to 8 bytes, to the end of the file.
        EXPECT_EQ(signatureOffset, (unsignedImage.size() + 7) / 8 * 8);
        EXPECT_EQ(size_t(signatureOffset) + signatureSize, image.size());
        // The comparison begins behind the stub, because signing changes the header in front, the
        // security entry and the checksum at least.
        EXPECT_TRUE(std::equal(unsignedImage.begin() + PeStubSize, unsignedImage.end(), image.begin() + PeStubSize))
            << "the package is untouched";

        PackerRun checked = verifySignature(signing, signedSetup);
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_TRUE(signingToolChecksumAgrees(checked.output)) << checked.output;
        PackerRun verified = runPacker({"verify", signedSetup.string()});
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_TRUE(contains(verified.output, "8 files ok, sealed, signed (" + std::to_string(signatureSize) +
                                                  " bytes at offset " + std::to_string(signatureOffset) + ")"))
            << verified.output;
        PackerRun shown = runPacker({"inspect", signedSetup.string()});
        EXPECT_TRUE(contains(shown.output, "signature: " + std::to_string(signatureSize) + " bytes at offset " +
                                               std::to_string(signatureOffset) + ", behind the payload\n"))
            << shown.output;
        // The signing tool's checksum is the one the packer computes.
        EXPECT_TRUE(contains(shown.output, "checksum: 0x")) << shown.output;
        EXPECT_TRUE(contains(shown.output, ", correct\n")) << shown.output;
        // The signature and its padding lie behind the payload too, but they are accounted for and
        // must not be reported as unexplained bytes.
        EXPECT_FALSE(contains(shown.output, "bytes follow")) << shown.output;
        PackerRun json = runPacker({"inspect", signedSetup.string(), "--json"});
        EXPECT_TRUE(contains(json.output, std::string("\"peHeader\": \"") + (pe32Plus ? "PE32+" : "PE32") + "\""));
        Json document = parsedJson(json.output);
        ASSERT_TRUE(document.is_object()) << json.output;
        EXPECT_EQ(document["signature"], Json({{"offset", signatureOffset}, {"size", signatureSize}, {"problem", nullptr}}))
            << json.output;

        // One byte of the payload changed: the signature no longer holds.
        Bytes tampered = image;
        // The byte halfway through the package is changed. The header and the signature stay
        // whole, so the tool still finds the signature and has to refuse it because of the digest.
        tampered[PeStubSize + (unsignedImage.size() - PeStubSize) / 2] ^= 0x01;
        fs::path tamperedSetup = dir / "tampered.exe";
        writeBytes(tamperedSetup, tampered);
        PackerRun refused = verifySignature(signing, tamperedSetup);
        EXPECT_NE(refused.status, 0) << refused.output;
        EXPECT_TRUE(std::regex_search(refused.output, std::regex("Calculated message digest.*MISMATCH")))
            << refused.output;

        // Uninstall.exe as an install writes it from the signed setup's first stubSize bytes.
        SetupData data;
        strcpy(data.productName, "Vorlix Classroom");
        strcpy(data.installDir, "C:\\Program Files\\Vorlix Classroom");
        strcpy(appendNode(data.installedFiles)->name, "vxclass.exe");
        data.fileCount = 1;
        // The front part as the signed file has it, with the security entry that signing filled
        // in. That entry points behind the package, to bytes an uninstaller does not have, so
        // writing the uninstaller has to clear it.
        Bytes head(image.begin(), image.begin() + PeStubSize);
        ASSERT_TRUE(patchStubSlot(head.data(), PeStubSize, SetupMarker, UninstallerMarker, PeStubSize));
        // Kept with the security entry for the second half below, which writes it out unchanged to
        // show what happens when the entry is not cleared.
        Bytes copied = head;
        fs::path uninstaller = dir / "Uninstall.exe";
        FILE* file = fopen(uninstaller.c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(writeUninstallerImage(file, head.data(), PeStubSize, data));
        fclose(file);
        Bytes written = readBytes(uninstaller);
        EXPECT_EQ(wordIn(written, layout.securityOffset), 0u);
        EXPECT_EQ(wordIn(written, layout.securityOffset + 4), 0u);
        PackerRun tool = verifySignature(signing, uninstaller);
        // The exit code of the tool is not checked here, since a file without a signature is no
        // success for it. What counts is that it finds none, agrees with the checksum and reports
        // no corruption.
        EXPECT_TRUE(contains(tool.output, "No signature found")) << tool.output;
        EXPECT_TRUE(signingToolChecksumAgrees(tool.output)) << "checksum not the file's\n" << tool.output;
        EXPECT_FALSE(contains(tool.output, "Warning") || contains(tool.output, "Corrupt")) << tool.output;
        PackerRun own = runPacker({"verify", uninstaller.string()});
        EXPECT_EQ(own.status, 0) << own.output;
        EXPECT_TRUE(contains(own.output, "uninstaller, record of 1 files ok, not sealed, not signed")) << own.output;

        // The plain copy, security entry and all, is what verify must refuse.
        file = fopen(uninstaller.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(copied.data(), 1, copied.size(), file);
        EXPECT_TRUE(writeUninstallRecord(file, data));
        fclose(file);
        own = runPacker({"verify", uninstaller.string()});
        EXPECT_EQ(own.status, 1) << own.output;
        EXPECT_TRUE(contains(own.output, "malformed signature entry")) << own.output;
        releaseSetupLists(data);

        // A signed stub cannot take a package: its signature would not cover it.
        Bytes signedStub = stubBytes;
        putWord(signedStub, layout.securityOffset, PeStubSize);
        putWord(signedStub, layout.securityOffset + 4, 1544);
        writeBytes(stub, signedStub);
        // Takes away the setup built at the top of this pass; the empty folder at the end then
        // proves that the refused build wrote nothing. signed.exe and the others lie outside that
        // folder.
        fs::remove(output);
        PackerRun stubRefused = build();
        EXPECT_EQ(stubRefused.status, 1) << stubRefused.output;
        EXPECT_TRUE(contains(stubRefused.output, "is signed")) << stubRefused.output;
        EXPECT_EQ(outputFolder(), std::vector<std::string>{});
    }
}

// Runs the packer with a terminal as its output, as a build machine's console.
PackerRun runPackerOnTerminal(const std::vector<std::string>& args)
{
    // execv wants pointers to writable characters, closed by a null pointer. all owns the strings
    // and must stay unchanged while argv points into them, so it is filled completely before the
    // first pointer is taken.
    std::vector<std::string> all = {MKSETUP_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    PackerRun run{-1, ""};
    int terminal = -1;
    // Forks with a new pseudo-terminal as the child's input, output and errors. The parent gets
    // the other end and reads from it what a user would see on the screen.
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit ends the child at once, without running the test
        // program's own exit handlers a second time; 127 is the code a shell gives for a command
        // it cannot start.
        _exit(127);
    }
    char block[4096];
    ssize_t got;
    // The terminal reports an error instead of an end once the child is gone.
    while ((got = read(terminal, block, sizeof block)) > 0)
        run.output.append(block, size_t(got));
    close(terminal);
    int status = 0;
    // Collects the child so that no finished process is left behind, and gets its exit code, taken
    // apart as in runProgram().
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(Packer, ProgressIsOneUpdatingLineOnATerminalOnly)
{
    // Enough to compress for a while on one thread, so the rate shows.
    writeBytes(dir / "product/extra/noise.bin", makeContent(Noise, 24u << 20, 77));
    PackerRun run = runPackerOnTerminal({"build", manifest.string(), "--stub", stub.string(), "-o",
                                         output.string(), "--jobs", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The terminal turns each line end into a carriage return and a line feed.
    for (size_t at; (at = run.output.find("\r\n")) != std::string::npos;)
        run.output.erase(at, 1);
    std::vector<std::string> updates;
    size_t start = 0;
    for (size_t at; (at = run.output.find('\r', start)) != std::string::npos; start = at + 1)
        updates.push_back(run.output.substr(start, at - start));
    // One update could also be a line printed once at the end; three show that the display really
    // changes while the build runs.
    ASSERT_GE(updates.size(), 3u) << run.output;
    // The only line feed is the last character: each update overwrites the one before, and the
    // summary alone stays on the screen.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "the summary is the only line";
    bool rateShown = false;
    for (const std::string& line : updates) {
        // At most 79 characters, so that the line does not wrap on a terminal of 80 columns; a
        // wrapped line could not be overwritten by going back to its start.
        EXPECT_LE(line.size(), 79u) << line;
        if (line.find_first_not_of(' ') == std::string::npos)
            continue;  // the line blanked at the end
        EXPECT_EQ(line.rfind("[", 0), 0u) << line;
        // Nine files: the eight of the base manifest and noise.bin, which the line for "extra\*"
        // picks up.
        EXPECT_TRUE(contains(line, "/9] ") && contains(line, " MB")) << line;
        rateShown = rateShown || (contains(line, " MB/s, ") && contains(line, " left  "));
    }
    EXPECT_TRUE(rateShown) << run.output;
    EXPECT_TRUE(contains(run.output, "9 files")) << run.output;

    PackerRun quiet = runPackerOnTerminal({"build", manifest.string(), "--stub", stub.string(), "-o",
                                           output.string(), "--jobs", "1", "--quiet"});
    // Quiet means no output at all, on a terminal too: neither the progress line nor the summary.
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");
}

// Walks through the exit codes: 0 done, 1 the manifest or another input refused, 2 a wrong command
// line, 3 the output could not be written. Build scripts can tell these apart, so a new failure
// has to be put into the right group.
TEST_F(Packer, ExitCodesSayWhatWentWrong)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string missingFolder = (dir / "missing" / "setup.exe").string();
    const Case cases[] = {
        {"built", {"build", manifest.string(), "--stub", stub.string(), "-o", output.string()}, 0, "8 files"},
        {"help", {"--help"}, 0, "exit codes: 0 done; 1 input refused"},
        {"source missing", {"build", (dir / "none.ini").string(), "--stub", stub.string(), "-o", output.string()},
         1, "none.ini"},
        {"no stub beside the packer", {"build", manifest.string(), "-o", output.string()}, 1,
         "no --stub given and no stub installed at "},
        {"not an image", {"verify", manifest.string()}, 1, "no patch slot"},
        {"no command", {}, 2, "no command given"},
        {"unknown command", {"pack"}, 2, "unknown command \"pack\""},
        {"no output", {"build", manifest.string(), "--stub", stub.string()}, 2, "needs a manifest and -o"},
        {"level out of range", {"build", manifest.string(), "-o", output.string(), "--level", "13"}, 2, "0 to 12"},
        {"unknown option", {"build", manifest.string(), "-o", output.string(), "--fast"}, 2, "--fast"},
        {"output folder missing", {"build", manifest.string(), "--stub", stub.string(), "-o", missingFolder}, 3,
         "cannot create"},
    };
    for (const Case& c : cases) {
        PackerRun run = runPacker(c.args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, c.message)) << c.what << "\n" << run.output;
    }
}

// Every command takes its options before or after its file; --help and
// --version answer wherever they stand.
TEST_F(Packer, OptionsStandAnywhere)
{
    ASSERT_EQ(build().status, 0);
    const std::string setup = output.string();
    const std::string rebuilt = (dir / "out" / "again.exe").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output;  // a part of it; "{" asks for an inspect document of the setup
    };
    const Case cases[] = {
        {{"inspect", setup, "--json"}, 0, "{"},
        {{"inspect", "--json", setup}, 0, "{"},
        {{"inspect", setup}, 0, "setup file "},
        {{"verify", setup, "--quiet"}, 0, ""},
        {{"verify", "--quiet", setup}, 0, ""},
        {{"verify", setup}, 0, "8 files ok"},
        {{"build", "-o", rebuilt, "--quiet", "--stub", stub.string(), manifest.string()}, 0, ""},
        {{"build", "--level", "9", manifest.string(), "--jobs", "2", "-o", rebuilt, "--stub", stub.string()}, 0,
         "8 files"},
        {{"--version"}, 0, "mksetup " SETUP_VERSION "\n"},
        {{"inspect", setup, "--version"}, 0, "mksetup " SETUP_VERSION "\n"},
        {{"build", "--version", manifest.string()}, 0, "mksetup " SETUP_VERSION "\n"},
        {{"verify", "--help"}, 0, "usage: mksetup build"},
        {{"inspect", "--json"}, 2, "no file given"},
        {{"inspect", "--quiet", setup}, 2, "unexpected argument --quiet"},
        {{"verify", "--json", setup}, 2, "unexpected argument --json"},
        {{"inspect", setup, setup}, 2, "unexpected argument"},
        {{"--json", "inspect", setup}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += " " + arg;
        SCOPED_TRACE(line);
        PackerRun run = runPacker(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        // The texts have three meanings: "{" asks for a JSON document whose kind is setup, any
        // other text has to occur in the output, and an empty one demands that nothing was
        // printed.
        if (std::string(c.output) == "{")
            EXPECT_EQ(parsedJson(run.output)["kind"], "setup") << run.output;
        else if (*c.output)
            EXPECT_TRUE(contains(run.output, c.output)) << run.output;
        else
            EXPECT_EQ(run.output, "");
    }
    // Two cases write this file and the later one, with --level 9 and two threads, leaves its
    // bytes. The comparison therefore holds not just for the order of the options but also needs
    // the default level to give the same bytes as level 9 for these files.
    EXPECT_EQ(readBytes(rebuilt), readBytes(output)) << "every order builds the same setup";
}

// Every text of a record or a package comes out as valid UTF-8 JSON that
// reads back to the stored characters.
TEST_F(Packer, JsonKeepsEveryCharacter)
{
    const auto& cases = storedTexts;
    // An uninstall record takes any bytes; one case per field and list entry.
    Bytes stubBytes = fakeStub();
    SetupData data;
    char* fields[] = {data.productName, data.productVersion, data.mainExe, data.productId, data.installDir,
                      data.programsFolder};
    const char* names[] = {"productName", "productVersion", "mainExe", "productId", "installDir", "programsFolder"};
    // Each stored text goes into one field, so the fields and the texts have to be equal in
    // number; a text added to the table stops the compilation here until it gets a field.
    static_assert(std::size(fields) == std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        strcpy(fields[i], cases[i].stored);
        strcpy(appendNode(data.installedFiles)->name, cases[i].stored);
        strcpy(appendNode(data.desktopLinks.nodes)->path, cases[i].stored);
    }
    // Set to the number of nodes the loop appended, as the record stores its counts beside the
    // lists.
    data.fileCount = int32_t(std::size(cases));
    data.desktopLinks.count = uint32_t(std::size(cases));
    fs::path uninstaller = dir / "Uninstall.exe";
    ASSERT_NO_FATAL_FAILURE(writeUninstaller(uninstaller, stubBytes, data));

    PackerRun run = runPacker({"inspect", "--json", uninstaller.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    Json record = parsedJson(run.output);
    ASSERT_TRUE(record.is_object()) << run.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].utf8);
        EXPECT_EQ(record[names[i]], cases[i].utf8) << names[i];
        EXPECT_EQ(record["installedFiles"][i], cases[i].utf8);
        EXPECT_EQ(record["desktopLinks"][i], cases[i].utf8);
    }

    // A package's texts take the same way (the manifest refuses control characters).
    std::string text = baseManifest();
    std::string comments = "Comments=" + headerValues[14].second + "\n";
    size_t at = text.find(comments);
    ASSERT_NE(at, std::string::npos);
    // The three bytes at the end check the step from Windows-1252 to UTF-8: E9 is the letter é and
    // becomes C3 A9, 80 is the euro sign and becomes E2 82 AC, and 9D, which that code page leaves
    // open, becomes U+009D as C2 9D. The quotes and the backslash check the escaping.
    text.replace(at, comments.size(), "Comments=a \"b\" c:\\d e \xe9\x80\x9d\n");
    writeText(manifest, text);
    run = build();
    ASSERT_EQ(run.status, 0) << run.output;
    run = runPacker({"inspect", output.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.output;
    Json setup = parsedJson(run.output);
    ASSERT_TRUE(setup.is_object()) << run.output;
    EXPECT_EQ(setup["header"]["comments"], "a \"b\" c:\\d e \xc3\xa9\xe2\x82\xac\xc2\x9d") << run.output;
}

// Components of every kind and placement and file types, the sections
// interleaved as the stub runs them, and the files they name (one by
// another case: names are compared ignoring case).
const std::string RegistrationSections =
    "[Components]\n"
    "qedit.dll = SampleGrabber\n"
    "vxproxy.ocx = DllRegisterServer, copy\n"
    "[FileTypes]\n"
    ".vxr = Vorlix_vxr | BIN\\Main.exe | Vorlix Recording\n"
    "[Components]\n"
    "bin\\vxprinst.dll = InstallVorlixVPrinter, here, com\n"
    "vximage.dll=DllRegisterServer,move,com\n"
    "[FileTypes]\n"
    ".vxw = Vorlix_vxw | bin/main.exe | | Icons\\vx.ico,-2\n";
// Opens with a section header of its own, so it can be put behind any manifest text. It brings the
// modules and the icon that RegistrationSections names; without them the build refuses the
// registrations.
const std::string RegisteredFiles =
    "[Files]\nproduct\\modules\\*=\nproduct\\vxprinst.dll=bin\\\nproduct\\vx.ico=Icons\\\n";

// The contents are plain text and no real modules: these tests look at names and at what is
// declared about them.
void writeRegisteredFiles(const fs::path& dir)
{
    for (const char* name :
         {"modules/qedit.dll", "modules/vxproxy.ocx", "modules/vximage.dll", "vxprinst.dll", "vx.ico"})
        writeText(dir / "product" / name, std::string("stand-in ") + name);
}

// The line of text on which part starts, counted from 1.
int lineOf(const std::string& text, const std::string& part)
{
    // Counts the line feeds before the first place where part occurs, so a part on the first line
    // gives 1. It returns 0 when the part does not occur. As the first place counts, part has to
    // be chosen so that nothing earlier in the text contains it.
    size_t at = text.find(part);
    return at == std::string::npos ? 0 : int(std::count(text.begin(), text.begin() + long(at), '\n')) + 1;
}

// What the package declares, as inspect shows it, in the order the stub runs it.
TEST_F(Packer, RegistrationsReadBackInOrderWithEveryField)
{
    writeRegisteredFiles(dir);
    const std::string files = baseManifest() + RegisteredFiles;
    writeText(manifest, files + RegistrationSections);
    ASSERT_EQ(build().status, 0);
    PackerRun json = runPacker({"inspect", output.string(), "--json"});
    ASSERT_EQ(json.status, 0) << json.output;
    Json document = parsedJson(json.output);
    ASSERT_TRUE(document.is_object()) << json.output;
    EXPECT_EQ(document["registrationsDeclared"], true);
    // In the raw string "\\" is JSON's way to write one backslash. A component without a placement
    // comes back as moved, "bin/main.exe" gets a backslash, and "BIN\Main.exe" keeps its spelling,
    // since case is ignored in the comparison with the packed names but not changed in what is
    // stored.
    EXPECT_EQ(document["registrations"], Json::parse(R"([
        {"kind": "SampleGrabber", "module": "qedit.dll", "placement": "move", "com": false},
        {"kind": "DllRegisterServer", "module": "vxproxy.ocx", "placement": "copy", "com": false},
        {"kind": "fileType", "extension": ".vxr", "progId": "Vorlix_vxr", "program": "BIN\\Main.exe",
         "description": "Vorlix Recording", "icon": "", "iconIndex": 0},
        {"kind": "entryPoint", "module": "bin\\vxprinst.dll", "placement": "here", "com": true,
         "entryPoint": "InstallVorlixVPrinter"},
        {"kind": "DllRegisterServer", "module": "vximage.dll", "placement": "move", "com": true},
        {"kind": "fileType", "extension": ".vxw", "progId": "Vorlix_vxw", "program": "bin\\main.exe",
         "description": "", "icon": "Icons\\vx.ico", "iconIndex": -2}])"))
        << json.output;
    PackerRun verified = runPacker({"verify", output.string()});
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_TRUE(contains(verified.output, "registrations: 4 components, 2 file types\n")) << verified.output;

    // The text is manifest syntax: its sections build the same setup again.
    PackerRun text = runPacker({"inspect", output.string()});
    ASSERT_EQ(text.status, 0) << text.output;
    // Cuts out everything between the first component and the file list as inspect printed it and
    // uses it in place of the original sections. Equal bytes prove that the printed text loses
    // nothing, the interleaved order included. A missing [Components] gives the largest position
    // and fails the check below.
    size_t start = text.output.find("[Components]");
    size_t end = text.output.find("[Files]");
    ASSERT_LT(start, end) << text.output;
    Bytes first = readBytes(output);
    writeText(manifest, files + text.output.substr(start, end - start));
    ASSERT_EQ(build().status, 0) << text.output;
    EXPECT_EQ(readBytes(output), first) << text.output.substr(start, end - start);

    // Declaring nothing is declared too: the stub registers nothing.
    writeText(manifest, baseManifest());
    ASSERT_EQ(build().status, 0);
    document = parsedJson(runPacker({"inspect", output.string(), "--json"}).output);
    EXPECT_EQ(document["registrationsDeclared"], true);
    EXPECT_EQ(document["registrations"], Json::array());
    text = runPacker({"inspect", output.string()});
    EXPECT_TRUE(contains(text.output, "registrations: none\n")) << text.output;
    EXPECT_FALSE(contains(text.output, "[Components]") || contains(text.output, "[FileTypes]")) << text.output;
}

TEST_F(Packer, RegistrationRefusalsNameTheLineAndTheRule)
{
    writeRegisteredFiles(dir);
    // Kept unchanged as the reference: each case alters a copy of it, and the line expected in the
    // refusal is looked up here.
    const std::string text = baseManifest() + RegisteredFiles + RegistrationSections;
    struct Case {
        std::string find;  // the entry to change, on the line the refusal names
        std::string replacement;
        std::string message;
    };
    const Case cases[] = {
        {"vxproxy.ocx = DllRegisterServer", "vxmissing.ocx = DllRegisterServer",
         "component \"vxmissing.ocx\": the module \"vxmissing.ocx\" is not among the packed files"},
        {"BIN\\Main.exe", "bin\\other.exe",
         "file type \".vxr\": the program \"bin\\other.exe\" is not among the packed files"},
        {"Icons\\vx.ico,-2", "Icons\\none.ico,-2",
         "file type \".vxw\": the icon \"Icons\\none.ico\" is not among the packed files"},
        {".vxw = ", ".VXR = ", "file type \".VXR\" is declared twice (first at line " +
                                   std::to_string(lineOf(text, ".vxr = ")) + ")"},
        {".vxr = ", "vxr = ", "file type \"vxr\" is refused: an extension is a dot"},
        {".vxr = ", ".v:r = ", "file type \".v:r\" is refused: an extension is a dot"},
        {"Vorlix_vxr |", "Vorlix\\vxr |", "file type \".vxr\" is refused: a ProgID is a key name"},
        {"Vorlix_vxr |", "clsid |",
         "file type \".vxr\" is refused: a ProgID is none of the keys the system keeps below HKEY_CLASSES_ROOT"},
        {"= SampleGrabber", "= SampleGrabber, here", "component \"qedit.dll\" is refused: the Sample Grabber's module "
                                                     "is moved into the system folder"},
        {"InstallVorlixVPrinter, here", "InstallVorlixVPrinter, copy",
         "component \"bin\\vxprinst.dll\" is refused: a character below 32 or one of \\"},
        {"InstallVorlixVPrinter", "Install Printer",
         "component \"bin\\vxprinst.dll\" is refused: an entry point name of printable characters"},
        {"vxproxy.ocx =", "com1.ocx =", "component \"com1.ocx\" is refused: a device name"},
        {"vxproxy.ocx =", "..\\vxproxy.ocx =", "component module \"..\\vxproxy.ocx\" has a \"..\" component"},
        {"vxproxy.ocx =", repeat('m', 100) + ".ocx =",
         "component module is 104 characters long; the field holds at most 99"},
        {"InstallVorlixVPrinter", repeat('E', 100), "entry point is 100 characters long; the field holds at most 99"},
        {".vxr =", "." + repeat('x', 39) + " =", "extension is 40 characters long; the field holds at most 39"},
        {"Vorlix_vxr |", repeat('P', 40) + " |", "ProgID is 40 characters long; the field holds at most 39"},
        {"Vorlix Recording", repeat('d', 100), "description is 100 characters long; the field holds at most 99"},
        {"| Vorlix Recording", "| Vorlix Recording | vx.ico,1 | more",
         "file type \".vxr\" is not \".ext = ProgID | program"},
        {"Vorlix_vxr | BIN\\Main.exe | Vorlix Recording", "Vorlix_vxr",
         "file type \".vxr\" is not \".ext = ProgID | program"},
        {"DllRegisterServer, copy", "DllRegisterServer, copy, fast",
         "component \"vxproxy.ocx\": \"fast\" is neither a placement (here, copy or move) nor com"},
        {"DllRegisterServer,move,com", "DllRegisterServer,com,move",
         "component \"vximage.dll\": \"move\" is neither a placement"},
        {"= DllRegisterServer, copy", "= , copy", "component \"vxproxy.ocx\" names no kind"},
        {"= DllRegisterServer, copy", "= copy", "component \"vxproxy.ocx\" names no kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        std::string changed = text;
        size_t at = changed.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        changed.replace(at, c.find.size(), c.replacement);
        writeText(manifest, changed);
        PackerRun run = build();
        EXPECT_EQ(run.status, 1) << run.output;
        // The line is looked up in the unchanged text by the entry the case searched for. That is
        // right because no replacement adds or removes a line feed, so a changed entry stays on
        // its line.
        std::string line = manifest.string() + ":" + std::to_string(lineOf(text, c.find)) + ": ";
        EXPECT_TRUE(contains(run.output, line + c.message)) << line << c.message << "\n" << run.output;
        EXPECT_TRUE(outputFolder().empty());
    }
}

// The seal covers the whole package: a change anywhere behind the stub, even
// one every reader would take (a letter of a header text), is found, and so is
// a change of the seal itself.
TEST_F(Packer, SealFindsEveryChangeAfterTheBuild)
{
    ASSERT_EQ(build().status, 0);
    Bytes image = readBytes(output);
    // Read from the slot of the finished setup, as the packer wrote it; the first case uses it to
    // reach the start of the package.
    uint32_t stubSize = wordAt(image.data() + SlotOffset + 4);
    ASSERT_TRUE(contains(runPacker({"inspect", output.string()}).output, " bytes, matches\n"));
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"a letter of the product name", [&](Bytes& b) { b[stubSize + 1] ^= 0x20; }},
        {"the last byte", [](Bytes& b) { b.back() ^= 0x01; }},
        {"cut short by 100 bytes", [](Bytes& b) { b.resize(b.size() - 100); }},
        {"a bit of the seal", [](Bytes& b) { b[SlotOffset + SlotDigestOffset + 31] ^= 0x80; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = image;
        c.change(changed);
        fs::path path = dir / "changed.exe";
        writeBytes(path, changed);
        PackerRun shown = runPacker({"inspect", path.string()});
        PackerRun verified = runPacker({"verify", path.string()});
        EXPECT_NE(verified.status, 0) << verified.output;
        // A change may break the package so badly that inspect refuses to read it at all, as a
        // file cut short may. The wording about the seal is required only where the file could
        // still be read, while verify has to fail in either case.
        if (shown.status == 0) {
            EXPECT_TRUE(contains(shown.output, "does not match: the file was changed after it was made"))
                << shown.output;
            EXPECT_TRUE(contains(verified.output, "does not match the seal in its stub")) << verified.output;
        }
    }
}

// A package from a packer that writes the bare layout, and records of either
// kind: without the extension the stub's built-in list applies.
TEST_F(Packer, ImagesWithoutTheExtensionShowTheBuiltInList)
{
    Bytes stubBytes = fakeStub();
    uint32_t stubSize = uint32_t(stubBytes.size());
    SetupData data;
    strcpy(data.productName, "Vorlix Classroom");
    strcpy(data.productVersion, "2.0");
    strcpy(data.folderName, "Vorlix Classroom");
    strcpy(data.installDir, "C:\\Program Files\\Vorlix Classroom");
    // Sets the size as a packer does but leaves the seal at zero, so the image counts as one that
    // was not sealed and the reader has nothing to compare.
    putWord(stubBytes, SlotOffset + 4, stubSize);
    FILE* file = fopen(output.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(stubBytes.data(), 1, stubBytes.size(), file);
    // The order of the calls is the order in the file: header, lists, then the number of packed
    // files, here none. Nothing is written behind the count, and that absence is what the test is
    // about.
    EXPECT_TRUE(writePackageHeader(file, data) && writePackageLists(file, data) && writeFileCount(file, 0));
    fclose(file);
    fs::path bare = dir / "Uninstall.exe";
    ASSERT_NO_FATAL_FAILURE(writeUninstaller(bare, fakeStub(), data));
    const std::vector<std::string> builtIn = {"qedit.dll", "vxproxy.ocx", "vximage.dll",  ".vxr",
                                              ".vxw",      ".vot",        "vxprinst.dll", "vxgrabber.ax"};
    for (const fs::path& image : {output, bare}) {
        SCOPED_TRACE(image.string());
        Json document = parsedJson(runPacker({"inspect", image.string(), "--json"}).output);
        ASSERT_TRUE(document.is_object());
        EXPECT_EQ(document["registrationsDeclared"], false);
        std::vector<std::string> names;
        // Takes the module of a component or, where an entry has none, the extension of a file
        // type, so that one list of names shows both kinds in the order they run: five components
        // and three file types.
        for (const Json& entry : document["registrations"])
            names.push_back(entry.value("module", entry.value("extension", "")));
        EXPECT_EQ(names, builtIn);
        PackerRun verified = runPacker({"verify", image.string()});
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_TRUE(contains(verified.output, "registrations: none declared, the stub's built-in list applies "
                                              "(5 components, 3 file types)\n"))
            << verified.output;
    }
}

// An uninstaller as an install writes it carries what the install registered.
TEST_F(Packer, UninstallerShowsTheRegistrationsItRemoves)
{
    SetupData data;
    strcpy(data.productName, "Vorlix Classroom");
    strcpy(data.installDir, "C:\\Program Files\\Vorlix Classroom");
    appendNode(data.registrations)->entry = fileTypeRegistration(".vxr", "Vorlix_vxr", "vxplayer.exe");
    Bytes stubBytes = fakeStub();
    ASSERT_TRUE(patchStubSlot(stubBytes.data(), uint32_t(stubBytes.size()), SetupMarker, UninstallerMarker,
                              uint32_t(stubBytes.size())));
    fs::path uninstaller = dir / "Uninstall.exe";
    FILE* file = fopen(uninstaller.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    // Writes the stub, the record and the extension with the one file type, where the plain record
    // of writeUninstaller() has no place for registrations.
    EXPECT_TRUE(writeUninstallerImage(file, stubBytes.data(), uint32_t(stubBytes.size()), data));
    fclose(file);
    releaseSetupLists(data);

    PackerRun text = runPacker({"inspect", uninstaller.string()});
    EXPECT_EQ(text.status, 0) << text.output;
    EXPECT_TRUE(contains(text.output, "registrations: 0 components, 1 file type\n")) << text.output;
    EXPECT_TRUE(contains(text.output, "\n[FileTypes]\n.vxr = Vorlix_vxr | vxplayer.exe\n")) << text.output;
    Json document = parsedJson(runPacker({"inspect", uninstaller.string(), "--json"}).output);
    EXPECT_EQ(document["registrationsDeclared"], true);
    EXPECT_EQ(document["registrations"][0]["progId"], "Vorlix_vxr");
    EXPECT_EQ(document["recordSize"], uintmax_t(fs::file_size(uninstaller)) - stubBytes.size())
        << "the record's size takes in the extension";
    EXPECT_EQ(document["trailingBytes"], 0);

    // The extension's version word damaged: refused, saying where and why.
    Bytes image = readBytes(uninstaller);
    // The extension closes the file: a head of 16 bytes and one entry for the file type. Stepping
    // back over both gives its start, and the version is the word 8 bytes into the head.
    putWord(image, image.size() - 16 - FileTypeEntrySize + 8, 2);
    writeBytes(uninstaller, image);
    for (const char* command : {"inspect", "verify"}) {
        PackerRun run = runPacker({command, uninstaller.string()});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(contains(run.output, "is refused: the extension's version 2: version 1, the one this program "
                                         "reads"))
            << run.output;
    }
}

// inspect and verify walk the file area and read the extension as the stub
// does, and refuse what it refuses.
TEST_F(Packer, InspectAndVerifyRefuseWhatTheStubsWalkRefuses)
{
    writeRegisteredFiles(dir);
    writeText(manifest, baseManifest() + RegisteredFiles + RegistrationSections);
    ASSERT_EQ(build().status, 0);
    const Bytes image = readBytes(output);
    auto offsets = streamOffsets();
    ASSERT_FALSE(offsets.empty());
    const std::string marker = "EXTN";
    // Searches for the last occurrence, because the extension is the last part of the setup and
    // the same four letters might turn up earlier, in the stub or inside a compressed stream.
    size_t extension = std::string(image.begin(), image.end()).rfind(marker);
    ASSERT_NE(extension, std::string::npos);
    const size_t count = offsets.size();
    struct Case {
        const char* what;
        bool cut;        // the file cut to at bytes, or the word at set to value
        size_t at;
        uint32_t value;
        std::string message;
    };
    // The word four bytes before a stream is its stored size, and 0x80000000 is the first value
    // that a signed 32-bit field cannot hold. The cut one byte into the last stream leaves that
    // file's header whole, so the fault lies in its body. In the extension the entries begin 16
    // bytes in, and the word 4 bytes further is the first entry's placement.
    const Case cases[] = {
        {"stored size beyond the signed field", false, size_t(offsets[0].second) - 4, 0x80000000u,
         "packed file 1 of " + std::to_string(count) + ", \"bin\\main.exe\", is refused: a stored size below 2 GiB"},
        {"stream running past the end", true, size_t(offsets[count - 1].second) + 1, 0,
         "packed file " + std::to_string(count) + " of " + std::to_string(count) + ", \"" + offsets[count - 1].first +
             "\", is refused: the package ends inside it"},
        {"extension of another version", false, extension + 8, 7,
         "the extension's version 7, is refused: version 1, the one this program reads"},
        {"extension cut", true, image.size() - 1, 0,
         "entry 6 of 6 of the extension, is refused: the file ends inside it"},
        {"extension's entry breaking a rule", false, extension + 16 + 4, ModuleInPlace,
         "entry 1 of 6 of the extension, SampleGrabber \"qedit.dll\", is refused: the Sample Grabber's module is "
         "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = image;
        if (c.cut)
            changed.resize(c.at);
        else
            putWord(changed, c.at, c.value);
        writeBytes(output, changed);
        for (const char* command : {"inspect", "verify"}) {
            PackerRun run = runPacker({command, output.string()});
            EXPECT_EQ(run.status, 1) << command << "\n" << run.output;
            EXPECT_TRUE(contains(run.output, c.message)) << command << "\n" << run.output;
        }
    }
}


// A bitmap file of that size: the file header, a Windows header of headerSize
// bytes, a palette for 8 bits or fewer, and zero pixels.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bits = 8, uint32_t headerSize = 40, uint32_t compression = 0)
{
    // A palette has 2 to the power of the depth entries of four bytes, so 256 of them at 8 bits;
    // above 8 bits there is none.
    uint32_t colours = bits <= 8 ? 1u << bits : 0;
    // Rows are padded to whole groups of four bytes. For 165 pixels of 8 bits that is (1320 + 31)
    // / 32 * 4 = 168 bytes, three of them padding.
    uint32_t stride = (uint32_t(width) * bits + 31) / 32 * 4;
    uint32_t pixelsAt = 14 + headerSize + colours * 4;
    // 14 + 40 + 1024 = 1078 bytes stand before the pixels in the usual 8-bit file. A negative
    // height marks a picture stored from the top row down; the number of rows is its absolute
    // value, while the header below keeps the sign.
    Bytes file(pixelsAt + stride * uint32_t(height < 0 ? -height : height), 0);
    file[0] = 'B';
    file[1] = 'M';
    putWord(file, 2, uint32_t(file.size()));
    putWord(file, 10, pixelsAt);
    putWord(file, 14, headerSize);
    if (headerSize == 12) {  // the old OS/2 header: 16-bit sizes
        file[18] = uint8_t(width);
        file[19] = uint8_t(width >> 8);
        file[20] = uint8_t(height);
        file[21] = uint8_t(height >> 8);
        return file;
    }
    putWord(file, 18, uint32_t(width));
    putWord(file, 22, uint32_t(height));
    file[26] = 1;
    file[28] = uint8_t(bits);
    putWord(file, 30, compression);
    return file;
}

// An .ico of one PNG image whose directory gives listed pixels and whose
// header says actual.
Bytes icoWithPng(uint8_t listed, uint32_t actual)
{
    // The PNG signature, followed by the length and the name of its first chunk, which by the
    // format begins with the width and the height. Both are stored highest byte first, the reverse
    // of what putWord() writes.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int i = 3; i >= 0; --i)
        png.push_back(uint8_t(actual >> (8 * i)));
    for (int i = 3; i >= 0; --i)
        png.push_back(uint8_t(actual >> (8 * i)));
    // The rest is zero and no valid picture follows: the sizes in the first chunk are all that
    // these cases need.
    png.resize(64, 0);
    // 6 bytes of directory head and one entry of 16, so the image starts at 22. The head says type
    // 1, an icon, with one image. The size bytes of the entry hold at most 255, and a 0 in them
    // stands for 256, which is why a listed 0 is reported as 256x256.
    Bytes ico(6 + 16, 0);
    ico[2] = 1;
    ico[4] = 1;
    ico[6] = listed;
    ico[7] = listed;
    ico[10] = 1;
    ico[12] = 32;
    putWord(ico, 14, uint32_t(png.size()));
    putWord(ico, 18, 22);
    ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

TEST_F(Packer, BrandingOfAnotherKindOrSizeIsRefusedNamingTheKeyAndBothSizes)
{
    struct Case {
        const char* what;
        const char* key;
        Bytes file;
        std::vector<std::string> message;  // every part must be in the refusal
    };
    Bytes png = icoWithPng(0, 256);
    // Takes off the 22 bytes of directory and entry, and what is left is the PNG by itself.
    png.erase(png.begin(), png.begin() + 22);
    Bytes withNul = {'I', ' ', 'a', 'g', 'r', 'e', 'e', 0, '.'};
    // The licence limits can be followed by number: 3000 characters are one more than the 2999
    // that fit, and 1500 bare line feeds reach 3000 as well, because each becomes a carriage
    // return and a line feed. In the last text the NUL stands behind seven characters and so at
    // offset 7.
    const Case cases[] = {
        {"splash too large", "Splash", bmpFile(320, 240), {"Splash=", "is 320x240", "takes 300x215"}},
        {"side image a row short", "SideImage", bmpFile(165, 313), {"SideImage=", "is 165x313", "takes 165x314"}},
        {"header image of the old size", "HeaderImage", bmpFile(48, 48), {"HeaderImage=", "is 48x48", "takes 52x52"}},
        {"top-down splash of the wrong size", "Splash", bmpFile(300, -216, 24), {"is 300x216", "takes 300x215"}},
        {"splash given as a PNG", "Splash", png, {"Splash=", "a PNG image", "a 300x215 BMP"}},
        {"header with the old OS/2 header", "HeaderImage", bmpFile(52, 52, 8, 12), {"HeaderImage=", "12 bytes", "52x52"}},
        {"side image of 24 bits run-length coded", "SideImage", bmpFile(165, 314, 24, 40, 1),
         {"SideImage=", "24-bit", "compression 1"}},
        {"icon given as a bitmap", "Icon", bmpFile(32, 32), {"Icon=", "a BMP file, not an icon file"}},
        {"icon image larger than its entry", "Icon", icoWithPng(0, 300), {"Icon=", "is 300x300", "says 256x256"}},
        {"uninstall icon smaller than its entry", "UninstallIcon", icoWithPng(48, 32),
         {"UninstallIcon=", "is 32x32", "says 48x48"}},
        {"licence too long", "License", Bytes(3000, 'x'), {"License=", "3000 characters", "at most 2999"}},
        {"licence with line feeds that grow past the field", "License", Bytes(1500, '\n'),
         {"License=", "3000 characters"}},
        {"licence with a NUL", "License", withNul, {"License=", "NUL byte at offset 7"}},
        {"empty licence", "License", Bytes(), {"License=", "is empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is called the same in every case and has no extension, so the packer can tell a
        // BMP, a PNG or an icon by the contents alone.
        writeBytes(dir / "art" / "given", c.file);
        const std::string text = baseManifest() + "[Branding]\n" + c.key + "=art/given\n";
        writeText(manifest, text);
        PackerRun run = build();
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string at = manifest.string() + ":" + std::to_string(lineOf(text, std::string(c.key) + "=")) + ": ";
        // The refusal has to begin with the manifest's name and the line of the key. Finding them
        // somewhere in the output would not be enough for an editor that jumps to the place of an
        // error.
        EXPECT_EQ(run.output.rfind(at, 0), 0u) << at << "\n" << run.output;
        for (const std::string& part : c.message)
            EXPECT_TRUE(contains(run.output, part)) << part << "\n" << run.output;
        EXPECT_TRUE(outputFolder().empty());
    }
    // The manifest's own mistakes name their line.
    const struct {
        const char* line;
        const char* message;
    } lines[] = {
        {"Logo=art/given", "unknown key \"Logo\" in [Branding]"},
        {"Icon=art/missing.ico", "[Branding] Icon: " },
        {"Splash=art/given\nSplash=art/given", "[Branding] Splash is given twice"},
    };
    // A splash image of the right size, so that in the cases below nothing but the manifest line
    // itself can be the reason for the refusal.
    writeBytes(dir / "art" / "given", bmpFile(300, 215));
    for (const auto& l : lines) {
        writeText(manifest, baseManifest() + "[Branding]\n" + l.line + "\n");
        PackerRun run = build();
        EXPECT_EQ(run.status, 1) << l.line << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, l.message)) << l.line << "\n" << run.output;
    }
}

// The resources of a setup file's stub, read back.
std::vector<ResourceEntry> resourcesOf(const fs::path& setup)
{
    std::vector<ResourceEntry> entries;
    std::string why;
    EXPECT_TRUE(readResources(readBytes(setup), entries, why)) << why;
    return entries;
}

// Gives one '?' when the resource does not exist. An empty vector would make a missing resource
// look the same as an empty one, and a comparison might pass by mistake.
Bytes resourceData(const std::vector<ResourceEntry>& entries, ResourceName type, uint16_t id)
{
    const ResourceEntry* found = findResource(entries, type, {id, ""});
    return found ? found->data : Bytes{'?'};
}

// An empty needle counts as not held. std::search would report it at the very start of any text,
// which would turn the checks for absence below into failures.
bool holds(const Bytes& haystack, const Bytes& needle)
{
    return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST_F(Packer, BrandedSetupCarriesTheVendorsArtAndOneWithoutBrandingNoProductsAtAll)
{
    const fs::path realStub = REAL_STUB;
    if (!fs::exists(realStub))
        GTEST_SKIP() << realStub << " is not built";
    const fs::path acme = fs::path(SOURCE_DIR) / "examples/acme";
    const fs::path demo = fs::path(SOURCE_DIR) / "examples/demo";
    // Replaces the fixture's filler stub by the built one, since branding rewrites a resource
    // section and the filler has none.
    fs::copy_file(realStub, stub, fs::copy_options::overwrite_existing);
    writeText(manifest, baseManifest() + "[Branding]\nIcon=" + (acme / "art/acme.ico").string() +
                            "\nSplash=" + (acme / "art/splash.bmp").string() + "\nSideImage=" +
                            (acme / "art/side.bmp").string() + "\nHeaderImage=" + (acme / "art/header.bmp").string() +
                            "\nLicense=" + (acme / "license.txt").string() + "\n");
    ASSERT_EQ(build({"--quiet"}).status, 0);
    std::vector<ResourceEntry> entries = resourcesOf(output);
    // The icon file's images, each under the ids both groups list.
    Bytes ico = readBytes(acme / "art/acme.ico");
    Bytes group = resourceData(entries, {ResourceTypeGroupIcon, ""}, 155);
    // A group resource is a head of 6 bytes and 14 bytes for each of the four images, 62 in all.
    ASSERT_EQ(group.size(), 6u + 14u * 4u);
    // The manifest gives no UninstallIcon, so the setup's icon has to fill the second group as
    // well.
    EXPECT_EQ(resourceData(entries, {ResourceTypeGroupIcon, ""}, 156), group);
    for (unsigned i = 0; i < 4; ++i) {
        // In an icon file the entries are 16 bytes wide and end in the image's length and its
        // offset in the file. In the resource they are 14 bytes wide, and the last two hold the id
        // of the icon resource in place of the offset. The loop follows the id and compares the
        // image's bytes with those in the file.
        uint32_t length = wordAt(&ico[6 + 16 * i + 8]);
        uint32_t offset = wordAt(&ico[6 + 16 * i + 12]);
        uint16_t id = uint16_t(group[6 + 14 * i + 12] | group[6 + 14 * i + 13] << 8);
        EXPECT_EQ(resourceData(entries, {ResourceTypeIcon, ""}, id), Bytes(ico.begin() + offset, ico.begin() + offset + length))
            << "image " << i;
        EXPECT_EQ(group[6 + 14 * i], ico[6 + 16 * i]) << "width of image " << i;
    }
    const struct {
        uint16_t id;
        const char* file;
    } bitmaps[] = {{169, "art/splash.bmp"}, {170, "art/side.bmp"}, {171, "art/header.bmp"}};
    for (const auto& b : bitmaps) {
        Bytes file = readBytes(acme / b.file);
        // A bitmap resource is the file without its first 14 bytes, the file header, and begins
        // with the picture's own header.
        EXPECT_EQ(resourceData(entries, {ResourceTypeBitmap, ""}, b.id), Bytes(file.begin() + 14, file.end())) << b.file;
    }
    EXPECT_EQ(resourceData(entries, {0, "TEXT"}, 150), readBytes(acme / "license.txt"));
    PackerRun inspect = runPacker({"inspect", output.string()});
    EXPECT_EQ(inspect.status, 0);
    for (const char* line : {"branding: Icon=acme.ico: 256x256 32-bit PNG, 48x48 32-bit, 32x32 32-bit, 16x16 32-bit\n",
                             "branding: Splash=splash.bmp: 300x215, 8 bits\n",
                             "branding: SideImage=side.bmp: 165x314, 8 bits\n",
                             "branding: HeaderImage=header.bmp: 52x52, 8 bits\n",
                             "branding: License=license.txt: 2062 characters\n"})
        EXPECT_TRUE(contains(inspect.output, line)) << line << inspect.output;
    Json json = parsedJson(runPacker({"inspect", output.string(), "--json"}).output);
    EXPECT_EQ(json["branding"]["Splash"]["file"], "splash.bmp");
    EXPECT_EQ(json["branding"]["HeaderImage"]["holds"], "52x52, 8 bits");
    // inspect lists what the vendor gave. The uninstaller's icon was derived from Icon, so it must
    // not show up as an entry of its own.
    EXPECT_FALSE(json["branding"].contains("UninstallIcon"));
    EXPECT_EQ(runPacker({"verify", output.string(), "--quiet"}).status, 0);

    // Without [Branding] the stub goes out as built: neutral art, an empty licence.
    writeText(manifest, baseManifest());
    ASSERT_EQ(build({"--quiet"}).status, 0);
    Bytes setup = readBytes(output);
    Bytes built = readBytes(realStub);
    ASSERT_GT(setup.size(), built.size());
    EXPECT_EQ(resourceData(resourcesOf(output), {0, "TEXT"}, 150), Bytes(1, 0));
    EXPECT_FALSE(findResource(resourcesOf(output), {0, "BRANDING"}, {1, ""}));
    for (const char* art : {"art/splash.bmp", "art/side.bmp", "art/header.bmp"}) {
        // Searches for the pixels alone, from the offset that the file header names at byte 10. A
        // header or palette in common would prove nothing about the picture.
        Bytes file = readBytes(demo / art);
        EXPECT_FALSE(holds(setup, Bytes(file.begin() + wordAt(&file[10]), file.end()))) << "the demo's " << art;
    }
    for (const char* art : {"art/setup.ico", "art/uninstall.ico"}) {
        Bytes file = readBytes(demo / art);
        for (unsigned i = 0; i < unsigned(file[4]); ++i) {
            uint32_t length = wordAt(&file[6 + 16 * i + 8]);
            uint32_t offset = wordAt(&file[6 + 16 * i + 12]);
            // Skips the first 40 bytes of each image, the length of a Windows bitmap header, so
            // that the search is for the picture itself and not for a header that another icon of
            // the same size could share.
            EXPECT_FALSE(holds(setup, Bytes(file.begin() + offset + 40, file.begin() + offset + length)))
                << "image " << i << " of the demo's " << art;
        }
    }
    // The product's licence and the vendor's name (the string table's own texts stay).
    for (const std::string text : {"VORLIX END-USER", "LICENSE AGREEMENT", "Acme"})
        EXPECT_FALSE(holds(Bytes(setup.begin(), setup.begin() + built.size()), Bytes(text.begin(), text.end()))) << text;
    inspect = runPacker({"inspect", output.string()});
    EXPECT_TRUE(contains(inspect.output, "branding: none, the stub's neutral art and icons, no licence page\n"))
        << inspect.output;
}


TEST_F(Packer, BrandingRefusesAStubWhoseResourcesCannotBeRewritten)
{
    const fs::path realStub = REAL_STUB;
    if (!fs::exists(realStub))
        GTEST_SKIP() << realStub << " is not built";
    Bytes good = readBytes(realStub);
    // Finds the places to damage by walking the PE headers: the word at 0x3C leads to the
    // signature, the optional header starts 24 bytes behind it, and the section table follows
    // after the length given at +20. A magic of 0x020B means PE32+, whose directories start at 112
    // instead of 96. The resources are entry 2, at 8 bytes an entry.
    uint32_t pe = wordAt(&good[0x3C]);
    uint32_t optional = pe + 24;
    uint32_t sections = optional + uint32_t(good[pe + 20] | good[pe + 21] << 8);
    uint32_t sectionCount = uint32_t(good[pe + 6] | good[pe + 7] << 8);
    bool plus = good[optional] == 0x0B && good[optional + 1] == 0x02;
    uint32_t resourceEntry = optional + (plus ? 112 : 96) + 2 * 8;
    uint32_t resourceRva = wordAt(&good[resourceEntry]);
    uint32_t resourceFile = 0;
    uint32_t lastSection = sections + (sectionCount - 1) * 40;
    // Section headers are 40 bytes each, with the section's address at +12 and its place in the
    // file at +20. The section whose address equals that of the resource entry gives the
    // resources' offset in the file.
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const unsigned char* h = &good[sections + i * 40];
        if (wordAt(h + 12) == resourceRva)
            resourceFile = wordAt(h + 20);
    }
    ASSERT_NE(resourceFile, 0u);
    // The cases rely on .reloc being the last section; on a stub laid out otherwise the last case
    // would damage something else, so the test stops here. The name field has eight bytes and the
    // six letters leave two NULs, which end the string.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&good[lastSection])), ".reloc");

    struct Case {
        const char* what;
        size_t at;        // a word to overwrite, or with cut the new length
        uint32_t value;
        bool cut;
        const char* message;
    };
    // The root directory has a head of 16 bytes, then entries of two words: the type, or with the
    // top bit set the place of its name, and the place of the next level. Both values used lie far
    // outside the section. The last case writes the four letters ".dat" over ".rel", which leaves
    // the section as ".datoc" and so not a table of relocations.
    const Case cases[] = {
        {"no resource directory", resourceEntry, 0, false, "no resource section"},
        {"a type entry pointing out of the section", resourceFile + 16 + 4, 0x8FFFFFF0u, false,
         "a damaged resource section"},
        {"a type's name pointing out of the section", resourceFile + 16, 0xFFFFFFF0u, false,
         "a damaged resource section"},
        {"the resources cut short", resourceFile + 64, 0, true, "a damaged resource section"},
        {"a section after .reloc's place that is not relocations", lastSection, 0x7461642Eu, false,
         "a section other than .reloc follows the resources"},
    };
    writeBytes(dir / "art/splash.bmp", bmpFile(300, 215));
    writeText(manifest, baseManifest() + "[Branding]\nSplash=art/splash.bmp\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = good;
        if (c.cut)
            damaged.resize(c.at);
        else
            putWord(damaged, c.at, c.value);
        writeBytes(stub, damaged);
        PackerRun run = build();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(contains(run.output, c.message)) << run.output;
        EXPECT_TRUE(outputFolder().empty());
    }
    // The undamaged stub has to build with the same manifest and picture, which shows that the
    // refusals above came from the damage.
    writeBytes(stub, good);
    EXPECT_EQ(build({"--quiet"}).status, 0);
}

}  // namespace

// What installs a dead shortcut, a dead registry value or nothing at all is
// refused at its line: no setup is written.
TEST_F(Packer, SetupsThatCannotBeRightAreRefusedAtTheirLine)
{
    const std::string text = baseManifest();
    // From the header of [Files] to the end of the text. Replacing it takes out the whole section,
    // in one case with its header and in the other without.
    const std::string filesPart = text.substr(text.find("[Files]\n"));
    const std::string startMenu = "[StartMenu]\nShortcut=Main Program|bin\\main.exe\n";
    struct Case {
        std::string find;
        std::string replacement;
        std::string marker;   // on the line named; empty: the manifest is named without a line
        std::string message;
    };
    const Case cases[] = {
        {"MainExe=bin\\main.exe", "MainExe=bin\\mian.exe", "MainExe=",
         "MainExe \"bin\\mian.exe\" is not among the packed files"},
        {"Readme=readme.txt", "Readme=ReadMe.text", "Readme=", "Readme \"ReadMe.text\" is not among the packed files"},
        {"Read Me | readme.txt", "Read Me | raedme.txt", "Read Me",
         "shortcut \"Read Me\": the target \"raedme.txt\" is not among the packed files"},
        {startMenu, startMenu + "Shortcut=main PROGRAM|readme.txt\n", "main PROGRAM",
         "shortcut \"main PROGRAM\" is in [StartMenu] twice (first at line " +
             std::to_string(lineOf(text, startMenu) + 1) + "): one link would replace the other"},
        {filesPart, "[Files]\n", "[Files]", "[Files] brings no files: the setup would install nothing"},
        {filesPart, "", "", "no [Files] section: the setup would install nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string changed = text;
        changed.replace(changed.find(c.find), c.find.size(), c.replacement);
        writeText(manifest, changed);
        PackerRun run = build();
        EXPECT_EQ(run.status, 1) << run.output;
        // The line is looked up in the changed text, as the marker may stand on a line that the
        // case itself added. With an empty marker there is no line to point at, and the message
        // follows the manifest's name directly.
        std::string where = manifest.string() + (c.marker.empty() ? "" : ":" + std::to_string(lineOf(changed, c.marker)));
        EXPECT_TRUE(contains(run.output, where + ": " + c.message + "\n")) << where << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "mksetup: " + manifest.string() + ": 1 error, nothing written\n"))
            << run.output;
        EXPECT_TRUE(outputFolder().empty());
    }

    // The uninstaller is not packed, the install writes it; one name may stand in several sets.
    writeText(manifest, text + "[Desktop]\nShortcut=Uninstall|Uninstall.exe\nShortcut=Main Program|bin\\main.exe\n");
    PackerRun run = build();
    EXPECT_EQ(run.status, 0) << run.output;
}

// One run names every error of a manifest, each at its line, those found
// once it is read included, and then says how many there were.
TEST_F(Packer, EveryErrorOfAManifestAtOnce)
{
    std::string text = baseManifest();
    const std::pair<std::string, std::string> changes[] = {
        {"ProductVersion=2.0", "ProductVersion=" + repeat('9', 40)},
        {"RequiredSpace=auto\n", "RequiredSpace=auto\nColour=blue\n"},
        {"MainExe=bin\\main.exe", "MainExe=bin\\mian.exe"},
        {"Read Me | readme.txt", "NUL|readme.txt"},
        {"[Files]\n", "[FileTypes]\nvxr = Vorlix_vxr | bin\\main.exe\n[Sidebar]\nShortcut=x|y\n[Files]\n"},
    };
    // The edits are made one after the other on the same text, so the lines expected below have to
    // be worked out from the finished text, after the last addition.
    for (const auto& change : changes)
        text.replace(text.find(change.first), change.first.size(), change.second);
    text += "[Branding]\nHeaderImage=art/small.bmp\n";
    writeBytes(dir / "art" / "small.bmp", bmpFile(48, 48));
    writeText(manifest, text);
    PackerRun run = build();
    EXPECT_EQ(run.status, 1) << run.output;
    // In line order, though MainExe is checked once the files are known.
    const std::pair<std::string, std::string> errors[] = {
        {"ProductVersion=", "ProductVersion is 40 characters long; the field holds at most 39"},
        {"MainExe=", "MainExe \"bin\\mian.exe\" is not among the packed files"},
        {"Colour=", "unknown key \"Colour\" in [Product]"},
        {"NUL|", "shortcut name \"NUL\" does not name a usable link file"},
        {"vxr = ", "file type \"vxr\" is refused: an extension is a dot"},
        {"[Sidebar]", "unknown section [Sidebar]"},
        {"HeaderImage=", "HeaderImage="},
    };
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.output.substr(start, end - start));
    // One line for each of the seven errors and the closing count. The unknown section contains a
    // shortcut line that must not be reported as an error of its own.
    ASSERT_EQ(lines.size(), std::size(errors) + 1) << run.output;
    for (size_t i = 0; i < std::size(errors); ++i) {
        std::string expected = manifest.string() + ":" + std::to_string(lineOf(text, errors[i].first)) + ": " +
                               errors[i].second;
        // Only the beginning is compared, because some messages continue with details that other
        // tests check.
        EXPECT_EQ(lines[i].substr(0, expected.size()), expected);
    }
    EXPECT_EQ(lines.back(), "mksetup: " + manifest.string() + ": 7 errors, nothing written");
    EXPECT_TRUE(outputFolder().empty());
}

// What may be intended is built, with a warning at its line; --strict
// refuses it as an error.
TEST_F(Packer, WarningsNameTheirLineAndStrictRefusesThem)
{
    const std::string text = baseManifest();
    const std::string group = "Shortcut=Main Program|bin\\main.exe\nShortcut=" + ShortcutName99 + "|bin/main.exe\n";
    const fs::path pipe = dir / "product/docs/pipe";
    struct Case {
        std::string find;
        std::string replacement;
        std::string marker;  // on the line named
        std::string message;
    };
    // The first three cases change the manifest. The last one has nothing to replace and instead
    // puts a named pipe into the docs folder that the manifest walks.
    const Case cases[] = {
        {headerValues[13].second, "VX-2024", "ProductId=", "ProductId \"VX-2024\" is not a GUID in braces"},
        {group, "", "Name=Vorlix Test\n[StartMenu]", "[ProgramGroup] Name without shortcuts: no program group is made"},
        {"=Copies\\", "=Copi\xe9s\\", "=Copi",
         (dir / "product/readme.txt").string() + ": the name Copi\xe9s\\readme.txt is stored as these bytes"},
        {"", "", "product\\docs=", "skipping " + pipe.string() + ": neither a file nor a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string changed = text;
        if (!c.find.empty())
            changed.replace(changed.find(c.find), c.find.size(), c.replacement);
        else
            ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        writeText(manifest, changed);
        std::string where = manifest.string() + ":" + std::to_string(lineOf(changed, c.marker)) + ": ";

        PackerRun run = build();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(contains(run.output, where + "warning: " + c.message)) << where << "\n" << run.output;
        // Removed so that the empty folder after the strict run shows that run's own result. A
        // warning lets the setup be written, and it would otherwise still lie there.
        fs::remove(output);

        PackerRun strict = build({"--strict"});
        EXPECT_EQ(strict.status, 1) << strict.output;
        EXPECT_TRUE(contains(strict.output, where + c.message)) << where << "\n" << strict.output;
        // Under --strict the same message appears as an error, without the word warning, and is
        // counted in the closing line.
        EXPECT_FALSE(contains(strict.output, "warning")) << strict.output;
        EXPECT_TRUE(contains(strict.output, "mksetup: " + manifest.string() + ": 1 error, nothing written\n"))
            << strict.output;
        EXPECT_TRUE(outputFolder().empty());
    }
}

// A file that cannot be opened, read or written is named with the system's
// reason.
TEST_F(Packer, IoErrorsGiveTheSystemsReason)
{
    const std::string missing = (dir / "nosuch.exe").string();
    const std::string noFolder = (dir / "missing" / "setup.exe").string();
    const std::string folder = (dir / "product").string();
    const std::string depfile = (dir / "missing" / "setup.d").string();
    // A folder bearing the name of the output. The packer can write its .part file beside it, and
    // the failure comes at the last step, when that file is to be renamed onto the folder.
    fs::create_directories(dir / "taken.exe");
    const std::string taken = (dir / "taken.exe").string();
    // Taken from the system instead of being written out, so that the expected texts match the
    // wording of the C library in use.
    const std::string notFound = strerror(ENOENT);
    const std::string isFolder = strerror(EISDIR);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Problems with an input end with 1 and problems with an output with 3. A folder given as
    // manifest or stub is reported as unreadable and not as missing, because opening it for
    // reading works and the first read is what fails.
    const Case cases[] = {
        {{"inspect", missing}, 1, "cannot open " + missing + ": " + notFound},
        {{"verify", missing}, 1, "cannot open " + missing + ": " + notFound},
        {{"build", missing, "--stub", stub.string(), "-o", output.string()}, 1,
         "cannot open manifest " + missing + ": " + notFound},
        {{"build", folder, "--stub", stub.string(), "-o", output.string()}, 1,
         "cannot read manifest " + folder + ": " + isFolder},
        {{"build", manifest.string(), "--stub", missing, "-o", output.string()}, 1,
         "cannot open stub " + missing + ": " + notFound},
        {{"build", manifest.string(), "--stub", folder, "-o", output.string()}, 1,
         "cannot read stub " + folder + ": " + isFolder},
        {{"build", manifest.string(), "--stub", stub.string(), "-o", noFolder}, 3,
         "cannot create " + noFolder + ".part: " + notFound},
        {{"build", manifest.string(), "--stub", stub.string(), "-o", taken}, 3,
         "cannot rename " + taken + ".part to " + taken + ": " + isFolder},
        {{"build", manifest.string(), "--stub", stub.string(), "-o", output.string(), "--depfile", depfile}, 3,
         "cannot write " + depfile + ": " + notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PackerRun run = runPacker(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(contains(run.output, "mksetup: error: " + c.message + "\n")) << run.output;
    }

    // A source that is there but cannot be looked at, at its line.
    fs::create_symlink("loop", dir / "loop");
    const std::string text = baseManifest() + "loop=\n";
    writeText(manifest, text);
    PackerRun run = build();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(contains(run.output, manifest.string() + ":" + std::to_string(lineOf(text, "loop=")) +
                                         ": cannot read source " + (dir / "loop").string() + ": " + strerror(ELOOP) +
                                         "\n"))
        << run.output;
}

// A wrong command line gets one line: what is wrong, and where the rest is.
TEST_F(Packer, UsageErrorsAreOneLine)
{
    const std::string out = output.string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "no command given (build, inspect, verify, winget or keys)"},
        {{"pack", out}, "unknown command \"pack\" (build, inspect, verify, winget or keys)"},
        {{"--json", "inspect", out}, "unknown command \"--json\" (build, inspect, verify, winget or keys)"},
        {{"build", manifest.string()}, "build needs a manifest and -o SETUP.exe"},
        {{"build", manifest.string(), "-o"}, "build: -o needs the setup file after it"},
        {{"build", manifest.string(), "-o", out, "--stub"}, "build: --stub needs a stub after it"},
        {{"build", manifest.string(), "-o", out, "--fast"}, "build: unexpected argument --fast, not an option of build"},
        {{"build", manifest.string(), "-o", out, "--level", "13"}, "build: --level takes 0 to 12, not 13"},
        {{"build", manifest.string(), "-o", out, "--jobs", "0"}, "build: --jobs takes 1 to 256, not 0"},
        {{"build", manifest.string(), "-o", out, "more.ini"}, "build: unexpected argument more.ini"},
        {{"inspect"}, "inspect: no file given"},
        {{"verify", "--json", out}, "verify: unexpected argument --json, not an option of verify"},
        {{"keys", "all"}, "keys: unexpected argument all"},
        {{"winget", out, "--url"}, "winget: --url needs an address after it"},
        {{"winget", "--url", "https://vorlix.example/Setup.exe"}, "winget: no setup file given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PackerRun run = runPacker(c.args);
        EXPECT_EQ(run.status, 2);
        // Compares the whole output, so any further line, such as the full usage text, fails the
        // test.
        EXPECT_EQ(run.output, "mksetup: " + c.message + "; mksetup --help shows the usage\n");
    }
}

namespace {

// The default layout: every file in the solid area, in extension and name order.
struct SolidRead {
    // read is true when every step succeeded, the decoding included. area owns its tables, so a
    // test that got a solid area hands it to releaseSolidArea() when it is done with the blocks;
    // files and contents are copies and go by index together.
    bool read = false;
    SolidArea area = {};
    std::vector<SolidFile> files;
    std::vector<Bytes> contents;  // each file's bytes, decoded from its blocks
};

SolidRead readSolid(const fs::path& setup, uint32_t stubSize)
{
    SolidRead result;
    FILE* file = fopen(setup.c_str(), "rb");
    SetupData data;
    uint64_t extensionsStart = 0;
    bool declared = false;
    // Each step runs only if the one before succeeded, as it continues from the file position that
    // the former left. checkFileArea walks past the packed files, so the position afterwards is
    // where the extensions begin, and the solid area is looked up with that place and the start of
    // the file area.
    bool read = file && seekTo(file, stubSize) && readPackageLists(file, stubSize, "Uninstall  %s", data) &&
                checkFileArea(file);
    extensionsStart = read ? tellPosition(file) : 0;
    read = read && readPackageRegistrations(file, data, nullptr, &declared) &&
           readPackageSolidArea(file, uint32_t(data.fileAreaOffset), extensionsStart, declared, result.area) &&
           result.area.blocks && seekTo(file, result.area.filesOffset);
    Bytes all;
    for (uint32_t i = 0; read && i < result.area.fileCount; ++i) {
        SolidFile row;
        read = readSolidFile(file, row);
        result.files.push_back(row);
    }
    // Decodes the blocks in their order and joins them to one run of bytes. A file has no block of
    // its own: it may begin in the middle of one and end in the next.
    for (uint32_t b = 0; read && b < result.area.blockCount; ++b) {
        const SolidBlock& block = result.area.blocks[b];
        Bytes stored(block.storedSize);
        Bytes data(block.size);
        read = seekTo(file, block.offset) && fread(stored.data(), 1, stored.size(), file) == stored.size() &&
               decodeSolidBlock(block, stored.data(), data.data());
        all.insert(all.end(), data.begin(), data.end());
    }
    // Cuts the joined bytes by the sizes in the file list. In the base product the first file, of
    // 200000 bytes, takes 0 to 199999 and the next, of 25 bytes, 200000 to 200024. The limits are
    // held to the bytes there are, so a failed decode gives short contents instead of reading past
    // the end.
    uint64_t at = 0;
    for (const SolidFile& row : result.files) {
        result.contents.emplace_back(all.begin() + std::min<uint64_t>(at, all.size()),
                                     all.begin() + std::min<uint64_t>(at + row.size, all.size()));
        at += row.size;
    }
    result.read = read;
    if (file)
        fclose(file);
    releaseSetupLists(data);
    return result;
}

// Takes out the line that asks for zlib, so that the packer's default applies. The text has to
// contain the line; erasing at a position that was not found would throw.
std::string withoutCompressionLine(std::string text)
{
    size_t at = text.find("Compression=zlib\n");
    return text.erase(at, strlen("Compression=zlib\n"));
}

TEST_F(Packer, DefaultLayoutIsSolidInExtensionThenNameOrder)
{
    writeText(manifest, withoutCompressionLine(baseManifest()));
    PackerRun run = build();
    ASSERT_EQ(run.status, 0) << run.output;
    SolidRead solid = readSolid(output, uint32_t(fakeStub().size()));
    ASSERT_TRUE(solid.read);
    // By extension, then by name without regard to case.
    const char* const order[] = {"Docs\\sub\\big.bin", "bin\\main.exe", "Copies\\readme.txt", "Docs\\a.txt",
                                 "Docs\\empty.txt",     LongName.c_str(), "readme.txt",         "z.txt"};
    ASSERT_EQ(solid.files.size(), std::size(order));
    for (size_t i = 0; i < solid.files.size(); ++i) {
        EXPECT_STREQ(solid.files[i].relativeName, order[i]) << i;
        for (const Expected& e : expectedFiles) {
            if (e.relativeName == solid.files[i].relativeName) {
                EXPECT_TRUE(solid.contents[i] == readBytes(dir / "product" / e.source)) << e.relativeName;
            }
        }
    }
    PackerRun verify = runPacker({"verify", output.string()});
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("8 files ok in solid LZMA2 blocks"), std::string::npos) << verify.output;
    PackerRun inspect = runPacker({"inspect", output.string(), "--json"});
    EXPECT_NE(inspect.output.find("\"layout\": \"solid\""), std::string::npos) << inspect.output;
    releaseSolidArea(solid.area);

    // Compression=zlib: the file area's own streams, no solid area.
    writeText(manifest, baseManifest());
    ASSERT_EQ(build().status, 0);
    EXPECT_EQ(runPacker({"inspect", output.string(), "--json"}).output.find("\"layout\": \"solid\""),
              std::string::npos);
    // Read with the same function that succeeded above, so the false result comes from the missing
    // blocks and not from a wrong stub size.
    EXPECT_FALSE(readSolid(output, uint32_t(fakeStub().size())).read);
}

TEST_F(Packer, SolidBlocksAreTheSameBytesWhateverTheThreadCount)
{
    // Over two blocks, so that threads encode them side by side.
    Bytes large(SolidBlockSizeMax * 2 + 12345);
    uint32_t seed = 99;
    for (size_t i = 0; i < large.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Four of five bytes are one of the sixteen letters from 'a' to 'p' and the fifth is
        // noise, so the blocks shrink but do not collapse into a few repeats.
        large[i] = i % 5 ? static_cast<unsigned char>('a' + (seed >> 28)) : static_cast<unsigned char>(seed >> 20);
    }
    writeBytes(dir / "product/extra/large.dat", large);
    writeText(manifest, withoutCompressionLine(baseManifest()));
    ASSERT_EQ(build({"--level", "0", "--jobs", "1"}).status, 0);
    Bytes one = readBytes(output);
    ASSERT_EQ(build({"--level", "0", "--jobs", "4"}).status, 0);
    EXPECT_TRUE(one == readBytes(output));
    SolidRead solid = readSolid(output, uint32_t(fakeStub().size()));
    ASSERT_TRUE(solid.read);
    EXPECT_EQ(solid.area.blockCount, 3u);
    bool found = false;
    for (size_t i = 0; i < solid.files.size(); ++i)
        if (std::string(solid.files[i].relativeName) == "large.dat") {
            found = true;
            EXPECT_TRUE(solid.contents[i] == large);
            EXPECT_EQ(solid.files[i].size, large.size());
        }
    EXPECT_TRUE(found);
    releaseSolidArea(solid.area);
}

// A block that holds an x86 image goes through the BCJ filter when that is smaller.
TEST_F(Packer, SolidBlockOfAnImageTakesTheBcjFilter)
{
    if (!fs::exists(REAL_STUB))
        GTEST_SKIP() << REAL_STUB << " is not built";
    // A real program takes the place of main.exe, because the filter works on the addresses in x86
    // calls and jumps and gains nothing on the short text of the fixture.
    writeBytes(dir / "product/main.exe", readBytes(REAL_STUB));
    writeText(manifest, withoutCompressionLine(baseManifest()));
    ASSERT_EQ(build().status, 0);
    SolidRead solid = readSolid(output, uint32_t(fakeStub().size()));
    ASSERT_TRUE(solid.read);
    ASSERT_EQ(solid.area.blockCount, 1u);
    EXPECT_NE(solid.area.blocks[0].filters & SolidFilterBcjX86, 0u);
    // Second in the order, behind big.bin, because "bin" sorts before "exe" as an extension. The
    // check guards the index used in the next line.
    ASSERT_STREQ(solid.files[1].relativeName, "bin\\main.exe");
    EXPECT_TRUE(solid.contents[1] == readBytes(REAL_STUB));
    releaseSolidArea(solid.area);
}

TEST_F(Packer, CompressionIsLzmaOrZlib)
{
    std::string text = baseManifest();
    size_t at = text.find("Compression=zlib");
    std::string twice = text;
    // Puts a second Compression line before the first. The two values differ, but being given
    // twice is the reason for the refusal, whatever the values are.
    twice.insert(at, "Compression=lzma\n");
    writeText(manifest, twice);
    PackerRun run = build();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Compression is given twice"), std::string::npos) << run.output;
    std::string other = text;
    // at was found in the unchanged text, and other is a copy of that text, so the position is
    // still right here.
    other.replace(at, strlen("Compression=zlib"), "Compression=bzip2");
    writeText(manifest, other);
    run = build();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Compression \"bzip2\" is neither \"lzma\" nor \"zlib\""), std::string::npos)
        << run.output;
}

}  // namespace

namespace {

// verify decodes every block as the stub does and names the one that fails.
TEST_F(Packer, VerifyNamesTheDamagedSolidBlock)
{
    writeText(manifest, withoutCompressionLine(baseManifest()));
    ASSERT_EQ(build().status, 0);
    SolidRead solid = readSolid(output, uint32_t(fakeStub().size()));
    ASSERT_TRUE(solid.read);
    ASSERT_EQ(solid.area.blockCount, 1u);
    Bytes image = readBytes(output);
    // The byte halfway through the stored block is changed while the tables that describe the
    // block stay whole, so the setup reads normally until the block is decoded. The place comes
    // from solid.area, which may be released only after this line.
    image[solid.area.blocks[0].offset + solid.area.blocks[0].storedSize / 2] ^= 0x55;
    writeBytes(output, image);
    releaseSolidArea(solid.area);
    PackerRun run = runPacker({"verify", output.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("solid block 1 of 1 is damaged"), std::string::npos) << run.output;
}

}  // namespace
