// Reads finished images back through the format code: a setup file (stub and
// package) or an uninstaller (stub and record), for inspect and verify.
#include "image_reader.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "branding.h"
#include "common.h"
#include "format/extract.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/payload_seal.h"
#include "format/pe_header.h"
#include "format/registrations.h"
#include "format/solid_area.h"
#include "format/uninstall_record.h"
#include "sha256.h"
#include "tool_output.h"

namespace {

#ifdef _WIN32
// verifyStreams opens this as its sink, so extraction runs in full and the unpacked bytes are
// dropped.
const char NullDevice[] = "NUL";
#else
const char NullDevice[] = "/dev/null";
#endif

// NoSlot is only the starting value. When openImage returns true the kind is one of the other
// three, and the callers branch on it to find where the payload ends.
enum ImageKind { NoSlot, BareStub, SetupImage, UninstallerImage };

// A read that failed: the system's reason, or the file's end where it came first.
bool cannotRead(const char* path, FILE* file)
{
    // A short read raises the end-of-file flag without the error flag, and the C library need not
    // set a system reason for it. Hence the wording of its own.
    if (file && feof(file) && !ferror(file))
        return refuse("cannot read %s: it ends early", path);
    return refuse("cannot read %s: %s", path, systemReason().c_str());
}

// One opened file with what was read from it. openImage fills in the slot, the seal and the
// package lists or record; for a setup file listFiles later adds the registrations and the solid
// area. The struct owns the FILE, the lists and the solid area, and its destructor releases them
// on every way out of the callers.
struct Image {
    FILE* file;
    uint64_t size;
    ImageKind kind;
    // Where the marker word lies in the file; the stub size is the 32-bit word 4 bytes behind it.
    uint64_t slotOffset;
    // Also the offset at which the package or record starts, since the payload follows the stub
    // directly. 0 in a bare stub.
    uint32_t stubSize;
    SetupData data;         // package lists or record
    // Smaller than the node count of data.groupShortcuts, to which the package reader adds a
    // shortcut. Output of the group has to stop at this number.
    uint32_t groupEntries;  // program-group entries stored in the package
    char recordedFolder[PathWidth];
    int32_t recordedCount;
    // Stays 0 for a setup file, whose payload end comes from listFiles instead.
    uint64_t recordEnd;     // behind the record's registrations extension, if any
    bool declared;          // the image carries the extension (else the built-in list applies)
    bool hasPe;             // pe holds the header's signature entry and CheckSum
    PeFields pe;
    PayloadSeal seal;       // from the slot; all zeros: not sealed
    PackageFault fault;     // why a setup package was refused
    SolidArea solid;        // blocks null: the zlib layout
    std::vector<SolidFile> solidFiles;

    // All members start empty because the destructor also runs on an image whose opening failed
    // half way, and it must then find either something to release or nothing.
    Image() : file(nullptr), size(0), kind(NoSlot), slotOffset(0), stubSize(0), data(), groupEntries(0),
              recordedFolder(), recordedCount(0), recordEnd(0), declared(false), hasPe(false), pe(),
              seal(), fault(), solid() {}
    // A copy would release the same lists and close the same FILE a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image()
    {
        releaseSetupLists(data);
        releaseSolidArea(solid);
        if (file)
            fclose(file);
    }
};

// Reads what lies at stubSize: the package lists for a setup marker, else an uninstall record.
// openImage may call it several times on one image, once for each plausible uninstaller marker, so
// what an earlier attempt left in data is released first. It sets neither kind nor slot fields;
// the caller does so once the read has succeeded.
bool readPayload(Image& image, uint32_t marker, uint32_t stubSize)
{
    releaseSetupLists(image.data);
    image.data = SetupData();
    image.fault = PackageFault();
    // A default reason, for failures that leave the fault untouched, such as the seek below.
    // Without it the caller's message would have empty places.
    snprintf(image.fault.where, sizeof image.fault.where, "its start");
    image.fault.rule = "it cannot be read";
    if (!seekTo(image.file, stubSize))
        return false;
    if (marker == SetupMarker) {
        if (!readPackageLists(image.file, stubSize, "", image.data, &image.fault))
            return false;
        // The reader adds the uninstaller's shortcut to a non-empty group; it is not stored.
        uint32_t nodes = countNodes(image.data.groupShortcuts);
        // With 3 nodes in the list 2 were stored. The test for nodes matters because the count is
        // unsigned: 0 - 1 would wrap to 4294967295. The printers take this many nodes from the
        // head, which relies on the added shortcut being the last one.
        image.groupEntries = image.data.createGroupLinks && nodes ? nodes - 1 : 0;
        return true;
    }
    if (!readUninstallRecordFrom(image.file, nullptr, image.data, image.recordedFolder, &image.recordedCount))
        return false;
    // The end of the record proper; openImage then has readDeclared move it behind a registrations
    // extension.
    image.recordEnd = tellPosition(image.file);
    return true;
}

// The registrations at end, behind the file area or the record: the
// extension's list, or the built-in one when the image has none. end moves
// behind an extension; a damaged one is refused, image.fault says why.
bool readDeclared(Image& image, uint64_t& end)
{
    // Clears what an earlier step reported and sets a default reason, which stands if the seek
    // fails.
    image.fault = PackageFault();
    snprintf(image.fault.where, sizeof image.fault.where, "the registrations");
    image.fault.rule = "it cannot be read";
    if (!seekTo(image.file, end))
        return false;
    // The choice rests on image.kind, so the caller must have set it before coming here.
    bool read = image.kind == SetupImage
                    ? readPackageRegistrations(image.file, image.data, &image.fault, &image.declared)
                    : readRecordRegistrations(image.file, image.data, &image.declared, &image.fault);
    // Without an extension end stays where it was, so that bytes found there count as trailing
    // bytes and not as payload.
    if (read && image.declared)
        end = tellPosition(image.file);
    return read;
}

// The seal behind the slot's marker and stub size.
bool readSeal(const char* path, Image& image)
{
    // Reads the whole slot again from its start, marker and stub size included, as sealInSlot
    // expects it. image.slotOffset must be set by then. A file that ends inside the slot is
    // refused, even if its marker and stub size were readable.
    unsigned char slot[SlotSize];
    if (!seekTo(image.file, image.slotOffset) || fread(slot, 1, SlotSize, image.file) != SlotSize)
        return cannotRead(path, image.file);
    image.seal = sealInSlot(slot);
    return true;
}

// The slot is the first aligned setup marker (the stub guarantees no earlier
// one). An uninstaller's marker may also occur, aligned by chance, inside the
// stub's code, so an uninstaller marker counts only when a record reads back.
bool openImage(const char* path, Image& image)
{
    image.file = fopen(path, "rb");
    if (!image.file)
        return refuse("cannot open %s: %s", path, systemReason().c_str());
    if (fseek(image.file, 0, SEEK_END) != 0)
        return cannotRead(path, image.file);
    image.size = tellPosition(image.file);

    // The scan advances by 65536 bytes but reads 4 more, so that a marker in the last word of a
    // chunk still has its stub size in the buffer: at offset 65532 the two words end at 65540,
    // exactly the buffer's size.
    static const size_t Chunk = 65536;
    std::vector<unsigned char> buffer(Chunk + 4);
    for (uint64_t base = 0; base < image.size; base += Chunk) {
        // The seek is needed on each pass: the previous read went 4 bytes beyond the chunk, and a
        // failed attempt at a record leaves the position somewhere else.
        if (!seekTo(image.file, base))
            return cannotRead(path, image.file);
        // A short count is normal for the last chunk and just limits the scan below; only the
        // error flag means failure.
        size_t got = fread(buffer.data(), 1, buffer.size(), image.file);
        if (ferror(image.file))
            return cannotRead(path, image.file);
        // The header fields are taken from this first read alone, at most 65540 bytes. If they
        // cannot be found there hasPe is false and the later header checks are skipped.
        if (base == 0)
            image.hasPe = readPeFields(buffer.data(), got, image.pe);
        // Base is a multiple of 65536, so steps of 4 visit the offsets that are aligned in the
        // file, not just in the buffer. The test against got keeps both words inside what was
        // read.
        for (size_t offset = 0; offset + 8 <= got && offset < Chunk; offset += 4) {
            const unsigned char* word = &buffer[offset];
            uint32_t marker = wordAt(word);
            if (marker != SetupMarker && marker != UninstallerMarker)
                continue;
            uint32_t stubSize = wordAt(word + 4);
            // The stub has to contain its own slot and end within the file. For a marker at 4096
            // the smallest accepted stub size is 4104. The sum is 64 bits wide and cannot wrap.
            bool plausible = stubSize >= base + offset + 8 && stubSize <= image.size;
            // A setup marker settles the matter: each path from here returns, with an image or a
            // refusal, and the scan does not go on.
            if (marker == SetupMarker) {
                image.slotOffset = base + offset;
                image.stubSize = stubSize;
                // Size 0 means that nothing has been appended to the stub. This must be tested
                // before plausible, which is false for 0. No seal is read, so image.seal stays all
                // zeros.
                if (stubSize == 0) {
                    image.kind = BareStub;
                    return true;
                }
                if (!plausible)
                    return refuse("%s: the slot at offset %" PRIu64 " gives stub size %u, outside the file",
                                  path, image.slotOffset, stubSize);
                if (!readPayload(image, marker, stubSize))
                    return refuse("%s: the setup package at offset %u is refused: %s: %s", path, stubSize,
                                  image.fault.where, image.fault.rule);
                // The registrations are not read yet: they lie behind the file area, whose end is
                // known only after listFiles has walked it.
                image.kind = SetupImage;
                return readSeal(path, image);
            }
            // An implausible size or an unreadable record is no error here; the scan just moves on
            // to the next word.
            if (plausible && readPayload(image, marker, stubSize)) {
                image.slotOffset = base + offset;
                image.stubSize = stubSize;
                image.kind = UninstallerImage;
                // Once a record has read back, the marker counts as the real one, so damaged
                // registrations refuse the file and do not resume the search. The kind is set
                // above because readDeclared chooses its reader by it.
                if (!readDeclared(image, image.recordEnd))
                    return refuse("%s: the uninstall record at offset %u is refused: %s: %s", path, stubSize,
                                  image.fault.where, image.fault.rule);
                return readSeal(path, image);
            }
        }
    }
    return refuse("%s has no patch slot: neither a setup file nor an uninstaller", path);
}

using PackedEntries = std::vector<PackedFileEntry>;

// The callback that listFiles gives to walkFileArea, with its vector as the untyped context.
// Entries are kept in the order of the walk, and the output and verifyStreams follow that order.
bool collectEntry(const PackedFileEntry& entry, void* entries)
{
    static_cast<PackedEntries*>(entries)->push_back(entry);
    return true;
}

// Walks the file area as the stub does, then reads the registrations behind
// it; payloadEnd comes behind both.
bool listFiles(const char* path, Image& image, PackedEntries& entries, uint64_t& payloadEnd)
{
    image.fault = PackageFault();
    if (!seekTo(image.file, uint32_t(image.data.fileAreaOffset)))
        return cannotRead(path, image.file);
    if (!walkFileArea(image.file, payloadEnd, &image.fault, collectEntry, &entries))
        return refuse("%s: %s, is refused: %s", path, image.fault.where, image.fault.rule);
    // readDeclared moves payloadEnd behind the registrations, but the solid area's reader also
    // needs the place where the extensions begin.
    uint64_t extensionsStart = payloadEnd;
    // The order is fixed: the solid area is looked for after the registrations, and its reader is
    // told through image.declared whether there were any. Both report through image.fault, so one
    // message serves either failure.
    if (!readDeclared(image, payloadEnd) ||
        !readPackageSolidArea(image.file, uint32_t(image.data.fileAreaOffset), extensionsStart, image.declared,
                              image.solid, &image.fault))
        return refuse("%s: %s, is refused: %s", path, image.fault.where, image.fault.rule);
    if (!image.solid.blocks)
        return true;
    // The solid area belongs to the payload. Left out, its bytes would be counted as trailing ones
    // and a signature behind it would seem out of place.
    payloadEnd = image.solid.end;
    image.solidFiles.resize(image.solid.fileCount);
    if (!seekTo(image.file, image.solid.filesOffset))
        return cannotRead(path, image.file);
    // The file entries are stored one behind the other from filesOffset, so a single seek is
    // enough as long as they are read in order.
    for (SolidFile& file : image.solidFiles)
        if (!readSolidFile(image.file, file))
            return cannotRead(path, image.file);
    return true;
}

// The solid area's summary: its files, their bytes and how the blocks store them.
uint64_t solidDataSize(const SolidArea& area)
{
    // Added up in 64 bits, as many blocks together can pass 4 GiB.
    uint64_t total = 0;
    for (uint32_t i = 0; i < area.blockCount; ++i)
        total += area.blocks[i].size;
    return total;
}

uint64_t solidStoredSize(const SolidArea& area)
{
    // The compressed counterpart of solidDataSize; verifyBlocks also uses it as the total of its
    // progress line.
    uint64_t total = 0;
    for (uint32_t i = 0; i < area.blockCount; ++i)
        total += area.blocks[i].storedSize;
    return total;
}

// The header's signature entry and CheckSum checked against the file. A
// signature runs from behind the payload (padded to 8 bytes) to the file's end.
struct HeaderCheck {
    // Points to string literals, so there is nothing to free.
    const char* signatureProblem;  // null: no signature, or one in its place
    // Stays 0 when the image has no PE header, so it means something only together with
    // image.hasPe.
    uint32_t computedChecksum;
    uint64_t trailingBytes;        // after the payload, apart from a signature in its place
    bool sealMatches;              // the payload hashes to the slot's seal (false when not sealed)
    bool brandingRead;             // the stub's resources read back
    std::vector<BrandingLine> branding;  // one a key given; empty: the neutral art
};

// The stub's branding, from its own bytes: the whole file of a bare stub.
bool readBranding(Image& image, HeaderCheck& check)
{
    // Returns false only when the bytes cannot be read. Resources that do not read back are a
    // finding: brandingRead is then false, and the result is still true.
    uint64_t length = image.kind == BareStub ? image.size : image.stubSize;
    std::vector<unsigned char> stub(length);
    if (!seekTo(image.file, 0) || fread(stub.data(), 1, stub.size(), image.file) != stub.size())
        return false;
    check.brandingRead = describeBranding(stub, check.branding);
    return true;
}

// Gathers findings and does not judge them: false means that the file could not be read, while a
// bad seal, signature or checksum is left in check. That lets inspect print a damaged image which
// verifyHeader would refuse. payloadEnd is the offset behind all that belongs to the package or
// record, or the file size for a bare stub.
bool checkHeader(const char* path, Image& image, uint64_t payloadEnd, HeaderCheck& check)
{
    // Everything behind the payload counts as trailing until a signature in its proper place is
    // found below, which sets the number to 0. A misplaced signature therefore stays in the count.
    check = HeaderCheck{nullptr, 0, image.size - payloadEnd, false, false, {}};
    if (!readBranding(image, check))
        return refuse("cannot read %s", path);
    // An empty seal leaves sealMatches false, so readers of that field have to ask sealIsEmpty
    // first.
    if (image.kind != BareStub && !sealIsEmpty(image.seal))
        check.sealMatches = payloadMatchesSeal(image.file, image.stubSize, image.seal, sha256FileRange);
    if (!image.hasPe)
        return true;
    if (!computePeChecksum(image.file, image.pe.checksumOffset, check.computedChecksum))
        return cannotRead(path, image.file);
    const PeFields& pe = image.pe;
    uint64_t start = pe.signatureOffset;
    // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010, which is found to lie
    // beyond the end and does not wrap to a small number.
    uint64_t end = start + pe.signatureSize;
    if (!start && !pe.signatureSize)
        return true;
    // The order of the tests matters: start - payloadEnd is unsigned and makes sense only after
    // start < payloadEnd has been ruled out. With the payload ending at 1003, a signature at 1008
    // is in place, as the gap is 5 and 1008 is a multiple of 8; one at 1016 leaves a gap of 13 and
    // is reported.
    if (!start || !pe.signatureSize)
        check.signatureProblem = "half of the security entry is empty";
    else if (end > image.size)
        check.signatureProblem = "the security entry points past the end of the file";
    else if (start < payloadEnd)
        check.signatureProblem = "the security entry points into the payload";
    else if (end != image.size)
        check.signatureProblem = "the signature is not at the end of the file";
    else if (start - payloadEnd >= 8 || start % 8 != 0)
        check.signatureProblem = "the signature does not follow the payload";
    else
        check.trailingBytes = 0;
    return true;
}

bool isSigned(const Image& image)
{
    // One nonzero field is enough, so that a half-empty entry shows up as a malformed signature
    // and not as none.
    return image.hasPe && (image.pe.signatureOffset || image.pe.signatureSize);
}

void printSealText(const Image& image, const HeaderCheck& check)
{
    // openImage reads no seal for a bare stub, and it has no payload that one could cover.
    if (image.kind == BareStub)
        return;
    if (sealIsEmpty(image.seal)) {
        printf("seal: none, the stub takes its payload unchecked\n");
        return;
    }
    printf("seal: SHA-256 %s of %" PRIu64 " bytes, %s\n", hexText(image.seal.digest, DigestSize).c_str(),
           image.seal.length,
           check.sealMatches ? "matches" : "does not match: the file was changed after it was made");
}

void printBrandingText(const HeaderCheck& check)
{
    if (!check.brandingRead)
        printf("branding: unknown, the stub's resources do not read back\n");
    else if (check.branding.empty())
        printf("branding: none, the stub's neutral art and icons, no licence page\n");
    // The colon and what follows it appear only when the line has something to say in holds.
    for (const BrandingLine& line : check.branding)
        printf("branding: %s=%s%s%s\n", line.key.c_str(), line.file.c_str(), line.holds.empty() ? "" : ": ",
               line.holds.c_str());
}

void printHeaderText(const Image& image, const HeaderCheck& check)
{
    printSealText(image, check);
    printBrandingText(check);
    if (!image.hasPe) {
        printf("no PE header\n");
        return;
    }
    const PeFields& pe = image.pe;
    if (!isSigned(image))
        printf("signature: none\n");
    else
        printf("signature: %u bytes at offset %u%s%s\n", pe.signatureSize, pe.signatureOffset,
               check.signatureProblem ? ", malformed: " : ", behind the payload",
               check.signatureProblem ? check.signatureProblem : "");
    // Zero is taken as a checksum that was never filled in, not as a wrong one; verifyHeader
    // treats it the same way.
    if (pe.checksum == 0)
        printf("checksum: 0, not set\n");
    else if (pe.checksum == check.computedChecksum)
        printf("checksum: 0x%08X, correct\n", pe.checksum);
    else
        printf("checksum: 0x%08X, wrong: the file gives 0x%08X\n", pe.checksum, check.computedChecksum);
}

// The file's own fields, then those of its PE header, as the text shows them.
// A bare stub's slot offset follows the header fields.
Json imageJson(const char* path, const Image& image, const HeaderCheck& check)
{
    Json document;
    document["kind"] = image.kind == BareStub ? "stub" : image.kind == SetupImage ? "setup" : "uninstaller";
    document["file"] = localPathToUtf8(path);
    document["fileSize"] = image.size;
    // These fields describe a payload, which a bare stub lacks; inspectImage adds the slot offset
    // for it afterwards.
    if (image.kind != BareStub) {
        document["slotOffset"] = image.slotOffset;
        document["stubSize"] = image.stubSize;
        if (image.kind == SetupImage)
            document["fileAreaOffset"] = image.data.fileAreaOffset;
        else
            document["recordSize"] = image.recordEnd - image.stubSize;
        document["trailingBytes"] = check.trailingBytes;
        if (sealIsEmpty(image.seal))
            document["seal"] = nullptr;
        else
            document["seal"] = {{"length", image.seal.length},
                                {"sha256", hexText(image.seal.digest, DigestSize)},
                                {"matches", check.sealMatches}};
    }
    // Null says that the resources could not be read. A stub that was read but has no branding
    // gives an empty object, which is why the value starts as one below.
    if (!check.brandingRead) {
        document["branding"] = nullptr;
    } else {
        Json& branding = document["branding"] = Json::object();
        for (const BrandingLine& line : check.branding)
            branding[line.key] = {{"file", localPathToUtf8(line.file.c_str())}, {"holds", line.holds}};
    }
    // Without a PE header the two checksum keys are left out altogether, while peHeader and
    // signature are present as null.
    if (!image.hasPe) {
        document["peHeader"] = nullptr;
        document["signature"] = nullptr;
        return document;
    }
    const PeFields& pe = image.pe;
    document["peHeader"] = pe.pe32Plus ? "PE32+" : "PE32";
    document["checksum"] = pe.checksum;
    document["computedChecksum"] = check.computedChecksum;
    if (!isSigned(image)) {
        document["signature"] = nullptr;
        return document;
    }
    // Both branches are wrapped in Json so that a missing problem becomes a JSON null; as a plain
    // const char* the null pointer would be taken for a string.
    document["signature"] = {{"offset", pe.signatureOffset},
                             {"size", pe.signatureSize},
                             {"problem", check.signatureProblem ? Json(check.signatureProblem) : Json(nullptr)}};
    return document;
}

// Adds the plural s for each count but 1: "0 components", "1 file type", "2 file types".
std::string counted(unsigned count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// What the image registers, for the summary lines of inspect and verify.
std::string registrationNote(const Image& image)
{
    // One pass counts the nodes and, by adding the comparison's 0 or 1, the file types among them.
    // Five registrations with two file types give "3 components, 2 file types".
    unsigned count = 0;
    unsigned fileTypes = 0;
    for (const RegistrationNode* node = image.data.registrations.head; node; node = node->next, ++count)
        fileTypes += node->entry.kind == FileTypeKind;
    std::string counts = counted(count - fileTypes, "component") + ", " + counted(fileTypes, "file type");
    // An image without the extension and one that declares an empty list differ: the first gets
    // the built-in list, whose counts are shown, the second registers nothing and gives "none".
    if (!image.declared)
        return "none declared, the stub's built-in list applies (" + counts + ")";
    return count ? counts : "none";
}

// The registrations in manifest syntax, in the order they run: a section
// header wherever the kind changes, as a manifest would interleave them.
void printRegistrationsText(const RegistrationList& list)
{
    // The header printed last; null makes the first entry open a section. Two components, a file
    // type and another component give three headers, Components appearing twice, which keeps the
    // running order.
    const char* section = nullptr;
    for (const RegistrationNode* node = list.head; node; node = node->next) {
        const Registration& entry = node->entry;
        bool fileType = entry.kind == FileTypeKind;
        const char* wanted = fileType ? "FileTypes" : "Components";
        if (section != wanted)
            printf("\n[%s]\n", section = wanted);
        if (!fileType) {
            // An entry point shows its function's name in the place where the other kinds show the
            // name of their kind.
            printf("%s = %s, %s%s\n", entry.module,
                   entry.kind == EntryPointKind ? entry.entryPoint : registrationKindName(entry.kind),
                   placementName(entry.placement), entry.withCom ? ", com" : "");
            continue;
        }
        std::string line = std::string(entry.extension) + " = " + entry.progId + " | " + entry.program;
        // An index without an icon file still counts as an icon, so that it is not lost from the
        // output.
        bool icon = entry.icon[0] || entry.iconIndex;
        // The fields are told apart by position, so an icon forces out the description even when
        // that is empty: program a.exe with icon x.ico and index 2 ends in "a.exe |  | x.ico,2".
        // An index of 0 is not written.
        if (entry.description[0] || icon)
            line += std::string(" | ") + entry.description;
        if (icon)
            line += std::string(" | ") + entry.icon + (entry.iconIndex ? "," + std::to_string(entry.iconIndex) : "");
        printf("%s\n", line.c_str());
    }
}

// The registrations with every field of their kind.
Json registrationsJson(const RegistrationList& list)
{
    // Made an array at once, so that an empty list comes out as [] and not as null.
    Json entries = Json::array();
    for (const RegistrationNode* node = list.head; node; node = node->next) {
        const Registration& entry = node->entry;
        // The keys depend on the kind: file types and components share only "kind", and entryPoint
        // is added just for the components that have one. Stored texts go through ansiToUtf8
        // because JSON is UTF-8.
        if (entry.kind == FileTypeKind) {
            entries.push_back({{"kind", "fileType"},
                               {"extension", ansiToUtf8(entry.extension)},
                               {"progId", ansiToUtf8(entry.progId)},
                               {"program", ansiToUtf8(entry.program)},
                               {"description", ansiToUtf8(entry.description)},
                               {"icon", ansiToUtf8(entry.icon)},
                               {"iconIndex", entry.iconIndex}});
            continue;
        }
        Json component = {{"kind", entry.kind == EntryPointKind ? "entryPoint" : registrationKindName(entry.kind)},
                          {"module", ansiToUtf8(entry.module)},
                          {"placement", placementName(entry.placement)},
                          {"com", entry.withCom != 0}};
        if (entry.kind == EntryPointKind)
            component["entryPoint"] = ansiToUtf8(entry.entryPoint);
        entries.push_back(component);
    }
    return entries;
}

void printSetupText(const char* path, Image& image, const PackedEntries& entries, const HeaderCheck& check)
{
    // Used only in the line for the zlib layout; a solid image takes its totals from the blocks.
    uint64_t compressed = 0;
    for (const PackedFileEntry& entry : entries)
        compressed += entry.compressedSize;
    printf("setup file %s, %" PRIu64 " bytes\n", path, image.size);
    printf("stub %u bytes, slot at offset %" PRIu64 "\n", image.stubSize, image.slotOffset);
    if (image.solid.blocks)
        printf("file area at offset %d: solid, %u files, %" PRIu64 " bytes in %u LZMA2 blocks, %" PRIu64
               " bytes compressed\n",
               image.data.fileAreaOffset, image.solid.fileCount, solidDataSize(image.solid), image.solid.blockCount,
               solidStoredSize(image.solid));
    else
        printf("file area at offset %d: %zu files, %" PRIu64 " bytes compressed\n", image.data.fileAreaOffset,
               entries.size(), compressed);
    printf("registrations: %s\n", registrationNote(image).c_str());
    if (check.trailingBytes)
        printf("%" PRIu64 " bytes follow the package\n", check.trailingBytes);
    printHeaderText(image, check);

    printf("\n[Product]\n");
    // The table headerFields supplies both key and accessor, here and in printSetupJson, so a
    // field added to it appears in both outputs.
    for (const HeaderField& f : headerFields)
        printf("%s=%s\n", f.key, f.field(image.data));
    printf("RequiredSpace=%d\n", image.data.requiredSpace);
    for (const ShortcutSection& s : shortcutSections) {
        printf("\n[%s]\n", s.section);
        // s.list is a pointer to a member of SetupData: the table says which list belongs to the
        // section.
        const ShortcutList& list = image.data.*s.list;
        // The program group stops at the stored entries and so hides the shortcut that the reader
        // added; other sections show their whole list.
        uint32_t shown = isGroupSection(s) ? image.groupEntries : countNodes(list);
        // Without stored entries the group's name is left out too, although its section header is
        // printed.
        if (isGroupSection(s) && shown)
            printf("Name=%s\n", image.data.programGroup);
        const ShortcutNode* node = list.head;
        for (uint32_t i = 0; i < shown; ++i, node = node->next)
            printf("Shortcut=%s|%s\n", node->shortcut.name, node->shortcut.target);
    }
    printRegistrationsText(image.data.registrations);
    printf("\n[Files]\n");
    // The number is the size of the file's compressed stream, not of the file that comes out of
    // it.
    for (const PackedFileEntry& entry : entries)
        printf("%10u  %s\n", entry.compressedSize, entry.relativeName);
    // A solid file's size is its own, uncompressed; the block holds its first byte.
    for (const SolidFile& file : image.solidFiles)
        printf("%10" PRIu64 "  %s  (block %u)\n", file.size, file.relativeName, file.block + 1);
}

void printSetupJson(const char* path, Image& image, const PackedEntries& entries, const HeaderCheck& check)
{
    Json document = imageJson(path, image, check);
    Json& header = document["header"];
    for (const HeaderField& f : headerFields)
        header[f.name] = ansiToUtf8(f.field(image.data));
    header["requiredSpace"] = image.data.requiredSpace;
    // Empty when no group entries are stored, matching the text output, which then prints no Name
    // line.
    document["programGroup"] = ansiToUtf8(image.groupEntries ? image.data.programGroup : "");
    for (const ShortcutSection& s : shortcutSections) {
        Json& shortcuts = document[s.name] = Json::array();
        const ShortcutList& list = image.data.*s.list;
        uint32_t shown = isGroupSection(s) ? image.groupEntries : countNodes(list);
        const ShortcutNode* node = list.head;
        for (uint32_t i = 0; i < shown; ++i, node = node->next) {
            const ShortcutSpec& shortcut = node->shortcut;
            shortcuts.push_back({{"name", ansiToUtf8(shortcut.name)}, {"target", ansiToUtf8(shortcut.target)}});
        }
    }
    // Tells whether the list that follows came from the image or is the stub's built-in one; the
    // entries themselves look alike.
    document["registrationsDeclared"] = image.declared;
    document["registrations"] = registrationsJson(image.data.registrations);
    // Files of both layouts go into this one array with different keys: those with a stream of
    // their own give compressedSize, solid ones give size, block and offset.
    Json& files = document["files"] = Json::array();
    for (const PackedFileEntry& entry : entries)
        files.push_back({{"relativeName", ansiToUtf8(entry.relativeName)}, {"compressedSize", entry.compressedSize}});
    document["layout"] = image.solid.blocks ? "solid" : "zlib";
    // The block number counts from 0 here and indexes solidBlocks; the text output adds 1, as the
    // messages of verifyBlocks do.
    for (const SolidFile& file : image.solidFiles)
        files.push_back({{"relativeName", ansiToUtf8(file.relativeName)},
                         {"size", file.size},
                         {"block", file.block},
                         {"offset", file.offset}});
    Json& blocks = document["solidBlocks"] = Json::array();
    for (uint32_t i = 0; i < image.solid.blockCount; ++i) {
        const SolidBlock& block = image.solid.blocks[i];
        blocks.push_back({{"size", block.size}, {"storedSize", block.storedSize}, {"offset", block.offset}});
    }
    // The key exists only in the solid layout, so the array made above is taken out again for the
    // other one.
    if (!image.solid.blocks)
        document.erase("solidBlocks");
    printJson(document, 2);
}

void printRecordText(const char* path, Image& image, const HeaderCheck& check)
{
    SetupData& data = image.data;
    printf("uninstaller %s, %" PRIu64 " bytes\n", path, image.size);
    printf("stub %u bytes, slot at offset %" PRIu64 "\n", image.stubSize, image.slotOffset);
    // Includes the registrations extension if there is one, since readDeclared has moved recordEnd
    // behind it.
    printf("record %" PRIu64 " bytes\n", image.recordEnd - image.stubSize);
    printf("registrations: %s\n", registrationNote(image).c_str());
    if (check.trailingBytes)
        printf("%" PRIu64 " bytes follow the record\n", check.trailingBytes);
    printHeaderText(image, check);
    printf("\n");
    // The table recordLayout decides what is shown and in which order; a new kind of item needs a
    // case here and in printRecordJson.
    for (const RecordItem& item : recordLayout) {
        switch (item.kind) {
        case RecordIdentityText:
            printf("%s=%s\n", item.name, data.*item.text);
            break;
        case RecordInstallDir:
            // The folder comes from the image and not from data, because the record's reader hands
            // it over separately.
            printf("%s=%s\n", item.name, image.recordedFolder);
            break;
        case RecordInstalledFiles:
            printf("\n[%s] %d\n", item.name, image.recordedCount);
            for (const FileNameNode* node = data.installedFiles.head; node; node = node->next)
                printf("%s\n", node->name);
            break;
        case RecordLinks: {
            // The arrow binds tighter than the member-pointer operator, so this reads
            // item.set->links first and then picks that list out of data.
            const LinkList& links = data.*item.set->links;
            printf("\n[%s] %u\n", item.name, links.count);
            if (isGroupSection(*item.set))
                printf("programsFolder=%s\n", data.programsFolder);
            for (const LinkNode* node = links.nodes.head; node; node = node->next)
                printf("%s\n", node->path);
            break;
        }
        }
    }
    printRegistrationsText(data.registrations);
}

void printRecordJson(const char* path, Image& image, const HeaderCheck& check)
{
    SetupData& data = image.data;
    Json document = imageJson(path, image, check);
    for (const RecordItem& item : recordLayout) {
        switch (item.kind) {
        case RecordIdentityText:
            document[item.name] = ansiToUtf8(data.*item.text);
            break;
        case RecordInstallDir:
            document[item.name] = ansiToUtf8(image.recordedFolder);
            break;
        case RecordInstalledFiles: {
            // The number as the record states it, given next to the names that were read.
            document["fileCount"] = image.recordedCount;
            Json& files = document[item.name] = Json::array();
            for (const FileNameNode* node = data.installedFiles.head; node; node = node->next)
                files.push_back(ansiToUtf8(node->name));
            break;
        }
        case RecordLinks: {
            if (isGroupSection(*item.set))
                document["programsFolder"] = ansiToUtf8(data.programsFolder);
            Json& links = document[item.name] = Json::array();
            // The parentheses are needed here: without them .nodes would be applied to the member
            // pointer and not to the list.
            for (const LinkNode* node = (data.*item.set->links).nodes.head; node; node = node->next)
                links.push_back(ansiToUtf8(node->path));
            break;
        }
        }
    }
    document["registrationsDeclared"] = image.declared;
    document["registrations"] = registrationsJson(data.registrations);
    printJson(document, 2);
}

}  // namespace

// Shows an image whatever its header checks found; it fails only when the file cannot be opened or
// read, or its contents are refused. The three kinds differ in where the payload ends: at the
// file's end for a bare stub, at recordEnd for an uninstaller, and where listFiles says for a
// setup file.
bool inspectImage(const char* path, bool json)
{
    Image image;
    if (!openImage(path, image))
        return false;
    HeaderCheck check;
    if (image.kind == BareStub) {
        // With the whole file passed as the payload there are no trailing bytes to report.
        if (!checkHeader(path, image, image.size, check))
            return false;
        if (json) {
            Json document = imageJson(path, image, check);
            document["slotOffset"] = image.slotOffset;
            printJson(document, 2);
        } else {
            printf("stub %s, %" PRIu64 " bytes, slot at offset %" PRIu64 ", no payload\n", path, image.size,
                   image.slotOffset);
            printHeaderText(image, check);
        }
        return true;
    }
    if (image.kind == UninstallerImage) {
        if (!checkHeader(path, image, image.recordEnd, check))
            return false;
        if (json)
            printRecordJson(path, image, check);
        else
            printRecordText(path, image, check);
        return true;
    }
    PackedEntries entries;
    uint64_t payloadEnd = 0;
    // listFiles has to run first: it sets payloadEnd, from which checkHeader judges the
    // signature's place, and it loads the registrations that both printers show.
    if (!listFiles(path, image, entries, payloadEnd) || !checkHeader(path, image, payloadEnd, check))
        return false;
    if (json)
        printSetupJson(path, image, entries, check);
    else
        printSetupText(path, image, entries, check);
    return true;
}

namespace {

// Streams every packed file through the extraction the stub uses.
bool verifyStreams(const char* path, Image& image, const PackedEntries& entries, bool quiet)
{
    FILE* sink = fopen(NullDevice, "wb");
    if (!sink)
        return refuse("cannot open %s: %s", NullDevice, systemReason().c_str());
    uint64_t total = 0;
    for (const PackedFileEntry& entry : entries)
        total += entry.compressedSize;
    Progress progress = startProgress(quiet, entries.size(), total);
    uint64_t done = 0;
    bool ok = true;
    for (size_t i = 0; i < entries.size() && ok; ++i) {
        const PackedFileEntry& entry = entries[i];
        showProgress(progress, i, done, entry.relativeName);
        // Each stream is sought by its own offset, so the result does not depend on where the
        // previous extraction stopped reading.
        if (!seekTo(image.file, entry.streamOffset)) {
            ok = cannotRead(path, image.file);
            break;
        }
        int32_t consumed = extractStream(sink, image.file);
        done += entry.compressedSize;
        // The comparison is unsigned, so a negative result cannot pass for a small size: -1
        // becomes 4294967295 and differs from a stored 1000.
        if (uint32_t(consumed) != entry.compressedSize) {
            // Ends the updating line before the message is written. The call behind the loop then
            // comes as a second one, so endProgress has to bear being called twice.
            endProgress(progress);
            ok = refuse("%s: packed file %s is damaged: its stream takes %d bytes where %u are stored", path,
                        entry.relativeName, consumed, entry.compressedSize);
        } else if (!extractionComplete()) {
            // Damage inside the data can still consume exactly the stored size.
            endProgress(progress);
            ok = refuse("%s: packed file %s is damaged: its stream does not end with a matching check value",
                        path, entry.relativeName);
        }
    }
    endProgress(progress);
    fclose(sink);
    return ok;
}

// Decodes every solid block as the stub does.
bool verifyBlocks(const char* path, Image& image, bool quiet)
{
    const SolidArea& area = image.solid;
    // Both buffers are sized for the largest block and used again for each one, so largestStored
    // and largestBlock must be no smaller than the sizes of any block.
    std::vector<unsigned char> stored(area.largestStored);
    std::vector<unsigned char> data(area.largestBlock);
    Progress progress = startProgress(quiet, area.fileCount, solidStoredSize(area));
    uint64_t done = 0;
    bool ok = true;
    for (uint32_t i = 0; i < area.blockCount && ok; ++i) {
        const SolidBlock& block = area.blocks[i];
        // The loop runs over blocks, not files, so the count of finished files stays 0 without a
        // name, and only the bytes move on.
        showProgress(progress, 0, done, "");
        if (!seekTo(image.file, block.offset) || fread(stored.data(), 1, block.storedSize, image.file) != block.storedSize) {
            endProgress(progress);
            return cannotRead(path, image.file);
        }
        done += block.storedSize;
        // The decoder gets no buffer size of its own here; the block's sizes tell it how much to
        // read and write.
        if (!decodeSolidBlock(block, stored.data(), data.data())) {
            endProgress(progress);
            ok = refuse("%s: solid block %u of %u is damaged: it does not decode to %u bytes with a matching check",
                        path, i + 1, area.blockCount, block.size);
        }
    }
    endProgress(progress);
    return ok;
}

// A signature out of its place, or a CheckSum that is set and wrong, means
// the file was changed after it was written or signed.
bool verifyHeader(const char* path, const Image& image, const HeaderCheck& check)
{
    // The seal comes first because a changed payload also upsets the checksum, and this message
    // says which part was changed. An image without a seal is not refused for that.
    if (!sealIsEmpty(image.seal) && !check.sealMatches)
        return refuse("%s: the %s does not match the seal in its stub: the file was changed after it was made",
                      path, image.kind == SetupImage ? "package" : "record");
    if (check.signatureProblem)
        return refuse("%s: malformed signature entry (%u bytes at offset %u): %s", path, image.pe.signatureSize,
                      image.pe.signatureOffset, check.signatureProblem);
    // The test for hasPe matters: without a header computedChecksum was never worked out.
    if (image.hasPe && image.pe.checksum && image.pe.checksum != check.computedChecksum)
        return refuse("%s: the header's checksum 0x%08X is not the file's 0x%08X", path, image.pe.checksum,
                      check.computedChecksum);
    // Trailing bytes alone do not fail the check. With warnings taken as errors they add to
    // errorCount, yet the result is still true.
    if (check.trailingBytes)
        warn("%s: %" PRIu64 " bytes follow the %s", path, check.trailingBytes,
             image.kind == SetupImage ? "package" : "record");
    return true;
}

// Every check of verify on an open image, which must be a setup file.
bool verifySetup(const char* path, Image& image, PackedEntries& entries, bool quiet)
{
    // The caller gets a different message for each wrong kind, since a bare stub has a slot as
    // well and could pass for a setup file.
    if (image.kind == UninstallerImage)
        return refuse("%s is an uninstaller, not a setup file", path);
    if (image.kind != SetupImage)
        return refuse("%s is a stub without a package: neither a setup file nor an uninstaller", path);
    HeaderCheck check;
    uint64_t payloadEnd = 0;
    // The chain stops at the first failure. listFiles must lead, as the later steps use its
    // entries, solid area and payloadEnd. The contents are decoded before the header is judged, so
    // damage inside a packed file is reported with that file's name and not just as a broken seal
    // or checksum.
    return listFiles(path, image, entries, payloadEnd) && verifyStreams(path, image, entries, quiet) &&
           (!image.solid.blocks || verifyBlocks(path, image, quiet)) && checkHeader(path, image, payloadEnd, check) &&
           verifyHeader(path, image, check);
}

const char* signatureNote(const Image& image)
{
    // The buffer is shared by all calls, so a result has to be used before the next call
    // overwrites it. The longest text, "not sealed, signed" with two ten-digit numbers, takes 58
    // characters.
    static char note[100];
    const char* seal = sealIsEmpty(image.seal) ? "not sealed" : "sealed";
    if (!isSigned(image))
        snprintf(note, sizeof note, "%s, not signed", seal);
    else
        snprintf(note, sizeof note, "%s, signed (%u bytes at offset %u)", seal, image.pe.signatureSize,
                 image.pe.signatureOffset);
    return note;
}

}  // namespace

bool verifyImage(const char* path, bool quiet)
{
    Image image;
    if (!openImage(path, image))
        return false;
    HeaderCheck check;
    // An uninstaller has no packed files to decode: openImage has already read its record and
    // registrations, which leaves the seal, the signature's place and the checksum.
    if (image.kind == UninstallerImage) {
        if (!checkHeader(path, image, image.recordEnd, check) || !verifyHeader(path, image, check))
            return false;
        // Quiet drops the progress and this closing line; refusals and warnings are still
        // reported.
        if (!quiet)
            printf("%s: uninstaller, record of %d files ok, %s, registrations: %s\n", path, image.recordedCount,
                   signatureNote(image), registrationNote(image).c_str());
        return true;
    }
    PackedEntries entries;
    if (!verifySetup(path, image, entries, quiet))
        return false;
    // The two lists are added so that the count holds for either layout.
    if (!quiet)
        printf("%s: %zu files ok%s, %s, registrations: %s\n", path, entries.size() + image.solidFiles.size(),
               image.solid.blocks ? " in solid LZMA2 blocks" : "", signatureNote(image),
               registrationNote(image).c_str());
    return true;
}

// Opens and verifies path without progress output, then hands it to use, whose result is returned.
// If a check fails, use is not called and the result is false. The FILE and the PE fields belong
// to image, which is destroyed on return, so use must not keep pointers to them.
bool useVerifiedSetup(const char* path, bool (*use)(const VerifiedSetup& setup, void* context), void* context)
{
    Image image;
    PackedEntries entries;
    if (!openImage(path, image) || !verifySetup(path, image, entries, true))
        return false;
    // The pointer to the PE fields is null when there is no PE header. The file position is
    // wherever the last check left it, so use has to seek before it reads.
    return use(VerifiedSetup{path, image.file, image.size, image.data, image.hasPe ? &image.pe : nullptr}, context);
}
