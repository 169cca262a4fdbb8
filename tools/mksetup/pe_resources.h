#pragma once
// The resource section of a Windows image, read into a flat list and written
// back whole: the packer replaces the stub's art, icons and licence with a
// vendor's. The section keeps its address; a .reloc section behind it moves
// to make room, with the header's sizes and directories following it.
#include <cstdint>
#include <string>
#include <vector>

// A resource type or name: an id, or (text not empty) a name in capitals.
struct ResourceName {
    uint16_t id;
    std::string text;
};

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    uint16_t language;
    std::vector<unsigned char> data;
};

// Resource types by id.
constexpr uint16_t ResourceTypeIcon = 3;
constexpr uint16_t ResourceTypeBitmap = 2;
constexpr uint16_t ResourceTypeGroupIcon = 14;

// Every resource of image. False, with why, when the image has no resource
// section or one that does not read back.
bool readResources(const std::vector<unsigned char>& image, std::vector<ResourceEntry>& entries, std::string& why);

// Writes entries as image's resource section. False, with why, when the
// image's layout leaves no way to grow the section (a section other than
// .reloc behind it, or a directory that points behind it).
bool writeResources(std::vector<unsigned char>& image, const std::vector<ResourceEntry>& entries, std::string& why);

// The entry of that type and name, or null.
const ResourceEntry* findResource(const std::vector<ResourceEntry>& entries, const ResourceName& type,
                                  const ResourceName& name);
