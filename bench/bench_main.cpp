// bench_main.cpp - the one entry of the benchmark program; every bench_*.cpp registers its
// benchmarks with Google Benchmark and this runs them.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
