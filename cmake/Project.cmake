# Shared compiler settings and the helpers that turn the source folders into libraries and programs.

# The same warnings and floating-point rules on both targets. EE arithmetic must be bit-exact:
# SSE only, no contraction into fused multiply-add, no fast-math, and no constant folding of
# inexact results under the compiler's own round-to-nearest (-frounding-math). That flag does not
# keep plain arithmetic inside an EeFpuScope (the compiler still moves it across the mode switches):
# mode-dependent operations there go through game/machine/ee_float.hpp (scripts/ee_mode_check.py).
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

# Unity builds: a target's sources are compiled a batch at a time as one translation unit, so the
# headers they share (the standard library, GoogleTest, the game's own) are parsed and their
# inline code compiled once per batch instead of once per file. A clean build (every CI run)
# takes a fraction of the time; an edit rebuilds its whole batch. Files whose file-local names
# clash with another's of the same target stay out of the batches (SKIP_UNITY_BUILD_INCLUSION).
option(MR_UNITY_BUILD "Compile sources in batches (unity build)" ON)
# The components' own sources (game/, launcher/, update/, updater/, common/) can compile alone while
# the tests stay in batches: the mutant sweep (scripts/mutants.py) changes one library file at a
# time and rebuilds only that file, and builds the test programs as every other tree does.
set(MR_UNITY_LIBRARIES ${MR_UNITY_BUILD} CACHE BOOL "Compile the components' sources in batches too")

# mr_unity(TARGET batch-size): a unity build for TARGET, BATCH_SIZE files at a time (0: all).
# mr_unity_library: the same for a component's library (MR_UNITY_LIBRARIES).
function(mr_unity target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${MR_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()
function(mr_unity_library target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${MR_UNITY_LIBRARIES} UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

# mr_unity_skip(files...): these files (relative to the calling folder, which must be the one
# that defines their target) compile alone.
function(mr_unity_skip)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The components' portable libraries are static archives (cmake/Sanitize.cmake makes them shared in
# the sanitizer tree).
set(MR_CORE_LIBRARY_TYPE STATIC)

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
    add_library(mr_${name}_core ${MR_CORE_LIBRARY_TYPE} ${core_sources})
    target_link_libraries(mr_${name}_core PUBLIC mr_options)
    target_compile_options(mr_${name}_core PRIVATE ${MR_FUZZ_COVERAGE_FLAGS})
    mr_unity_library(mr_${name}_core 16)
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
      mr_unity_library(mr_${name}_win 16)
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

# mr_program(NAME CONSOLE|WINDOWS SOURCES files... LIBS components... [MANIFEST file.in])
# The manifest is a template: @MR_MANIFEST_VERSION@ becomes the build's version, so that no
# manifest writes the version a second time.
function(mr_program name)
  cmake_parse_arguments(P "CONSOLE;WINDOWS" "MANIFEST" "SOURCES;LIBS" ${ARGN})
  set(sources ${P_SOURCES})
  if(P_MANIFEST)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/${P_MANIFEST} ${manifest} @ONLY)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest.rc)
    file(WRITE ${rc} "1 24 \"${manifest}\"\n")
    list(APPEND sources ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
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
