# The path table again, where the code page tables are the system's own.
add_wine_test(paths_test
    SOURCES ${CMAKE_SOURCE_DIR}/tests/native/paths_test.cpp)
