#pragma once
// The stub's side of the setup package: reads it from the running image.

bool readSetupPackage();
bool loadLicenseText();
