# cmake -DTEMPLATE=file.manifest.in -DIDENTITY=name -P manifest_template_check.cmake
# Fills the manifest template as the build does, with a version the build never has, and fails
# unless the assemblyIdentity named IDENTITY takes that version: a template that writes a version
# of its own would ship it whatever the build's version is.
set(MR_MANIFEST_VERSION 97.98.99.65000)
string(RANDOM LENGTH 8 tag)
set(out ${CMAKE_CURRENT_BINARY_DIR}/manifest_template_check_${tag}.manifest)
configure_file(${TEMPLATE} ${out} @ONLY)
file(READ ${out} text)
file(REMOVE ${out})
string(REGEX MATCHALL "<assemblyIdentity[^>]*>" identities "${text}")
set(found "")
foreach(element IN LISTS identities)
  if(element MATCHES "name=\"${IDENTITY}\"")
    if(element MATCHES "version=\"([^\"]*)\"")
      set(found ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
if(NOT found STREQUAL MR_MANIFEST_VERSION)
  message(FATAL_ERROR "${TEMPLATE}: ${IDENTITY} has version \"${found}\", not the build's (${MR_MANIFEST_VERSION})")
endif()
