// Reads and rewrites the resource section of a PE32 or PE32+ image: the
// three-level tree (type, name, language) of directories, names and data
// entries that the system's resource functions walk.
#include "pe_resources.h"
#include <algorithm>
#include <cstring>
#include "format/file_words.h"
#include "format/pe_header.h"

namespace {

using Bytes = std::vector<unsigned char>;

const uint32_t SectionHeaderSize = 40;
const uint32_t ResourceDirectory = 2;
const uint32_t RelocationDirectory = 5;
const uint32_t DirectoryHeaderSize = 16;
const uint32_t DirectoryEntrySize = 8;
const uint32_t DataEntrySize = 16;
const uint32_t HighBit = 0x80000000u;
const int TreeDepth = 3;

uint64_t alignUp(uint64_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Where the header's fields and tables are in one image.
struct Layout {
    uint32_t optional;     // file offset of the optional header
    uint32_t directories;  // file offset of the first data directory
    uint32_t directoryCount;
    uint32_t sections;     // file offset of the first section header
    uint32_t sectionCount;
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    int resourceSection;   // index of the section holding the resource directory, or -1
};

struct Section {
    uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};

Section sectionAt(const Bytes& image, const Layout& layout, uint32_t index)
{
    const unsigned char* h = &image[layout.sections + index * SectionHeaderSize];
    return {wordAt(h + 8), wordAt(h + 12), wordAt(h + 16), wordAt(h + 20)};
}

// The file offset of data directory d's entry.
uint32_t directoryAt(const Layout& layout, uint32_t d)
{
    return layout.directories + d * PeDataDirectorySize;
}

bool readLayout(const Bytes& image, Layout& layout, std::string& why)
{
    why = "no PE header";
    if (image.size() < PeNewHeaderPointer + 4 || image[0] != 'M' || image[1] != 'Z')
        return false;
    uint64_t pe = wordAt(&image[PeNewHeaderPointer]);
    if (pe + 4 + PeFileHeaderSize + 2 > image.size() || memcmp(&image[pe], "PE\0\0", 4) != 0)
        return false;
    uint64_t fileHeader = pe + 4;
    layout.sectionCount = halfAt(&image[fileHeader + 2]);
    uint32_t optionalSize = halfAt(&image[fileHeader + PeOptionalSizeField]);
    layout.optional = uint32_t(fileHeader + PeFileHeaderSize);
    int kind = halfAt(&image[layout.optional]) == Pe32PlusMagic ? 1 : 0;
    uint64_t sectionsEnd = uint64_t(layout.optional) + optionalSize + uint64_t(layout.sectionCount) * SectionHeaderSize;
    uint32_t countField = PeDirectoryCountField[kind];
    if (sectionsEnd > image.size() || optionalSize < countField + 4)
        return false;
    layout.directories = layout.optional + PeDirectoriesStart[kind];
    layout.directoryCount = wordAt(&image[layout.optional + countField]);
    if (layout.directoryCount > (optionalSize - (layout.directories - layout.optional)) / PeDataDirectorySize)
        return false;
    layout.sections = layout.optional + optionalSize;
    layout.sectionAlignment = wordAt(&image[layout.optional + 32]);
    layout.fileAlignment = wordAt(&image[layout.optional + 36]);
    // Powers of two, files aligned to at most 64 KiB as the format allows.
    auto powerOfTwo = [](uint32_t value) { return value && !(value & (value - 1)); };
    if (!powerOfTwo(layout.sectionAlignment) || !powerOfTwo(layout.fileAlignment) || layout.fileAlignment > 0x10000 ||
        layout.sectionAlignment < layout.fileAlignment || layout.sectionAlignment > 0x100000)
        return false;
    layout.resourceSection = -1;
    why = "no resource section";
    if (layout.directoryCount <= ResourceDirectory)
        return false;
    uint32_t rva = wordAt(&image[directoryAt(layout, ResourceDirectory)]);
    for (uint32_t i = 0; i < layout.sectionCount && rva; ++i) {
        Section s = sectionAt(image, layout, i);
        if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize))
            layout.resourceSection = int(i);
    }
    return layout.resourceSection >= 0;
}

struct Walk {
    const Bytes& image;
    Section section;
    uint32_t root;  // file offset of the root directory
    std::vector<ResourceEntry>& entries;
    std::string& why;
};

bool inSection(const Walk& w, uint64_t offset, uint64_t length)
{
    uint64_t end = uint64_t(w.section.rawPointer) + std::min(w.section.rawSize, w.section.virtualSize);
    return offset >= w.section.rawPointer && offset + length <= end && offset + length <= w.image.size();
}

bool readName(const Walk& w, uint32_t field, ResourceName& name)
{
    name.id = 0;
    name.text.clear();
    if (!(field & HighBit)) {
        name.id = static_cast<uint16_t>(field);
        return true;
    }
    uint64_t at = uint64_t(w.root) + (field & ~HighBit);
    if (!inSection(w, at, 2) || !inSection(w, at, 2 + 2u * halfAt(&w.image[at])))
        return false;
    uint32_t length = halfAt(&w.image[at]);
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t c = halfAt(&w.image[at + 2 + 2 * i]);
        name.text += c < 0x80 ? char(c) : '?';
    }
    return true;
}

bool readDirectory(Walk& w, uint32_t offset, int level, ResourceEntry& path)
{
    uint64_t at = uint64_t(w.root) + offset;
    if (level >= TreeDepth || !inSection(w, at, DirectoryHeaderSize))
        return false;
    uint32_t count = uint32_t(halfAt(&w.image[at + 12])) + halfAt(&w.image[at + 14]);
    if (!inSection(w, at + DirectoryHeaderSize, uint64_t(count) * DirectoryEntrySize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = &w.image[at + DirectoryHeaderSize + i * DirectoryEntrySize];
        uint32_t nameField = wordAt(entry);
        uint32_t target = wordAt(entry + 4);
        ResourceName name;
        if (!readName(w, nameField, name))
            return false;
        if (level == 0)
            path.type = name;
        else if (level == 1)
            path.name = name;
        else
            path.language = name.id;
        if (target & HighBit) {
            if (!readDirectory(w, target & ~HighBit, level + 1, path))
                return false;
            continue;
        }
        uint64_t data = uint64_t(w.root) + target;
        if (level != TreeDepth - 1 || !inSection(w, data, DataEntrySize))
            return false;
        uint32_t rva = wordAt(&w.image[data]);
        uint32_t size = wordAt(&w.image[data + 4]);
        uint64_t file = uint64_t(rva) - w.section.virtualAddress + w.section.rawPointer;
        if (rva < w.section.virtualAddress || !inSection(w, file, size))
            return false;
        ResourceEntry found = path;
        found.data.assign(w.image.begin() + long(file), w.image.begin() + long(file + size));
        w.entries.push_back(std::move(found));
    }
    return true;
}

// Named entries first, in the order of their names, then ids in ascending
// order: the order the system's lookup expects.
bool nameLess(const ResourceName& a, const ResourceName& b)
{
    if (a.text.empty() != b.text.empty())
        return !a.text.empty();
    if (!a.text.empty())
        return a.text < b.text;
    return a.id < b.id;
}

bool sameName(const ResourceName& a, const ResourceName& b)
{
    return a.id == b.id && a.text == b.text;
}

// The new section's bytes, laid out for a section at address base.
Bytes buildSection(std::vector<ResourceEntry> entries, uint32_t base)
{
    std::stable_sort(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
        if (!sameName(a.type, b.type))
            return nameLess(a.type, b.type);
        if (!sameName(a.name, b.name))
            return nameLess(a.name, b.name);
        return a.language < b.language;
    });
    // Groups: a directory per type, one per name below it, one language entry each.
    struct Node {
        ResourceName name;
        std::vector<size_t> children;  // indices into nodes, or at the last level into entries
        uint32_t offset;
    };
    std::vector<Node> nodes{{{0, ""}, {}, 0}};
    for (size_t i = 0; i < entries.size(); ++i) {
        Node& root = nodes[0];
        size_t type = root.children.empty() || !sameName(nodes[root.children.back()].name, entries[i].type)
                          ? nodes.size()
                          : root.children.back();
        if (type == nodes.size()) {
            nodes.push_back({entries[i].type, {}, 0});
            nodes[0].children.push_back(type);
        }
        size_t name = nodes[type].children.empty() || !sameName(nodes[nodes[type].children.back()].name,
                                                                 entries[i].name)
                          ? nodes.size()
                          : nodes[type].children.back();
        if (name == nodes.size()) {
            nodes.push_back({entries[i].name, {}, 0});
            nodes[type].children.push_back(name);
        }
        nodes[name].children.push_back(i);
    }
    // A name's directory lists languages: its children are entries, not nodes.
    auto listsLanguages = [&nodes](size_t k) {
        return k != 0 && std::find(nodes[0].children.begin(), nodes[0].children.end(), k) == nodes[0].children.end();
    };
    // Directories in breadth order, then the names, the data entries and the data.
    uint32_t size = 0;
    std::vector<size_t> order{0};
    for (size_t k = 0; k < order.size(); ++k) {
        Node& node = nodes[order[k]];
        node.offset = size;
        size += DirectoryHeaderSize + DirectoryEntrySize * uint32_t(node.children.size());
        if (!listsLanguages(order[k]))
            order.insert(order.end(), node.children.begin(), node.children.end());
    }
    std::vector<uint32_t> nameOffsets(nodes.size(), 0);
    for (size_t k = 1; k < nodes.size(); ++k)
        if (!nodes[k].name.text.empty()) {
            nameOffsets[k] = size;
            size += 2 + 2 * uint32_t(nodes[k].name.text.size());
        }
    size = uint32_t(alignUp(size, 4));
    uint32_t dataEntries = size;
    size += DataEntrySize * uint32_t(entries.size());
    std::vector<uint32_t> dataOffsets;
    for (const ResourceEntry& entry : entries) {
        size = uint32_t(alignUp(size, 8));
        dataOffsets.push_back(size);
        size += uint32_t(entry.data.size());
    }
    Bytes out(alignUp(size, 8), 0);
    for (size_t k : order) {
        const Node& node = nodes[k];
        unsigned char* dir = &out[node.offset];
        bool leafLevel = listsLanguages(k);
        uint32_t named = 0;
        for (size_t c = 0; c < node.children.size(); ++c) {
            unsigned char* slot = dir + DirectoryHeaderSize + c * DirectoryEntrySize;
            if (leafLevel) {
                size_t e = node.children[c];
                putWord(slot, entries[e].language);
                putWord(slot + 4, dataEntries + uint32_t(e) * DataEntrySize);
                continue;
            }
            const Node& child = nodes[node.children[c]];
            if (!child.name.text.empty()) {
                ++named;
                putWord(slot, HighBit | nameOffsets[node.children[c]]);
            } else {
                putWord(slot, child.name.id);
            }
            putWord(slot + 4, HighBit | child.offset);
        }
        putHalf(dir + 12, named);
        putHalf(dir + 14, uint32_t(node.children.size()) - named);
    }
    for (size_t k = 1; k < nodes.size(); ++k)
        if (!nodes[k].name.text.empty()) {
            const std::string& text = nodes[k].name.text;
            putHalf(&out[nameOffsets[k]], uint32_t(text.size()));
            for (size_t i = 0; i < text.size(); ++i)
                putHalf(&out[nameOffsets[k] + 2 + 2 * i], static_cast<unsigned char>(text[i]));
        }
    for (size_t e = 0; e < entries.size(); ++e) {
        unsigned char* dataEntry = &out[dataEntries + e * DataEntrySize];
        putWord(dataEntry, base + dataOffsets[e]);
        putWord(dataEntry + 4, uint32_t(entries[e].data.size()));
        if (!entries[e].data.empty())
            memcpy(&out[dataOffsets[e]], entries[e].data.data(), entries[e].data.size());
    }
    out.resize(size);
    return out;
}

}  // namespace

bool readResources(const Bytes& image, std::vector<ResourceEntry>& entries, std::string& why)
{
    Layout layout;
    if (!readLayout(image, layout, why))
        return false;
    Section section = sectionAt(image, layout, uint32_t(layout.resourceSection));
    uint32_t rva = wordAt(&image[directoryAt(layout, ResourceDirectory)]);
    Walk walk{image, section, rva - section.virtualAddress + section.rawPointer, entries, why};
    ResourceEntry path{{0, ""}, {0, ""}, 0, {}};
    entries.clear();
    if (!readDirectory(walk, 0, 0, path)) {
        why = "a damaged resource section";
        return false;
    }
    return true;
}

bool writeResources(Bytes& image, const std::vector<ResourceEntry>& entries, std::string& why)
{
    Layout layout;
    if (!readLayout(image, layout, why))
        return false;
    uint32_t index = uint32_t(layout.resourceSection);
    Section old = sectionAt(image, layout, index);
    // The tree is written from the section's start: nothing else may share it.
    if (wordAt(&image[directoryAt(layout, ResourceDirectory)]) != old.virtualAddress) {
        why = "the resources do not start their section";
        return false;
    }
    // The bytes replaced are the section's own: behind the headers, within
    // the file, before every section that moves.
    uint64_t headersEnd = uint64_t(layout.sections) + uint64_t(layout.sectionCount) * SectionHeaderSize;
    bool placed = old.rawPointer >= headersEnd && uint64_t(old.rawPointer) + old.rawSize <= image.size();
    for (uint32_t i = index + 1; i < layout.sectionCount && placed; ++i) {
        Section moved = sectionAt(image, layout, i);
        placed = moved.virtualAddress >= old.virtualAddress + old.virtualSize &&
                 (moved.rawSize == 0 || moved.rawPointer >= uint64_t(old.rawPointer) + old.rawSize);
    }
    if (!placed) {
        why = "the resource section overlaps the headers or another section";
        return false;
    }
    // Only the relocations may follow: the code refers to no address in them,
    // so they can move.
    for (uint32_t i = index + 1; i < layout.sectionCount; ++i)
        if (memcmp(&image[layout.sections + i * SectionHeaderSize], ".reloc\0", 7) != 0) {
            why = "a section other than .reloc follows the resources";
            return false;
        }
    for (uint32_t d = 0; d < layout.directoryCount; ++d) {
        uint32_t rva = wordAt(&image[directoryAt(layout, d)]);
        if (d == PeSecurityDirectory ? rva != 0 : rva >= old.virtualAddress && d != ResourceDirectory &&
                                                    d != RelocationDirectory) {
            why = d == PeSecurityDirectory ? "the stub is signed" : "a directory points behind the resources";
            return false;
        }
    }
    Bytes section = buildSection(entries, old.virtualAddress);
    // Addresses and sizes stay 32-bit words, with room for what moves behind.
    if (uint64_t(old.virtualAddress) + section.size() + old.virtualSize > 0x7FFFFFFF) {
        why = "the resources would not fit the image's addresses";
        return false;
    }
    uint32_t size = uint32_t(section.size());
    uint32_t rawSize = uint32_t(alignUp(size, layout.fileAlignment));
    section.resize(rawSize, 0);

    uint64_t oldRawEnd = uint64_t(old.rawPointer) + old.rawSize;
    int64_t fileShift = int64_t(rawSize) - int64_t(old.rawSize);
    int64_t addressShift = int64_t(alignUp(uint64_t(old.virtualAddress) + size, layout.sectionAlignment)) -
                           int64_t(alignUp(uint64_t(old.virtualAddress) + old.virtualSize, layout.sectionAlignment));
    Bytes out(image.begin(), image.begin() + long(old.rawPointer));
    out.insert(out.end(), section.begin(), section.end());
    if (oldRawEnd < image.size())
        out.insert(out.end(), image.begin() + long(oldRawEnd), image.end());

    unsigned char* header = &out[layout.sections + index * SectionHeaderSize];
    putWord(header + 8, size);
    putWord(header + 16, rawSize);
    uint32_t imageEnd = 0;
    for (uint32_t i = 0; i < layout.sectionCount; ++i) {
        unsigned char* h = &out[layout.sections + i * SectionHeaderSize];
        if (i > index) {
            putWord(h + 12, uint32_t(int64_t(wordAt(h + 12)) + addressShift));
            if (wordAt(h + 20))
                putWord(h + 20, uint32_t(int64_t(wordAt(h + 20)) + fileShift));
        }
        imageEnd = std::max(imageEnd, uint32_t(alignUp(uint64_t(wordAt(h + 12)) + wordAt(h + 8), layout.sectionAlignment)));
    }
    unsigned char* relocation = &out[directoryAt(layout, RelocationDirectory)];
    if (layout.directoryCount > RelocationDirectory && wordAt(relocation) > old.virtualAddress)
        putWord(relocation, uint32_t(int64_t(wordAt(relocation)) + addressShift));
    putWord(&out[directoryAt(layout, ResourceDirectory)], old.virtualAddress);
    putWord(&out[directoryAt(layout, ResourceDirectory) + 4], size);
    putWord(&out[layout.optional + 56], imageEnd);
    unsigned char* initialised = &out[layout.optional + 8];
    putWord(initialised, uint32_t(int64_t(wordAt(initialised)) + fileShift));
    image.swap(out);
    return true;
}

const ResourceEntry* findResource(const std::vector<ResourceEntry>& entries, const ResourceName& type,
                                  const ResourceName& name)
{
    for (const ResourceEntry& entry : entries)
        if (sameName(entry.type, type) && sameName(entry.name, name))
            return &entry;
    return nullptr;
}
