#pragma once
// The fuzzer's bytes as a read-only FILE.
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline FILE* openInput(const uint8_t* data, size_t size)
{
    static char empty[1];
    return fmemopen(size ? const_cast<uint8_t*>(data) : reinterpret_cast<uint8_t*>(empty), size, "rb");
}
