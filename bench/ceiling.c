/* The physical limit for extraction: the same files deflated in memory first
 * (not timed), then inflated with large buffers to files on the given disk
 * (timed), creating their folders as it goes.
 *   ceiling LEVEL SOURCE_DIR TARGET_DIR   prints "seconds bytes files" */
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

typedef struct {
    char *name; /* relative to the source folder */
    unsigned char *packed;
    uLongf packedSize;
    uLong size;
} Entry;

static Entry *entries;
static size_t count, capacity;
static size_t sourceLength;
static int level;

static int collect(const char *path, const struct stat *st, int type, struct FTW *ftw)
{
    (void)ftw;
    if (type != FTW_F)
        return 0;
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1024;
        entries = realloc(entries, capacity * sizeof *entries);
    }
    Entry *e = &entries[count++];
    e->name = strdup(path + sourceLength + 1);
    e->size = (uLong)st->st_size;
    unsigned char *raw = malloc(e->size ? e->size : 1);
    FILE *f = fopen(path, "rb");
    if (!f || fread(raw, 1, e->size, f) != e->size) {
        perror(path);
        exit(1);
    }
    fclose(f);
    e->packedSize = compressBound(e->size);
    e->packed = malloc(e->packedSize);
    if (compress2(e->packed, &e->packedSize, raw, e->size, level) != Z_OK) {
        fprintf(stderr, "%s: deflate failed\n", path);
        exit(1);
    }
    free(raw);
    return 0;
}

static void makeParents(char *path)
{
    for (char *p = strchr(path + 1, '/'); p; p = strchr(p + 1, '/')) {
        *p = 0;
        if (mkdir(path, 0755) != 0 && errno != EEXIST) {
            perror(path);
            exit(1);
        }
        *p = '/';
    }
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: ceiling LEVEL SOURCE_DIR TARGET_DIR\n");
        return 2;
    }
    level = atoi(argv[1]);
    sourceLength = strlen(argv[2]);
    if (nftw(argv[2], collect, 32, FTW_PHYS) != 0)
        return 1;

    static unsigned char out[1 << 18];
    char path[4096];
    unsigned long long total = 0;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (size_t i = 0; i < count; i++) {
        snprintf(path, sizeof path, "%s/%s", argv[3], entries[i].name);
        makeParents(path);
        FILE *f = fopen(path, "wb");
        if (!f) {
            perror(path);
            return 1;
        }
        z_stream z;
        memset(&z, 0, sizeof z);
        inflateInit(&z);
        z.next_in = entries[i].packed;
        z.avail_in = (uInt)entries[i].packedSize;
        int rc;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                fprintf(stderr, "%s: inflate failed\n", path);
                return 1;
            }
            fwrite(out, 1, sizeof out - z.avail_out, f);
        } while (rc != Z_STREAM_END);
        total += z.total_out;
        inflateEnd(&z);
        if (fclose(f) != 0) {
            perror(path);
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%.3f %llu %zu\n", (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9, total, count);
    return 0;
}
