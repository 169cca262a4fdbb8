// The [Branding] files into the stub's resources: icons as icon groups with
// their images, bitmaps as the dialogs' art, a text as the licence. A
// resource of its own (type BRANDING) lists the keys given, so that inspect
// can tell a branded stub from the neutral one.
#include "branding.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "common.h"
#include "tool_output.h"
#include "format/file_words.h"
#include "pe_resources.h"
#include "resources/resource.h"

using Bytes = std::vector<unsigned char>;

// Indexed by BrandingKeyId, so the rows must stay in the enum's order. The key strings also go
// into the marker resource, and describeBranding matches them against this table; a renamed key is
// no longer recognised in stubs branded before.
const BrandingKey brandingKeys[BrandingKeyCount] = {
    {"Icon", "the setup file's, the install wizard's and Uninstall.exe's icon", 0, 0},
    {"UninstallIcon", "the uninstall wizard's icon (without it: Icon)", 0, 0},
    {"Splash", "the splash window", 300, 215},
    {"SideImage", "the welcome and finish pages' side image", 165, 314},
    {"HeaderImage", "the inner pages' header image", 52, 52},
    {"License", "the licence page's text, to be accepted before Next", 0, 0},
};

namespace {

// Given to resources that are new to the stub; putResource leaves the language of an entry it
// overwrites as it was.
const uint16_t LanguageEnglishUs = 1033;
const char MarkerType[] = "BRANDING";
const uint16_t MarkerId = 1;
// The licence field holds this many characters and its NUL.
const size_t LicenseLimit = 2999;
// The two directory entries differ in their last field: an .ico file ends each with a 4-byte file
// offset, a group resource with the 2-byte id of an icon resource.
const uint32_t IconEntrySize = 16;
const uint32_t GroupEntrySize = 14;

// PNG stores its numbers high byte first, unlike the other formats read here. The first byte is
// widened before the shift because 0x80 << 24 does not fit a signed int.
uint32_t bigWordAt(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// Low byte first; bits above the sixteenth are dropped, which appendWord relies on for its lower
// half.
void appendHalf(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void appendWord(Bytes& out, uint32_t value)
{
    appendHalf(out, value);
    appendHalf(out, value >> 16);
}

const unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The 24 bytes are the signature (8), the first chunk's length and type (8), and the width and
// height (8), so a caller may read the size at offsets 16 and 20 once this returns true.
bool isPng(const unsigned char* bytes, size_t size)
{
    return size >= 24 && memcmp(bytes, PngSignature, sizeof PngSignature) == 0;
}

// What a file that is not of its key's kind holds, for the message.
const char* kindOf(const Bytes& bytes)
{
    if (isPng(bytes.data(), bytes.size()))
        return "a PNG image";
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "a JPEG image";
    if (bytes.size() >= 6 && memcmp(bytes.data(), "GIF8", 4) == 0)
        return "a GIF image";
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return "a BMP file";
    // The bytes 00 00 01 00: the reserved half 0, then type 1 for icons.
    if (bytes.size() >= 4 && wordAt(bytes.data()) == 0x10000)
        return "an icon file";
    return "no image file known here";
}

// One image of an icon, whether it comes from an .ico file or from a group already in the stub, so
// that writeIcons treats both alike.
struct IconImage {
    unsigned width, height;  // 256 stored as 0 in the directories
    unsigned colours;        // as the directory gives it
    unsigned bits;
    Bytes data;
};

std::string sizeText(unsigned width, unsigned height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// An .ico file: its directory and every image, a PNG or a DIB with its mask.
bool readIcon(const char* key, const std::string& path, const Bytes& file, std::vector<IconImage>& images)
{
    // The length is tested first, so the three header halves can be read: reserved 0, type 1, and
    // a count that must not be 0.
    if (file.size() < 6 || halfAt(&file[0]) != 0 || halfAt(&file[2]) != 1 || halfAt(&file[4]) == 0)
        return refuse("%s=%s is %s, not an icon file (.ico)", key, path.c_str(), kindOf(file));
    unsigned count = halfAt(&file[4]);
    // Three images, for example, need 6 + 3 * 16 = 54 bytes before any image data.
    if (6 + uint64_t(count) * IconEntrySize > file.size())
        return refuse("%s=%s: the icon's directory runs past its end", key, path.c_str());
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = &file[6 + i * IconEntrySize];
        IconImage image{entry[0] ? entry[0] : 256u, entry[1] ? entry[1] : 256u, entry[2], halfAt(entry + 6), {}};
        uint32_t size = wordAt(entry + 8);
        uint32_t offset = wordAt(entry + 12);
        // The sum is made in 64 bits, as offset and size could wrap around in 32. The minimum of
        // 40 bytes keeps the header reads below, up to data + 23 for a PNG, inside the image.
        if (uint64_t(offset) + size > file.size() || size < 40)
            return refuse("%s=%s: image %u (%s) runs past the file's end", key, path.c_str(), i + 1,
                          sizeText(image.width, image.height).c_str());
        const unsigned char* data = &file[offset];
        unsigned width, height;
        if (isPng(data, size)) {
            width = bigWordAt(data + 16);
            height = bigWordAt(data + 20);
            // For a PNG the directory's bit depth and colour count are replaced with 32 and 0,
            // whatever the file's directory says.
            image.bits = 32;
            image.colours = 0;
        } else {
            if (wordAt(data) < 40 || halfAt(data + 12) != 1)
                return refuse("%s=%s: image %u is neither a PNG nor a bitmap with its mask", key, path.c_str(), i + 1);
            width = wordAt(data + 4);
            // The header's height counts the colour rows and the mask rows together: a 32x32 icon
            // says 64.
            height = wordAt(data + 8) / 2;
            image.bits = halfAt(data + 14);
            if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24 && image.bits != 32)
                return refuse("%s=%s: image %u has %u bits a pixel; icons take 1, 4, 8, 24 or 32", key, path.c_str(),
                              i + 1, image.bits);
        }
        // This also holds both sides to 1 to 256, so that writeIcons can store them in a byte
        // each, with 256 as 0.
        if (width != image.width || height != image.height)
            return refuse("%s=%s: image %u is %s, its directory entry says %s", key, path.c_str(), i + 1,
                          sizeText(width, height).c_str(), sizeText(image.width, image.height).c_str());
        image.data.assign(data, data + size);
        images.push_back(std::move(image));
    }
    return true;
}

// A .bmp of the size its key's dialog shows, as the resource holds it: the
// file without its 14-byte file header, the pixels right behind the colours.
bool readBitmap(const BrandingKey& k, const std::string& path, const Bytes& file, Bytes& resource)
{
    const char* key = k.key;
    std::string wanted = sizeText(k.width, k.height);
    // 54 bytes are the file header and the smallest info header; the fixed offsets read below, up
    // to info + 35, lie within them.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        return refuse("%s=%s is %s; %s takes a %s BMP", key, path.c_str(), kindOf(file), k.use, wanted.c_str());
    uint32_t bitsAt = wordAt(&file[10]);
    const unsigned char* info = &file[14];
    uint32_t infoSize = wordAt(info);
    if (infoSize < 40 || 14 + uint64_t(infoSize) > file.size())
        return refuse("%s=%s has a bitmap header of %u bytes; %s takes a %s BMP with a Windows header (40 bytes or "
                      "more)",
                      key, path.c_str(), infoSize, k.use, wanted.c_str());
    int32_t width = int32_t(wordAt(info + 4));
    int32_t height = int32_t(wordAt(info + 8));
    unsigned bits = halfAt(info + 14);
    uint32_t compression = wordAt(info + 16);
    uint32_t used = wordAt(info + 32);
    // A negative height marks rows stored from the top down. It is widened before the sign is
    // turned, since the lowest int32_t has no positive counterpart.
    unsigned absHeight = unsigned(height < 0 ? -int64_t(height) : height);
    if (width != int32_t(k.width) || absHeight != k.height)
        return refuse("%s=%s is %s; %s takes %s", key, path.c_str(), sizeText(unsigned(width), absHeight).c_str(),
                      k.use, wanted.c_str());
    // Compression 0 is uncompressed, 1 is RLE8, 2 is RLE4, and 3 is uncompressed pixels with
    // colour masks.
    bool known = (compression == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                 (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                 (compression == 3 && (bits == 16 || bits == 32));
    if (!known)
        return refuse("%s=%s is a %u-bit bitmap of compression %u; %s takes 1 to 32 bits uncompressed, 8 bits RLE8 "
                      "or 4 bits RLE4",
                      key, path.c_str(), bits, compression, k.use);
    // A colour count of 0 means the full table for up to 8 bits, so 256 entries at 8 bits, and no
    // table above that.
    uint64_t colours = used ? used : bits <= 8 ? 1u << bits : 0;
    // With a 40-byte header the three colour masks of compression 3 follow it as 12 more bytes;
    // longer headers contain them. An 8-bit file with a full table gives 14 + 40 + 0 + 256 * 4 =
    // 1078.
    uint64_t headerEnd = 14 + uint64_t(infoSize) + (compression == 3 && infoSize == 40 ? 12 : 0) + colours * 4;
    // Rows are padded to 4 bytes: the side image, 165 pixels at 24 bits, has 495 bytes a row and
    // takes 496.
    uint64_t stride = (uint64_t(k.width) * bits + 31) / 32 * 4;
    // The length of RLE data is not known without decoding it, so only one byte of it is asked
    // for.
    uint64_t pixels = compression == 0 || compression == 3 ? stride * k.height : 1;
    if (headerEnd > file.size() || bitsAt < headerEnd || uint64_t(bitsAt) + pixels > file.size())
        return refuse("%s=%s: its pixels run past the file's end", key, path.c_str());
    // The resource has no file header and so no offset to the pixels; a reader finds them by the
    // size of the headers and colours. Any gap the file leaves before bitsAt must therefore be cut
    // out.
    resource.assign(file.begin() + 14, file.begin() + long(headerEnd));
    resource.insert(resource.end(), file.begin() + long(bitsAt), file.end());
    return true;
}

// 8-bit text for a multi-line edit control: CR LF line ends, no NUL, within
// the licence field.
bool readLicense(const std::string& path, const Bytes& file, Bytes& text)
{
    // A UTF-8 byte order mark is skipped; the bytes after it are taken as they are, without
    // conversion.
    size_t start = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
    for (size_t i = start; i < file.size(); ++i) {
        if (file[i] == 0)
            return refuse("License=%s holds a NUL byte at offset %zu; it takes plain text", path.c_str(), i);
        // Only a line feed without its carriage return gets one: "a\nb\r\n" becomes "a\r\nb\r\n".
        // The test for start keeps file[i - 1] from reaching before the text.
        if (file[i] == '\n' && (i == start || file[i - 1] != '\r'))
            text.push_back('\r');
        text.push_back(file[i]);
    }
    if (text.empty())
        return refuse("License=%s is empty", path.c_str());
    // Measured after the line ends were filled in, so a file with bare line feeds can be within
    // the limit on disk and over it here.
    if (text.size() > LicenseLimit)
        return refuse("License=%s holds %zu characters (line ends as CR LF); the licence page shows at most %zu",
                      path.c_str(), text.size(), LicenseLimit);
    return true;
}

// A name that is a number has an empty text; the comparisons below tell the two sorts of name
// apart by that.
ResourceName idName(uint16_t id)
{
    return {id, ""};
}

// An id of 0 removes everything of the type. The walk goes backwards so that an erase moves only
// entries already looked at.
void removeResources(std::vector<ResourceEntry>& entries, uint16_t type, uint16_t id)
{
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].type.text.empty() && entries[i].type.id == type &&
            (id == 0 || (entries[i].name.text.empty() && entries[i].name.id == id)))
            entries.erase(entries.begin() + long(i));
}

// Overwrites the first entry with the same type and name, whatever its language, or appends a new
// one. The language is not compared, so a neutral resource is replaced instead of gaining a second
// version beside it.
void putResource(std::vector<ResourceEntry>& entries, ResourceName type, ResourceName name, Bytes data)
{
    for (ResourceEntry& entry : entries)
        if (entry.type.id == type.id && entry.type.text == type.text && entry.name.id == name.id &&
            entry.name.text == name.text) {
            entry.data = std::move(data);
            return;
        }
    entries.push_back({std::move(type), std::move(name), LanguageEnglishUs, std::move(data)});
}

// The images of a group already in the stub, for the group a vendor leaves alone.
bool groupImages(const std::vector<ResourceEntry>& entries, uint16_t group, std::vector<IconImage>& images)
{
    // Images are appended as they are found, so a false return can leave some of them in the list;
    // describeBranding shows those, brandStub gives up.
    const ResourceEntry* found = findResource(entries, idName(ResourceTypeGroupIcon), idName(group));
    if (!found || found->data.size() < 6)
        return false;
    unsigned count = halfAt(&found->data[4]);
    if (6 + count * GroupEntrySize > found->data.size())
        return false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = &found->data[6 + i * GroupEntrySize];
        // The entry's last half is the id of the icon resource that holds the image.
        const ResourceEntry* image = findResource(entries, idName(ResourceTypeIcon), idName(halfAt(e + 12)));
        if (!image)
            return false;
        // The data is copied, which lets writeIcons remove the stub's icon resources afterwards.
        images.push_back({e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, e[2], halfAt(e + 6), image->data});
    }
    return true;
}

// Both icon groups anew, each with its images; a group made of the same
// file as the other shares its images.
void writeIcons(std::vector<ResourceEntry>& entries, const std::vector<IconImage> (&groups)[2], bool shared)
{
    // Index 0 is the setup's group and 1 the uninstaller's, the same order as icons in brandStub.
    static const uint16_t groupIds[2] = {IDI_SETUP, IDI_UNINSTALL};
    // All icon images go and are numbered again from 1, so the images of both groups must already
    // be in hand, including those of a group that stays as it was.
    removeResources(entries, ResourceTypeIcon, 0);
    uint16_t next = 1;
    uint16_t first[2] = {};
    for (int g = 0; g < 2; ++g) {
        // With three images in the first group, the second starts at id 4, or at id 1 again when
        // it shares them.
        first[g] = g == 1 && shared ? first[0] : next;
        Bytes directory;
        appendHalf(directory, 0);
        appendHalf(directory, 1);
        appendHalf(directory, uint32_t(groups[g].size()));
        for (size_t i = 0; i < groups[g].size(); ++i) {
            const IconImage& image = groups[g][i];
            uint16_t id = uint16_t(first[g] + i);
            directory.push_back(static_cast<unsigned char>(image.width % 256));
            directory.push_back(static_cast<unsigned char>(image.height % 256));
            directory.push_back(static_cast<unsigned char>(image.colours));
            directory.push_back(0);
            appendHalf(directory, 1);
            appendHalf(directory, image.bits);
            appendWord(directory, uint32_t(image.data.size()));
            appendHalf(directory, id);
            // A shared second group only writes a directory with the same ids; its images were
            // stored in the first round.
            if (!(g == 1 && shared)) {
                putResource(entries, idName(ResourceTypeIcon), idName(id), image.data);
                ++next;
            }
        }
        putResource(entries, idName(ResourceTypeGroupIcon), idName(groupIds[g]), directory);
    }
}

std::string baseName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Indexed by BrandingKeyId like brandingKeys; the zeros belong to keys that are no bitmaps and are
// not looked up.
const uint16_t bitmapIds[BrandingKeyCount] = {0, 0, IDB_SPLASH, IDB_SIDE, IDB_HEADER, 0};

// A key's file as its resource takes it: an icon's images, or the bytes of a
// bitmap or the licence.
bool takeBrandingFile(int k, const std::string& path, const Bytes& file, std::vector<IconImage>& icon, Bytes& data)
{
    // Fills icon for the two icon keys and data for the others, and leaves the other one
    // untouched.
    const BrandingKey& key = brandingKeys[k];
    if (k == IconKey || k == UninstallIconKey)
        return readIcon(key.key, path, file, icon);
    if (k == LicenseKey)
        return readLicense(path, file, data);
    return readBitmap(key, path, file, data);
}

}  // namespace

bool hasBranding(const Branding& branding)
{
    for (const std::string& file : branding.files)
        if (!file.empty())
            return true;
    return false;
}

bool readBrandingFile(int key, const std::string& path, Bytes& contents)
{
    // readFileBytes appends, so contents has to come in empty. It keeps errno across its close,
    // which lets systemReason word the failure.
    if (!readFileBytes(path.c_str(), contents))
        return refuse("%s=%s cannot be read: %s", brandingKeys[key].key, path.c_str(), systemReason().c_str());
    // The converted forms are thrown away: this call is for the check alone, and brandStub
    // converts the same bytes again.
    std::vector<IconImage> icon;
    Bytes data;
    return takeBrandingFile(key, path, contents, icon, data);
}

bool brandStub(Bytes& stub, const Branding& branding, const char* stubPath)
{
    // The files were read and checked with the manifest.
    std::vector<IconImage> icons[2];
    // Every file is converted before the stub's resources are read, and the stub is changed only
    // by writeResources at the end.
    std::vector<ResourceEntry> given;
    std::string marker;
    for (int k = 0; k < BrandingKeyCount; ++k) {
        const std::string& path = branding.files[k];
        if (path.empty())
            continue;
        Bytes data;
        if (!takeBrandingFile(k, path, branding.contents[k], icons[k == IconKey ? 0 : 1], data))
            return false;
        // One line a key, such as "Icon=app.ico", with the directories left out; describeBranding
        // takes these lines apart again.
        marker += std::string(brandingKeys[k].key) + "=" + baseName(path) + "\r\n";
        if (k == LicenseKey)
            given.push_back({{0, "TEXT"}, idName(IDR_LICENSE), LanguageEnglishUs, std::move(data)});
        else if (k != IconKey && k != UninstallIconKey)
            given.push_back({idName(ResourceTypeBitmap), idName(bitmapIds[k]), LanguageEnglishUs, std::move(data)});
    }
    std::vector<ResourceEntry> entries;
    std::string why;
    if (!readResources(stub, entries, why))
        return refuse("stub %s: %s", stubPath, why.c_str());
    for (ResourceEntry& entry : given)
        putResource(entries, entry.type, entry.name, std::move(entry.data));
    bool setupIcon = !branding.files[IconKey].empty();
    bool uninstallIcon = !branding.files[UninstallIconKey].empty();
    if (setupIcon || uninstallIcon) {
        // Icon alone serves both groups. UninstallIcon alone leaves the setup's group as it is, so
        // that group's images are read back from the stub below.
        bool shared = setupIcon && !uninstallIcon;
        if (shared)
            icons[1] = icons[0];
        // This has to come before writeIcons, which removes the resources these images are read
        // from.
        for (int g = 0; g < 2; ++g)
            if (icons[g].empty() && !groupImages(entries, g ? IDI_UNINSTALL : IDI_SETUP, icons[g]))
                return refuse("stub %s has no icon group %d", stubPath, g ? IDI_UNINSTALL : IDI_SETUP);
        writeIcons(entries, icons, shared);
    }
    putResource(entries, {0, MarkerType}, idName(MarkerId), Bytes(marker.begin(), marker.end()));
    if (!writeResources(stub, entries, why))
        return refuse("stub %s: its resources cannot be rewritten: %s", stubPath, why.c_str());
    return true;
}

bool describeBranding(const Bytes& stub, std::vector<BrandingLine>& lines)
{
    std::vector<ResourceEntry> entries;
    std::string why;
    lines.clear();
    if (!readResources(stub, entries, why))
        return false;
    // A stub without the marker is a neutral one: success, with no lines.
    const ResourceEntry* marker = findResource(entries, {0, MarkerType}, idName(MarkerId));
    if (!marker)
        return true;
    std::string text(marker->data.begin(), marker->data.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A last line without its line end is still taken; start then lies past the text and ends
        // the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 2;
        size_t equals = line.find('=');
        // Without an equals sign the whole line is the key and the file name stays empty.
        BrandingLine described{line.substr(0, equals), equals == std::string::npos ? "" : line.substr(equals + 1), ""};
        std::string& detail = described.holds;
        for (int k = 0; k < BrandingKeyCount; ++k) {
            // A key the table does not know is still listed, with nothing in holds.
            if (described.key != brandingKeys[k].key)
                continue;
            if (k == IconKey || k == UninstallIconKey) {
                std::vector<IconImage> images;
                // The result is not needed: a missing group leaves the list, and so the
                // description, empty.
                groupImages(entries, k == IconKey ? IDI_SETUP : IDI_UNINSTALL, images);
                for (const IconImage& image : images)
                    detail += (detail.empty() ? "" : ", ") + sizeText(image.width, image.height) + " " +
                              std::to_string(image.bits) + "-bit" +
                              (isPng(image.data.data(), image.data.size()) ? " PNG" : "");
            } else if (k == LicenseKey) {
                const ResourceEntry* license = findResource(entries, {0, "TEXT"}, idName(IDR_LICENSE));
                detail = std::to_string(license ? license->data.size() : 0) + " characters";
            } else {
                const ResourceEntry* bitmap = findResource(entries, idName(ResourceTypeBitmap), idName(bitmapIds[k]));
                // The resource starts at the info header, so width, height and bits stand at 4, 8
                // and 14, each 14 less than in the file. 16 bytes cover them.
                if (bitmap && bitmap->data.size() >= 16)
                    detail = sizeText(wordAt(&bitmap->data[4]), unsigned(std::abs(int32_t(wordAt(&bitmap->data[8]))))) +
                             ", " + std::to_string(halfAt(&bitmap->data[14])) + " bits";
            }
        }
        lines.push_back(std::move(described));
    }
    return true;
}
