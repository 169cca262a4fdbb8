# The uninstall engine under Wine: real installs by the stub's unattended run
# of a setup file packed by mksetup.exe, uninstalled in the test's process;
# the registry clean-up, protected folders and the real uninstaller's refusal.
add_wine_test(uninstall_test
    SOURCES uninstall_test.cpp
    SUITES UninstallPartly UninstallAll UninstallWorker UninstallRoundTrip RegistryCleanup ProtectedFolder
           UninstallStartup
    DEPENDS stub mksetup)
