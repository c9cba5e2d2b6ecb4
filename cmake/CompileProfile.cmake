# SPDX-License-Identifier: GPL-3.0-or-later
# The one compile profile that every library, executable, test and fuzzer links.
add_library(lumora_compile_profile INTERFACE)
target_compile_features(lumora_compile_profile INTERFACE cxx_std_20)
target_compile_options(lumora_compile_profile INTERFACE
  -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<CXX_COMPILER_ID:GNU>:-Wno-interference-size>)
target_compile_definitions(lumora_compile_profile INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_USE_QSTRINGBUILDER QT_STRICT_ITERATORS
  _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS
  $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)

# Smaller programs, the same code: unused functions and data are dropped at link time, debug
# sections are compressed, and relative relocations are packed. The sanitizer build's check data
# made each test program over a gigabyte without them, and a full build outgrew the disk.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
target_compile_options(lumora_compile_profile INTERFACE -ffunction-sections -fdata-sections)
target_link_options(lumora_compile_profile INTERFACE "LINKER:--gc-sections")
check_cxx_compiler_flag(-gz LUMORA_COMPILER_COMPRESSES_DEBUG)
if(LUMORA_COMPILER_COMPRESSES_DEBUG)
  target_compile_options(lumora_compile_profile INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
  target_link_options(lumora_compile_profile INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
endif()
# lld links the largest test program in seconds where ld.bfd takes minutes and half again the
# memory. Version 15 or later: their packed relocations carry the version tag glibc asks for.
find_program(LUMORA_LLD NAMES ld.lld-16 ld.lld-15)
if(LUMORA_LLD)
  set(lumora_linker_dir "${CMAKE_BINARY_DIR}/linker")
  file(MAKE_DIRECTORY "${lumora_linker_dir}")
  file(CREATE_LINK "${LUMORA_LLD}" "${lumora_linker_dir}/ld.lld" SYMBOLIC)
  set(CMAKE_REQUIRED_LINK_OPTIONS "-B${lumora_linker_dir}" -fuse-ld=lld)
  target_link_options(lumora_compile_profile INTERFACE "-B${lumora_linker_dir}" -fuse-ld=lld)
endif()
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs,--fatal-warnings" LUMORA_LINKER_PACKS_RELOCATIONS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(LUMORA_LINKER_PACKS_RELOCATIONS)
  target_link_options(lumora_compile_profile INTERFACE "LINKER:-z,pack-relative-relocs")
endif()

# Every symbol is bound at load time, and the tables that hold them are read-only after. Bound
# lazily, the first call of a function anywhere in the process goes through the loader's
# resolver, which saves all vector registers on the calling thread's stack: whatever a thread had
# just copied (the text of a secret being parsed) stayed there, below its frame, after the thread
# had cleared its own copies.
target_link_options(lumora_compile_profile INTERFACE "LINKER:-z,relro,-z,now")

if(LUMORA_SANITIZE)
  target_compile_options(lumora_compile_profile INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(lumora_compile_profile INTERFACE -fsanitize=address,undefined)
  # gcc gives every UBSan check a record of its own, and AddressSanitizer pads each such record,
  # like every other global, with a guard zone: four fifths of a test program's data were
  # padding, some 90 MB a program. Globals go without guard zones here (heap and stack keep
  # theirs), and the debug information is line tables only, which is what a sanitizer's report
  # prints. A test program linking the whole client shrinks from 226 MB to 44 MB, the build tree
  # from 23 GB to 7 GB.
  target_compile_options(lumora_compile_profile INTERFACE
    $<$<CXX_COMPILER_ID:GNU>:--param=asan-globals=0> $<$<CONFIG:Debug>:-g1>)
  # clang's function-type check compares the C++ type names of caller and callee: a C library
  # opened at run time (the Steam client library, the partner SDK, their stand-ins) is called
  # through pointers of our own declarations, whose names the library never shares although
  # the ABI is the same.
  target_compile_options(lumora_compile_profile INTERFACE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>)
  # The program a person runs is optimised, and the sanitizers watch that code, which the journeys
  # drive (and the unit tests, which link the same libraries): what only an optimised build shows
  # shows here too. The tests' own sources, the journeys' stand-ins and the fuzzers' harnesses stay
  # unoptimised: optimising them would double their compile and find nothing of the program's.
  # LUMORA_PROGRAM_CODE is set by lumora_mark_program_code (LumoraTesting.cmake).
  target_compile_options(lumora_compile_profile INTERFACE $<$<BOOL:$<TARGET_PROPERTY:LUMORA_PROGRAM_CODE>>:-O1>)
endif()

# Inline functions and their statics stay inside the program that compiles them, in every build.
# A program exported the static of an inline function of Qt's (the argument types of a queued
# connection) as a weak symbol where QCoro's library holds it as a unique one: that library's copy
# was then never filled, and its queued calls on a process's end came without their arguments and
# crashed. gcc hides an inline function's statics with the function; clang needs telling.
target_compile_options(lumora_compile_profile INTERFACE
  -fvisibility-inlines-hidden $<$<CXX_COMPILER_ID:Clang>:-fvisibility-inlines-hidden-static-local-var>)

if(LUMORA_FUZZ)
  # The code a fuzzer runs carries coverage instrumentation too. With LUMORA_SANITIZE (the test
  # command's one build of tests and fuzzers) UBSan joins it; that takes clang 16: clang 14
  # cannot emit coroutine frames with coverage, ASan and UBSan together ("difference across
  # sections").
  # Only the fuzzers and what they link (LUMORA_FUZZED_CODE, set by lumora_mark_fuzzed_code) carry
  # the coverage instrumentation; the rest (unit tests' own sources, the views and their generated
  # QML code, the shell, the journeys' stand-ins) is never fuzzed.
  set(lumora_fuzzed_code "$<BOOL:$<TARGET_PROPERTY:LUMORA_FUZZED_CODE>>")
  target_compile_options(lumora_compile_profile INTERFACE
    $<IF:${lumora_fuzzed_code},-fsanitize=fuzzer-no-link$<COMMA>address,-fsanitize=address>
    -fno-omit-frame-pointer)
  target_link_options(lumora_compile_profile INTERFACE -fsanitize=address)
  # Line tables only, as fuzz builds usually are: they are all a crash report prints.
  target_compile_options(lumora_compile_profile INTERFACE -gline-tables-only)
  if(NOT LUMORA_SANITIZE)
    # The fuzzers' own build (scripts/fuzz.sh without a build folder, for long runs) optimises the
    # fuzzed code at -O1: a compile about 28% shorter than at -O2.
    target_compile_options(lumora_compile_profile INTERFACE $<${lumora_fuzzed_code}:-O1>)
  endif()
  # In the test command's one build of tests and fuzzers (LUMORA_SANITIZE) the fuzzed code is
  # optimised where it is the program's (above) and unoptimised where only tests and fuzzers use it.
endif()

if(LUMORA_UNITY)
  # In a unity batch gcc takes every source after the first for a header and warns about
  # coroutine frames that hold a type of its anonymous namespace; in a source of its own that is
  # as it should be.
  target_compile_options(lumora_compile_profile INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
