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

// The files a manifest names, as paths the packer can open (empty: not
// given), and each file's bytes, read once when the manifest is.
struct Branding {
    std::string files[BrandingKeyCount];
    std::vector<unsigned char> contents[BrandingKeyCount];
};

bool hasBranding(const Branding& branding);

// Reads the file at path into contents and checks it is of the kind and size
// key takes; false, after saying why, when it cannot be read or is not.
bool readBrandingFile(int key, const std::string& path, std::vector<unsigned char>& contents);

// Writes every file given into stub's resources. False, after saying why,
// when the stub's resources cannot be rewritten.
bool brandStub(std::vector<unsigned char>& stub, const Branding& branding, const char* stubPath);

// One key a stub's resources say they were branded with.
struct BrandingLine {
    std::string key;
    std::string file;   // its name, as given
    std::string holds;  // what the resource holds, e.g. "52x52, 8 bits"; may be empty
};

// What a stub's resources say of its branding, a line a key given; none when
// the stub carries its neutral art. False when the resources cannot be read.
bool describeBranding(const std::vector<unsigned char>& stub, std::vector<BrandingLine>& lines);
