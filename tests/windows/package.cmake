# An image for the package reader: a DLL with the stub's resources, which a
# test copies, gives its own license resource, appends a package to and loads,
# so that readSetupPackage reads a real module file behind a real stub size.
add_library(package_image SHARED package_image.cpp $<TARGET_OBJECTS:stubresources>)
set_target_properties(package_image PROPERTIES PREFIX "")
target_link_options(package_image PRIVATE -static -s)

add_wine_test(package_test
    SOURCES package_test.cpp
    DEPENDS stub package_image)
