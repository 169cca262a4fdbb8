add_wine_test(startup_test
    SOURCES startup_test.cpp install_package.cpp
    SUITES RunMode Launcher MessageBoxes Splash Bitmaps ShellHelpers LibrarySearch
    DEPENDS stub fixtures)
