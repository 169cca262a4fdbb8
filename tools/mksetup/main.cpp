// mksetup: packs a product into a setup file behind the stub, and reads setup
// files and uninstallers back.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#endif
#include "common.h"
#include "format/package_format.h"
#include "image_reader.h"
#include "package_writer.h"
#include "tool_output.h"
#include "winget.h"

namespace {

#ifdef MKSETUP_LIBDEFLATE
// Reads the command line, picks the function for the command in the first argument, and returns
// that function's result as the exit code. Version and help requests are answered before the
// dispatch. build gathers its arguments into BuildOptions for buildSetup, inspect and verify share
// fileCommand, and keys prints the table of header fields. Malformed arguments end in usage, which
// writes to stderr and yields ExitUsage.
#define LEVELS "0-12"
#define LEVEL_HELP "--level 10 to 12 compress with libdeflate: smallest, slower.\n"
#else
#define LEVELS "0-9"
#define LEVEL_HELP ""
#endif

const char Usage[] =
    "usage: mksetup build MANIFEST [--stub STUB] -o SETUP.exe [--level " LEVELS "] [--jobs N] [--quiet]\n"
    "                     [--strict] [--depfile FILE]\n"
    "       mksetup inspect FILE [--json]\n"
    "       mksetup verify FILE [--quiet]\n"
    "       mksetup winget SETUP.exe --url URL [-o FOLDER] [--id PUBLISHER.PRODUCT] [--license TEXT]\n"
    "       mksetup keys\n"
    "       mksetup --help | --version\n"
    "\n"
    "build packs the files a manifest names behind the stub; without --stub it\n"
    "takes the stub installed with mksetup (" MKSETUP_STUB_FROM_BIN " from its folder).\n"
    "inspect shows a setup file or an uninstaller; verify checks one.\n"
    "winget writes the three manifests of the Windows Package Manager for a setup\n"
    "file that verifies, into FOLDER (default: the current one, made when missing),\n"
    "the setup downloaded from URL; --id defaults to the setup's Publisher and\n"
    "ProductName, --license to \"Proprietary\".\n"
    "keys lists the manifest's [Product] keys: name, limit, kind, required or optional.\n"
    "Options may stand anywhere after the command.\n"
    "--quiet shows errors and warnings only (progress shows on a terminal only).\n"
    "--strict refuses to build on a warning as on an error.\n"
    "--depfile writes the files and folders the setup is made of as a make rule.\n" LEVEL_HELP
    "\n"
    "exit codes: 0 done; 1 input refused, damaged or not found (nothing written);\n"
    "            2 usage; 3 the output could not be written\n";

const char Commands[] = "build, inspect, verify, winget or keys";

// One line: what is wrong, and where the rest is.
int usage(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int usage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("mksetup: ", stderr);
    vfprintf(stderr, format, args);
    fputs("; mksetup --help shows the usage\n", stderr);
    va_end(args);
    return ExitUsage;
}

int unexpected(const char* command, const char* arg)
{
    if (arg[0] == '-')
        return usage("%s: unexpected argument %s, not an option of %s", command, arg, command);
    return usage("%s: unexpected argument %s", command, arg);
}

// A whole decimal number from low to high, or -1.
long number(const char* text, long low, long high)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // *text rejects an empty string and *end rejects a tail, as in "9x". A number too large for
    // long comes back as LONG_MAX and fails the upper limit. As -1 marks failure, low must not be
    // negative.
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
    // A length of MAX_PATH means the path was cut off, so it is treated like a failure.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    self = path;
#else
    std::error_code error;
    self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
#endif
    // The path is tidied as text, without touching the disk: from /opt/bin/mksetup, a relative
    // ../lib/stub.exe would give /opt/lib/stub.exe.
    return (self.parent_path() / MKSETUP_STUB_FROM_BIN).lexically_normal().string();
}

int build(int argc, char** argv)
{
    unsigned hardware = std::thread::hardware_concurrency();
    BuildOptions options{nullptr, nullptr, nullptr, 9, hardware ? hardware : 1, false, nullptr};
    // The options that take a value, and what it is.
    static const char* const valued[][2] = {
        {"--stub", "a stub"}, {"-o", "the setup file"}, {"--level", "a level"}, {"--jobs", "a count"},
        {"--depfile", "a file"}};
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        for (const auto& option : valued)
            if (!hasValue && strcmp(arg, option[0]) == 0)
                return usage("build: %s needs %s after it", option[0], option[1]);
        if (strcmp(arg, "--stub") == 0 && hasValue) {
            options.stubPath = argv[++i];
        } else if (strcmp(arg, "-o") == 0 && hasValue) {
            options.outputPath = argv[++i];
        } else if (strcmp(arg, "--level") == 0 && hasValue) {
            long level = number(argv[++i], 0, MaxLevel);
            if (level < 0)
                return usage("build: --level takes 0 to %d%s, not %s", MaxLevel,
                             MaxLevel > ZlibMaxLevel ? "" : " (this build has no libdeflate)", argv[i]);
            options.level = int(level);
        } else if (strcmp(arg, "--jobs") == 0 && hasValue) {
            long jobs = number(argv[++i], 1, 256);
            if (jobs < 0)
                return usage("build: --jobs takes 1 to 256, not %s", argv[i]);
            options.jobs = unsigned(jobs);
        } else if (strcmp(arg, "--depfile") == 0 && hasValue) {
            options.depfilePath = argv[++i];
        } else if (strcmp(arg, "--quiet") == 0) {
            options.quiet = true;
        } else if (strcmp(arg, "--strict") == 0) {
            takeWarningsAsErrors();
        } else if (arg[0] == '-' || options.manifestPath) {
            return unexpected("build", arg);
        } else {
            options.manifestPath = arg;
        }
    }
    if (!options.manifestPath || !options.outputPath)
        return usage("build needs a manifest and -o SETUP.exe");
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

// A command on one file with one flag, which may stand before or after it.
int fileCommand(int argc, char** argv, const char* flag, bool (*command)(const char* path, bool flagged))
{
    const char* path = nullptr;
    bool flagged = false;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], flag) == 0)
            flagged = true;
        else if (argv[i][0] == '-' || path)
            return unexpected(argv[1], argv[i]);
        else
            path = argv[i];
    }
    if (!path)
        return usage("%s: no file given", argv[1]);
    return command(path, flagged) ? ExitDone : ExitRefused;
}

int winget(int argc, char** argv)
{
    WingetOptions options{nullptr, nullptr, nullptr, nullptr, "Proprietary"};
    static const char* const valued[][2] = {
        {"--url", "an address"}, {"-o", "a folder"}, {"--id", "an identifier"}, {"--license", "a text"}};
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        bool known = false;
        for (const auto& option : valued) {
            if (strcmp(arg, option[0]) != 0)
                continue;
            if (!hasValue)
                return usage("winget: %s needs %s after it", option[0], option[1]);
            known = true;
        }
        if (known && strcmp(arg, "--url") == 0)
            options.url = argv[++i];
        else if (known && strcmp(arg, "-o") == 0)
            options.outputFolder = argv[++i];
        else if (known && strcmp(arg, "--id") == 0)
            options.id = argv[++i];
        else if (known)
            options.license = argv[++i];
        else if (arg[0] == '-' || options.setupPath)
            return unexpected("winget", arg);
        else
            options.setupPath = arg;
    }
    if (const char* problem = wingetOptionProblem(options))
        return usage("winget: %s", problem);
    return writeWingetManifests(options);
}

// One line a [Product] key, for scripts that write manifests: its name, the
// most characters (bytes for RequiredSpace) it takes, what it holds, and
// whether a manifest must give it.
int listKeys(int argc, char** argv)
{
    if (argc > 2)
        return unexpected("keys", argv[2]);
    static const char* const kinds[] = {"text", "product-name", "folder-name", "packed-file"};
    static_assert(std::size(kinds) == HeaderFieldKindCount, "a name for every kind");
    for (const HeaderField& f : headerFields)
        printf("%s %u %s %s\n", f.key, f.width - 1, kinds[f.kind], f.required ? "required" : "optional");
    printf("RequiredSpace %d bytes optional\n", INT32_MAX);
    return ExitDone;
}

}  // namespace

int main(int argc, char** argv)
{
    if (printedVersion("mksetup", argc, argv))
        return ExitDone;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(Usage, stdout);
            return ExitDone;
        }
    }
    if (argc < 2)
        return usage("no command given (%s)", Commands);
    const char* command = argv[1];
    if (strcmp(command, "build") == 0)
        return build(argc, argv);
    if (strcmp(command, "inspect") == 0)
        return fileCommand(argc, argv, "--json", inspectImage);
    if (strcmp(command, "verify") == 0)
        return fileCommand(argc, argv, "--quiet", verifyImage);
    if (strcmp(command, "winget") == 0)
        return winget(argc, argv);
    if (strcmp(command, "keys") == 0)
        return listKeys(argc, argv);
    return usage("unknown command \"%s\" (%s)", command, Commands);
}
