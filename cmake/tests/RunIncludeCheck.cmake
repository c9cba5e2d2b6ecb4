# SPDX-License-Identifier: GPL-3.0-or-later
# The include and link check itself: a clean tree passes, and each planted fault is named.
# cmake -DCHECK=<CheckIncludes.cmake> -DFIXTURE=<include-check folder> -P RunIncludeCheck.cmake
function(run_check tree out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${FIXTURE}/${tree}/manifest.txt -DROOT=${FIXTURE}/${tree}
                          -DEXCEPTIONS=${FIXTURE}/${tree}/exceptions.txt -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# The clean tree: a nested module found by its longest path, a module's own test helper, and a
# listed link that breaks the ranks.
run_check(good result out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the clean tree failed the check:\n${out}")
endif()

run_check(bad result out)
if(result EQUAL 0)
  message(FATAL_ERROR "the planted faults passed the check:\n${out}")
endif()
foreach(expected IN ITEMS
    "x: its folder src/misc/x lies outside the layout's ranks"
    "a is a layer-1 module but links Qt"
    "a (base) links c (core), which its rank may not link"
    "p (plugins/p) links h (host), which its rank may not link"
    "q (plugins/q) links p (plugins/p), which its rank may not link"
    "h (host) links p (plugins/p), which its rank may not link"
    "h -> b is allowed by the ranks, so remove it from the list"
    "the link p -> q no longer occurs, so remove it from the list"
    "link cycle: a -> c -> b -> a"
    "src/common/core/b/Stray.cpp: registered with no target"
    "src/common/base/a/Qt.h: Qt-free code includes <QString>"
    "src/common/core/b/ReachesIntoTests.cpp: includes \"common/core/c/tests/Helper.h\", the tests of another module"
    "src/common/core/b/Unlinked.cpp: includes \"common/core/c/C.h\" of c, which its target does not link"
    "src/common/core/b/Dotted.cpp: includes \"../c/C.h\"")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
string(FIND "${out}" "b/B.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check flagged a permitted include:\n${out}")
endif()
