# The sanitizer build (scripts/build.sh asan, tree build/asan): the native code and its unit tests
# with AddressSanitizer and UndefinedBehaviorSanitizer, every report fatal. Built with clang, the
# components' code and the fuzz targets are also instrumented for libFuzzer's coverage
# (MR_FUZZ_COVERAGE_FLAGS) and the fuzz targets of tests/fuzz are built (MR_FUZZ). The test
# programs, fixture builders and benchmarks are not: no fuzzer runs their code, and the coverage
# instrumentation made them take almost twice as long to compile.
# The floating-point flags of Project.cmake stay in force, so EE arithmetic is checked as shipped.
option(MR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(MR_FUZZ OFF)
set(MR_FUZZ_COVERAGE_FLAGS "")
if(MR_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "MR_SANITIZE is for the native build")
  endif()
  set(MR_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${MR_SANITIZE_FLAGS})
  # Functions with more than this many memory accesses check them through calls into the runtime
  # instead of inline shadow-memory branches (clang's default: 7000). UndefinedBehaviorSanitizer's
  # checks multiply the branches of the largest functions (interpreters, translated VU1 programs,
  # table set-ups), and clang's branch-probability and code-generation passes take time that grows
  # faster than the branches: a batch of the game's code took 89 s to compile, 58 s with this
  # limit. The same accesses are checked; only these large functions run a little slower.
  add_compile_options("SHELL:-mllvm -asan-instrumentation-with-call-threshold=1000")
  add_link_options(${MR_SANITIZE_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(MR_FUZZ ON)
    set(MR_FUZZ_COVERAGE_FLAGS -fsanitize=fuzzer-no-link)
  endif()
  # The components and the shared fixture builders are shared libraries here: some two hundred
  # test, fuzz and benchmark programs link against them, and linking each against static archives
  # wrote a 40 MB program every time, most of a clean build's link time.
  set(MR_CORE_LIBRARY_TYPE SHARED)
endif()
