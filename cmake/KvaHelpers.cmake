# kva_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are included from the repository root
# ("platform/settings.h").
function(kva_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  target_precompile_headers(${name} PRIVATE <QtCore> )
endfunction()

# kva_test(name [CORE] [ONE_ZONE] SOURCES ... [LIBS ...] [TIMEOUT s] [SHARDS n])
# One GoogleTest program, one ctest entry; TIMEOUT (300 s unless given) is
# the entry's limit on a busy machine, scaled by KVA_TEST_SCALE (below), and
# an entry keeps its own work well under it (a quarter of it at most, alone
# on a quiet machine); SHARDS n splits a long program into n entries
# (GoogleTest's own sharding), so ctest runs them side by side.
# <name>_TESTS names the program's ctest entries for the caller (to set a
# property on every shard). Tests run with the offscreen
# platform and with the site folder and settings in a fresh temporary folder
# (the shared main in tests/support does that). CORE: the program runs on a
# plain core application and links no widgets (the widget-free layers).
#
# Time zones: every entry runs in a zone east of UTC with no clock changes
# (Asia/Taipei, the sites the word tables serve), whatever the machine's own
# zone, and runs again as <entry>_west in a zone west of UTC with clock
# changes (America/New_York), so a wall time taken for a local one, or a
# date moved by the offset, fails in one of them. ONE_ZONE: the program
# reads, types, stores and compares no date or time, and runs in the first
# zone only.
set(KVA_TEST_ZONE_EAST "Asia/Taipei")

# Time scale: every entry's TIMEOUT (its own, or 300 s) is set for a busy
# 8-core machine and multiplied by KVA_TEST_SCALE (a factor of at least 1,
# two decimals at most; 1 unless set), taken from the environment when CMake
# configures (scripts/build.sh configures at every run, so
# `KVA_TEST_SCALE=3 scripts/test.sh` raises it) or from -DKVA_TEST_SCALE=.
# Each entry passes the factor on to its program, whose waits for what it
# checks are scaled by it (tests/support/patience.h, the scale's one home
# in the tests).
if(DEFINED ENV{KVA_TEST_SCALE} AND NOT "$ENV{KVA_TEST_SCALE}" STREQUAL "")
  set(KVA_TEST_SCALE "$ENV{KVA_TEST_SCALE}" CACHE STRING "Time scale of the tests' waits and limits" FORCE)
endif()
set(KVA_TEST_SCALE "1" CACHE STRING "Time scale of the tests' waits and limits")
if(NOT KVA_TEST_SCALE MATCHES "^([0-9]+)(\\.([0-9]?[0-9]?))?$")
  message(FATAL_ERROR "KVA_TEST_SCALE=${KVA_TEST_SCALE}: a factor such as 2 or 1.5 was expected")
endif()
set(_whole "${CMAKE_MATCH_1}")
set(_hundredths "${CMAKE_MATCH_3}00")
string(SUBSTRING "${_hundredths}" 0 2 _hundredths)
math(EXPR KVA_TEST_SCALE_PERCENT "${_whole} * 100 + 1${_hundredths} - 100")
if(KVA_TEST_SCALE_PERCENT LESS 100)
  message(FATAL_ERROR "KVA_TEST_SCALE=${KVA_TEST_SCALE}: the factor is at least 1")
endif()
set(KVA_TEST_ZONE_WEST "America/New_York")
function(kva_test name)
  cmake_parse_arguments(A "CORE;ONE_ZONE" "TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # One precompiled header for every test program of a kind: a header of its
  # own per program cost more to build than it saved.
  if(A_CORE)
    target_link_libraries(${name} PRIVATE kva_testmain_core ${A_LIBS} GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM kva_test_pch_core)
  else()
    target_link_libraries(${name} PRIVATE kva_testmain ${A_LIBS} GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM kva_test_pch)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  math(EXPR A_TIMEOUT "(${A_TIMEOUT} * ${KVA_TEST_SCALE_PERCENT} + 99) / 100")
  set(env "QT_QPA_PLATFORM=offscreen;KVA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  list(APPEND env "KVA_TEST_SCALE=${KVA_TEST_SCALE}")
  set(zones "${KVA_TEST_ZONE_EAST}")
  if(NOT A_ONE_ZONE)
    list(APPEND zones "${KVA_TEST_ZONE_WEST}")
  endif()
  set(entries)
  foreach(zone IN LISTS zones)
    set(suffix "")
    if(NOT zone STREQUAL KVA_TEST_ZONE_EAST)
      set(suffix "_west")
    endif()
    if(A_SHARDS)
      math(EXPR last "${A_SHARDS} - 1")
      foreach(i RANGE ${last})
        set(entry ${name}_${i}${suffix})
        add_test(NAME ${entry} COMMAND ${name})
        set_tests_properties(${entry} PROPERTIES TIMEOUT ${A_TIMEOUT}
          ENVIRONMENT "${env};TZ=${zone};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
        list(APPEND entries ${entry})
      endforeach()
    else()
      set(entry ${name}${suffix})
      add_test(NAME ${entry} COMMAND ${name})
      set_tests_properties(${entry} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env};TZ=${zone}")
      list(APPEND entries ${entry})
    endif()
  endforeach()
  set(${name}_TESTS ${entries} PARENT_SCOPE)
endfunction()

# kva_pictures(name SOURCES ... LIBS ...)
# A program that draws the manual's pictures of a window (run under a display
# server). Built on request only: `scripts/build.sh pictures` builds them all.
function(kva_pictures name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT TARGET pictures)
    add_custom_target(pictures)
  endif()
  add_dependencies(pictures ${name})
endfunction()
