# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles SOURCE with -DLUMORA_CASE=CASE and the include directories INCLUDES ('|'-separated)
# and passes when the compiler fails with EXPECT in its output (and, when given, RECORD too).
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags)
foreach(dir IN LISTS includes)
  list(APPEND flags "-I${dir}")
endforeach()
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-DLUMORA_CASE=${CASE}" ${flags} "${SOURCE}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled, but must not")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "case ${CASE} failed without \"${EXPECT}\":\n${output}")
endif()
if(RECORD)
  string(FIND "${output}" "${RECORD}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${CASE} failed without naming ${RECORD}:\n${output}")
  endif()
endif()
