# SPDX-License-Identifier: GPL-3.0-or-later
# The view text check itself: a clean tree passes, and each planted fault is named.
# cmake -DPYTHON=<python3> -DCHECK=<CheckViewTexts.py> -DFIXTURE=<view-texts folder> -P RunViewTextCheck.cmake
function(run_check tree out_result out_text)
  execute_process(COMMAND ${PYTHON} ${CHECK} --root ${FIXTURE}/${tree}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# The clean tree: a shared button and text box, text items that state their format (markup and
# braces in comments, strings and regular expressions do not count), an inline component, the
# templates' button and a standard button whose caption is replaced.
run_check(good result out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the clean tree failed the check:\n${out}")
endif()

run_check(bad result out)
if(result EQUAL 0)
  message(FATAL_ERROR "the planted faults passed the check:\n${out}")
endif()
foreach(expected IN ITEMS
    "src/views/Bad.qml:8: Text states no textFormat"
    "src/views/Bad.qml:12: Label reads its text as markup when it looks like markup (AutoText)"
    "src/views/Bad.qml:15: Label states no textFormat"
    "src/views/Bad.qml:16: IconLabel reads its text as markup and cannot be told otherwise"
    "src/views/Bad.qml:17: ComboBox draws its text as markup and Lumora.Controls has no plain one"
    "src/views/Bad.qml:18: Basic.MenuItem draws its text as markup unless its contentItem is replaced"
    "src/views/Bad.qml:19: Basic.TextField draws its placeholder as markup and it cannot be replaced"
    "src/views/Order.qml:5: Button is the standard one here, which draws its text as markup")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
# The text inside the first Text states its format: only its parent is named.
string(FIND "${out}" "Bad.qml:9:" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check flagged a text that states its format:\n${out}")
endif()
