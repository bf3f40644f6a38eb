# Helpers shared by every subsystem's CMakeLists.

# Our warning set; third-party headers come in as system includes and stay quiet.
function(tarnolix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TARNOLIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tarnolix_pch(<target> <header> ...)
# A precompiled header is 130-390 MB on disk: one per target filled the build
# folders with gigabytes and a CI machine's disk. Targets of one kind that
# precompile the same headers share the first one's. GCC only takes a shared
# header compiled with the same -fPIC/-fPIE and with no macro the using target
# lacks; otherwise it warns (-Winvalid-pch) and reads the headers as text.
function(tarnolix_pch target)
  get_target_property(_type ${target} TYPE)
  string(MAKE_C_IDENTIFIER "${_type}_${ARGN}" _key)
  get_property(_owner GLOBAL PROPERTY TARNOLIX_PCH_${_key})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY TARNOLIX_PCH_${_key} ${target})
  endif()
endfunction()

# tarnolix_library(<name> DIR <dir> [DEPS ...] [PCH ...] [EXCLUDE <file> ...] [NO_UNITY])
# One library per subsystem, shared with TARNOLIX_SHARED_LIBS; sources are
# every .cpp/.h under DIR but the EXCLUDE files (paths relative to DIR, e.g.
# an executable's main.cpp). NO_UNITY: its files keep file-local names that
# clash once they share a translation unit.
function(tarnolix_library name)
  cmake_parse_arguments(ARG "NO_UNITY" "DIR" "DEPS;PCH;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  foreach(_excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM _srcs ${ARG_DIR}/${_excluded})
  endforeach()
  if(TARNOLIX_SHARED_LIBS)
    add_library(${name} SHARED ${_srcs})
    # No <name>_EXPORTS macro: nothing reads it, and a macro of one library
    # would keep the others from its shared precompiled header.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${_srcs})
  endif()
  # A header added by the glob must re-run moc: the depfile alone only tracks
  # headers moc has already seen.
  list(FILTER _srcs INCLUDE REGEX "\\.h$")
  set_property(TARGET ${name} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    tarnolix_pch(${name} ${ARG_PCH})
  endif()
  tarnolix_warnings(${name})
  if(TARNOLIX_UNITY_BUILD AND NOT ARG_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()

# tarnolix_resources(<target> NAME <name> DIR <dir> PREFIX <prefix>)
# Compiles every file under DIR into the Qt resource <name>, each at PREFIX
# followed by its path below DIR (qml/main.qml -> qrc:/main.qml). The .qrc is
# written at configure time from a glob, so a new file needs no list edit;
# hidden files and README.md files stay out. A static library must call
# Q_INIT_RESOURCE(<name>) once: nothing else makes the linker keep it.
function(tarnolix_resources target)
  cmake_parse_arguments(ARG "" "NAME;DIR;PREFIX" "" ${ARGN})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${ARG_DIR} ${ARG_DIR}/*)
  list(FILTER _files EXCLUDE REGEX "(^|/)(\\.[^/]*|README\\.md)$")
  list(SORT _files)
  set(_qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"${ARG_PREFIX}\">\n")
  foreach(_file ${_files})
    string(REPLACE "&" "&amp;" _alias "${_file}")
    string(APPEND _qrc "  <file alias=\"${_alias}\">${ARG_DIR}/${_alias}</file>\n")
  endforeach()
  string(APPEND _qrc "</qresource>\n</RCC>\n")
  # Rewritten only when the list changed, so an unchanged folder rebuilds nothing.
  set(_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.qrc)
  file(WRITE ${_qrc_file}.new "${_qrc}")
  configure_file(${_qrc_file}.new ${_qrc_file} COPYONLY)
  target_sources(${target} PRIVATE ${_qrc_file})
endfunction()

# tarnolix_test_code(<target>)
# A target of the tests' own code compiles at -O0, last on the command line:
# a test program compiles two to three times faster than at -O2 (or the
# sanitizers' -O1), and the sanitizers instrument it all the same. The
# libraries the tests check keep their own build's optimisation.
function(tarnolix_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# The tests' shared precompiled header belongs to an empty program that links
# the least: GCC refuses a header compiled with a macro the using target does
# not define, so its owner must define no more than any test.
function(tarnolix_test_pch_owner)
  if(TARGET tarnolix_test_pch)
    return()
  endif()
  set(_main ${CMAKE_BINARY_DIR}/tarnolix_test_pch.cpp)
  file(CONFIGURE OUTPUT ${_main} CONTENT "int main() { return 0; }\n")
  add_executable(tarnolix_test_pch ${_main})
  target_link_libraries(tarnolix_test_pch PRIVATE GTest::gtest Qt5::Core)
  tarnolix_test_code(tarnolix_test_pch)
  tarnolix_pch(tarnolix_test_pch <gtest/gtest.h> <QtCore/QtCore>)
endfunction()

# tarnolix_test(<name> DIR <dir> [DEPS ...] [APP core|gui|widgets|app] [ENV ...] [DISPLAY])
# APP app runs the tests inside the real application object (tests/support/AppTestMain.cpp).
# One executable (and one CTest entry) per test folder: Qt start-up per process is costly.
# Tests without DISPLAY run on the offscreen platform; DISPLAY tests need the X server
# scripts/test starts (Xvfb).
function(tarnolix_test name)
  cmake_parse_arguments(ARG "DISPLAY" "DIR;APP;SHARDS" "DEPS;ENV;SOURCES" ${ARGN})
  if(NOT ARG_APP)
    set(ARG_APP core)
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  add_executable(${name} ${_srcs} ${ARG_SOURCES})
  set(_hdrs ${_srcs})
  list(FILTER _hdrs INCLUDE REGEX "\\.h$")
  if(_hdrs)
    set_property(TARGET ${name} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${_hdrs})
  endif()
  target_link_libraries(${name} PRIVATE tarnolix_test_main_${ARG_APP} ${ARG_DEPS} GTest::gtest Qt5::Test)
  target_compile_definitions(${name} PRIVATE TARNOLIX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Inside the application object the interface can switch languages: its
  # translations lie beside the test program, where the program has them.
  if(ARG_APP MATCHES "^app" AND TARGET tarnolix_translations)
    foreach(_lang en ru)
      set(_qm ${CMAKE_CURRENT_BINARY_DIR}/translations/Tarnolix_${_lang}.qm)
      add_custom_command(OUTPUT ${_qm}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/app/translations/Tarnolix_${_lang}.qm ${_qm}
        DEPENDS ${CMAKE_BINARY_DIR}/app/translations/Tarnolix_${_lang}.qm VERBATIM)
      target_sources(${name} PRIVATE ${_qm})
    endforeach()
    add_dependencies(${name} tarnolix_translations)
  endif()
  tarnolix_test_pch_owner()
  tarnolix_pch(${name} <gtest/gtest.h> <QtCore/QtCore>)
  tarnolix_warnings(${name})
  tarnolix_test_code(${name})
  if(TARNOLIX_UNITY_BUILD)
    # One compile per test folder: each test file spends most of its compile
    # on the same Qt, Boost and Lucene++ headers.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # A fixture in an anonymous namespace is fine in its own file; GCC warns
    # once that file is included into the unity source instead.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set(_env ${ARG_ENV})
  # No session bus under the tests' X server: without an address, Qt's
  # accessibility bridge has libdbus autolaunch one, forking the test
  # program; under the sanitizers that child can block for ever on the
  # sanitizer allocator's lock, held by another thread at the fork, and the
  # test's main thread waits on it. An address that cannot connect fails at
  # once, with the same outcome as a failed autolaunch: no bus.
  list(APPEND _env DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null)
  if(NOT ARG_DISPLAY)
    list(APPEND _env QT_QPA_PLATFORM=offscreen)
  endif()
  # SHARDS n: a long executable runs as n CTest entries, each taking every
  # n-th test (GoogleTest's sharding), so each stays within the time-out and
  # the entries can run side by side.
  set(_entries ${name})
  if(ARG_SHARDS GREATER 1)
    set(_entries)
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      math(EXPR _number "${_shard} + 1")
      set(_entry ${name}_${_number}_of_${ARG_SHARDS})
      add_test(NAME ${_entry} COMMAND ${name})
      set_tests_properties(${_entry} PROPERTIES ENVIRONMENT
                           "${_env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_shard}")
      list(APPEND _entries ${_entry})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  endif()
  set_tests_properties(${_entries} PROPERTIES TIMEOUT 600)
  if(ARG_DISPLAY)
    # The tests of a run share one X server, its pointer and its focus: a test
    # that moves the pointer or activates windows disturbs another's input.
    set_tests_properties(${_entries} PROPERTIES RESOURCE_LOCK tarnolix_display)
  endif()
endfunction()
