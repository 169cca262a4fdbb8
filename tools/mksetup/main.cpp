// mksetup: packs a product into a setup file behind the stub, and reads setup
// files and uninstallers back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "mksetup.h"

namespace {

const char Usage[] =
    "usage: mksetup build MANIFEST --stub STUB -o SETUP.exe [--level 0-9] [--jobs N]\n"
    "       mksetup inspect FILE [--json]\n"
    "       mksetup verify SETUP.exe\n";

int usage(const char* problem)
{
    if (problem)
        fprintf(stderr, "mksetup: %s\n", problem);
    fputs(Usage, stderr);
    return 2;
}

// A whole decimal number from low to high, or -1.
long number(const char* text, long low, long high)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        return -1;
    return value;
}

int build(int argc, char** argv)
{
    unsigned hardware = std::thread::hardware_concurrency();
    BuildOptions options{nullptr, nullptr, nullptr, 9, hardware ? hardware : 1};
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(arg, "--stub") == 0 && hasValue) {
            options.stubPath = argv[++i];
        } else if (strcmp(arg, "-o") == 0 && hasValue) {
            options.outputPath = argv[++i];
        } else if (strcmp(arg, "--level") == 0 && hasValue) {
            long level = number(argv[++i], 0, 9);
            if (level < 0)
                return usage("--level takes 0 to 9");
            options.level = int(level);
        } else if (strcmp(arg, "--jobs") == 0 && hasValue) {
            long jobs = number(argv[++i], 1, 256);
            if (jobs < 0)
                return usage("--jobs takes 1 to 256");
            options.jobs = unsigned(jobs);
        } else if (arg[0] == '-' || options.manifestPath) {
            fprintf(stderr, "mksetup: unexpected argument %s\n", arg);
            return usage(nullptr);
        } else {
            options.manifestPath = arg;
        }
    }
    if (!options.manifestPath || !options.stubPath || !options.outputPath)
        return usage("build needs a manifest, --stub and -o");
    return buildSetup(options) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage(nullptr);
    const char* command = argv[1];
    if (strcmp(command, "build") == 0)
        return build(argc, argv);
    if (strcmp(command, "inspect") == 0) {
        bool json = argc == 4 && strcmp(argv[3], "--json") == 0;
        if (argc != 3 && !json)
            return usage(nullptr);
        return inspectImage(argv[2], json) ? 0 : 1;
    }
    if (strcmp(command, "verify") == 0) {
        if (argc != 3)
            return usage(nullptr);
        return verifySetup(argv[2]) ? 0 : 1;
    }
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        fputs(Usage, stdout);
        return 0;
    }
    return usage("unknown command");
}
