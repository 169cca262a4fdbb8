# The unattended host's own output: its JSON read back, its options in any
# order, its errors (and mksetup.exe's) worded by the system.
add_wine_test(setuphost_test
    SOURCES setuphost_test.cpp
    DEPENDS setuphost texts_setup output_probe_setup mksetup)
target_link_libraries(setuphost_test PRIVATE tooloutput)
target_compile_definitions(setuphost_test PRIVATE SETUP_VERSION="${PROJECT_VERSION}")

# A setup that sends the stored texts of the test table.
add_executable(texts_setup texts_setup.cpp)
target_include_directories(texts_setup PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(texts_setup PRIVATE -Wall -Wextra)
target_link_options(texts_setup PRIVATE -static)

# A setup that reports how much of the host's output has reached its file.
add_executable(output_probe_setup output_probe_setup.cpp)
target_compile_options(output_probe_setup PRIVATE -Wall -Wextra)
target_link_options(output_probe_setup PRIVATE -static)
