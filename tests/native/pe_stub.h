#pragma once
// The smallest Windows image that signing tools take: MS-DOS header, PE
// header, one section holding the patch slot as built. PE32 like the product
// or PE32+ like the test vehicle; the security entry and CheckSum start at 0.
#include <cstdint>
#include <vector>
#include "format/setup_data.h"

struct PeStubLayout {
    bool pe32Plus;
    uint32_t checksumOffset;  // where the format puts them, counted apart from the code under test
    uint32_t securityOffset;
};

const uint32_t PeStubSlotOffset = 0x400;
const uint32_t PeStubSize = 0x600;

inline PeStubLayout peStubLayout(bool pe32Plus)
{
    const uint32_t optional = 0x80 + 4 + 20;
    return {pe32Plus, optional + 64, optional + (pe32Plus ? 112u : 96u) + 4 * 8};
}

inline std::vector<unsigned char> peStub(bool pe32Plus)
{
    std::vector<unsigned char> b(PeStubSize, 0);
    auto half = [&](uint32_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    auto word = [&](uint32_t at, uint32_t v) { half(at, v & 0xFFFF), half(at + 2, v >> 16); };
    b[0] = 'M', b[1] = 'Z';
    word(0x3C, 0x80);
    b[0x80] = 'P', b[0x81] = 'E';
    const uint32_t optionalSize = pe32Plus ? 240 : 224;
    half(0x84, pe32Plus ? 0x8664 : 0x14C);  // machine
    half(0x86, 1);                          // sections
    half(0x94, optionalSize);
    half(0x96, pe32Plus ? 0x22 : 0x102);    // executable image
    const uint32_t optional = 0x98;
    half(optional, pe32Plus ? 0x20B : 0x10B);
    word(optional + 32, 0x1000);            // section alignment
    word(optional + 36, 0x200);             // file alignment
    word(optional + 56, 0x2000);            // image size
    word(optional + 60, 0x200);             // header size
    half(optional + 68, 2);                 // windows subsystem
    word(optional + (pe32Plus ? 108 : 92), 16);  // data directories
    const uint32_t section = optional + optionalSize;
    const char name[] = ".data";
    for (unsigned i = 0; i < sizeof name; ++i)
        b[section + i] = uint8_t(name[i]);
    word(section + 8, 0x1000);              // virtual size
    word(section + 12, 0x1000);             // virtual address
    word(section + 16, 0x400);              // raw size: up to the end, slot included
    word(section + 20, 0x200);              // raw offset
    word(section + 36, 0xC0000040);         // initialised data, read, write
    for (uint32_t at = 0x200; at < PeStubSize; ++at)
        b[at] = 'S';
    word(PeStubSlotOffset, SetupMarker);
    word(PeStubSlotOffset + 4, 0);
    return b;
}
