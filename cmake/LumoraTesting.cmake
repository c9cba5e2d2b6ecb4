# SPDX-License-Identifier: GPL-3.0-or-later
include(GoogleTest)

# lumora_add_test(<name> [QT] [SERIAL] SOURCES <files...> LIBS <targets...>)
# One test executable per module. QT selects the main that runs a
# QCoreApplication and turns qCritical/qFatal into test failures. SERIAL runs
# its tests with no other test beside them (real input on an X server, whose
# timing a fully loaded machine upsets).
# With LUMORA_TESTS off the executable is still declared, but left out of the
# default build and not registered with CTest.
function(lumora_add_test name)
  cmake_parse_arguments(ARG "QT;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  lumora_register_files(${name})
  if(LUMORA_TESTS)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  endif()
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE lumora_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE lumora_test_main)
  endif()
  target_link_libraries(${name} PRIVATE lumora_compile_profile ${ARG_LIBS} GTest::gmock GTest::gtest)
  # Its own sources are test code (CompileProfile.cmake compiles them for that).
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
    LUMORA_TEST_CODE ON)
  if(NOT LUMORA_TESTS)
    return()
  endif()
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL ${serial})
endfunction()

# lumora_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [SEEDS <dir>])
# A libFuzzer harness; built only with LUMORA_FUZZ under clang.
function(lumora_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  lumora_register_files(${name} LIBS ${ARG_LIBS})
  if(NOT LUMORA_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumora_compile_profile ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  if(ARG_SEEDS)
    file(WRITE "${CMAKE_BINARY_DIR}/fuzz/${name}.seeds" "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS}")
  endif()
  add_dependencies(lumora_fuzzers ${name})
endfunction()
