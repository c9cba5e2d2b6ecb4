# SPDX-License-Identifier: GPL-3.0-or-later
# The include check itself: a clean fixture passes, and each planted fault is named.
# cmake -DCHECK=<CheckIncludes.cmake> -DFIXTURE=<include-check folder> -P RunIncludeCheck.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${FIXTURE}/good.txt -DROOT=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the clean fixture failed the check:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${FIXTURE}/bad.txt -DROOT=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the planted includes passed the check:\n${out}")
endif()
foreach(expected IN ITEMS
    "a is a layer-1 module but links Qt"
    "a/Qt.h: layer-1 code includes <QString>"
    "b/Unlinked.cpp: includes \"c/C.h\" of c, which its target does not link"
    "b/ReachesIntoTests.cpp: includes \"c/tests/Helper.h\", the tests of another module")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
string(FIND "${out}" "b/B.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check flagged a permitted include:\n${out}")
endif()
