# The parser of the Kiv language. With bison at hand it is generated from language/grammar.y
# into the build directory; without it the committed copy in language/generated/ is used.
# The committed copy is made with the same flags (no #line directives, so it does not depend
# on where the tree lives), and a test keeps the two from drifting apart.
find_program(BISON_EXECUTABLE bison)

set(ORVY_GRAMMAR_INPUT ${CMAKE_CURRENT_SOURCE_DIR}/language/grammar.y)
set(ORVY_GRAMMAR_COMMITTED ${CMAKE_CURRENT_SOURCE_DIR}/language/generated/grammar.cc)

if(BISON_EXECUTABLE)
  set(ORVY_GRAMMAR_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/grammar.cc)
  # Run from the source directory with relative names so that the output is the same
  # wherever the tree and the build directory are.
  add_custom_command(
    OUTPUT ${ORVY_GRAMMAR_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND ${BISON_EXECUTABLE} --no-lines -Werror -o ${ORVY_GRAMMAR_OUTPUT} language/grammar.y
    DEPENDS ${ORVY_GRAMMAR_INPUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Generating the Kiv parser"
    VERBATIM)
  # Refreshes the committed copy: cmake --build BUILD --target grammar_update
  add_custom_target(grammar_update
    COMMAND ${CMAKE_COMMAND} -E copy ${ORVY_GRAMMAR_OUTPUT} ${ORVY_GRAMMAR_COMMITTED}
    DEPENDS ${ORVY_GRAMMAR_OUTPUT})
  set(ORVY_GRAMMAR_SOURCES ${ORVY_GRAMMAR_OUTPUT})
  set(ORVY_GRAMMAR_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
  # Another bison version writes a different file from the same grammar, so the comparison
  # only means something with the version that made the committed copy.
  execute_process(COMMAND ${BISON_EXECUTABLE} --version OUTPUT_VARIABLE bison_version_text)
  string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" bison_version "${bison_version_text}")
  file(STRINGS ${ORVY_GRAMMAR_COMMITTED} committed_banner REGEX "made by GNU Bison" LIMIT_COUNT 1)
  string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" committed_version "${committed_banner}")
  if(ORVY_TESTS AND bison_version STREQUAL committed_version)
    add_test(NAME grammar_committed_copy_is_fresh
             COMMAND ${CMAKE_COMMAND} -E compare_files ${ORVY_GRAMMAR_OUTPUT} ${ORVY_GRAMMAR_COMMITTED})
  elseif(ORVY_TESTS)
    message(STATUS "bison ${bison_version} is not ${committed_version}, which made "
                   "language/generated/grammar.cc: its freshness is not tested")
  endif()
else()
  message(STATUS "bison not found: using the committed parser in language/generated/")
  set(ORVY_GRAMMAR_SOURCES ${ORVY_GRAMMAR_COMMITTED})
  set(ORVY_GRAMMAR_INCLUDE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/language/generated)
endif()
