# Shared compiler settings and the helpers that turn the source folders into libraries and programs.

# The same warnings and floating-point rules on both targets. EE arithmetic must be bit-exact:
# SSE only, no contraction into fused multiply-add, no fast-math, and no constant folding under
# the compiler's own round-to-nearest (-frounding-math): a float expression of constants computed
# inside an EeFpuScope must round toward zero at run time as the EE does.
set(MR_WARNINGS -Wall -Wextra -Werror)
set(MR_FP_FLAGS -msse2 -mfpmath=sse -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations
    -frounding-math)

add_library(mr_options INTERFACE)
target_compile_options(mr_options INTERFACE ${MR_WARNINGS} ${MR_FP_FLAGS})
target_include_directories(mr_options INTERFACE ${PROJECT_SOURCE_DIR})
if(WIN32)
  target_compile_definitions(mr_options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # Static C and C++ runtime and winpthread: the programs ship with no DLLs beside the system's.
  target_link_options(mr_options INTERFACE -static -static-libgcc -static-libstdc++)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(mr_options INTERFACE Threads::Threads)
endif()

# Native programs link with LLD where it is installed (the install step brings it): the test
# programs carry debug information, and LLD links them several times faster than GNU ld.
if(NOT WIN32)
  find_program(MR_LLD ld.lld)
  if(MR_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Gtest and other third-party code get the FP rules but not -Werror.
add_compile_options(${MR_FP_FLAGS})

set(MR_WIN_SYSTEM_LIBS
  user32 gdi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 uuid advapi32
  dbghelp bcrypt winhttp windowscodecs d3d11 dxgi d3dcompiler winmm mfplat mfuuid mf mfreadwrite
  psapi version)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# mr_component(NAME DIR folder [DEPS other components...])
# Defines mr_NAME_core (portable sources), on Windows mr_NAME_win (sources under win/ folders),
# and mr_NAME, which links what the current target has.
function(mr_component name)
  cmake_parse_arguments(C "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${C_DIR}/*.cpp)
  set(core_sources "")
  set(win_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_main\\.cpp$")
      continue()
    elseif(src MATCHES "/win/")
      list(APPEND win_sources ${src})
    else()
      list(APPEND core_sources ${src})
    endif()
  endforeach()

  if(core_sources)
    add_library(mr_${name}_core STATIC ${core_sources})
    target_link_libraries(mr_${name}_core PUBLIC mr_options)
  else()
    add_library(mr_${name}_core INTERFACE)
    target_link_libraries(mr_${name}_core INTERFACE mr_options)
  endif()
  foreach(dep IN LISTS C_DEPS)
    if(core_sources)
      target_link_libraries(mr_${name}_core PUBLIC mr_${dep}_core)
    else()
      target_link_libraries(mr_${name}_core INTERFACE mr_${dep}_core)
    endif()
  endforeach()

  add_library(mr_${name} INTERFACE)
  target_link_libraries(mr_${name} INTERFACE mr_${name}_core)
  if(WIN32)
    if(win_sources)
      add_library(mr_${name}_win STATIC ${win_sources})
      target_link_libraries(mr_${name}_win PUBLIC mr_${name}_core ${MR_WIN_SYSTEM_LIBS})
      foreach(dep IN LISTS C_DEPS)
        target_link_libraries(mr_${name}_win PUBLIC mr_${dep})
      endforeach()
      target_link_libraries(mr_${name} INTERFACE mr_${name}_win)
      if(core_sources)
        # Portable code calls the platform layer it declares: the linker must see the win
        # library again after the core one (CMake repeats the pair for this cycle).
        target_link_libraries(mr_${name}_core PUBLIC mr_${name}_win)
      endif()
    endif()
  endif()
endfunction()

# mr_program(NAME CONSOLE|WINDOWS SOURCES files... LIBS components... [MANIFEST file])
function(mr_program name)
  cmake_parse_arguments(P "CONSOLE;WINDOWS" "MANIFEST" "SOURCES;LIBS" ${ARGN})
  set(sources ${P_SOURCES})
  if(P_MANIFEST)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest.rc)
    file(WRITE ${rc} "1 24 \"${PROJECT_SOURCE_DIR}/${P_MANIFEST}\"\n")
    list(APPEND sources ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/${P_MANIFEST})
  endif()
  add_executable(${name} ${sources})
  foreach(lib IN LISTS P_LIBS)
    target_link_libraries(${name} PRIVATE mr_${lib})
  endforeach()
  target_link_libraries(${name} PRIVATE mr_options)
  if(P_CONSOLE)
    target_link_options(${name} PRIVATE -mconsole -municode)
  else()
    target_link_options(${name} PRIVATE -mwindows -municode)
  endif()
endfunction()
