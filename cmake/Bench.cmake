# --- Key diagnostics and benchmarks -------------------------------------------
# pelkora_keys shows each key as the program receives it; the terminal matrix
# tests drive it. pelkora_bench holds the speed figures; it is built when
# Google Benchmark is installed and is never run by the tests.
add_executable(pelkora_keys ${CMAKE_SOURCE_DIR}/tools/keys/pelkora_keys.cpp)
target_link_libraries(pelkora_keys PRIVATE pelkora_core)

if(TARGET pelkora_tests)
  target_compile_definitions(pelkora_tests PRIVATE
    PELKORA_KEYS_BINARY="$<TARGET_FILE:pelkora_keys>")
  add_dependencies(pelkora_tests pelkora_keys)
endif()

find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB PELKORA_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_executable(pelkora_bench ${PELKORA_BENCH_SOURCES})
  target_include_directories(pelkora_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(pelkora_bench PRIVATE pelkora_core pelkora_temp_dir benchmark::benchmark benchmark::benchmark_main util)
  target_compile_definitions(pelkora_bench PRIVATE PELKORA_BINARY="$<TARGET_FILE:pelkora>")
  add_dependencies(pelkora_bench pelkora)
else()
  message(STATUS "Google Benchmark not found (libbenchmark-dev): pelkora_bench is not built")
endif()
# --- end of key diagnostics and benchmarks ------------------------------------
