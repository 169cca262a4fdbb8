// Writes the fuzzers' seed corpus with the real writers: small valid packages,
// records (some with the registrations extension behind them) and streams, and
// damaged copies of them; small images for the header reader.
// Usage: fuzz_make_corpus CORPUS_DIR (with package_reader/, uninstall_record/, extract/, pe_header/,
// pe_resources/ and solid_area/ in it).
#include <lzma.h>
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "format/package_format.h"
#include "format/registrations.h"
#include "format/uninstall_record.h"
#include "pe_resources.h"
#include "pe_stub.h"
#include "solid_blocks.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string corpus;

void save(const char* harness, const char* name, const Bytes& bytes)
{
    std::string path = corpus + "/" + harness + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

// Collects what a writer puts into a FILE.
struct Capture {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);

    Bytes take()
    {
        fclose(file);
        Bytes bytes(buffer, buffer + size);
        free(buffer);
        return bytes;
    }
};

Bytes compressed(const Bytes& content, int level)
{
    uLongf size = compressBound(content.size());
    Bytes stream(size);
    compress2(stream.data(), &size, content.data(), content.size(), level);
    stream.resize(size);
    return stream;
}

Bytes text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

void addShortcut(ShortcutList& list, const char* name, const char* target)
{
    ShortcutNode* node = appendNode(list);
    copyField(node->shortcut.name, name);
    copyField(node->shortcut.target, target);
}

void addLink(LinkList& list, const char* path)
{
    copyField(appendNode(list.nodes)->path, path);
    ++list.count;
}

void identity(SetupData& data)
{
    copyField(data.productName, "Vorlix Classroom");
    copyField(data.productVersion, "2.0");
    copyField(data.folderName, "Vorlix");
    copyField(data.mainExe, "vxplayer.exe");
    copyField(data.productId, "{6B2C1F0E-5A43-4D8B-9F1E-2C7D3A9B4E10}");
    copyField(data.comments, "Classroom player");
    data.requiredSpace = 4 << 20;
}

Bytes package(SetupData& data, const std::vector<std::pair<const char*, Bytes>>& files)
{
    Capture out;
    writePackageHeader(out.file, data);
    writePackageLists(out.file, data);
    writeFileCount(out.file, static_cast<uint32_t>(files.size()));
    for (const auto& [name, content] : files) {
        Bytes stream = compressed(content, 9);
        writePackedFileHeader(out.file, name, static_cast<uint32_t>(stream.size()));
        fwrite(stream.data(), 1, stream.size(), out.file);
    }
    return out.take();
}

Bytes extension(const RegistrationList& list)
{
    Capture out;
    writeRegistrations(out.file, list);
    return out.take();
}

struct ExtensionSeed {
    const char* name;
    Bytes bytes;
    bool behindEmpty;  // behind the package or record without files, else the full one
};

// The extensions both a package and a record may carry: the product's
// built-in list, none, a file type with description and icon, and the
// built-in list cut inside its fourth entry (a file type).
std::vector<ExtensionSeed> extensions()
{
    RegistrationList builtIn = {};
    addBuiltInRegistrations(builtIn);
    Bytes builtInBytes = extension(builtIn);
    releaseNodes(builtIn);

    RegistrationList none = {};
    RegistrationList withIcon = {};
    appendNode(withIcon)->entry = fileTypeRegistration(".vxl", "Vorlix_lesson", "vxplayer.exe",
                                                       "Vorlix Classroom lesson", "icons\\lesson.ico", 2);
    Bytes withIconBytes = extension(withIcon);
    releaseNodes(withIcon);

    Bytes cut(builtInBytes.begin(), builtInBytes.begin() + ExtensionHeadSize + 4 + 3 * ComponentEntrySize + 150);
    return {{"extension-built-in", builtInBytes, false},
            {"extension-empty", extension(none), true},
            {"extension-file-type-with-icon", withIconBytes, false},
            {"extension-cut-in-entry", cut, false}};
}

Bytes followedBy(Bytes bytes, const Bytes& tail)
{
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

void packages()
{
    SetupData empty;
    identity(empty);
    save("package_reader", "empty-lists", package(empty, {}));

    SetupData full;
    identity(full);
    copyField(full.programGroup, "Vorlix\\Classroom");
    addShortcut(full.groupShortcuts, "Vorlix Player", "vxplayer.exe");
    addShortcut(full.groupShortcuts, "Read me", "readme.txt");
    addShortcut(full.startMenuShortcuts, "Vorlix Player", "vxplayer.exe");
    addShortcut(full.desktopShortcuts, "Vorlix Board", "bin\\vxboard.exe");
    addShortcut(full.quickLaunchShortcuts, "Vorlix Player", "vxplayer.exe");
    Bytes files = package(full, {{"readme.txt", text("Read me first.\r\n")},
                                 {"bin\\vxboard.exe", Bytes(9000, 0x90)},
                                 {"empty.dat", Bytes()}});
    save("package_reader", "full", files);

    Bytes cut(files.begin(), files.begin() + PackageHeaderSize + 4 + 40 + 300);
    save("package_reader", "cut-in-group-list", cut);

    Bytes huge = package(empty, {});
    memset(huge.data() + PackageHeaderSize + 4, 0xFF, 4);
    save("package_reader", "huge-start-menu-count", huge);

    Bytes damaged = files;
    damaged[damaged.size() - 30] ^= 0x5A;
    save("package_reader", "damaged-stream", damaged);

    Bytes unterminated(PackageHeaderSize + 16, 'A');
    memset(unterminated.data() + PackageHeaderSize, 0, 16);
    save("package_reader", "no-terminators", unterminated);

    for (const ExtensionSeed& seed : extensions())
        save("package_reader", seed.name, followedBy(seed.behindEmpty ? package(empty, {}) : files, seed.bytes));
    releaseSetupLists(full);
}

Bytes record(const SetupData& data)
{
    Capture out;
    writeUninstallRecord(out.file, data);
    return out.take();
}

void records()
{
    SetupData empty;
    identity(empty);
    copyField(empty.installDir, "C:\\Program Files\\Vorlix\\");
    save("uninstall_record", "empty", record(empty));

    SetupData full;
    identity(full);
    copyField(full.installDir, "C:\\Program Files\\Vorlix\\");
    const char* names[] = {"vxplayer.exe", "readme.txt", "bin\\vxboard.exe"};
    for (const char* name : names)
        copyField(appendNode(full.installedFiles)->name, name);
    full.fileCount = 3;
    copyField(full.programsFolder, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix");
    addLink(full.groupLinks, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix\\Vorlix Player.lnk");
    addLink(full.startMenuLinks, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Vorlix Player.lnk");
    addLink(full.desktopLinks, "C:\\users\\Public\\Desktop\\Vorlix Board.lnk");
    addLink(full.quickLaunchLinks, "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Vorlix Player.lnk");
    Bytes fullRecord = record(full);
    save("uninstall_record", "full", fullRecord);

    save("uninstall_record", "cut-in-start-menu-links",
         Bytes(fullRecord.begin(), fullRecord.begin() + RecordFixedSize + 300 + 4 + 260 + 260 + 4 + 100));

    Bytes hugeFiles = fullRecord;
    memset(hugeFiles.data() + 420, 0x7F, 4);
    save("uninstall_record", "huge-file-count", hugeFiles);

    Bytes negative = record(empty);
    memset(negative.data() + 420, 0xFF, 4);
    save("uninstall_record", "negative-file-count", negative);

    Bytes trailing = fullRecord;
    trailing.insert(trailing.end(), 64, 0xEE);
    save("uninstall_record", "trailing-bytes", trailing);

    SetupData root;
    identity(root);
    copyField(root.installDir, "C:\\");
    save("uninstall_record", "drive-root", record(root));

    // As an uninstaller image holds them: the record, then the extension.
    for (const ExtensionSeed& seed : extensions())
        save("uninstall_record", seed.name, followedBy(seed.behindEmpty ? record(empty) : fullRecord, seed.bytes));
    releaseSetupLists(full);
}

void streams()
{
    save("extract", "small", compressed(text("Read me first.\r\n"), 9));
    save("extract", "empty", compressed(Bytes(), 9));
    save("extract", "zeros", compressed(Bytes(200000, 0), 9));
    Bytes stored(4085);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(i * 131 + 7);
    save("extract", "stored-one-block", compressed(stored, 0));

    Bytes followed = compressed(Bytes(5000, 'f'), 6);
    Bytes next = compressed(text("next"), 6);
    followed.resize(followed.size() + PackedFileHeaderSize, 0);
    followed.insert(followed.end(), next.begin(), next.end());
    save("extract", "followed-by-next-file", followed);

    Bytes damaged = compressed(stored, 6);
    damaged[damaged.size() / 2] ^= 0x21;
    save("extract", "damaged", damaged);
}

// The smallest images of both kinds, one as a signing tool leaves its header.
void peHeaders()
{
    save("pe_header", "pe32", peStub(false));
    save("pe_header", "pe32plus", peStub(true));
    Bytes signedStub = peStub(true);
    PeStubLayout layout = peStubLayout(true);
    const uint32_t words[][2] = {{layout.checksumOffset, 0x0004ECB3}, {layout.securityOffset, PeStubSize + 300008},
                                 {layout.securityOffset + 4, 1544}};
    for (const auto& word : words)
        for (int i = 0; i < 4; ++i)
            signedStub[word[0] + i] = static_cast<unsigned char>(word[1] >> (8 * i));
    save("pe_header", "signed-pe32plus", signedStub);
}

// The smallest images of both kinds whose one section holds a resource tree:
// an icon group with its image, a bitmap and a text under a type's name.
void peResources()
{
    const std::vector<ResourceEntry> entries = {
        {{3, ""}, {1, ""}, 1033, Bytes(40, 'i')},
        {{14, ""}, {155, ""}, 1033, {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 1, 0}},
        {{2, ""}, {169, ""}, 1033, Bytes(48, 'b')},
        {{0, "TEXT"}, {150, ""}, 1033, {'t', 'e', 'x', 't'}},
    };
    for (bool plus : {false, true}) {
        Bytes image = peStub(plus);
        // The resource directory: the section's start, as a linker puts it.
        uint32_t entry = 0x98 + (plus ? 112u : 96u) + 2 * 8;
        image[entry + 1] = 0x10;
        std::string why;
        if (!writeResources(image, entries, why)) {
            fprintf(stderr, "cannot write the resources: %s\n", why.c_str());
            exit(1);
        }
        save("pe_resources", plus ? "pe32plus" : "pe32", image);
    }
}

// Solid areas: stored blocks across which files run, one block of real
// LZMA2 through the x86 BCJ filter, an empty area, and a damaged copy.
void solidAreas()
{
    const std::vector<SolidTestFile> files = {
        {"a.txt", text("first file")}, {"empty.dat", {}}, {"sub\\b.bin", Bytes(300, 'b')}, {"c.txt", text("last")}};
    save("solid_area", "stored-blocks", solidTestArea(files, 128).bytes());
    save("solid_area", "empty", solidTestArea({}, 128).bytes());
    Bytes damaged = solidTestArea(files, 128).bytes();
    damaged[damaged.size() - 20] ^= 0x40;
    save("solid_area", "damaged-block", damaged);

    // The same area with its one block encoded, as the packer does.
    SolidTestArea area = solidTestArea({{"prog.exe", Bytes()}}, 128);
    Bytes program = text("MZ\x90 a program \xE8\x10\x20\x30\x01 calls \xE8\x20\x30\x40\x01 twice");
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props = 0;
    Bytes stream(program.size() + 1024);
    size_t used = 0;
    if (lzma_properties_encode(&filters[1], &props) != LZMA_OK ||
        lzma_raw_buffer_encode(filters, nullptr, program.data(), program.size(), stream.data(), &used,
                               stream.size()) != LZMA_OK) {
        fprintf(stderr, "cannot encode the LZMA2 seed\n");
        exit(1);
    }
    stream.resize(used);
    Bytes index;
    appendWord(index, 1);
    appendWord(index, 1);
    appendWord(index, 1);
    appendWord(index, uint32_t(program.size()));
    appendWord(index, uint32_t(stream.size()));
    appendWord(index, crcOf(program.data(), program.size()));
    appendWord(index, props | 0x100u);
    std::string name = "prog.exe";
    name.resize(100, '\0');
    index.insert(index.end(), name.begin(), name.end());
    appendWord(index, uint32_t(program.size()));
    appendWord(index, 0);
    appendWord(index, 0);
    appendWord(index, 0);
    Bytes encoded;
    appendWord(encoded, 0x444C4F53u);
    appendWord(encoded, uint32_t(index.size() + 4));
    encoded.insert(encoded.end(), index.begin(), index.end());
    appendWord(encoded, crcOf(index.data(), index.size()));
    encoded.insert(encoded.end(), stream.begin(), stream.end());
    save("solid_area", "lzma2-bcj", encoded);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    packages();
    records();
    streams();
    peHeaders();
    peResources();
    solidAreas();
    return 0;
}
