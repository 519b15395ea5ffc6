#!/bin/sh
# Builds and runs Pelkora's benchmarks, after a line on the machine they ran
# on. Arguments go to the benchmark program, for example
#   bench/run.sh --benchmark_filter=Tmux        only the figures taken in tmux
#   PELKORA_BENCH_PROGRAM=/other/pelkora bench/run.sh --benchmark_filter=Tmux
#                                               another build, measured the same way
# The figures taken in tmux need tmux; the cursor key yardstick needs vim.
set -eu
cd "$(dirname "$0")/.."

generator=""
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then
  generator="-G Ninja"
fi
# A build made by a plain ./setup.sh leaves the benchmarks out.
# shellcheck disable=SC2086
cmake -S . -B build $generator -DPELKORA_BENCH=ON >/dev/null
cmake --build build --target pelkora pelkora_bench

model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)
echo "Machine: ${model:-unknown}, $(nproc) CPUs; kernel $(uname -r); $(tmux -V 2>/dev/null || echo 'no tmux')"
echo "Program: ${PELKORA_BENCH_PROGRAM:-build/pelkora}"
exec build/pelkora_bench "$@"
