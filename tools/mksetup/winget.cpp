// The winget manifests of a built setup: everything from the setup file
// itself (its package's header, its PE header, its bytes' SHA-256) and the
// command line switches and exit codes of the stub.
#include "winget.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>
#include "common.h"
#include "format/payload_seal.h"
#include "image_reader.h"
#include "package_writer.h"
#include "report/status_codes.h"
#include "sha256.h"
#include "tool_output.h"

namespace {

const char ManifestVersion[] = "1.12.0";
const char DefaultLocale[] = "en-US";

// The stub's command line, as winget passes it: the folder last, unquoted.
const char* const installerSwitches[][2] = {
    {"Silent", "/S"},
    {"SilentWithProgress", "/PASSIVE"},
    {"InstallLocation", "/D=<INSTALLPATH>"},
    {"Log", "/LOG=<LOGPATH>"},
};

// The stub's failure exit codes and what winget tells its user of each. A
// damaged setup and an install failed part-way have no answer of winget's:
// left out, winget reports them as a failure with their number.
struct ReturnCode {
    int code;
    const char* response;
};
const ReturnCode returnCodes[] = {
    {ExitCode::Cancelled, "cancelledByUser"},
    {ExitCode::BadCommandLine, "invalidParameter"},
    {ExitCode::SystemNotSupported, "systemNotSupported"},
    {ExitCode::DiskFull, "diskFull"},
    {ExitCode::FileInUse, "fileInUse"},
    {ExitCode::AlreadyRunning, "installInProgress"},
    {ExitCode::NewerInstalled, "downgrade"},
};

// Limits of the schemas, in characters.
const size_t IdPartMax = 32;
const size_t ShortDescriptionMax = 256;
const size_t LicenseMin = 3;
const size_t LicenseMax = 512;
const size_t UrlMax = 2048;

// The code points of UTF-8 text; false on a byte sequence that is no UTF-8.
bool decodeUtf8(const std::string& text, std::vector<uint32_t>& points)
{
    points.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra = lead < 0x80 ? 0 : lead >> 5 == 6 ? 1 : lead >> 4 == 14 ? 2 : lead >> 3 == 30 ? 3 : 4;
        if (extra > 3 || text.size() - i <= extra)
            return false;
        uint32_t point = extra ? lead & (0x3F >> extra) : lead;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 2)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
            return false;
        points.push_back(point);
        i += extra + 1;
    }
    return true;
}

size_t characters(const std::string& text)
{
    std::vector<uint32_t> points;
    decodeUtf8(text, points);
    return points.size();
}

// A text as a YAML double-quoted scalar, so that no character of it (a
// colon, a quote, a leading dash or hash) can change the document: what YAML
// does not take raw (controls, C1 controls, line and paragraph separators, a
// byte order mark) and the quote and backslash are escaped. Null for text
// that is no UTF-8.
bool yamlQuoted(const std::string& text, std::string& quoted)
{
    std::vector<uint32_t> points;
    if (!decodeUtf8(text, points))
        return false;
    quoted = "\"";
    size_t at = 0;
    for (uint32_t point : points) {
        size_t length = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        char escape[12] = "";
        if (point == '"' || point == '\\')
            snprintf(escape, sizeof escape, "\\%c", char(point));
        else if (point < 0x20 || (point >= 0x7F && point < 0xA0))
            snprintf(escape, sizeof escape, "\\x%02X", point);
        else if (point == 0x2028 || point == 0x2029 || point == 0xFEFF)
            snprintf(escape, sizeof escape, "\\u%04X", point);
        if (escape[0])
            quoted += escape;
        else
            quoted.append(text, at, length);
        at += length;
    }
    quoted += '"';
    return true;
}

// One part of a package identifier from a name of the setup (Windows-1252
// text as UTF-8): its letters and digits, '-' and '_' between them, at most
// 32 characters; what the identifier forbids (blanks, dots, the characters a
// file name cannot hold) and other punctuation are left out.
std::string identifierPart(const std::string& name)
{
    std::vector<uint32_t> points;
    decodeUtf8(name, points);
    std::vector<std::string> kept;
    size_t at = 0;
    for (uint32_t point : points) {
        size_t length = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        bool joiner = point == '-' || point == '_';
        bool letter = (point >= '0' && point <= '9') || (point >= 'A' && point <= 'Z') ||
                      (point >= 'a' && point <= 'z') || (point >= 0xC0 && point < 0x2000 && point != 0xD7 && point != 0xF7);
        if (letter || (joiner && !kept.empty()))
            kept.push_back(name.substr(at, length));
        at += length;
    }
    if (kept.size() > IdPartMax)
        kept.resize(IdPartMax);
    while (!kept.empty() && (kept.back() == "-" || kept.back() == "_"))
        kept.pop_back();
    std::string part;
    for (const std::string& character : kept)
        part += character;
    return part;
}

// The identifier's rule: two to eight parts joined by dots, each 1 to 32
// characters, none a blank or any of \ / : * ? " < > | or a control character.
bool isPackageIdentifier(const std::string& id)
{
    std::vector<uint32_t> points;
    if (id.size() > 128 || !decodeUtf8(id, points))
        return false;
    size_t parts = 1;
    size_t length = 0;
    for (uint32_t point : points) {
        if (point == '.') {
            if (length == 0)
                return false;
            ++parts;
            length = 0;
            continue;
        }
        if (point <= ' ' || strchr("\\/:*?\"<>|", int(point < 0x80 ? point : 'a')) || point == 0xA0 ||
            point == 0x1680 || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 || point == 0x2029 ||
            point == 0x202F || point == 0x205F || point == 0x3000 || point == 0xFEFF || ++length > IdPartMax)
            return false;
    }
    return length > 0 && parts >= 2 && parts <= 8;
}

bool hasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The option's text as UTF-8: a Windows command line is in the ANSI code page.
std::string optionText(const char* text)
{
    return localPathToUtf8(text);
}

bool isHttpUrl(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos || url.size() == scheme + 3 || url.size() > UrlMax || hasControl(url) ||
        url.find(' ') != std::string::npos)
        return false;
    std::string name = url.substr(0, scheme);
    for (char& c : name)
        c = char(tolower(static_cast<unsigned char>(c)));
    return name == "http" || name == "https";
}

// A manifest as it is written: lines of "key: value", values quoted.
struct Document {
    std::string text;
    bool ok = true;

    // The head every manifest of the package has.
    void start(const char* type, const std::string& id, const std::string& version)
    {
        text = "# Written by mksetup winget.\n"
               "# yaml-language-server: $schema=https://aka.ms/winget-manifest." +
               std::string(type) + "." + ManifestVersion + ".schema.json\n\n";
        quoted("", "PackageIdentifier", id);
        quoted("", "PackageVersion", version);
    }
    // value as it stands: a keyword of the schema or a number.
    void plain(const char* indent, const char* key, const std::string& value)
    {
        text += std::string(indent) + key + ": " + value + "\n";
    }
    void quoted(const char* indent, const char* key, const std::string& value)
    {
        std::string scalar;
        ok = yamlQuoted(value, scalar) && ok;
        plain(indent, key, scalar);
    }
    void open(const char* indent, const char* key) { text += std::string(indent) + key + ":\n"; }
    void end(const char* type)
    {
        plain("", "ManifestType", type);
        plain("", "ManifestVersion", ManifestVersion);
    }
};

struct Manifests {
    const WingetOptions* options;
    std::string id;
    Document version, locale, installer;
};

// The setup's text fields the manifests need, checked against winget's limits.
bool checkedText(const char* key, const char* stored, size_t low, std::string& text)
{
    text = ansiToUtf8(stored);
    if (text.empty())
        return refuse("the setup has no %s, which winget needs: give it in its manifest's [Product]", key);
    if (characters(text) < low)
        return refuse("the setup's %s \"%s\" is too short: winget takes at least %zu characters", key, text.c_str(),
                      low);
    return true;
}

// The short description winget shows in a list: the setup's comments, cut
// at a blank when longer than the schema takes (the whole text then goes
// into Description).
std::string shortDescription(const std::string& comments)
{
    std::vector<uint32_t> points;
    decodeUtf8(comments, points);
    if (points.size() <= ShortDescriptionMax)
        return comments;
    size_t keep = 0;
    size_t bytes = 0;
    size_t blankBytes = 0;
    for (uint32_t point : points) {
        if (keep == ShortDescriptionMax - 3)
            break;
        if (point == ' ')
            blankBytes = bytes;
        bytes += point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        ++keep;
    }
    return comments.substr(0, blankBytes ? blankBytes : bytes) + "...";
}

bool compose(const VerifiedSetup& setup, void* context)
{
    Manifests& manifests = *static_cast<Manifests*>(context);
    const WingetOptions& options = *manifests.options;
    const SetupData& data = setup.data;

    std::string name, publisher, version, comments;
    if (!checkedText("ProductName", data.productName, 2, name) ||
        !checkedText("Publisher", data.publisher, 2, publisher) ||
        !checkedText("ProductVersion", data.productVersion, 1, version) ||
        !checkedText("Comments", data.comments, 3, comments))
        return false;
    if (strpbrk(version.c_str(), "\\/:*?\"<>|") || hasControl(version))
        return refuse("the setup's ProductVersion \"%s\" holds a character winget's versions cannot: \\ / : * ? \" < > |",
                      version.c_str());
    if (!setup.pe)
        return refuse("%s has no PE header", setup.path);
    const char* architecture = setup.pe->machine == PeMachineI386    ? "x86"
                               : setup.pe->machine == PeMachineAmd64 ? "x64"
                                                                     : nullptr;
    if (!architecture)
        return refuse("%s is built for machine 0x%04X, neither x86 nor x64", setup.path, setup.pe->machine);

    if (options.id) {
        manifests.id = optionText(options.id);
    } else {
        manifests.id = identifierPart(publisher) + "." + identifierPart(name);
        if (!isPackageIdentifier(manifests.id))
            return refuse("no package identifier can be made from the setup's Publisher \"%s\" and ProductName "
                          "\"%s\": give one with --id Publisher.Product",
                          publisher.c_str(), name.c_str());
    }
    unsigned char digest[DigestSize];
    if (!sha256FileRange(setup.file, 0, setup.size, digest))
        return refuse("cannot read %s: %s", setup.path, systemReason().c_str());

    // What winget compares with the installed-programs entry the stub writes:
    // its key under ...\Uninstall is the product's name.
    std::string displayName = ansiToUtf8(data.displayName);
    std::string displayVersion = ansiToUtf8(data.displayVersion);

    Document& v = manifests.version;
    v.start("version", manifests.id, version);
    v.plain("", "DefaultLocale", DefaultLocale);
    v.end("version");

    Document& l = manifests.locale;
    l.start("defaultLocale", manifests.id, version);
    l.plain("", "PackageLocale", DefaultLocale);
    l.quoted("", "Publisher", publisher);
    std::string support = ansiToUtf8(data.helpLink);
    if (isHttpUrl(support))
        l.quoted("", "PublisherSupportUrl", support);
    l.quoted("", "PackageName", name);
    std::string home = ansiToUtf8(data.urlInfoAbout);
    if (isHttpUrl(home))
        l.quoted("", "PackageUrl", home);
    l.quoted("", "License", optionText(options.license));
    std::string summary = shortDescription(comments);
    l.quoted("", "ShortDescription", summary);
    if (summary != comments)
        l.quoted("", "Description", comments);
    l.end("defaultLocale");

    Document& i = manifests.installer;
    i.start("installer", manifests.id, version);
    i.plain("", "InstallerType", "exe");
    i.plain("", "Scope", "machine");
    i.open("", "InstallModes");
    for (const char* mode : {"interactive", "silent", "silentWithProgress"})
        i.text += std::string("- ") + mode + "\n";
    i.open("", "InstallerSwitches");
    for (const auto& entry : installerSwitches)
        i.quoted("  ", entry[0], entry[1]);
    i.open("", "ExpectedReturnCodes");
    for (const ReturnCode& entry : returnCodes) {
        i.plain("- ", "InstallerReturnCode", std::to_string(entry.code));
        i.plain("  ", "ReturnResponse", entry.response);
    }
    // Only 0 means success: no InstallerSuccessCodes.
    i.plain("", "UpgradeBehavior", "install");
    i.quoted("", "ProductCode", name);
    i.open("", "AppsAndFeaturesEntries");
    const char* indent = "- ";
    for (const auto& value : {std::make_pair("DisplayName", displayName), std::make_pair("Publisher", publisher),
                              std::make_pair("DisplayVersion", displayVersion), std::make_pair("ProductCode", name)}) {
        if (value.second.empty())
            continue;
        i.quoted(indent, value.first, value.second);
        indent = "  ";
    }
    // The stub's manifest asks for administrator rights: it raises the prompt itself.
    i.plain("", "ElevationRequirement", "elevatesSelf");
    i.open("", "Installers");
    i.plain("- ", "Architecture", architecture);
    i.quoted("  ", "InstallerUrl", optionText(options.url));
    i.plain("  ", "InstallerSha256", hexText(digest, DigestSize));
    i.end("installer");
    if (!v.ok || !l.ok || !i.ok)
        return refuse("a text for the manifests is not UTF-8");
    return true;
}

bool writeText(const std::filesystem::path& path, const std::string& text)
{
    FILE* file = fopen(path.string().c_str(), "wb");
    if (!file)
        return refuse("cannot write %s: %s", path.string().c_str(), systemReason().c_str());
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!written)
        refuse("cannot write %s: %s", path.string().c_str(), systemReason().c_str());
    if (fclose(file) != 0 && written)
        written = refuse("cannot write %s: %s", path.string().c_str(), systemReason().c_str());
    return written;
}

}  // namespace

const char* wingetOptionProblem(const WingetOptions& options)
{
    if (!options.setupPath)
        return "no setup file given";
    if (!options.url)
        return "--url is required: the address winget downloads the setup from";
    if (!isHttpUrl(optionText(options.url)))
        return "--url takes an http:// or https:// address without blanks";
    std::string license = optionText(options.license);
    std::vector<uint32_t> points;
    if (!decodeUtf8(license, points) || points.size() < LicenseMin || points.size() > LicenseMax || hasControl(license))
        return "--license takes a text of 3 to 512 characters";
    if (options.id && !isPackageIdentifier(optionText(options.id)))
        return "--id takes two to eight parts joined by dots (Publisher.Product), each 1 to 32 characters, "
               "without blanks or \\ / : * ? \" < > |";
    return nullptr;
}

int writeWingetManifests(const WingetOptions& options)
{
    Manifests manifests{&options, std::string(), {}, {}, {}};
    if (!useVerifiedSetup(options.setupPath, compose, &manifests))
        return ExitRefused;
    namespace fs = std::filesystem;
    fs::path folder = options.outputFolder ? fs::path(options.outputFolder) : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        refuse("cannot make the folder %s: %s", folder.string().c_str(), error.message().c_str());
        return ExitWriteFailed;
    }
    // Named as the community repository names them.
    const std::pair<fs::path, const Document*> files[] = {
        {fs::u8path(manifests.id + ".yaml"), &manifests.version},
        {fs::u8path(manifests.id + ".locale." + DefaultLocale + ".yaml"), &manifests.locale},
        {fs::u8path(manifests.id + ".installer.yaml"), &manifests.installer},
    };
    for (size_t n = 0; n < std::size(files); ++n) {
        fs::path path = folder / files[n].first;
        if (!writeText(path, files[n].second->text)) {
            // No manifest without the others.
            for (size_t k = 0; k <= n; ++k)
                fs::remove(folder / files[k].first, error);
            return ExitWriteFailed;
        }
    }
    for (const auto& file : files)
        printf("%s\n", (folder / file.first).string().c_str());
    return ExitDone;
}
