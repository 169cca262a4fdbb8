#pragma once
// The winget command: the three manifests of the Windows Package Manager's
// community repository (version, default locale, installer) for a built setup.

struct WingetOptions {
    const char* setupPath;
    const char* url;           // where the setup is downloaded from
    const char* outputFolder;  // made when missing
    const char* id;            // null: made from the setup's Publisher and ProductName
    const char* license;
};

// What is wrong with the options given on the command line, or null.
const char* wingetOptionProblem(const WingetOptions& options);

// Writes the manifests for a setup that verifies and names each file written
// on stdout; returns a CommandExit.
int writeWingetManifests(const WingetOptions& options);
