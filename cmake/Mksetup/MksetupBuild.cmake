# Builds one setup file with mksetup and, when signing is set up, signs it
# with osslsigncode and verifies it. mksetup_add_setup runs this as a script
# (cmake -D...=... -P MksetupBuild.cmake); the CPack script includes it.
# A failed step leaves no setup file behind, so that no build takes it for done.

# Run as a script, the file sets its own policies (when included, its includer's hold).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.20)
endif()

# What mksetup build always gets: a warning (a ProductId that is no GUID, a
# path too long below the usual installation folder) fails the build instead
# of scrolling past in its log.
set(MKSETUP_BUILD_OPTIONS --strict)

# The signing settings, each PREFIX and a name: MKSETUP_SIGN_ for
# mksetup_add_setup, CPACK_MKSETUP_SIGN_ for the CPack script.
#   CERT           the certificate: a PEM file, or a pkcs11: URI on a token
#   KEY            its private key: a PEM file, or a pkcs11: URI on a token
#   PKCS12         a PKCS#12 file with both, instead of CERT and KEY
#   PASSWORD_FILE  a file holding the password of KEY or PKCS12, or the token's PIN
#   PASSWORD_ENV   the name of an environment variable holding it, read at build time
#   PKCS11_MODULE  the token's PKCS#11 module (KEY, and CERT or a file, on the token)
#   PKCS11_ENGINE  the OpenSSL engine that reaches the module (default: OpenSSL's pkcs11)
#   TIMESTAMP_URL  RFC 3161 time-stamp servers, tried in turn
#   NAME, URL      the description and address the system's prompt shows
#                  (default: the setup's DisplayName and URLInfoAbout)
# The password itself never goes on a command line or into a cache.
set(MKSETUP_SIGN_SETTINGS CERT KEY PKCS12 PASSWORD_FILE PASSWORD_ENV PKCS11_MODULE PKCS11_ENGINE TIMESTAMP_URL
    NAME URL)

# Sets out to what is wrong with the signing settings of prefix, or to "" when
# they fit together; signing to ON when they ask for a signature at all.
function(mksetup_check_signing prefix out signing)
    set(${signing} OFF PARENT_SCOPE)
    set(${out} "" PARENT_SCOPE)
    foreach(name ${MKSETUP_SIGN_SETTINGS})
        set(${name} "${${prefix}${name}}")
    endforeach()
    if(NOT CERT AND NOT KEY AND NOT PKCS12 AND NOT PKCS11_MODULE)
        foreach(name PASSWORD_FILE PASSWORD_ENV PKCS11_ENGINE TIMESTAMP_URL)
            if(${name})
                set(${out} "${prefix}${name} is set, but no certificate: set ${prefix}CERT and ${prefix}KEY, or ${prefix}PKCS12" PARENT_SCOPE)
                return()
            endif()
        endforeach()
        return()
    endif()
    set(${signing} ON PARENT_SCOPE)
    if(PKCS12)
        foreach(name CERT KEY PKCS11_MODULE)
            if(${name})
                set(${out} "${prefix}PKCS12 holds the certificate and its key: unset ${prefix}${name}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
    elseif(NOT CERT OR NOT KEY)
        set(${out} "signing needs both ${prefix}CERT and ${prefix}KEY (or ${prefix}PKCS12)" PARENT_SCOPE)
        return()
    endif()
    if(PASSWORD_FILE AND PASSWORD_ENV)
        set(${out} "${prefix}PASSWORD_FILE and ${prefix}PASSWORD_ENV both give the password: set one" PARENT_SCOPE)
    elseif(PKCS11_ENGINE AND NOT PKCS11_MODULE)
        set(${out} "${prefix}PKCS11_ENGINE needs ${prefix}PKCS11_MODULE" PARENT_SCOPE)
    elseif(PKCS11_MODULE AND NOT KEY MATCHES "^pkcs11:")
        set(${out} "with ${prefix}PKCS11_MODULE, ${prefix}KEY is the key's pkcs11: URI on the token" PARENT_SCOPE)
    elseif(NOT PKCS11_MODULE AND (KEY MATCHES "^pkcs11:" OR CERT MATCHES "^pkcs11:"))
        set(${out} "a pkcs11: URI needs ${prefix}PKCS11_MODULE, the token's module" PARENT_SCOPE)
    endif()
endfunction()

# Signs output in place with the settings of prefix; name and url are the
# defaults of NAME and URL. Fails the build, leaving no setup, on any error.
function(mksetup_sign output prefix name url)
    # Each value one argument: a pkcs11: URI has semicolons.
    foreach(setting ${MKSETUP_SIGN_SETTINGS})
        string(REPLACE ";" "\\;" ${setting} "${${prefix}${setting}}")
    endforeach()
    string(REPLACE ";" "\\;" name "${name}")
    string(REPLACE ";" "\\;" url "${url}")
    set(TIMESTAMP_URL ${${prefix}TIMESTAMP_URL})
    if(NOT "${NAME}" STREQUAL "")
        set(name "${NAME}")
    endif()
    if(NOT "${URL}" STREQUAL "")
        set(url "${URL}")
    endif()
    find_program(osslsigncode osslsigncode)
    if(NOT osslsigncode)
        file(REMOVE "${output}")
        message(FATAL_ERROR "signing ${output} needs osslsigncode, which is not installed")
    endif()
    if(PKCS12)
        set(command -pkcs12 "${PKCS12}")
    else()
        set(command)
        if(PKCS11_MODULE)
            list(APPEND command -pkcs11module "${PKCS11_MODULE}")
            if(PKCS11_ENGINE)
                list(APPEND command -pkcs11engine "${PKCS11_ENGINE}")
            endif()
        endif()
        if(CERT MATCHES "^pkcs11:")
            list(APPEND command -pkcs11cert "${CERT}")
        else()
            list(APPEND command -certs "${CERT}")
        endif()
        list(APPEND command -key "${KEY}")
    endif()
    # A password from the environment reaches osslsigncode through a pipe:
    # it is written to no file and shown on no command line. /dev/stdin, not
    # "-": bookworm's osslsigncode 2.5 takes "-" for a file of that name.
    set(feed)
    if(PASSWORD_ENV)
        if(NOT DEFINED ENV{${PASSWORD_ENV}})
            file(REMOVE "${output}")
            message(FATAL_ERROR "${prefix}PASSWORD_ENV names ${PASSWORD_ENV}, which is not in the environment")
        endif()
        set(feed COMMAND printenv "${PASSWORD_ENV}")
        list(APPEND command -readpass /dev/stdin)
    elseif(PASSWORD_FILE)
        list(APPEND command -readpass "${PASSWORD_FILE}")
    endif()
    foreach(server ${TIMESTAMP_URL})
        list(APPEND command -ts "${server}")
    endforeach()
    if(NOT "${name}" STREQUAL "")
        list(APPEND command -n "${name}")
    endif()
    if(NOT "${url}" STREQUAL "")
        list(APPEND command -i "${url}")
    endif()
    # Signed into a second file: osslsigncode does not sign in place.
    file(REMOVE "${output}.signed")
    execute_process(${feed} COMMAND "${osslsigncode}" sign ${command} -h sha256 -in "${output}" -out "${output}.signed"
                    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT result EQUAL 0)
        file(REMOVE "${output}" "${output}.signed")
        message(FATAL_ERROR "osslsigncode could not sign ${output}:\n${log}")
    endif()
    file(RENAME "${output}.signed" "${output}")
endfunction()

# mksetup_build_setup(MKSETUP m MANIFEST m STUB s OUTPUT o [LEVEL n] [DEPFILE d]
#                     [SIGN_PREFIX p] [WINGET_URL u [WINGET_ID i] [WINGET_LICENSE l]]
#                     [WINGET_WRITTEN var] [ORIGINS list])
# Signs with the settings named by SIGN_PREFIX when they ask for it. With
# WINGET_URL, writes the winget manifests of the finished (signed) setup
# beside it and sets WINGET_WRITTEN's variable to their paths. ORIGINS
# names, for each manifest line in turn, where its value came from: an error
# of mksetup about that line names it instead of the line.
function(mksetup_build_setup)
    cmake_parse_arguments(PARSE_ARGV 0 arg ""
        "MKSETUP;MANIFEST;STUB;OUTPUT;LEVEL;DEPFILE;SIGN_PREFIX;WINGET_URL;WINGET_ID;WINGET_LICENSE;WINGET_WRITTEN" "ORIGINS")
    mksetup_check_signing("${arg_SIGN_PREFIX}" problem signing)
    if(problem)
        message(FATAL_ERROR "${problem}")
    endif()
    set(command "${arg_MKSETUP}" build "${arg_MANIFEST}" --stub "${arg_STUB}" -o "${arg_OUTPUT}" --quiet
        ${MKSETUP_BUILD_OPTIONS})
    if(NOT "${arg_LEVEL}" STREQUAL "")
        list(APPEND command --level "${arg_LEVEL}")
    endif()
    if(arg_DEPFILE)
        list(APPEND command --depfile "${arg_DEPFILE}")
    endif()
    get_filename_component(folder "${arg_OUTPUT}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND ${command} RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(arg_ORIGINS)
        set(rest "${errors}")
        set(errors)
        string(LENGTH "${arg_MANIFEST}:" skip)
        list(LENGTH arg_ORIGINS lines)
        while(TRUE)
            string(FIND "${rest}" "${arg_MANIFEST}:" at)
            if(at EQUAL -1)
                break()
            endif()
            string(SUBSTRING "${rest}" 0 ${at} before)
            math(EXPR at "${at} + ${skip}")
            string(SUBSTRING "${rest}" ${at} -1 rest)
            set(origin -)
            if(rest MATCHES "^([0-9]+): " AND CMAKE_MATCH_1 LESS_EQUAL lines)
                math(EXPR index "${CMAKE_MATCH_1} - 1")
                list(GET arg_ORIGINS ${index} origin)
            endif()
            if(origin STREQUAL "-")
                string(APPEND errors "${before}${arg_MANIFEST}:")
            else()
                string(REGEX REPLACE "^[0-9]+: " "" rest "${rest}")
                string(APPEND errors "${before}${origin}: ")
            endif()
        endwhile()
        string(APPEND errors "${rest}")
    endif()
    if(NOT errors STREQUAL "")
        message(NOTICE "${errors}")
    endif()
    if(NOT result EQUAL 0)
        file(REMOVE "${arg_OUTPUT}")
        message(FATAL_ERROR "mksetup build ${arg_MANIFEST} failed (${result})")
    endif()
    if(signing)
        # The prompt's defaults are what the setup shows as its name and address.
        execute_process(COMMAND "${arg_MKSETUP}" inspect "${arg_OUTPUT}" --json
                        RESULT_VARIABLE result OUTPUT_VARIABLE json)
        if(NOT result EQUAL 0)
            file(REMOVE "${arg_OUTPUT}")
            message(FATAL_ERROR "mksetup inspect ${arg_OUTPUT} failed (${result})")
        endif()
        string(JSON name GET "${json}" header displayName)
        string(JSON url GET "${json}" header urlInfoAbout)
        mksetup_sign("${arg_OUTPUT}" "${arg_SIGN_PREFIX}" "${name}" "${url}")
    endif()
    execute_process(COMMAND "${arg_MKSETUP}" verify "${arg_OUTPUT}" --quiet RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE "${arg_OUTPUT}")
        message(FATAL_ERROR "mksetup verify ${arg_OUTPUT} failed (${result})")
    endif()
    if(NOT "${arg_WINGET_URL}" STREQUAL "")
        # Of the file as it ships: its SHA-256 is the signed file's.
        set(command "${arg_MKSETUP}" winget "${arg_OUTPUT}" --url "${arg_WINGET_URL}" -o "${folder}")
        if(NOT "${arg_WINGET_ID}" STREQUAL "")
            list(APPEND command --id "${arg_WINGET_ID}")
        endif()
        if(NOT "${arg_WINGET_LICENSE}" STREQUAL "")
            list(APPEND command --license "${arg_WINGET_LICENSE}")
        endif()
        execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE errors)
        if(NOT result EQUAL 0)
            file(REMOVE "${arg_OUTPUT}")
            message(FATAL_ERROR "mksetup winget ${arg_OUTPUT} failed (${result}):\n${errors}")
        endif()
        if(arg_WINGET_WRITTEN)
            string(REGEX MATCHALL "[^\n]+" written "${written}")
            set(${arg_WINGET_WRITTEN} "${written}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    # A manifest mksetup_add_setup wrote says where its lines came from.
    set(origins)
    if(EXISTS "${MANIFEST}.origins")
        file(STRINGS "${MANIFEST}.origins" origins)
    endif()
    mksetup_build_setup(MKSETUP "${MKSETUP}" MANIFEST "${MANIFEST}" STUB "${STUB}" OUTPUT "${OUTPUT}"
                        LEVEL "${LEVEL}" DEPFILE "${DEPFILE}" SIGN_PREFIX MKSETUP_SIGN_
                        WINGET_URL "${WINGET_URL}" WINGET_ID "${WINGET_ID}" WINGET_LICENSE "${WINGET_LICENSE}"
                        ORIGINS ${origins})
endif()
