# The shipped stub, the i686 build, stays within 160 KiB: a vendor's art goes
# into the setup by mksetup, not into every stub. The x86_64 test vehicle's
# code is larger (8-byte pointers, longer instructions, its unwind data) and
# is held to 176 KiB, so that it cannot grow unseen either.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(stub_size_limit 163840)
else()
    set(stub_size_limit 180224)
endif()
add_test(NAME StubSize
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:stub> -DLIMIT=${stub_size_limit} -P ${CMAKE_SOURCE_DIR}/cmake/check-size.cmake)
