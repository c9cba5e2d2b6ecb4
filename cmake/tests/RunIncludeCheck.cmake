# SPDX-License-Identifier: GPL-3.0-or-later
# The include and link check itself: a clean tree passes, and each planted fault is named.
# cmake -DCHECK=<CheckIncludes.cmake> -DFIXTURE=<include-check folder> -P RunIncludeCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FixtureCheck.cmake)

# The clean tree: a nested module found by its longest path, a module's own test helper, and a
# listed link that breaks the ranks.
fixture_check(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${FIXTURE}/@TREE@/manifest.txt -DROOT=${FIXTURE}/@TREE@
                      -DEXCEPTIONS=${FIXTURE}/@TREE@/exceptions.txt -P ${CHECK}
  EXPECTED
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
    "src/common/core/b/Dotted.cpp: includes \"../c/C.h\""
  ABSENT "b/B.cpp" ABSENT_WHY "flagged a permitted include")
