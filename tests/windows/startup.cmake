add_wine_test(startup_test
    SOURCES startup_test.cpp
    SUITES RunMode Launcher MessageBoxes Splash Bitmaps ShellHelpers
    DEPENDS stub)
