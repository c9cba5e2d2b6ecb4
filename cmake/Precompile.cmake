# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers: the standard library, Qt, QCoro, GoogleTest and the JSON library.
#
# Unoptimised, a source of ours spends four fifths of its compile reading the same outside
# headers (Qt's alone about three seconds a source, QML's generated code as much). Each target
# with several sources reads them once, into a header of its own that its sources then load:
# compiled with that target's own flags and definitions, it fits every source of the target.
# Only outside headers go in, each only where the target links its library, so a header of ours
# still has to include what it uses, and the include check still sees every include a source
# makes.
#
# A unity build (the run build) reads its headers once a batch already; its sources get the same
# headers included ahead instead, unprecompiled (gcc's precompiled headers take some 170 MB a
# target). So every build gives a source the same headers: one that compiles in the test build
# compiles in the run build too.
#
# With LUMORA_PRECOMPILE off, each source reads its headers itself.
option(LUMORA_PRECOMPILE "Precompile the outside headers of each target with several sources" ON)

set(_lumora_pch_std
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdlib> <cstring> <exception>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <span> <stdexcept> <string>
  <string_view> <tuple> <type_traits> <unordered_map> <utility> <variant> <vector>)
# The headers each library brings, by the target that links it.
set(_lumora_pch_Qt6::Core
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList> <QtCore/QMap> <QtCore/QMetaObject>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer>
  <QtCore/QUrl> <QtCore/QVariant>)
set(_lumora_pch_QCoro6::Core <qcoro/qcorotask.h>)
set(_lumora_pch_Qt6::Network <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply>)
set(_lumora_pch_Qt6::Qml <QtQml/QQmlEngine> <QtQml/qqmlprivate.h> <QtQml/QJSValue>)
set(_lumora_pch_Qt6::Quick <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)
set(_lumora_pch_Qt6::Test <QtTest/QTest>)
set(_lumora_pch_GTest::gtest <gtest/gtest.h>)
set(_lumora_pch_GTest::gmock <gmock/gmock.h>)
set(_lumora_pch_nlohmann_json::nlohmann_json <nlohmann/json.hpp>)

# Every target declared in a folder and the folders below it.
function(_lumora_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _lumora_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# lumora_precompile_headers(): once every target is declared, gives each target of ours (one that
# links the compile profile) with three or more C++ sources its precompiled header (or, in a unity
# build, its headers included ahead). Fewer sources
# gain less than the header's own compile costs.
function(lumora_precompile_headers)
  if(NOT LUMORA_PRECOMPILE)
    return()
  endif()
  _lumora_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "lumora_compile_profile" IN_LIST links)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources count)
    if(count LESS 3)
      continue()
    endif()
    _lumora_link_closure(${target} closure)
    set(headers ${_lumora_pch_std})
    foreach(lib IN ITEMS Qt6::Core QCoro6::Core Qt6::Network Qt6::Qml Qt6::Quick Qt6::Test GTest::gtest
                         GTest::gmock nlohmann_json::nlohmann_json)
      if(lib IN_LIST closure)
        list(APPEND headers ${_lumora_pch_${lib}})
      endif()
    endforeach()
    if(CMAKE_UNITY_BUILD)
      list(TRANSFORM headers REPLACE "^<(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include \\1>")
      target_compile_options(${target} PRIVATE ${headers})
    else()
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${target} PRIVATE ${headers})
      # Without its build time in the header, a header built anew from the same sources is the
      # same file: ccache keeps what compiled against it.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
      endif()
    endif()
  endforeach()
endfunction()
