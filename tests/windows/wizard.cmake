# The wizard: its pages in this process, and both wizards of the real stub
# driven end to end under Wine through the automation helpers.
add_wine_test(wizard_test
    SOURCES wizard_test.cpp)
add_wine_test(wizard_flow_test
    SOURCES wizard_flow_test.cpp install_package.cpp
    OWN_ENTRY SignedSetup
    DEPENDS stub)
# Six installs and eight uninstalls through the wizard, each of about 120 files.
set_tests_properties(KilledAndRunAgain PROPERTIES TIMEOUT 900)
# A setup of a gibibyte, checked twice and installed once; 32-bit builds run emulated.
set_tests_properties(PackageCheck PROPERTIES TIMEOUT 900)

# Not a test: walks both wizards for scripts/screenshots.sh.
add_executable(wizard_screens wizard_screens.cpp)
target_link_libraries(wizard_screens PRIVATE testsupport)
target_compile_options(wizard_screens PRIVATE -Wall -Wextra)
target_link_options(wizard_screens PRIVATE -static)

# A setup signed with a throw-away certificate: signed_setup.sh builds, signs
# and checks it, then runs the SignedSetup cases of wizard_flow_test on it.
add_test(NAME SignedSetup
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/signed_setup.sh $<TARGET_FILE_DIR:stub> $<TARGET_FILE:wizard_flow_test>)
set_tests_properties(SignedSetup PROPERTIES TIMEOUT 300)
set_gtest_verdicts(SignedSetup)
