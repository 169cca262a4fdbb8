# The LZMA2 decoder: xz-embedded (0BSD), taken from Debian's linux-source-6.12
# at configure time into the build tree: only lib/xz and include/linux/xz.h,
# so that the repository carries none of the kernel's sources. Builds the
# static library xzdec with raw LZMA2, BCJ x86 and CRC32 (the .xz container
# is not used: the package's index holds each block's sizes and check).
set(XZ_KERNEL_TARBALL /usr/src/linux-source-6.12.tar.xz CACHE FILEPATH
    "Debian's linux-source-6.12 tarball, which holds xz-embedded (lib/xz)")
set(xz_root ${CMAKE_BINARY_DIR}/xz-embedded/linux-source-6.12)
set(xz_sources xz_crc32.c xz_dec_lzma2.c xz_dec_bcj.c)
if(NOT EXISTS ${xz_root}/include/linux/xz.h)
    if(NOT EXISTS ${XZ_KERNEL_TARBALL})
        message(FATAL_ERROR "${XZ_KERNEL_TARBALL} is missing: apt-get install linux-source-6.12 (scripts/deps.sh)")
    endif()
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xz-embedded)
    message(STATUS "Extracting xz-embedded from ${XZ_KERNEL_TARBALL}")
    set(xz_members)
    foreach(source ${xz_sources} xz_private.h xz_lzma2.h)
        list(APPEND xz_members linux-source-6.12/lib/xz/${source})
    endforeach()
    execute_process(COMMAND tar -xJf ${XZ_KERNEL_TARBALL} ${xz_members} linux-source-6.12/include/linux/xz.h
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/xz-embedded RESULT_VARIABLE xz_extracted)
    if(NOT xz_extracted EQUAL 0)
        message(FATAL_ERROR "cannot extract xz-embedded from ${XZ_KERNEL_TARBALL}")
    endif()
endif()
list(TRANSFORM xz_sources PREPEND ${xz_root}/lib/xz/)
add_library(xzdec STATIC ${xz_sources})
# xz_config.h stands in for the kernel's headers; xz.h is included as <xz.h>.
target_include_directories(xzdec PUBLIC ${xz_root}/include/linux ${CMAKE_SOURCE_DIR}/third_party/xz)
target_compile_definitions(xzdec PUBLIC XZ_DEC_SINGLE XZ_DEC_X86)
set_target_properties(xzdec PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(WIN32)
    target_compile_options(xzdec PRIVATE -Os -fomit-frame-pointer -ffunction-sections -fno-asynchronous-unwind-tables)
else()
    target_compile_options(xzdec PRIVATE -O2)
endif()
