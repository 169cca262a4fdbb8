#pragma once
// The part of the process-wide setup state that reaches files: product identity,
// shortcut lists, installed files and created links. It depends on the C library
// only, so the format code, the packer and the fuzzers share it with the stub.
#include <array>
#include <cstdint>
#include "format/node_list.h"

constexpr uint32_t SetupMarker = 0x12345678u;
constexpr uint32_t UninstallerMarker = 0x87654321u;
constexpr int PathWidth = 260;        // 259 characters and the terminator
constexpr int NameWidth = 40;
constexpr int CommentsWidth = 400;
constexpr int ShortcutTextWidth = 100;
constexpr int RelativeNameWidth = 100;
constexpr int LicenseWidth = 3000;
constexpr int EntryPointWidth = 100;
constexpr int DescriptionWidth = 100;
// A text loaded from the string table, terminator included: longer ones are cut.
constexpr int TextWidth = 330;

enum PageId : int32_t {
    MaintenancePage = 0,
    WelcomePage,
    LicensePage,
    DestinationPage,
    ProgramGroupPage,
    TasksPage,
    ReadyPage,
    UninstallPage,
    ProgressPage,
    FinishPage,
    PageCount
};
// The shortcut sets: each a list, a create flag and the links made from it,
// below in package order; every table of the sets has this many rows.
constexpr int ShortcutSectionCount = 4;

struct ShortcutSpec {
    char name[ShortcutTextWidth];
    char target[ShortcutTextWidth];
};

struct ShortcutNode {
    ShortcutSpec shortcut;
    ShortcutNode* next;
};

struct GroupEntry {
    char name[NameWidth];
    GroupEntry* next;
};

struct FileNameNode {
    char name[RelativeNameWidth];
    FileNameNode* next;
};

struct LinkNode {
    char path[PathWidth];
    LinkNode* next;
};

// One thing an install registers outside its folder: a component (a packed
// module placed and registered) or a file type. The kind decides which
// fields count; the rest stay empty.
enum RegistrationKind : uint32_t {
    SampleGrabberKind = 1,  // the module moved into the system folder, its filter class written by hand
    ServerKind,             // the module's DllRegisterServer, a negative result a failure
    EntryPointKind,         // an entry point of the module, called without arguments, its result ignored
    FileTypeKind,
};
enum ModulePlacement : uint32_t { ModuleInPlace, ModuleCopied, ModuleMoved };

struct Registration {
    uint32_t kind;
    // A component.
    uint32_t placement;
    uint32_t withCom;
    char module[RelativeNameWidth];
    char entryPoint[EntryPointWidth];
    // A file type.
    char extension[NameWidth];
    char progId[NameWidth];
    char description[DescriptionWidth];
    char program[RelativeNameWidth];
    char icon[RelativeNameWidth];
    int32_t iconIndex;
};

struct RegistrationNode {
    Registration entry;
    RegistrationNode* next;
};

using ShortcutList = NodeList<ShortcutNode>;
using RegistrationList = NodeList<RegistrationNode>;
using GroupList = NodeList<GroupEntry>;
using FileNameList = NodeList<FileNameNode>;

struct LinkList {
    uint32_t count;
    NodeList<LinkNode> nodes;
};

struct PageEnable {
    int32_t pageId;
    int32_t enabled;
};

// A row for every page, by its id: all enabled but the maintenance page.
constexpr std::array<PageEnable, PageCount> everyPageButMaintenance()
{
    std::array<PageEnable, PageCount> rows = {};
    for (int32_t id = 0; id < PageCount; ++id)
        rows[id] = {id, id != MaintenancePage};
    return rows;
}

struct SetupData {
    // Build-time words (initialised data of the image).
    uint8_t ntFamily = 1;
    uint8_t cleanRegistry = 1;
    uint8_t serverAddressOption = 0;
    std::array<PageEnable, PageCount> pageEnableTable = everyPageButMaintenance();

    // Run mode.
    uint8_t unattended = 0;
    uint8_t uninstalling = 0;
    // The installation folder. As chosen, read from the registry or given on
    // the command line it has no closing backslash (the registry's InstallPath
    // and the record hold it without); runInstall adds one before its first
    // step, so that the install's messages show it as a folder. Either way,
    // names are joined to it only with joinPath, which puts one backslash
    // between, and stripTrailingBackslash gives the bare form.
    char installDir[PathWidth] = {};

    // Product identity, in package header order.
    char productName[NameWidth] = {};
    char productVersion[NameWidth] = {};
    char folderName[NameWidth] = {};
    char displayName[NameWidth] = {};
    char mainExe[NameWidth] = {};
    char publisher[NameWidth] = {};
    char urlInfoAbout[NameWidth] = {};
    char displayVersion[NameWidth] = {};
    char contact[NameWidth] = {};
    char helpLink[NameWidth] = {};
    char helpTelephone[NameWidth] = {};
    char readme[NameWidth] = {};
    char urlUpdateInfo[NameWidth] = {};
    char productId[NameWidth] = {};
    char comments[CommentsWidth] = {};
    int32_t requiredSpace = 0;

    // Install inputs and choices.
    int32_t fileAreaOffset = 0;
    char licenseText[LicenseWidth] = {};
    char programGroup[NameWidth] = {};
    char programsFolder[PathWidth] = {};
    GroupList existingGroups = {};
    ShortcutList groupShortcuts = {};
    ShortcutList startMenuShortcuts = {};
    ShortcutList desktopShortcuts = {};
    ShortcutList quickLaunchShortcuts = {};
    uint8_t createGroupLinks = 0;
    uint8_t createStartMenuLinks = 0;
    uint8_t createDesktopLinks = 0;
    uint8_t createQuickLaunchLinks = 0;
    char serverAddress[64] = {};
    uint8_t deleteAll = 0;
    // What the install registers, in order: the package's list, or the
    // product's built-in one for a package without it. In an uninstall the
    // record's list (the built-in one for a record without it).
    RegistrationList registrations = {};

    // Install results and uninstall record data.
    int32_t fileCount = 0;
    // The bytes of every file the install wrote, the uninstaller's included.
    uint64_t installedBytes = 0;
    // Where an install's record takes the packed names from: 0, the file
    // area's entries; otherwise the solid index's rows of this size.
    uint32_t packedNameRowSize = 0;
    FileNameList installedFiles = {};
    LinkList groupLinks = {};
    LinkList startMenuLinks = {};
    LinkList desktopLinks = {};
    LinkList quickLaunchLinks = {};
    int32_t folderFileCount = 0;

    // Wizard header texts.
    char headerTitle[TextWidth] = {};
    char headerSubtitle[TextWidth] = {};
};

// Releases every list of the data; used by tools and fuzzers, never by the stub.
void releaseSetupLists(SetupData& data);
