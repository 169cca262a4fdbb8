/*
 * Feeds a byte range of an open file through SHA-256 in pieces of at most ReadSize. Two Hash
 * types, one picked at compile time, offer the same start, add and finish, which must be called in
 * that order. Their destructors free the handles on every return path.
 */
#include "sha256.h"
#include <vector>
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif
#include "format/file_words.h"

namespace {

constexpr size_t ReadSize = 1024 * 1024;

#ifdef _WIN32
struct Hash {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool start() { return BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
                          BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0; }
    bool add(unsigned char* data, size_t size) { return BCryptHashData(hash, data, ULONG(size), 0) == 0; }
    bool finish(unsigned char* digest) { return BCryptFinishHash(hash, digest, DigestSize, 0) == 0; }
    ~Hash()
    {
        // The hash object goes before the provider it was made from. Either handle is still null
        // when start failed early.
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};
#else
struct Hash {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool start() { return context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1; }
    bool add(unsigned char* data, size_t size) { return EVP_DigestUpdate(context, data, size) == 1; }
    bool finish(unsigned char* digest) { return EVP_DigestFinal_ex(context, digest, nullptr) == 1; }
    ~Hash() { EVP_MD_CTX_free(context); }
};
#endif

}  // namespace

bool sha256FileRange(FILE* file, uint64_t start, uint64_t length, unsigned char* digest)
{
    Hash hash;
    std::vector<unsigned char> buffer(ReadSize);
    if (!hash.start() || !seekTo(file, start))
        return false;
    for (uint64_t done = 0; done < length;) {
        // Compared in 64 bits before narrowing, so a 32-bit size_t cannot cut the remainder: 2.5
        // MiB is read as 1, 1 and 0.5 MiB.
        size_t wanted = length - done < ReadSize ? size_t(length - done) : ReadSize;
        if (fread(buffer.data(), 1, wanted, file) != wanted || !hash.add(buffer.data(), wanted))
            return false;
        done += wanted;
    }
    return hash.finish(digest);
}
