# What `cmake --install` and `cpack -G DEB` put on a build machine: the packer
# in bin/; the i686 stub (the product), the x86_64 stub under a name that says
# it is only for testing, and the unattended host in share/setupstub/.
# The native tree does not build Windows programs: it takes them from the two
# Windows build trees, the presets' folders unless these say otherwise. Only
# their stub, setuphost and fixtures targets are needed (scripts/package.sh).
set(SETUP_STUB_I686_BUILD ${CMAKE_SOURCE_DIR}/build/i686 CACHE PATH
    "i686 build tree whose stub.exe and setuphost.exe are installed")
set(SETUP_STUB_X86_64_BUILD ${CMAKE_SOURCE_DIR}/build/x86_64 CACHE PATH
    "x86_64 build tree whose stub.exe is installed as stub-x86_64-test-only.exe")

install(TARGETS mksetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# bin/setuphost runs share/setupstub/setuphost.exe under Wine.
file(RELATIVE_PATH HOST_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${STUB_INSTALL_DIR}/setuphost.exe)
configure_file(${CMAKE_SOURCE_DIR}/tools/setuphost/setuphost.in ${CMAKE_BINARY_DIR}/setuphost @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/setuphost DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages: written in scdoc, turned into roff and compressed at build time.
find_program(SCDOC scdoc REQUIRED)
set(man_pages)
foreach(page mksetup setuphost)
    set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
    set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
    add_custom_command(OUTPUT ${roff}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${source} ${roff}
        COMMAND gzip -9nf ${roff}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND man_pages ${roff}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(installed_windows_programs
    "${SETUP_STUB_I686_BUILD}/bin/stub.exe=stub.exe"
    "${SETUP_STUB_X86_64_BUILD}/bin/stub.exe=stub-x86_64-test-only.exe"
    "${SETUP_STUB_I686_BUILD}/bin/setuphost.exe=setuphost.exe")
foreach(program ${installed_windows_programs})
    string(REPLACE "=" ";" parts "${program}")
    list(GET parts 0 from)
    list(GET parts 1 name)
    install(CODE "if(NOT EXISTS \"${from}\")
    message(FATAL_ERROR \"${from} is missing: build it first (scripts/package.sh)\")
endif()")
    install(PROGRAMS ${from} DESTINATION ${STUB_INSTALL_DIR} RENAME ${name})
endforeach()

# find_package(Mksetup): the configuration with mksetup_add_setup(), its
# version, the build script it runs and the CPack script; all find the packer
# and the stubs relative to their own folder.
include(CMakePackageConfigHelpers)
set(MKSETUP_CMAKE_DIR ${CMAKE_INSTALL_DATADIR}/cmake/Mksetup)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Mksetup/MksetupConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cmake/MksetupConfig.cmake
    INSTALL_DESTINATION ${MKSETUP_CMAKE_DIR} PATH_VARS CMAKE_INSTALL_BINDIR STUB_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/MksetupConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
file(RELATIVE_PATH PREFIX_FROM_CONFIG ${CMAKE_INSTALL_PREFIX}/${MKSETUP_CMAKE_DIR} ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_SOURCE_DIR}/cmake/Mksetup/MksetupCPack.cmake.in ${CMAKE_BINARY_DIR}/cmake/MksetupCPack.cmake
    @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/MksetupConfig.cmake ${CMAKE_BINARY_DIR}/cmake/MksetupConfigVersion.cmake
              ${CMAKE_BINARY_DIR}/cmake/MksetupCPack.cmake ${CMAKE_SOURCE_DIR}/cmake/Mksetup/MksetupBuild.cmake
        DESTINATION ${MKSETUP_CMAKE_DIR})

# The documentation folder: the copyright, a short README, the changelog
# (compressed, as Debian keeps it) and the demo product with its manifest, an
# example that builds as it stands.
set(DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/setupstub)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/docs/package/changelog
            ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/package/changelog
    VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/docs/package/copyright ${CMAKE_SOURCE_DIR}/docs/package/README
              ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${DOC_INSTALL_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/demo/ DESTINATION ${DOC_INSTALL_DIR}/examples/demo
        PATTERN .gitattributes EXCLUDE)
# The modules its manifest registers and the programs its file types open, as
# the i686 build makes them from examples/fixtures: the manifest packs them.
set(demo_modules qedit.dll vxproxy.ocx vximage.dll vxgrabber.ax vxprinst.dll vxplayer.exe vxboard.exe vxpolledit.exe)
list(TRANSFORM demo_modules PREPEND ${SETUP_STUB_I686_BUILD}/bin/)
install(CODE "foreach(module ${demo_modules})
    if(NOT EXISTS \"\${module}\")
        message(FATAL_ERROR \"\${module} is missing: build it first (scripts/package.sh)\")
    endif()
endforeach()")
# Plain files: they are packed, never run here.
install(FILES ${demo_modules} DESTINATION ${DOC_INSTALL_DIR}/examples/demo/product/modules)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME setupstub)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorlix setup developers <setup@vorlix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packer, stubs and unattended host of the Vorlix Windows setup")
set(CPACK_PACKAGE_DESCRIPTION "A setup file is one Windows program, the stub, with a setup package appended:
the product's identity texts, its shortcuts and its files. Started on
Windows it shows the install wizard, and every install writes an
uninstaller into the installation folder.
.
mksetup builds setup files on Linux from a product folder and an INI
manifest, and reads setup files and uninstallers back. setuphost installs a
setup unattended under Wine and prints every step it reports. A CMake module
and a CPack script build setups from a CMake project.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g, libdeflate0, liblzma5, libssl3")
# Setups are signed with osslsigncode; setuphost runs under Wine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS osslsigncode)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS wine)
# The packer without its debug information (the Windows programs are linked stripped).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
