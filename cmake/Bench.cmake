# --- Key diagnostics and benchmarks -------------------------------------------
# pelkora_keys shows each key as the program receives it; the terminal matrix
# tests drive it. pelkora_bench holds the speed figures; it is built when
# Google Benchmark is installed and is never run by the tests.
add_executable(pelkora_keys ${CMAKE_SOURCE_DIR}/tools/keys/pelkora_keys.cpp)
target_link_libraries(pelkora_keys PRIVATE pelkora_core)

# Built along with the tests by default; a plain build of the program
# leaves them out (bench/run.sh turns them on).
option(PELKORA_BENCH "Build pelkora_bench where Google Benchmark is installed" ${BUILD_TESTING})
if(PELKORA_BENCH)
  find_package(benchmark QUIET)
endif()
if(PELKORA_BENCH AND benchmark_FOUND)
  file(GLOB PELKORA_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_executable(pelkora_bench ${PELKORA_BENCH_SOURCES})
  target_include_directories(pelkora_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(pelkora_bench PRIVATE pelkora_core pelkora_temp_dir benchmark::benchmark benchmark::benchmark_main util)
  target_compile_definitions(pelkora_bench PRIVATE PELKORA_BINARY="$<TARGET_FILE:pelkora>")
  # The floor the CPU per key is measured against: reads a key, writes
  # bytes it was given.
  add_executable(pelkora_key_floor ${CMAKE_SOURCE_DIR}/bench/floor/key_floor.cpp)
  target_compile_definitions(pelkora_bench PRIVATE
    PELKORA_KEY_FLOOR_BINARY="$<TARGET_FILE:pelkora_key_floor>")
  # The floor of start-up: a program linked as Pelkora is that shows a
  # frame it was given.
  add_executable(pelkora_start_floor ${CMAKE_SOURCE_DIR}/bench/floor/start_floor.cpp)
  target_include_directories(pelkora_start_floor PRIVATE ${CURSES_INCLUDE_DIRS})
  target_link_libraries(pelkora_start_floor PRIVATE ${PELKORA_TERMINFO})
  target_compile_definitions(pelkora_bench PRIVATE
    PELKORA_START_FLOOR_BINARY="$<TARGET_FILE:pelkora_start_floor>")
  add_dependencies(pelkora_bench pelkora pelkora_key_floor pelkora_start_floor)
elseif(PELKORA_BENCH)
  message(STATUS "Google Benchmark not found (libbenchmark-dev): pelkora_bench is not built")
endif()
# --- end of key diagnostics and benchmarks ------------------------------------
