# SPDX-License-Identifier: GPL-3.0-or-later
# The view text check itself: a clean tree passes, and each planted fault is named.
# cmake -DPYTHON=<python3> -DCHECK=<CheckViewTexts.py> -DFIXTURE=<view-texts folder> -P RunViewTextCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FixtureCheck.cmake)

# The clean tree: a shared button and text box, text items that state their format (markup and
# braces in comments, strings and regular expressions do not count), an inline component, the
# templates' button and a standard button whose caption is replaced. In the planted faults, the
# text inside the first Text states its format: only its parent is named.
fixture_check(COMMAND ${PYTHON} ${CHECK} --root ${FIXTURE}/@TREE@
  EXPECTED
    "src/views/Bad.qml:8: Text states no textFormat"
    "src/views/Bad.qml:12: Label reads its text as markup when it looks like markup (AutoText)"
    "src/views/Bad.qml:15: Label states no textFormat"
    "src/views/Bad.qml:16: IconLabel reads its text as markup and cannot be told otherwise"
    "src/views/Bad.qml:17: ComboBox draws its text as markup and Lumora.Controls has no plain one"
    "src/views/Bad.qml:18: Basic.MenuItem draws its text as markup unless its contentItem is replaced"
    "src/views/Bad.qml:19: Basic.TextField draws its placeholder as markup and it cannot be replaced"
    "src/views/Order.qml:5: Button is the standard one here, which draws its text as markup"
  ABSENT "Bad.qml:9:" ABSENT_WHY "flagged a text that states its format")
