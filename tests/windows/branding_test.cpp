// A vendor's look under Wine: a setup packed by mksetup.exe with the Acme
// example's [Branding] shows its icon at every size the icon file has, in the
// setup file and in the Uninstall.exe an install writes, carries its art and
// licence, and asks for the licence before Next.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "app/screen_scale.h"
#include "automation.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

// Begins with the DisplayName that packAcme writes to the manifest; the tests find the wizard by
// this exact caption.
const char AcmeCaption[] = "Acme Paint 3 -- Setup";
// Milliseconds for each single wait, not for a whole test.
const DWORD Patience = 60000;

// Wine maps drive Z: to the root of the host's file system. With ACME_FOLDER as /src/acme,
// art/acme.ico becomes Z:\src\acme\art\acme.ico.
std::string acmeFile(const char* name)
{
    std::string path = "Z:" + std::string(ACME_FOLDER) + "/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void writeText(const std::string& path, const std::string& text)
{
    // A failed ASSERT leaves only this helper; the calling function runs on, with the failure
    // recorded.
    ASSERT_TRUE(writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) << path;
}

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return bytes;
}

// Packs the Acme example (with its licence or without) into scratch\setup.exe.
std::string packAcme(const std::string& scratch, bool withLicense)
{
    writeText(scratch + "\\acmepaint.exe", "the vendor's program");
    // The art is named by absolute path, so it is read from the example folder and needs no copy
    // in scratch.
    std::string manifest = "[Product]\r\nProductName=Acme Paint\r\nProductVersion=3\r\nFolderName=Acme Paint 3\r\n"
                           "DisplayName=Acme Paint 3\r\nMainExe=acmepaint.exe\r\n"
                           "ProductId={A3C0E5B1-7D24-4F6A-9B18-52E0C4D7A913}\r\n\r\n[Branding]\r\nIcon=" +
                           acmeFile("art/acme.ico") + "\r\nSplash=" + acmeFile("art/splash.bmp") +
                           "\r\nSideImage=" + acmeFile("art/side.bmp") + "\r\nHeaderImage=" +
                           acmeFile("art/header.bmp") + "\r\n";
    // Has to be appended before the [Files] header, or the License key would fall into that
    // section instead of [Branding].
    if (withLicense)
        manifest += "License=" + acmeFile("license.txt") + "\r\n";
    manifest += "\r\n[Files]\r\nacmepaint.exe=\r\n";
    writeText(scratch + "\\acme.ini", manifest);
    std::string setupPath = scratch + "\\setup.exe";
    // Each path is quoted in case it contains spaces. A failed pack is recorded here, but the path
    // is still returned, so the test goes on to fail at its own checks too.
    EXPECT_EQ(runProcess("\"" + binFolder() + "mksetup.exe\" build \"" + scratch + "\\acme.ini\" --stub \"" +
                         stubPath() + "\" -o \"" + setupPath + "\" --quiet"),
              0);
    return setupPath;
}

// One picture of an icon file: its edge length in pixels, and its data without the directory
// entry, which is the form CreateIconFromResourceEx takes.
struct IcoImage {
    int size;
    std::vector<uint8_t> bytes;
};

// The images of an .ico file, as its directory lists them.
std::vector<IcoImage> icoImages(const std::vector<uint8_t>& file)
{
    std::vector<IcoImage> images;
    // The count is a little-endian word at byte 4 of the six-byte header; a file shorter than that
    // header gives no images. The 16-byte entries follow, so the second one starts at byte 22.
    unsigned count = file.size() >= 6 ? file[4] | file[5] << 8 : 0;
    for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= file.size(); ++i) {
        const uint8_t* entry = &file[6 + 16 * i];
        uint32_t length, offset;
        // Copied with memcpy because the fields are not aligned: the first entry's length is at
        // byte 14 of the file.
        memcpy(&length, entry + 8, 4);
        memcpy(&offset, entry + 12, 4);
        // The width is a single byte, so the format writes 256 as 0.
        images.push_back({entry[0] ? entry[0] : 256, {file.begin() + offset, file.begin() + offset + length}});
    }
    return images;
}

// The colour pixels of an icon, 32 bits each, top row first.
std::vector<uint32_t> pixelsOf(HICON icon, int size)
{
    std::vector<uint32_t> pixels;
    ICONINFO info = {};
    // GetIconInfo hands out new bitmaps that belong to the caller, hence the two DeleteObject
    // calls below.
    if (!icon || !GetIconInfo(icon, &info))
        return pixels;
    BITMAPINFO format = pixelLayout(size, size);
    pixels.resize(size_t(size) * size);
    HDC screen = GetDC(nullptr);
    // An icon without a colour bitmap, or one whose rows can't all be read, gives an empty result
    // rather than partly filled pixels.
    if (!info.hbmColor || GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS) != size)
        pixels.clear();
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // This function takes the icon over: callers pass a handle they have just created and must not
    // use it afterwards.
    DestroyIcon(icon);
    return pixels;
}

// Decodes raw icon data at the wanted size, scaling if the image has another, so that expected and
// actual pictures pass through the same conversion.
std::vector<uint32_t> pixelsOf(const std::vector<uint8_t>& image, int size)
{
    return pixelsOf(CreateIconFromResourceEx(const_cast<uint8_t*>(image.data()), DWORD(image.size()), TRUE,
                                             0x00030000, size, size, LR_DEFAULTCOLOR),
                    size);
}

// The icon the shell shows for a file at that size: its lowest icon group's.
std::vector<uint32_t> shellPixels(const std::string& path, int size)
{
    HICON icon = nullptr;
    UINT id = 0;
    // The arguments ask for one icon starting at index 0; any other result gives no pixels, which
    // the comparison then reports as a difference.
    if (PrivateExtractIconsA(path.c_str(), 0, size, size, &icon, &id, 1, 0) != 1)
        return {};
    return pixelsOf(icon, size);
}

// Copies the resource out, so the result outlives FreeLibrary. A resource that does not exist
// gives an empty vector.
std::vector<uint8_t> resourceBytes(HMODULE module, const char* type, const char* name)
{
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
}

// The image a wizard's LoadIcon or LoadImage takes from an icon group at that size.
std::vector<uint32_t> groupPixels(HMODULE module, int group, int size)
{
    // Takes two steps, because a group resource holds only a directory: the lookup picks the entry
    // that best fits the size, and its id names the RT_ICON resource with the picture itself.
    std::vector<uint8_t> directory = resourceBytes(module, RT_GROUP_ICON, MAKEINTRESOURCEA(group));
    if (directory.empty())
        return {};
    int id = LookupIconIdFromDirectoryEx(directory.data(), TRUE, size, size, LR_DEFAULTCOLOR);
    return pixelsOf(resourceBytes(module, RT_ICON, MAKEINTRESOURCEA(id)), size);
}

// The page of the frame on show whose template holds the control.
HWND shownPageWith(HWND frame, int control)
{
    // Goes through the frame's direct children only. The style bit is the page's own, so the
    // answer does not depend on whether the frame itself is visible.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, control) && (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
            return child;
    return nullptr;
}

bool hasPageWith(HWND frame, int control)
{
    // Counts hidden pages as well, but only those that exist at the moment of the call.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, control))
            return true;
    return false;
}

HWND waitForPageWith(HWND frame, int control)
{
    HWND page = nullptr;
    waitUntil([&] { return (page = shownPageWith(frame, control)) != nullptr; }, Patience);
    return page;
}

// A click on an option button: it checks itself and tells its page.
void clickOption(HWND page, int id)
{
    DWORD_PTR result = 0;
    // BM_CLICK goes to the button itself, because a WM_COMMAND posted to the page, as pressButton
    // does, would not change the check mark. It is sent, not posted, so the click has normally
    // been handled on return.
    SendMessageTimeoutA(GetDlgItem(page, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace

// Installs from a branded setup, then runs the same checks on the setup file and on the
// Uninstall.exe it wrote: icon pixels at each size, through the shell and through both wizards'
// icon groups, then the bitmaps and licence as raw resources.
TEST(Branding, SetupAndItsUninstallerShowTheVendorsIconAtEverySizeAndCarryItsArt)
{
    std::string scratch = freshFolder("branded");
    std::string setupPath = packAcme(scratch, true);
    std::string folder = scratch + "\\Installed";
    std::vector<HostMessage> messages = runSetupRecorded(setupPath, folder);
    ASSERT_FALSE(messages.empty());
    // Uninstall.exe is read below, so there is no point in going on unless the install finished.
    ASSERT_EQ(messages.back().text, "Completed");
    std::string uninstaller = folder + "\\Uninstall.exe";

    std::vector<IcoImage> images = icoImages(bytesOf(acmeFile("art/acme.ico")));
    // The order matters as well as the count: the last check of this test takes images[2] as the
    // 32-pixel picture.
    ASSERT_EQ(images.size(), 4u) << "256, 48, 32 and 16 pixels";
    std::vector<uint8_t> license = bytesOf(acmeFile("license.txt"));
    for (const std::string& path : {setupPath, uninstaller}) {
        for (const IcoImage& image : images) {
            std::vector<uint32_t> wanted = pixelsOf(image.bytes, image.size);
            // Without this, a picture that failed to decode would be empty and could match an
            // equally empty result from the file. For 32 pixels it demands 1024 values.
            ASSERT_EQ(wanted.size(), size_t(image.size) * image.size) << image.size;
            EXPECT_EQ(shellPixels(path, image.size), wanted) << path << " as the shell shows it, " << image.size;
            // Opened as a data file, so the resources can be read without running any of the
            // program's code.
            HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            ASSERT_TRUE(module) << path;
            EXPECT_EQ(groupPixels(module, IDI_SETUP, image.size), wanted) << path << ", the install wizard's";
            EXPECT_EQ(groupPixels(module, IDI_UNINSTALL, image.size), wanted) << path << ", the uninstall wizard's";
            FreeLibrary(module);
        }
        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module) << path;
        const struct {
            int id;
            const char* file;
        } bitmaps[] = {{IDB_SPLASH, "art/splash.bmp"}, {IDB_SIDE, "art/side.bmp"}, {IDB_HEADER, "art/header.bmp"}};
        for (const auto& bitmap : bitmaps) {
            std::vector<uint8_t> file = bytesOf(acmeFile(bitmap.file));
            // A bitmap resource is a .bmp file without its 14-byte file header, so the comparison
            // starts after it.
            EXPECT_EQ(resourceBytes(module, RT_BITMAP, MAKEINTRESOURCEA(bitmap.id)),
                      std::vector<uint8_t>(file.begin() + 14, file.end()))
                << path << " " << bitmap.file;
        }
        EXPECT_EQ(resourceBytes(module, "TEXT", MAKEINTRESOURCEA(IDR_LICENSE)), license) << path;
        FreeLibrary(module);
    }
    // The stub as built shows an icon of its own, not the vendor's.
    EXPECT_NE(shellPixels(stubPath(), 32), pixelsOf(images[2].bytes, 32));
}

// Walks from the welcome page to the licence page, switches between accepting and refusing, and
// checks that Next follows the choice. The wizard is cancelled on the destination page.
TEST(Branding, LicensePageShowsTheVendorsTextAndNextWaitsUntilItIsAccepted)
{
    std::string scratch = freshFolder("license");
    std::string setupPath = packAcme(scratch, true);
    std::vector<uint8_t> license = bytesOf(acmeFile("license.txt"));
    HANDLE process = startProcess("\"" + setupPath + "\"");
    ASSERT_TRUE(process);
    HWND frame = waitForWindow("#32770", AcmeCaption, Patience);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(waitForPageWith(frame, IDC_WELCOME_TITLE));
    pressButton(frame, IDC_NEXT);

    HWND page = waitForPageWith(frame, IDC_LICENSE_TEXT);
    ASSERT_TRUE(page) << "no licence page after the welcome";
    EXPECT_EQ(controlText(page, IDC_LICENSE_TEXT), std::string(license.begin(), license.end()));
    EXPECT_EQ(controlText(page, IDC_LICENSE_HEADING), "Press Page Down to see the rest of the agreement.");
    // The control text includes the ampersand that marks the keyboard shortcut.
    EXPECT_EQ(controlText(frame, IDC_NEXT), "I &Agree");
    EXPECT_FALSE(isControlEnabled(frame, IDC_NEXT)) << "before any choice";
    clickOption(page, IDC_LICENSE_ACCEPT);
    // Polled rather than read once, so the wizard has time to update the button after the click.
    EXPECT_TRUE(waitUntil([&] { return isControlEnabled(frame, IDC_NEXT); }, Patience)) << "accepted";
    clickOption(page, IDC_LICENSE_REFUSE);
    EXPECT_TRUE(waitUntil([&] { return !isControlEnabled(frame, IDC_NEXT); }, Patience)) << "refused";
    // A Next command that reaches the frame anyway (the button is off) stays.
    pressButton(frame, IDC_NEXT);
    // Staying put raises no event to wait for, so the wizard gets half a second in which it could
    // wrongly move on.
    Sleep(500);
    EXPECT_EQ(shownPageWith(frame, IDC_LICENSE_TEXT), page) << "Next moved on from a refused licence";
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_LICENSE_REFUSE), UINT(BST_CHECKED));
    clickOption(page, IDC_LICENSE_ACCEPT);
    // The posted command does not depend on the button's state, so this wait makes sure the
    // acceptance has taken effect before Next is pressed.
    ASSERT_TRUE(waitUntil([&] { return isControlEnabled(frame, IDC_NEXT); }, Patience));
    pressButton(frame, IDC_NEXT);
    EXPECT_TRUE(waitForPageWith(frame, IDC_DEST_FOLDER)) << "Destination after the accepted licence";
    quitWizard(frame, process, Patience);
    // quitWizard waits for the process but leaves its handle open.
    CloseHandle(process);
}

TEST(Branding, WithoutALicenseTheWizardHasNoLicensePage)
{
    std::string scratch = freshFolder("no-license");
    std::string setupPath = packAcme(scratch, false);
    HANDLE process = startProcess("\"" + setupPath + "\"");
    ASSERT_TRUE(process);
    HWND frame = waitForWindow("#32770", AcmeCaption, Patience);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(waitForPageWith(frame, IDC_WELCOME_TITLE));
    // Asked only once the welcome page is showing, since a frame still being built could lack the
    // page for that reason alone.
    EXPECT_FALSE(hasPageWith(frame, IDC_LICENSE_TEXT));
    pressButton(frame, IDC_NEXT);
    // A single Next has to lead from the welcome page to the destination; a page in between would
    // make this wait time out.
    EXPECT_TRUE(waitForPageWith(frame, IDC_DEST_FOLDER));
    quitWizard(frame, process, Patience);
    CloseHandle(process);
}
