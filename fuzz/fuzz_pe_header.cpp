// Finds the signature fields in any bytes and writes an uninstaller from
// them: every field found lies inside the bytes, and the uninstaller's own
// header reads back with an empty security entry and a CheckSum that is
// either 0, as it was, or the checksum of the file written.
#include <cstring>
#include <vector>
#include "format/file_words.h"
#include "format/pe_header.h"
#include "format/uninstall_record.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PeFields fields;
    if (!readPeFields(data, size, fields))
        return 0;
    if (uint64_t(fields.checksumOffset) + 4 > size || uint64_t(fields.securityOffset) + 8 > size)
        __builtin_trap();

    std::vector<unsigned char> stub(data, data + size);
    SetupData record;  // no files, no links: 700 bytes
    std::vector<char> buffer(size + 1024);
    FILE* file = fmemopen(buffer.data(), buffer.size(), "w+b");
    if (!file)
        return 0;
    if (!writeUninstallerImage(file, stub.data(), static_cast<uint32_t>(size), record))
        __builtin_trap();
    std::vector<unsigned char> head(size);
    PeFields written;
    if (fseek(file, 0, SEEK_SET) != 0 || fread(head.data(), 1, size, file) != size ||
        !readPeFields(head.data(), size, written))
        __builtin_trap();
    if (written.signatureOffset != 0 || written.signatureSize != 0)
        __builtin_trap();
    uint32_t checksum = 0;
    if (!computePeChecksum(file, written.checksumOffset, checksum))
        __builtin_trap();
    if (written.checksum != (fields.checksum ? checksum : 0))
        __builtin_trap();
    fclose(file);
    return 0;
}
