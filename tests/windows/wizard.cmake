# The wizard: its pages in this process, and both wizards of the real stub
# driven end to end under Wine through the automation helpers.
add_wine_test(wizard_test
    SOURCES wizard_test.cpp
    SUITES WizardUnits)
add_wine_test(wizard_flow_test
    SOURCES wizard_flow_test.cpp install_package.cpp
    SUITES InstallWizard
    DEPENDS stub)

# Not a test: walks both wizards for scripts/screenshots.sh.
add_executable(wizard_screens wizard_screens.cpp)
target_link_libraries(wizard_screens PRIVATE testsupport)
target_compile_options(wizard_screens PRIVATE -Wall -Wextra)
target_link_options(wizard_screens PRIVATE -static)
