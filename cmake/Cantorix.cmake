# Build helpers shared by every folder of the project.

add_compile_options(-Wall -Wextra)

# LLVM's linker links the many test programs in a fraction of the time and memory of the default
# one; where it is missing the default one is used.
option(CANTORIX_LLD "Link with lld where the compiler can use it" ON)
if(CANTORIX_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld CANTORIX_HAVE_LLD)
  if(CANTORIX_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(CANTORIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # One shared sanitizer runtime for the programs and the libraries they load, as with GCC, so
    # the libraries still link with every symbol resolved.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-runtime-dir
                    OUTPUT_VARIABLE CANTORIX_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libasan -Wl,-rpath,${CANTORIX_SANITIZER_RUNTIME_DIR})
  endif()
endif()
if(CANTORIX_SANITIZE OR CANTORIX_FUZZ)
  # Code that must know it runs under the address sanitizer (clang tells only through __has_feature).
  add_compile_definitions(CX_ADDRESS_SANITIZER)
endif()

# ThreadSanitizer, for runs over the threaded code outside CI. It cannot share a build with
# the address sanitizer.
option(CANTORIX_TSAN "Build with ThreadSanitizer" OFF)
if(CANTORIX_TSAN)
  if(CANTORIX_SANITIZE)
    message(FATAL_ERROR "CANTORIX_TSAN and CANTORIX_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(CANTORIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CANTORIX_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzz_all)
endif()

# Qt is needed by the dialogs; non-GUI code never links it.
find_package(Qt6 COMPONENTS Core Widgets Test QUIET)
if(NOT CANTORIX_FUZZ AND NOT Qt6_FOUND)
  message(FATAL_ERROR "Qt 6 (Widgets, Test) is required: run tools/install-deps.sh")
endif()

if(NOT CANTORIX_FUZZ)
  find_package(GTest REQUIRED)
  if(CANTORIX_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()

set(CANTORIX_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  # The synthetic singers the build made for the tests (tests/CMakeLists.txt).
  "CX_TEST_SINGERS=${CMAKE_BINARY_DIR}/test-singers"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
)

# Test programs spend their build time parsing the test framework and generating code for
# assertions, not running hot loops: they share one precompiled header and are built without
# optimisation. The code they test keeps the build's own flags.
if(NOT CANTORIX_FUZZ)
  add_library(cantorix_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
  target_link_libraries(cantorix_test_pch PRIVATE GTest::gtest)
  target_include_directories(cantorix_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(cantorix_test_pch PRIVATE -O0 -fPIC)
  target_precompile_headers(cantorix_test_pch PRIVATE <support/TestPch.h>)
endif()

# cantorix_test(<name> SOURCES ... LIBS ... [PER_CASE suite ...])
# One GoogleTest executable. Under CTest each suite runs in its own process; a suite named in
# PER_CASE runs each case in its own process (for cases that cannot share one).
function(cantorix_test name)
  if(CANTORIX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PER_CASE" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -O0 -fPIC)
  target_precompile_headers(${name} REUSE_FROM cantorix_test_pch)
  if(TARGET test_singers)
    add_dependencies(${name} test_singers)
  endif()
  # The suites are listed when the program is built; CTest includes the list if it exists.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  # Lists travel to the script with "|" between items: ";" would split the command's arguments.
  string(REPLACE ";" "|" per_case "${T_PER_CASE}")
  string(REPLACE ";" "|" test_env "${CANTORIX_TEST_ENV}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "EXE=$<TARGET_FILE:${name}>" -D "NAME=${name}" -D "OUT=${list_file}"
      -D "WORKDIR=${CMAKE_CURRENT_BINARY_DIR}" -D "PER_CASE=${per_case}"
      -D "TEST_ENV=${test_env}" -D TIMEOUT=600
      -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# cantorix_loads(<target> <library> ...): the libraries a test's or benchmark's program loads by
# name at run time are built before it, those of them this build has.
function(cantorix_loads target)
  foreach(library ${ARGN})
    if(TARGET ${library})
      add_dependencies(${target} ${library})
    endif()
  endforeach()
endfunction()

# cantorix_bench(<name> SOURCES ... LIBS ...)
function(cantorix_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# cantorix_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target, built only in the fuzz build.
function(cantorix_fuzz name)
  if(NOT CANTORIX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})
endfunction()

# cantorix_shared_library(<name> SOURCES ... LIBS ...): a deliverable shared library.
# Symbols are hidden unless marked CX_EXPORT (extern "C" exports of the library).
function(cantorix_shared_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()
include_directories(${PROJECT_SOURCE_DIR})
