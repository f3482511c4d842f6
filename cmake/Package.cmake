# Makes a release package: cmake -P cmake/Package.cmake with
#   MR_BIN_DIR             folder holding mr_view.exe, MorvexRidgeLauncher.exe, MorvexRidgeUpdater.exe
#   MR_PACKAGE_VERSION     release version, as its tag without the leading "v" (e.g. 1.0.1-rc6.11)
#   MR_RELEASE_REPOSITORY  owner/name of the repository the release is published in
#   MR_PACKAGE_DIR         folder that receives the archive and its checksum list
# Writes "Tarvel-Morvex-Ridge-Reworked-<version>.zip" (one top folder of that name holding the three
# programs, README.txt and VERSION.txt) and SHA256SUMS.txt naming it, as the launcher verifies them.
cmake_minimum_required(VERSION 3.25)

foreach(var MR_BIN_DIR MR_PACKAGE_VERSION MR_RELEASE_REPOSITORY MR_PACKAGE_DIR)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "package: ${var} is not set")
  endif()
endforeach()
if(NOT MR_PACKAGE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-rc[0-9]+(\\.[0-9]+)?|\\.[0-9]+)?$")
  message(FATAL_ERROR "package: '${MR_PACKAGE_VERSION}' is not a release version")
endif()
if(NOT MR_RELEASE_REPOSITORY MATCHES "^[A-Za-z0-9._-]+/[A-Za-z0-9._-]+$")
  message(FATAL_ERROR "package: MR_RELEASE_REPOSITORY must be owner/name")
endif()

set(name "Tarvel-Morvex-Ridge-Reworked-${MR_PACKAGE_VERSION}")
set(work "${MR_PACKAGE_DIR}/${name}.work")
set(top "${work}/${name}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${top}")
foreach(program mr_view.exe MorvexRidgeLauncher.exe MorvexRidgeUpdater.exe)
  if(NOT EXISTS "${MR_BIN_DIR}/${program}")
    message(FATAL_ERROR "package: ${MR_BIN_DIR}/${program} is missing")
  endif()
  file(COPY "${MR_BIN_DIR}/${program}" DESTINATION "${top}")
endforeach()

# "RC6 Build 11" for 1.0.1-rc6.11, the version itself for a release.
set(MR_PACKAGE_DISPLAY "${MR_PACKAGE_VERSION}")
if(MR_PACKAGE_VERSION MATCHES "-rc([0-9]+)\\.([0-9]+)$")
  set(MR_PACKAGE_DISPLAY "RC${CMAKE_MATCH_1} Build ${CMAKE_MATCH_2}")
elseif(MR_PACKAGE_VERSION MATCHES "-rc([0-9]+)$")
  set(MR_PACKAGE_DISPLAY "RC${CMAKE_MATCH_1}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/package/README.txt.in" "${top}/README.txt" @ONLY NEWLINE_STYLE CRLF)
file(WRITE "${top}/VERSION.txt" "Tarvel Morvex Ridge Reworked\r\nVersion: v${MR_PACKAGE_VERSION}\r\n")

set(zip "${MR_PACKAGE_DIR}/${name}.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip -- "${name}"
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "package: cannot write ${zip}")
endif()
file(REMOVE_RECURSE "${work}")
file(SHA256 "${zip}" digest)
file(WRITE "${MR_PACKAGE_DIR}/SHA256SUMS.txt" "${digest}  ${name}.zip\n")
message(STATUS "package: ${zip}")
