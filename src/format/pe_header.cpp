#include "format/pe_header.h"
#include <cstring>
#include "format/file_words.h"

namespace {

const uint32_t ChecksumField = 64;  // in the optional header, both kinds

}  // namespace

bool readPeFields(const unsigned char* image, size_t length, PeFields& fields)
{
    if (length < PeNewHeaderPointer + 4 || image[0] != 'M' || image[1] != 'Z')
        return false;
    uint64_t peHeader = wordAt(image + PeNewHeaderPointer);
    if (peHeader + 4 + PeFileHeaderSize + 2 > length || memcmp(image + peHeader, "PE\0\0", 4) != 0)
        return false;
    uint64_t optional = peHeader + 4 + PeFileHeaderSize;
    uint32_t optionalSize = halfAt(image + peHeader + 4 + PeOptionalSizeField);
    uint16_t magic = halfAt(image + optional);
    if (magic != Pe32Magic && magic != Pe32PlusMagic)
        return false;
    int kind = magic == Pe32PlusMagic ? 1 : 0;
    uint64_t securityEntry = PeDirectoriesStart[kind] + PeSecurityDirectory * PeDataDirectorySize;
    // The entry must be inside the optional header as declared and counted
    // among its directories.
    if (securityEntry + PeDataDirectorySize > optionalSize || optional + securityEntry + PeDataDirectorySize > length)
        return false;
    if (wordAt(image + optional + PeDirectoryCountField[kind]) <= PeSecurityDirectory)
        return false;
    fields.checksumOffset = static_cast<uint32_t>(optional + ChecksumField);
    fields.securityOffset = static_cast<uint32_t>(optional + securityEntry);
    fields.checksum = wordAt(image + fields.checksumOffset);
    fields.signatureOffset = wordAt(image + fields.securityOffset);
    fields.signatureSize = wordAt(image + fields.securityOffset + 4);
    fields.machine = halfAt(image + peHeader + 4 + PeMachineField);
    fields.pe32Plus = kind == 1;
    return true;
}

bool computePeChecksum(FILE* file, uint32_t checksumOffset, uint32_t& checksum)
{
    if (fseek(file, 0, SEEK_SET) != 0)
        return false;
    unsigned char block[65536];
    uint64_t position = 0;
    // Wide enough to add every word of any file before folding the carries.
    uint64_t sum = 0;
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            uint64_t at = position + i;
            if (at >= checksumOffset && at < uint64_t(checksumOffset) + 4)
                continue;
            sum += at & 1 ? uint64_t(block[i]) << 8 : block[i];
        }
        position += got;
    }
    if (ferror(file))
        return false;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    checksum = static_cast<uint32_t>(sum) + static_cast<uint32_t>(position);
    return true;
}

bool refreshPeChecksum(FILE* file, const PeFields& fields)
{
    if (fields.checksum == 0)
        return true;
    uint32_t checksum = 0;
    if (fflush(file) != 0 || !computePeChecksum(file, fields.checksumOffset, checksum))
        return false;
    return fseek(file, static_cast<long>(fields.checksumOffset), SEEK_SET) == 0 && writeWord(file, checksum) == 4;
}
