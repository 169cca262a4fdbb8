/*
 * Hashes a range of a file with SHA-256 through whichever system interface starts, CNG first and
 * CryptoAPI second. startHash fills a SystemHash, addToHash and finishHash pick the interface by
 * whether cngHash is set, and endHash releases whatever either one holds. hashFileRange runs that
 * sequence block by block and posts its progress in one counter shared by the whole process, which
 * hashProgress can read from another thread.
 */
#include "app/system_hash.h"
#include <bcrypt.h>
#include <wincrypt.h>
#include <cstdlib>
#include "app/library_search.h"
#include "format/file_words.h"

namespace {

// Large enough that the system's call overhead vanishes beside the hashing,
// small enough for a progress bar to move.
constexpr size_t ReadSize = 1024 * 1024;

volatile LONG progress = 0;

// One running hash of either kind.
struct SystemHash {
    // CNG
    HMODULE cngLibrary = nullptr;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE cngHash = nullptr;
    // The memory cngHash works in; it must stay allocated until that hash is destroyed.
    unsigned char* hashObject = nullptr;
    decltype(&BCryptHashData) cngHashData = nullptr;
    decltype(&BCryptFinishHash) cngFinishHash = nullptr;
    decltype(&BCryptDestroyHash) cngDestroyHash = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) cngCloseAlgorithm = nullptr;
    // CryptoAPI
    HCRYPTPROV provider = 0;
    HCRYPTHASH apiHash = 0;
};

// The last parameter only lends its type, so the pointer gets the signature the system header
// declares. It is null when the library lacks the name.
template <typename Function>
Function procOf(HMODULE library, const char* name, Function)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

bool startCngHash(SystemHash& hash)
{
    hash.cngLibrary = loadSystemLibrary("bcrypt.dll");
    if (!hash.cngLibrary)
        return false;
    auto openAlgorithm = procOf(hash.cngLibrary, "BCryptOpenAlgorithmProvider", &BCryptOpenAlgorithmProvider);
    auto getProperty = procOf(hash.cngLibrary, "BCryptGetProperty", &BCryptGetProperty);
    auto createHash = procOf(hash.cngLibrary, "BCryptCreateHash", &BCryptCreateHash);
    hash.cngHashData = procOf(hash.cngLibrary, "BCryptHashData", &BCryptHashData);
    hash.cngFinishHash = procOf(hash.cngLibrary, "BCryptFinishHash", &BCryptFinishHash);
    hash.cngDestroyHash = procOf(hash.cngLibrary, "BCryptDestroyHash", &BCryptDestroyHash);
    hash.cngCloseAlgorithm = procOf(hash.cngLibrary, "BCryptCloseAlgorithmProvider", &BCryptCloseAlgorithmProvider);
    // All are checked before the first handle is opened, so endHash can call the close functions
    // whenever a handle is set.
    if (!openAlgorithm || !getProperty || !createHash || !hash.cngHashData || !hash.cngFinishHash ||
        !hash.cngDestroyHash || !hash.cngCloseAlgorithm)
        return false;
    if (openAlgorithm(&hash.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        // endHash closes whatever is not null, so a failed open must leave no handle value behind.
        hash.algorithm = nullptr;
        return false;
    }
    // Systems before Windows 7 want the hash object's memory from the caller.
    DWORD objectSize = 0;
    ULONG got = 0;
    if (getProperty(hash.algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize,
                    &got, 0) != 0)
        return false;
    // malloc(0) may return null, which would look like exhausted memory.
    hash.hashObject = static_cast<unsigned char*>(malloc(objectSize ? objectSize : 1));
    if (!hash.hashObject || createHash(hash.algorithm, &hash.cngHash, hash.hashObject, objectSize, nullptr, 0, 0) != 0) {
        hash.cngHash = nullptr;
        return false;
    }
    return true;
}

bool startApiHash(SystemHash& hash)
{
    if (!CryptAcquireContextA(&hash.provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        hash.provider = 0;
        return false;
    }
    if (!CryptCreateHash(hash.provider, CALG_SHA_256, 0, 0, &hash.apiHash)) {
        hash.apiHash = 0;
        return false;
    }
    return true;
}

// The order matters: the hash goes before its algorithm and its memory, and the library goes after
// both, since the functions called for them lie in it. The reset at the end makes a second call do
// nothing and the object fit for another start.
void endHash(SystemHash& hash)
{
    if (hash.cngHash)
        hash.cngDestroyHash(hash.cngHash);
    if (hash.algorithm)
        hash.cngCloseAlgorithm(hash.algorithm, 0);
    free(hash.hashObject);
    if (hash.cngLibrary)
        FreeLibrary(hash.cngLibrary);
    if (hash.apiHash)
        CryptDestroyHash(hash.apiHash);
    if (hash.provider)
        CryptReleaseContext(hash.provider, 0);
    hash = SystemHash();
}

bool startHash(SystemHash& hash)
{
    if (startCngHash(hash))
        return true;
    // A CNG start that failed halfway may still hold the library or the algorithm. Afterwards
    // cngHash is null, which sends the later calls to CryptoAPI.
    endHash(hash);
    if (startApiHash(hash))
        return true;
    endHash(hash);
    return false;
}

bool addToHash(SystemHash& hash, unsigned char* data, DWORD size)
{
    if (hash.cngHash)
        return hash.cngHashData(hash.cngHash, data, size, 0) == 0;
    return CryptHashData(hash.apiHash, data, size, 0) != FALSE;
}

bool finishHash(SystemHash& hash, unsigned char* digest)
{
    if (hash.cngHash)
        return hash.cngFinishHash(hash.cngHash, digest, DigestSize, 0) == 0;
    DWORD size = DigestSize;
    return CryptGetHashParam(hash.apiHash, HP_HASHVAL, digest, &size, 0) && size == DigestSize;
}

}  // namespace

bool hashFileRange(FILE* file, uint64_t start, uint64_t length, unsigned char* digest)
{
    InterlockedExchange(&progress, 0);
    SystemHash hash;
    unsigned char* buffer = static_cast<unsigned char*>(malloc(ReadSize));
    bool hashed = buffer && startHash(hash) && seekTo(file, start);
    uint64_t done = 0;
    // For a length of 2,500,000 the reads are 1,048,576, 1,048,576 and 402,848 bytes, and progress
    // shows 419, 838 and 1000. With a length of 0 the loop and its division are skipped, and
    // digest gets the hash of no data.
    while (hashed && done < length) {
        size_t wanted = length - done < ReadSize ? size_t(length - done) : ReadSize;
        hashed = fread(buffer, 1, wanted, file) == wanted && addToHash(hash, buffer, DWORD(wanted));
        done += wanted;
        InterlockedExchange(&progress, LONG(done * 1000 / length));
    }
    hashed = hashed && finishHash(hash, digest);
    endHash(hash);
    free(buffer);
    return hashed;
}

bool systemHashAvailable()
{
    SystemHash hash;
    bool available = startHash(hash);
    endHash(hash);
    return available;
}

LONG hashProgress()
{
    // Exchanging 0 for 0 changes nothing and returns the value in one atomic read.
    return InterlockedCompareExchange(&progress, 0, 0);
}
