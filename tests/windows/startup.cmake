add_wine_test(startup_test
    SOURCES startup_test.cpp install_package.cpp
    DEPENDS stub fixtures)
