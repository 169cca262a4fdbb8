# The uninstall engine under Wine: real installs by the stub's unattended run
# of a setup file packed by mksetup.exe, uninstalled in the test's process;
# the registry clean-up, protected folders and the real uninstaller's refusal.
add_wine_test(uninstall_test
    SOURCES uninstall_test.cpp
    OWN_ENTRY UninstallLinks
    DEPENDS stub mksetup fixtures)

# An installation folder holding a Unix symbolic link to a folder of canary
# files, which Wine shows as a reparse point; made here, reached through Z:,
# removed afterwards.
add_test(NAME UninstallLinks
    COMMAND sh -c "dir=$(mktemp -d /tmp/uninstall-links.XXXXXX); \
mkdir -p \"$dir/Product\" \"$dir/Canaries/Deep\" && echo canary > \"$dir/Canaries/canary.txt\" && \
echo deeper > \"$dir/Canaries/Deep/deeper.txt\" && chmod a-w \"$dir/Canaries/canary.txt\" && \
ln -s ../Canaries \"$dir/Product/Data\" && \
export LINK_TEST_FOLDER=\"$dir\" && \"$0\" \"$@\"; status=$?; rm -rf \"$dir\"; exit $status"
        ${CMAKE_SOURCE_DIR}/tests/wine-run.sh $<TARGET_FILE:uninstall_test> --gtest_filter=UninstallLinks.*)
set_tests_properties(UninstallLinks PROPERTIES TIMEOUT 300)
set_gtest_verdicts(UninstallLinks)

# The demo product's manifest, packed and installed by the tests.
target_compile_definitions(uninstall_test PRIVATE DEMO_FOLDER="${CMAKE_SOURCE_DIR}/examples/demo")
