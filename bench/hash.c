/* SHA-256 throughput of the system's CNG under Wine, read as the setup reads
 * its package (C library reads of 1 MiB into BCryptHashData): a pass that
 * only reads, then one that reads and hashes, each timed alone.
 *   hash.exe FILE
 * Prints "bytes read-seconds hash-seconds hash-MB/s sha256" (MB: 10^6 bytes).
 * Exit: 1 when the file or the hash cannot be opened. */
#include <windows.h>
#include <bcrypt.h>
#include <stdio.h>
#include <stdlib.h>

#define READ_SIZE (1024 * 1024)

static double seconds(LARGE_INTEGER start)
{
    LARGE_INTEGER end, frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    return (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart;
}

/* Returns the bytes read, -1 on failure; with a hash handle, hashes them too. */
static long long pass(const char* path, unsigned char* buffer, BCRYPT_HASH_HANDLE hash)
{
    FILE* file = fopen(path, "rb");
    long long total = 0;
    size_t got;
    if (!file)
        return -1;
    while ((got = fread(buffer, 1, READ_SIZE, file)) > 0) {
        if (hash && BCryptHashData(hash, buffer, (ULONG)got, 0) != 0) {
            fclose(file);
            return -1;
        }
        total += got;
    }
    fclose(file);
    return total;
}

int main(int argc, char** argv)
{
    BCRYPT_ALG_HANDLE algorithm;
    BCRYPT_HASH_HANDLE hash;
    unsigned char digest[32];
    unsigned char* buffer = malloc(READ_SIZE);
    LARGE_INTEGER start;
    double readSeconds, hashSeconds;
    long long bytes;
    int i;
    if (argc != 2 || !buffer)
        return 1;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, NULL, 0) != 0 ||
        BCryptCreateHash(algorithm, &hash, NULL, 0, NULL, 0, 0) != 0)
        return 1;
    /* The reads alone first: they also bring the file into the page cache
     * for the timed hash, as the setup finds its own image there. */
    QueryPerformanceCounter(&start);
    if (pass(argv[1], buffer, NULL) < 0)
        return 1;
    readSeconds = seconds(start);
    QueryPerformanceCounter(&start);
    bytes = pass(argv[1], buffer, hash);
    if (bytes < 0 || BCryptFinishHash(hash, digest, sizeof digest, 0) != 0)
        return 1;
    hashSeconds = seconds(start);
    printf("%lld %.3f %.3f %.1f ", bytes, readSeconds, hashSeconds, bytes / hashSeconds / 1e6);
    for (i = 0; i < 32; ++i)
        printf("%02x", digest[i]);
    printf("\n");
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return 0;
}
