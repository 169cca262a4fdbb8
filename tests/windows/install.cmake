# The install engine under Wine: unattended runs of the real stub against a
# host window, and the interactive worker driving a dialog of the test.
add_wine_test(install_test
    SOURCES install_test.cpp install_package.cpp
    SUITES UnattendedInstall
    DEPENDS stub fixtures)
