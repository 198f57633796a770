# Micro-benchmarks (ORVY_BENCH=ON): every bench/*_bench.cc is a program of its own linked
# to Google Benchmark. They are run by hand to compare timings, never as tests.
find_package(benchmark REQUIRED)

file(GLOB ORVY_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cc)
foreach(source ${ORVY_BENCH_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE orvylib benchmark::benchmark)
endforeach()
if(NOT ORVY_BENCH_SOURCES)
  message(STATUS "No bench/*_bench.cc yet: no benchmarks to build")
endif()
