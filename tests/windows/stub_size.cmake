# The stub as built stays within 160 KiB: a vendor's art goes into the setup
# by mksetup, not into every stub.
add_test(NAME StubSize
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:stub> -DLIMIT=163840 -P ${CMAKE_SOURCE_DIR}/cmake/check-size.cmake)
