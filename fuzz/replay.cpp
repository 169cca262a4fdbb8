// Runs saved inputs through one fuzz harness without libFuzzer, so that the
// native tests replay the seed corpus and every finding on each run: an input
// that once crashed a harness keeps failing the tests until it is fixed.
// Usage: fuzz_replay_HARNESS CORPUS_DIR [FINDINGS_DIR]
// All files of CORPUS_DIR are run, and those of FINDINGS_DIR whose names begin
// with the harness name and a dash (libFuzzer's artifact prefix in fuzz/run.sh).
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

// The limits fuzz/run.sh gives libFuzzer (-timeout=10, -rss_limit_mb=1024,
// which also refuses a single allocation above it): an input that hangs or
// exhausts memory there fails here too, instead of replaying as a pass. The
// fuzzers' frames live on the fake stack, so a pointer into a returned frame
// fails here as there.
constexpr unsigned InputSeconds = 10;
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024:allocator_may_return_null=0:hard_rss_limit_mb=1024:"
           "detect_stack_use_after_return=1";
}

namespace {

void inputTimedOut(int)
{
    static const char text[] = "an input ran longer than the time-out\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(1);
}

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    uint8_t block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    bool read = !ferror(file);
    fclose(file);
    return read;
}

// Runs every regular file of folder whose name starts with prefix; returns
// how many ran, or -1 when one could not be read.
int replayFolder(const std::string& folder, const std::string& prefix)
{
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return 0;
    int count = 0;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name[0] == '.' || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::vector<uint8_t> bytes;
        if (!readWhole(folder + "/" + name, bytes)) {
            fprintf(stderr, "cannot read %s/%s\n", folder.c_str(), name.c_str());
            count = -1;
            break;
        }
        printf("%s/%s (%zu bytes)\n", folder.c_str(), name.c_str(), bytes.size());
        fflush(stdout);
        alarm(InputSeconds);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        alarm(0);
        ++count;
    }
    closedir(listing);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGALRM, inputTimedOut);
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s CORPUS_DIR [FINDINGS_DIR]\n", argv[0]);
        return 2;
    }
    int seeds = replayFolder(argv[1], "");
    if (seeds <= 0) {
        fprintf(stderr, "no inputs in %s\n", argv[1]);
        return 1;
    }
    int findings = argc == 3 ? replayFolder(argv[2], std::string(HARNESS_NAME) + "-") : 0;
    if (findings < 0)
        return 1;
    printf("%d seeds and %d findings replayed\n", seeds, findings);
    return 0;
}
