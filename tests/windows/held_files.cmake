# What the elevated stub holds while it runs: its setup file and the
# uninstaller's temporary copy, tried from another process as a standard
# user's program would.
add_wine_test(held_files_test
    SOURCES held_files_test.cpp install_package.cpp
    DEPENDS stub fixtures)
