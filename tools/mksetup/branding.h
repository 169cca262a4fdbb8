#pragma once
// A vendor's look: the manifest's [Branding] files, checked against what the
// stub's dialogs take and written over the stub's neutral resources, and read
// back from a setup or an uninstaller.
#include <string>
#include <vector>

enum BrandingKeyId { IconKey, UninstallIconKey, SplashKey, SideImageKey, HeaderImageKey, LicenseKey, BrandingKeyCount };

struct BrandingKey {
    const char* key;
    const char* use;      // what the file becomes, for messages and `mksetup keys`
    unsigned width;       // bitmaps: the size the dialog takes; 0 for icons and text
    unsigned height;
};
extern const BrandingKey brandingKeys[BrandingKeyCount];

// The files a manifest names, as paths the packer can open; empty: not given.
struct Branding {
    std::string files[BrandingKeyCount];
};

bool hasBranding(const Branding& branding);

// Reads the file given for key and checks it is of the kind and size the key
// takes; false, after saying why, when it cannot be read or is not.
bool checkBrandingFile(int key, const std::string& path);

// Reads and checks every file given and writes it into stub's resources.
// False, after saying why, when a file cannot be read, is not of the kind or
// size its key takes, or the stub's resources cannot be rewritten.
bool brandStub(std::vector<unsigned char>& stub, const Branding& branding, const char* stubPath);

// What a stub's resources say of its branding: one line a key given, as
// "Key=file, what it holds". Empty when the stub carries its neutral art.
// False when the resources cannot be read.
bool describeBranding(const std::vector<unsigned char>& stub, std::vector<std::string>& lines);
