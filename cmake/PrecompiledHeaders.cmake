# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers for the test command's build (LUMORA_PCH).
#
# With unity batches off every source parses the standard library, Qt Core, QCoro, GoogleTest and
# the JSON library again; in the sanitizer build that is about a third of each compile. Four
# headers are compiled once instead, and every C++ target of the project takes the one that fits
# it: test code or not (GoogleTest's macros), Qt or not (layer 1 never sees Qt, and Qt makes its
# users position independent, which a precompiled header must match).
#
# The price: a source that uses one of the headers listed here without including it still
# compiles in this build. The unity builds (the default, run.sh and the fuzz build) include
# nothing for it, so such a source fails there.

set(_lumora_pch_std
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <exception> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <span> <stdexcept> <string> <string_view>
  <thread> <type_traits> <unordered_map> <utility> <variant> <vector>)
set(_lumora_pch_qt
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap>
  <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <qcoro/qcorotask.h>)
set(_lumora_pch_test <gmock/gmock.h> <gtest/gtest.h>)
set(_lumora_pch_json <nlohmann/json.hpp>)

# lumora_declare_precompiled_headers(): the four header targets. Called before the modules.
function(lumora_declare_precompiled_headers)
  if(NOT LUMORA_PCH)
    return()
  endif()
  set(dir "${CMAKE_BINARY_DIR}/pch")
  file(WRITE "${dir}/empty.cpp" "")
  foreach(variant plain qt test qt_test)
    add_library(lumora_pch_${variant} OBJECT EXCLUDE_FROM_ALL "${dir}/empty.cpp")
    target_link_libraries(lumora_pch_${variant} PRIVATE lumora_compile_profile nlohmann_json::nlohmann_json)
    set(headers ${_lumora_pch_std} ${_lumora_pch_json})
    if(variant MATCHES "qt")
      target_link_libraries(lumora_pch_${variant} PRIVATE Qt6::Core QCoro6::Core)
      list(APPEND headers ${_lumora_pch_qt})
    endif()
    if(variant MATCHES "test")
      target_link_libraries(lumora_pch_${variant} PRIVATE GTest::gmock GTest::gtest)
      list(APPEND headers ${_lumora_pch_test})
    endif()
    target_precompile_headers(lumora_pch_${variant} PRIVATE ${headers})
  endforeach()
endfunction()

# Every library and executable below <dir>, depth first.
function(_lumora_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _lumora_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Whether <target> links <pattern> (a regular expression on target names), directly or through
# what it links.
function(_lumora_links target pattern out)
  set(seen)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue)
  endif()
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${lib}")
    if(lib MATCHES "${pattern}")
      set(found TRUE)
      break()
    endif()
    if(TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
      endif()
      get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
      if(next)
        list(APPEND queue ${next})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# lumora_use_precompiled_headers(): gives each C++ target of the project that links the compile
# profile the header that fits it. Called once every target is declared.
function(lumora_use_precompiled_headers)
  if(NOT LUMORA_PCH)
    return()
  endif()
  _lumora_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR t MATCHES "^lumora_pch_")
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(NOT "lumora_compile_profile" IN_LIST libs)
      continue()
    endif()
    # A precompiled header is for one language; targets with C sources keep to their own.
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    if(sources)
      continue()
    endif()
    _lumora_links(${t} "^(Qt6?::Core|QCoro6?::Core)$" qt)
    _lumora_links(${t} "^GTest::" test)
    # Only the Qt headers are compiled position independent: a shared library without Qt (the
    # Steam client stand-in) keeps to its own includes.
    get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
    if(NOT qt AND (pic OR type MATCHES "^(SHARED|MODULE)_LIBRARY$"))
      continue()
    endif()
    set(variant plain)
    if(qt AND test)
      set(variant qt_test)
    elseif(qt)
      set(variant qt)
    elseif(test)
      set(variant test)
    endif()
    target_precompile_headers(${t} REUSE_FROM lumora_pch_${variant})
  endforeach()
endfunction()
