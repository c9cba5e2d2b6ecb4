# SPDX-License-Identifier: GPL-3.0-or-later
include(GoogleTest)

# lumora_add_test(<name> [QT] [SERIAL] SOURCES <files...> LIBS <targets...>)
# One test executable per module. QT selects the main that runs a
# QCoreApplication and turns qCritical/qFatal into test failures. SERIAL runs
# its tests with no other test beside them (real input on an X server, whose
# timing a fully loaded machine upsets).
# With LUMORA_TESTS off the executable is still declared, but left out of the
# default build and not registered with CTest.
# A test that starts other programs of the build (a stand-in, the program itself) needs them
# built before it links, not before its sources compile: add_dependencies would hold every
# compile of the test back until those programs are linked, which serialises the end of a
# build. Under Ninja their files become inputs of the test's link step instead; Make knows no
# rule for another target's file inside a target's own makefile, so there it stays a target
# dependency.
function(lumora_test_uses target)
  foreach(program IN LISTS ARGN)
    if(CMAKE_GENERATOR MATCHES "Ninja")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:${program}>")
    else()
      add_dependencies(${target} ${program})
    endif()
  endforeach()
endfunction()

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
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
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
  set_property(GLOBAL APPEND PROPERTY LUMORA_FUZZERS ${name})
endfunction()

# lumora_mark_linked(<property> <targets...>): once every target is declared, marks each of the
# targets and every target it links, directly or through others, with the property.
function(lumora_mark_linked property)
  set(pending ${ARGN})
  set(marked "")
  while(NOT pending STREQUAL "")
    list(POP_FRONT pending target)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" target "${target}")
    if(NOT TARGET "${target}")
      continue()
    endif()
    get_target_property(aliased "${target}" ALIASED_TARGET)
    if(aliased)
      set(target "${aliased}")
    endif()
    get_target_property(imported "${target}" IMPORTED)
    if(imported OR target IN_LIST marked)
      continue()
    endif()
    list(APPEND marked "${target}")
    set_property(TARGET "${target}" PROPERTY ${property} ON)
    foreach(links_property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links "${target}" ${links_property})
      if(links)
        list(APPEND pending ${links})
      endif()
    endforeach()
  endwhile()
endfunction()

# lumora_mark_fuzzed_code(): marks each fuzzer and every target it links with LUMORA_FUZZED_CODE:
# the code that CompileProfile.cmake instruments for coverage.
function(lumora_mark_fuzzed_code)
  get_property(fuzzers GLOBAL PROPERTY LUMORA_FUZZERS)
  lumora_mark_linked(LUMORA_FUZZED_CODE ${fuzzers})
endfunction()

# lumora_mark_program_code(): marks the programs a person runs (lumora and the accelerator) and
# every target they link with LUMORA_PROGRAM_CODE: the code that the sanitizer build optimises.
function(lumora_mark_program_code)
  lumora_mark_linked(LUMORA_PROGRAM_CODE lumora Lumora.Accelerator)
endfunction()
