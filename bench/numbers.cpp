// Real-number texts on the hot paths of the file writers and readers (coordinates of
// large projects and exports).
#include "model/numbers.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times number formatting and parsing over 4096 random values between 6.4e6 and 6.6e6, the fixed
// seed giving each benchmark the same inputs.
std::vector<double> coordinates(std::size_t n)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> d(6.4e6, 6.6e6);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(rng);
    return v;
}

void BM_shortest_real(benchmark::State& state)
{
    const auto v = coordinates(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division, 4096 going back to 0, and works only while
        // the count is a power of two.
        benchmark::DoNotOptimize(shortest_real(v[i++ & 4095]));
    }
}
BENCHMARK(BM_shortest_real);

void BM_fixed3(benchmark::State& state)
{
    const auto v = coordinates(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixed(v[i++ & 4095], 3));
    }
}
BENCHMARK(BM_fixed3);

void BM_parse_real(benchmark::State& state)
{
    const auto v = coordinates(4096);
    // Texts are made before timing starts, so only the parsing is measured.
    std::vector<QString> texts;
    for (double x : v)
        texts.push_back(shortest_real(x));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_real(texts[i++ & 4095]));
    }
}
BENCHMARK(BM_parse_real);

} // namespace

BENCHMARK_MAIN();
