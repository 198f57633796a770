# Unit tests: every *_test.cc beside the code links into one orvy_tests binary.
find_package(GTest)
if(GTest_FOUND)
  file(GLOB ORVY_TEST_SOURCES CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/core/*_test.cc ${CMAKE_CURRENT_SOURCE_DIR}/language/*_test.cc
       ${CMAKE_CURRENT_SOURCE_DIR}/analysis/*_test.cc ${CMAKE_CURRENT_SOURCE_DIR}/execution/*_test.cc
       ${CMAKE_CURRENT_SOURCE_DIR}/driver/*_test.cc ${CMAKE_CURRENT_SOURCE_DIR}/platform/*_test.cc)
  if(ORVY_TEST_SOURCES)
    add_executable(orvy_tests ${ORVY_TEST_SOURCES})
    target_link_libraries(orvy_tests PRIVATE orvylib GTest::gtest GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(orvy_tests)
  endif()
endif()
