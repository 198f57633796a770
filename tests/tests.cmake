# The tests: the orvy_tests unit-test binary, the end-to-end cases run against the native
# binary and (given ORVY_WIN_EXE) the Windows one under wine, the Windows unit tests
# (ORVY_WIN_TESTS_EXE) and short fuzzing runs (ORVY_FUZZ_DIR).

# Pooled strings, variables, targets, actions and list nodes live until the process ends and
# are never released, on purpose, and the unit tests build such records too; in a sanitizer
# build the leak checker would report all of them at every exit. The fuzzers keep leak
# checking: the readers they drive must release what they build.
set(ORVY_LEAKS_KEPT_ENV)
if(ORVY_SANITIZE)
  set(ORVY_LEAKS_KEPT_ENV "ASAN_OPTIONS=detect_leaks=0")
endif()

set(ORVY_WIN_EXE "" CACHE FILEPATH "orvy.exe from the Windows build; runs the cases under wine")
set(ORVY_WIN_TESTS_EXE "" CACHE FILEPATH "orvy_tests.exe from the Windows build; runs under wine")
set(ORVY_FUZZ_DIR "" CACHE PATH "Directory holding the fuzz_* programs of the fuzz build")

# ---- Unit tests -----------------------------------------------------------------------
# Every *_test.cc beside the code links into one orvy_tests binary.
if(CMAKE_CROSSCOMPILING AND WIN32)
  # The mingw sysroot has no GoogleTest package; build it from the distribution's sources.
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(GTest_FOUND TRUE)
  endif()
else()
  find_package(GTest)
endif()
if(GTest_FOUND)
  file(GLOB ORVY_TEST_SOURCES CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/core/*_test.cc ${CMAKE_CURRENT_SOURCE_DIR}/language/*_test.cc
       ${CMAKE_CURRENT_SOURCE_DIR}/analysis/*_test.cc ${CMAKE_CURRENT_SOURCE_DIR}/execution/*_test.cc
       ${CMAKE_CURRENT_SOURCE_DIR}/rulebase/*_test.cc ${CMAKE_CURRENT_SOURCE_DIR}/driver/*_test.cc
       ${CMAKE_CURRENT_SOURCE_DIR}/platform/*_test.cc)
  if(ORVY_TEST_SOURCES)
    add_executable(orvy_tests ${ORVY_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/support.cc)
    target_link_libraries(orvy_tests PRIVATE orvylib GTest::gtest GTest::gtest_main)
    # GCC 12 reports a false -Wrestrict overlap in std::string concatenations inlined at -O2
    # (the tests build expected texts that way); later releases no longer do.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(orvy_tests PRIVATE -Wno-restrict)
    endif()
    if(NOT CMAKE_CROSSCOMPILING)
      include(GoogleTest)
      # Listing the tests when ctest starts rather than after every link keeps a broken
      # test binary from failing the build itself.
      gtest_discover_tests(orvy_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "${ORVY_LEAKS_KEPT_ENV}")
    endif()
  endif()
else()
  message(STATUS "GoogleTest not found: orvy_tests is not built")
endif()

# A cross-built program cannot run here; the native build runs it under wine (below).
if(CMAKE_CROSSCOMPILING)
  return()
endif()

# ---- End-to-end cases -----------------------------------------------------------------
find_package(Python3 COMPONENTS Interpreter)
set(ORVY_RUN_CASE ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_case.py)
file(GLOB ORVY_CASES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/cases/*.case)
if(ORVY_CASES AND NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the end-to-end cases are not registered")
  set(ORVY_CASES)
endif()

set(ORVY_CASE_ENV "${ORVY_LEAKS_KEPT_ENV}")

foreach(case ${ORVY_CASES})
  get_filename_component(name ${case} NAME_WE)
  add_test(NAME e2e.${name}
           COMMAND ${Python3_EXECUTABLE} ${ORVY_RUN_CASE} --orvy $<TARGET_FILE:orvy> ${case})
  # 77: the case is marked for the other platform.
  set_tests_properties(e2e.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400 LABELS e2e
                       ENVIRONMENT "${ORVY_CASE_ENV}")
endforeach()

# The runner's own rules for platform-marked parts and the elapsed-time line.
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e.runner
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_case_test.py)
  set_tests_properties(e2e.runner PROPERTIES TIMEOUT 60 LABELS e2e)
endif()

# A Python script of tests/ run with --orvy against the native binary, as test `name` with
# the given timeout and label. SKIPPABLE: its exit status 77 (a tool is missing) is a skip.
function(orvy_script_test name script timeout label)
  cmake_parse_arguments(PARSE_ARGV 4 arg "SKIPPABLE" "" "")
  add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}
                   --orvy $<TARGET_FILE:orvy>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS ${label}
                       ENVIRONMENT "${ORVY_CASE_ENV}")
  if(arg_SKIPPABLE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

# The same script run with --wine against the Windows binary, as test wine.`name`, which
# joins ORVY_WINE_TESTS: those share the wine server and its environment (below).
function(orvy_wine_script_test name script timeout)
  add_test(NAME wine.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}
                   --wine --orvy ${ORVY_WIN_EXE})
  set_tests_properties(wine.${name} PROPERTIES TIMEOUT ${timeout} LABELS wine)
  set(ORVY_WINE_TESTS ${ORVY_WINE_TESTS} wine.${name} PARENT_SCOPE)
endfunction()

# Real builds with gcc, ar and ranlib, run several times in one tree, which a case cannot
# do: what a second run and a touched header or source rebuild. POSIX hosts only.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(build_test build_test.py 300 e2e)
endif()

# Real builds of the rule base with the real tools (tests/realbuild.py holds what they
# share); 77 when a tool is missing:
#   generators  two grammars and two scanners in one directory at -j8, bison and flex,
#               several clean builds in a row
#   shared      a shared library, its links and a program the dynamic linker runs with it,
#               rebuilt and cleaned; with the mingw cross compiler also a DLL
#   pkgconfig   packages installed (also staged with DESTDIR) and read by pkg-config, and a
#               consumer compiled and linked with what it says
if(Python3_Interpreter_FOUND AND NOT WIN32)
  foreach(script generators shared pkgconfig)
    orvy_script_test(build.${script} ${script}_test.py 300 e2e SKIPPABLE)
  endforeach()
endif()

# The base rules' header rule, run natively, against the same rule text run by the interpreter.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(build.header_rule header_rule_test.py 60 e2e)
endif()

# The build log and the tree lock: kill -9 at random moments of a real -j build, two runs
# at once, command changes. The Windows binary runs the parts that need no compiler.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(buildlog_test buildlog_test.py 300 e2e)
endif()

# File times set within one second: a later source and a header edited after its last
# scan are seen, on both builds (FILETIME under wine).
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(times_test times_test.py 120 e2e)
endif()

# The evaluation cache: a restored graph prints as a freshly read one, and every change of
# what the rules read makes the run read them again, on both builds.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(evalcache_test evalcache_test.py 300 e2e)
endif()

# --explain and -de on a small project whose file times are set, on both builds.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(explain_test explain_test.py 120 e2e)
endif()

# The exports of the graph on a copy of the example, read by their real consumers:
# compile_commands.json by clang-check, the DOT graph by Graphviz's dot. 77: one is missing.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(example.exports export_test.py 300 example SKIPPABLE)
endif()

# ---- The example project --------------------------------------------------------------
# examples/calc built for real with the host's gcc, ar and yacc, in a temporary copy.
if(Python3_Interpreter_FOUND AND NOT WIN32)
  orvy_script_test(example.calc example_test.py 300 example SKIPPABLE)
  # The same with distcc (a distccd of its own on 127.0.0.1) and with ccache.
  orvy_script_test(example.distcc distcc_test.py 300 example SKIPPABLE)
endif()

# ---- The Windows build under wine -----------------------------------------------------
# One wine prefix inside the build tree, so runs never touch ~/.wine, and one persistent
# wineserver for all wine tests: without it every run pays about 2.5 s of wine start-up.
set(ORVY_WINE_TESTS)
if(ORVY_WIN_EXE OR ORVY_WIN_TESTS_EXE)
  find_program(ORVY_WINE NAMES wine wine64)
  find_program(ORVY_WINESERVER NAMES wineserver)
  if(NOT ORVY_WINE OR NOT ORVY_WINESERVER)
    message(FATAL_ERROR "ORVY_WIN_EXE or ORVY_WIN_TESTS_EXE is set but wine is not installed")
  endif()
  # Without address-space randomisation, which every child inherits: with it, wine now and
  # then fails to start a process at its fixed addresses (tests/wine.py tells the story).
  find_program(ORVY_SETARCH NAMES setarch)
  set(ORVY_WINE_RUN ${ORVY_WINE})
  if(ORVY_SETARCH)
    set(ORVY_WINE_RUN ${ORVY_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R ${ORVY_WINE})
  endif()
  set(ORVY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(ORVY_WINE_ENV "WINEPREFIX=${ORVY_WINEPREFIX}" "WINEDEBUG=-all"
                    "WINEDLLOVERRIDES=mscoree,mshtml=")
  # The server must be up before the first wine run fills the prefix, or that run starts
  # a private server of its own which would outlive the fixture. The server and the
  # services the first run starts stay up, so they must not hold ctest's output pipe:
  # ctest would wait for them to close it.
  add_test(NAME wine.start
           COMMAND sh -c "mkdir -p '${ORVY_WINEPREFIX}' && '${ORVY_WINESERVER}' -p </dev/null >/dev/null 2>&1 && '${ORVY_WINE}' cmd /c exit 0 </dev/null >'${ORVY_WINEPREFIX}/start.log' 2>&1")
  # wineserver -k fails when the server has already gone, which is no fault of the tests.
  add_test(NAME wine.stop COMMAND sh -c "'${ORVY_WINESERVER}' -k; exit 0")
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
  set_tests_properties(wine.start wine.stop PROPERTIES ENVIRONMENT "${ORVY_WINE_ENV}")
endif()

if(ORVY_WIN_EXE)
  foreach(case ${ORVY_CASES})
    get_filename_component(name ${case} NAME_WE)
    add_test(NAME wine.${name}
             COMMAND ${Python3_EXECUTABLE} ${ORVY_RUN_CASE} --wine --orvy ${ORVY_WIN_EXE} ${case})
    set_tests_properties(wine.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400 LABELS wine)
    list(APPEND ORVY_WINE_TESTS wine.${name})
  endforeach()
endif()

if(ORVY_WIN_TESTS_EXE)
  add_test(NAME wine.orvy_tests COMMAND ${ORVY_WINE_RUN} ${ORVY_WIN_TESTS_EXE})
  set_tests_properties(wine.orvy_tests PROPERTIES TIMEOUT 600 LABELS wine)
  list(APPEND ORVY_WINE_TESTS wine.orvy_tests)
endif()

if(Python3_Interpreter_FOUND AND ORVY_WIN_EXE)
  orvy_wine_script_test(buildlog_test buildlog_test.py 300)
endif()

if(Python3_Interpreter_FOUND AND ORVY_WIN_EXE)
  orvy_wine_script_test(times_test times_test.py 300)
  orvy_wine_script_test(evalcache_test evalcache_test.py 300)
  orvy_wine_script_test(explain_test explain_test.py 300)
endif()

# ---- Fuzzing --------------------------------------------------------------------------
# A short run of every fuzzer of the fuzz build. The seed corpus is copied first because
# libFuzzer adds what it finds to its corpus directory, and the tree must stay unwritten;
# crash inputs land in fuzz-artifacts/ of this build for inspection.
if(ORVY_FUZZ_DIR)
  file(GLOB ORVY_FUZZERS ${ORVY_FUZZ_DIR}/fuzz_*)
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
  file(MAKE_DIRECTORY ${artifacts})
  foreach(fuzzer ${ORVY_FUZZERS})
    get_filename_component(name ${fuzzer} NAME)
    if(IS_DIRECTORY ${fuzzer} OR name MATCHES "\\.")
      continue()
    endif()
    # The seeds of fuzz_expand may sit in corpus/fuzz_expand/ or in corpus/expand/.
    string(REGEX REPLACE "^fuzz_" "" short ${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    if(NOT IS_DIRECTORY ${corpus})
      set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${short})
    endif()
    add_test(NAME fuzz.${name}
             COMMAND sh -c "corpus=$(mktemp -d) || exit 1
if [ -d '${corpus}' ]; then cp -R '${corpus}/.' \"$corpus\"; fi
'${fuzzer}' -max_total_time=15 -rss_limit_mb=2048 -timeout=10 -close_fd_mask=1 -artifact_prefix='${artifacts}/${name}-' \"$corpus\"
status=$?
rm -rf \"$corpus\"
exit $status"
             WORKING_DIRECTORY ${artifacts})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endforeach()
  if(NOT ORVY_FUZZERS)
    message(WARNING "ORVY_FUZZ_DIR is set but holds no fuzz_* programs: ${ORVY_FUZZ_DIR}")
  endif()
endif()

# ---- Process execution under load and interrupt ---------------------------------------
# Scripts that drive the real binary: many targets at a high job limit, semaphores, and a
# SIGINT, SIGTERM and SIGHUP sent to running builds and to one in its analysis (POSIX
# signals, so native only).
if(Python3_Interpreter_FOUND AND NOT WIN32)
  # Its waits give up after a minute each; the limit here only catches a hung script.
  orvy_script_test(exec.interrupt interrupt_test.py 600 exec)
  orvy_script_test(exec.stress stress_test.py 300 exec)
  # A command's output larger than a pipe holds, captured above one job.
  orvy_script_test(exec.output output_test.py 120 exec)
  # Job slots from a real make -j4's jobserver, and from a jobserver fifo of the test's own.
  # Skipped when make is missing.
  orvy_script_test(exec.jobserver jobserver_test.py 600 exec SKIPPABLE)
endif()
if(Python3_Interpreter_FOUND AND ORVY_WIN_EXE)
  orvy_wine_script_test(exec.output output_test.py 240)
  # About a minute: wine starts each of the 2,300 cmd.exe children slowly.
  orvy_wine_script_test(exec.stress stress_test.py 900)
  # Alone: it checks that no script file is left in the prefix's Temp directory, which the
  # other wine tests write to as well.
  set_tests_properties(wine.exec.stress PROPERTIES RUN_SERIAL ON)
endif()

# Every wine test needs the wine server and the prefix.
if(ORVY_WINE_TESTS)
  set_tests_properties(${ORVY_WINE_TESTS} PROPERTIES FIXTURES_REQUIRED wine
                       ENVIRONMENT "${ORVY_WINE_ENV}")
endif()
