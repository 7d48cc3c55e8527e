# Helpers shared by every folder of the tree.

# Adds every child folder of DIR that has a CMakeLists.txt (sorted, so the
# order is stable).
function(_kor_add_child_dirs abs)
  file(GLOB children LIST_DIRECTORIES true ${abs}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kor_add_subdirs(DIR): add DIR when it has a CMakeLists.txt, else its children.
function(kor_add_subdirs dir)
  get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(EXISTS ${abs}/CMakeLists.txt AND NOT abs STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    add_subdirectory(${abs})
  else()
    _kor_add_child_dirs(${abs})
  endif()
endfunction()

# kor_add_children(): inside a folder's CMakeLists.txt, add each child folder
# that has a CMakeLists.txt.
function(kor_add_children)
  _kor_add_child_dirs(${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# kor_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s])
# One GoogleTest executable, registered test by test with ctest.
function(kor_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The shared GUI test main brings its display helper (tests/kit/display).
  if(A_SOURCES MATCHES "korGuiTestMain\\.cpp")
    target_link_libraries(${name} PRIVATE kor_testdisplay)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # Under the sanitizers the heavy cases (every factory program, every
  # module at extreme values) run ten to twenty times slower, and slower
  # still while the whole suite shares the machine.
  if(KOR_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  set(props TIMEOUT ${A_TIMEOUT})
  set(launcher)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
    if("gui" IN_LIST A_LABELS)
      if(KOR_TEST_DISPLAY_POOL)
        # One display of the pool each, one test at a time on it; the
        # launcher points the test at it (tests/kit/display/on-display.sh).
        list(APPEND props RESOURCE_GROUPS displays:1)
        set(launcher bash ${PROJECT_SOURCE_DIR}/tests/kit/display/on-display.sh)
      else()
        # Tests with windows share one virtual display: one at a time.
        list(APPEND props RESOURCE_LOCK kor_display)
      endif()
    endif()
  endif()
  set(env "KESTRUNE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KESTRUNE_INSTALL_DIR=${KOR_ASSET_DIR}"
    "KESTRUNE_DATA_DIR=${CMAKE_BINARY_DIR}/test-data/${name}")
  # The test discovery flattens an ENVIRONMENT list into separate
  # properties, so the variables reach discovery and every test through
  # "cmake -E env" as the launcher instead.
  set(emulator ${CMAKE_COMMAND} -E env ${env} ${launcher})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# kor_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark executable (not a test).
function(kor_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# kor_add_fuzz(NAME SOURCES ... LIBS ... [CORPUS dir] [SEEDS dir ...] [SECONDS n]
#              [INPUT_SECONDS n]): a libFuzzer target, run by ctest for a bounded
# time (label "fuzz") over its seeds: SEEDS are folders the build writes, read
# like the checked-in ones; an input running longer than INPUT_SECONDS (10)
# is reported as a hang.
function(kor_add_fuzz name)
  cmake_parse_arguments(A "" "CORPUS;SECONDS;INPUT_SECONDS" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  if(NOT A_INPUT_SECONDS)
    set(A_INPUT_SECONDS 10)
  endif()
  set(args -max_total_time=${A_SECONDS} -rss_limit_mb=2048 -timeout=${A_INPUT_SECONDS})
  if(A_CORPUS)
    list(APPEND args ${A_CORPUS})
  endif()
  # The checked-in seeds of the folder (fuzz/<target>/seeds, written by
  # tools/fuzzseeds) come after a corpus folder of the build's own, which
  # takes what the run finds: the checked-in folder is only read.
  if(NOT A_CORPUS AND (A_SEEDS OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/seeds))
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${found})
    list(APPEND args ${found})
  endif()
  list(APPEND args ${A_SEEDS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
    list(APPEND args ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# kor_add_gtest_folder(PREFIX LIBS a b ...): one GoogleTest executable per
# test_*.cpp in this folder, named PREFIX_<stem>; other .cpp files of the folder
# are shared helpers compiled into each.
function(kor_add_gtest_folder prefix)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(helpers ${all})
  if(tests)
    list(REMOVE_ITEM helpers ${tests})
  endif()
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    set(extra)
    if(A_TIMEOUT)
      set(extra TIMEOUT ${A_TIMEOUT})
    endif()
    if(A_LABELS)
      list(APPEND extra LABELS ${A_LABELS})
    endif()
    kor_add_gtest(${prefix}_${stem} SOURCES ${t} ${helpers} LIBS ${A_LIBS} ${extra})
  endforeach()
endfunction()
