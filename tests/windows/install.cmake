# The install engine under Wine: unattended runs of the real stub against a
# host window, and the interactive worker driving a dialog of the test.
add_wine_test(install_test
    SOURCES install_test.cpp install_package.cpp
    OWN_ENTRY DiskFull
    DEPENDS stub fixtures setuphost never_ending_setup)
# The solid layout: blocks decoded on threads, written in order.
add_wine_test(solid_install_test
    SOURCES solid_install_test.cpp install_package.cpp
    DEPENDS stub setuphost)
set_tests_properties(SolidLargeSetup PROPERTIES LABELS large TIMEOUT 1200)

# A setup past 2 GiB: about 4.5 GB written in the suite's prefix copy, which
# goes when the suite ends. Select or leave out with the label (-L / -LE large).
set_tests_properties(LargeSetup PROPERTIES LABELS large TIMEOUT 1200)

# A setup that hangs, for the host's time-out.
add_executable(never_ending_setup never_ending_setup.cpp)
target_link_options(never_ending_setup PRIVATE -static)

# The disk-full run needs a small file system: as root, a 1 MiB tmpfs that
# the test reaches through Z:, and its free bytes as Linux counts them
# (statvfs: free blocks times the block size). Without root the test skips itself.
add_test(NAME DiskFull
    COMMAND sh -c "drive=$(mktemp -d /tmp/install-small.XXXXXX); \
if [ \"$(id -u)\" = 0 ] && mount -t tmpfs -o size=1m tmpfs \"$drive\"; then mounted=1; else mounted=; fi; \
[ -n \"$mounted\" ] && export INSTALL_SMALL_DRIVE=\"$drive\" \
    INSTALL_SMALL_DRIVE_FREE=$(( $(stat -f -c %f \"$drive\") * $(stat -f -c %S \"$drive\") )); \
\"$0\" \"$@\"; status=$?; \
[ -n \"$mounted\" ] && umount \"$drive\"; rmdir \"$drive\"; exit $status"
        ${CMAKE_SOURCE_DIR}/tests/wine-run.sh $<TARGET_FILE:install_test> --gtest_filter=DiskFull.*)
set_tests_properties(DiskFull PROPERTIES TIMEOUT 300)
set_gtest_verdicts(DiskFull)

# The worker tests' running instance: the stub's resources in a module whose
# file the test extends with a package.
add_library(install_image SHARED install_image.cpp $<TARGET_OBJECTS:stubresources>)
set_target_properties(install_image PROPERTIES PREFIX "")
target_link_options(install_image PRIVATE -static -s)

add_wine_test(install_worker_test
    SOURCES install_worker_test.cpp install_package.cpp
    DEPENDS install_image)
