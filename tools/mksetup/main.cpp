// mksetup: packs a product into a setup file behind the stub, and reads setup
// files and uninstallers back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#endif
#include "mksetup.h"

namespace {

#ifdef MKSETUP_LIBDEFLATE
#define LEVELS "0-12"
#define LEVEL_HELP "--level 10 to 12 compress with libdeflate: smallest, slower.\n"
#else
#define LEVELS "0-9"
#define LEVEL_HELP ""
#endif

const char Usage[] =
    "usage: mksetup build MANIFEST [--stub STUB] -o SETUP.exe [--level " LEVELS "] [--jobs N] [--quiet]\n"
    "       mksetup inspect FILE [--json]\n"
    "       mksetup verify FILE [--quiet]\n"
    "\n"
    "build packs the files a manifest names behind the stub; without --stub it\n"
    "takes the stub installed with mksetup (" MKSETUP_STUB_FROM_BIN " from its folder).\n"
    "inspect shows a setup file or an uninstaller; verify checks one.\n"
    "--quiet shows errors and warnings only (progress shows on a terminal only).\n" LEVEL_HELP
    "\n"
    "exit codes: 0 done; 1 input refused, damaged or not found (nothing written);\n"
    "            2 usage; 3 the output could not be written\n";

int usage(const char* problem)
{
    if (problem)
        fprintf(stderr, "mksetup: %s\n", problem);
    fputs(Usage, stderr);
    return ExitUsage;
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

// The stub installed with the packer, found from this program's own folder.
std::string installedStub()
{
    namespace fs = std::filesystem;
    fs::path self;
#ifdef _WIN32
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    self = path;
#else
    std::error_code error;
    self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
#endif
    return (self.parent_path() / MKSETUP_STUB_FROM_BIN).lexically_normal().string();
}

int build(int argc, char** argv)
{
    unsigned hardware = std::thread::hardware_concurrency();
    BuildOptions options{nullptr, nullptr, nullptr, 9, hardware ? hardware : 1, false};
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(arg, "--stub") == 0 && hasValue) {
            options.stubPath = argv[++i];
        } else if (strcmp(arg, "-o") == 0 && hasValue) {
            options.outputPath = argv[++i];
        } else if (strcmp(arg, "--level") == 0 && hasValue) {
            long level = number(argv[++i], 0, MaxLevel);
            if (level < 0)
                return usage(MaxLevel > ZlibMaxLevel ? "--level takes 0 to 12"
                                                     : "--level takes 0 to 9 (this build has no libdeflate)");
            options.level = int(level);
        } else if (strcmp(arg, "--jobs") == 0 && hasValue) {
            long jobs = number(argv[++i], 1, 256);
            if (jobs < 0)
                return usage("--jobs takes 1 to 256");
            options.jobs = unsigned(jobs);
        } else if (strcmp(arg, "--quiet") == 0) {
            options.quiet = true;
        } else if (arg[0] == '-' || options.manifestPath) {
            fprintf(stderr, "mksetup: unexpected argument %s\n", arg);
            return usage(nullptr);
        } else {
            options.manifestPath = arg;
        }
    }
    if (!options.manifestPath || !options.outputPath)
        return usage("build needs a manifest and -o");
    std::string stub;
    if (!options.stubPath) {
        stub = installedStub();
        std::error_code error;
        if (stub.empty() || !std::filesystem::is_regular_file(stub, error)) {
            refuse("no --stub given and no stub installed at %s", stub.empty() ? MKSETUP_STUB_FROM_BIN : stub.c_str());
            return ExitRefused;
        }
        options.stubPath = stub.c_str();
    }
    return buildSetup(options);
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
        return inspectImage(argv[2], json) ? ExitDone : ExitRefused;
    }
    if (strcmp(command, "verify") == 0) {
        bool quiet = argc == 4 && strcmp(argv[3], "--quiet") == 0;
        if (argc != 3 && !quiet)
            return usage(nullptr);
        return verifyImage(argv[2], quiet) ? ExitDone : ExitRefused;
    }
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        fputs(Usage, stdout);
        return ExitDone;
    }
    return usage("unknown command");
}
