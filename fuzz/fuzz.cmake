# The libFuzzer build (ORVY_FUZZ=ON, clang only): every fuzz/fuzz_*.cc is one fuzzer
# linked to orvylib. The library is instrumented for coverage and checked by the address
# and undefined-behaviour sanitizers; only the fuzzers link libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORVY_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

set(ORVY_FUZZ_COMPILE_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
target_compile_options(orvylib PUBLIC ${ORVY_FUZZ_COMPILE_FLAGS})
target_link_options(orvylib INTERFACE -fsanitize=address,undefined)
target_compile_options(orvy PRIVATE ${ORVY_FUZZ_COMPILE_FLAGS})

file(GLOB ORVY_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cc)
foreach(source ${ORVY_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE orvylib)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()
# fuzz_eval bounds the Lists a Kivfile can build by wrapping the two calls through which
# evaluation assigns them, and the work of Match by wrapping its search (see the harness).
if(TARGET fuzz_eval)
  target_link_options(fuzz_eval PRIVATE -Wl,--wrap=_Z12variable_setPKcP4Listi
                      -Wl,--wrap=_Z12settings_addP8SettingsiPKcP4List
                      -Wl,--wrap=_Z13regexp_searchP6RegexpPKc)
endif()
if(NOT ORVY_FUZZ_SOURCES)
  message(STATUS "No fuzz/fuzz_*.cc yet: no fuzzers to build")
endif()
