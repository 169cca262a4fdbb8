# A vendor's [Branding] under Wine: icons read back from a setup packed by
# mksetup.exe and from the Uninstall.exe its install writes, its art and
# licence, and the licence page.
add_wine_test(branding_test
    SOURCES branding_test.cpp
    DEPENDS stub mksetup)
target_compile_definitions(branding_test PRIVATE ACME_FOLDER="${CMAKE_SOURCE_DIR}/examples/acme")
