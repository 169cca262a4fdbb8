# Builds one setup file with mksetup and, given a certificate and its key,
# signs it with osslsigncode and verifies it. mksetup_add_setup runs this as a
# script (cmake -D...=... -P MksetupBuild.cmake); the CPack script includes it.
# A failed step leaves no setup file behind, so that no build takes it for done.

# mksetup_build_setup(MKSETUP m MANIFEST m STUB s OUTPUT o [LEVEL n] [DEPFILE d]
#                     [CERT c KEY k NAME n OSSLSIGNCODE o])
function(mksetup_build_setup)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "MKSETUP;MANIFEST;STUB;OUTPUT;LEVEL;DEPFILE;CERT;KEY;NAME;OSSLSIGNCODE" "")
    set(command "${arg_MKSETUP}" build "${arg_MANIFEST}" --stub "${arg_STUB}" -o "${arg_OUTPUT}" --quiet)
    if(NOT "${arg_LEVEL}" STREQUAL "")
        list(APPEND command --level "${arg_LEVEL}")
    endif()
    if(arg_DEPFILE)
        list(APPEND command --depfile "${arg_DEPFILE}")
    endif()
    execute_process(COMMAND ${command} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE "${arg_OUTPUT}")
        message(FATAL_ERROR "mksetup build ${arg_MANIFEST} failed (${result})")
    endif()
    if(arg_CERT OR arg_KEY)
        if(NOT arg_CERT OR NOT arg_KEY OR NOT arg_OSSLSIGNCODE)
            file(REMOVE "${arg_OUTPUT}")
            message(FATAL_ERROR "signing ${arg_OUTPUT} needs a certificate, its key and osslsigncode")
        endif()
        # Signed into a second file: osslsigncode does not sign in place.
        file(REMOVE "${arg_OUTPUT}.signed")
        execute_process(COMMAND "${arg_OSSLSIGNCODE}" sign -certs "${arg_CERT}" -key "${arg_KEY}" -n "${arg_NAME}"
                                -h sha256 -in "${arg_OUTPUT}" -out "${arg_OUTPUT}.signed"
                        RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
        if(NOT result EQUAL 0)
            file(REMOVE "${arg_OUTPUT}" "${arg_OUTPUT}.signed")
            message(FATAL_ERROR "osslsigncode could not sign ${arg_OUTPUT}:\n${log}")
        endif()
        file(RENAME "${arg_OUTPUT}.signed" "${arg_OUTPUT}")
    endif()
    execute_process(COMMAND "${arg_MKSETUP}" verify "${arg_OUTPUT}" --quiet RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE "${arg_OUTPUT}")
        message(FATAL_ERROR "mksetup verify ${arg_OUTPUT} failed (${result})")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    mksetup_build_setup(MKSETUP "${MKSETUP}" MANIFEST "${MANIFEST}" STUB "${STUB}" OUTPUT "${OUTPUT}"
                        LEVEL "${LEVEL}" DEPFILE "${DEPFILE}" CERT "${CERT}" KEY "${KEY}" NAME "${NAME}"
                        OSSLSIGNCODE "${OSSLSIGNCODE}")
endif()
