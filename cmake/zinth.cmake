# Shared compile settings and helpers for component libraries and their tests.

add_library(zinth_options INTERFACE)
target_compile_options(zinth_options INTERFACE -Wall -Wextra -Wpedantic)
if(ZINTH_WERROR)
  target_compile_options(zinth_options INTERFACE -Werror)
  # g++ 12 at -O2 reports std::variant moves inside the model's records as possibly
  # uninitialised (a known false positive of its value tracking); it stays a warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(zinth_options INTERFACE -Wno-error=maybe-uninitialized)
  endif()
endif()
if(ZINTH_SANITIZE)
  target_compile_options(zinth_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # Not position-independent: the sanitizers' per-check data would otherwise need about a
  # million relocations at every start, half the start-up time of each program the tests run.
  target_link_options(zinth_options INTERFACE -fsanitize=address,undefined -no-pie)
endif()

# zinth_component(NAME [DEPS dep...]): a static library from the .cpp files under src/NAME,
# included as <NAME/header.hpp> from src/.
function(zinth_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC zinth_options ${ARG_DEPS})
endfunction()

# zinth_test(NAME [DEPS dep...]): one GoogleTest program from tests/NAME/*.cpp.
function(zinth_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    ZINTH_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    ZINTH_BINARY_DIR="${PROJECT_BINARY_DIR}")
  zinth_add_gtest(${name}_tests)
endfunction()

# zinth_add_gtest(TARGET [SHARDS n] [TIMEOUT seconds]): registers a GoogleTest program with
# ctest as one process, or as n processes that split its tests between them (gtest's own
# sharding) and run side by side, so the program's start-up is paid once per process rather
# than once per test. --gtest_brief keeps the output to the failures, each named by its
# "[  FAILED  ] Suite.Name" line, which ctest shows when the program fails. TIMEOUT bounds each
# process (default 300 s).
function(zinth_add_gtest target)
  cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "" ${ARGN})
  # A test program's own code leaves out the sanitizer's null and alignment checks: they guard
  # every member access and cost a fifth of the sanitizer build, and AddressSanitizer still
  # reports any null dereference. The program and its libraries keep every check.
  if(ZINTH_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.${index} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}.${index} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
