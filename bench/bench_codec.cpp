// Record codecs over a 16 000-point job: download decoding, upload encoding
// and the upload pre-check.
#include <benchmark/benchmark.h>

#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

#include <string>
#include <vector>

namespace {

constexpr int kPoints = 16000;

// Builds the kPoints lines once per benchmark setup, so every point carries different numbers.
// North grows from 100000 with a fraction cycling 100 to 999, and east falls from 200000 with a
// fraction .50 to .59. For example, i = 1 gives P1 with N "100001.101" and E "199999.51".
std::vector<std::string> JobLines() {
    std::vector<std::string> lines;
    lines.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        std::string n = std::to_string(100000 + i) + "." + std::to_string(100 + i % 900);
        std::string e = std::to_string(200000 - i) + ".5" + std::to_string(i % 10);
        lines.push_back(MakeCoordLine("P" + std::to_string(i), "tree", n, e, "-12.3456"));
    }
    return lines;
}

void BM_BinaryCoordToLine(benchmark::State& state) {
    std::vector<std::string> payloads;
    // Payloads are encoded once with unit 0, outside the timed loop, so only decoding is timed;
    // Arg 0 and Arg 1 then decode the same bytes under two unit arguments.
    for (const std::string& line : JobLines()) payloads.push_back(LineToBinaryCoord(line, 0));
    const int unit = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (const std::string& p : payloads) benchmark::DoNotOptimize(BinaryCoordToLine(p, unit));
    }
    // Each point decoded counts as one item, so the reported rate reads as records per second.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BinaryCoordToLine)->Arg(0)->Arg(1);

void BM_LineToBinaryCoord(benchmark::State& state) {
    std::vector<std::string> lines = JobLines();
    const int unit = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (const std::string& l : lines) benchmark::DoNotOptimize(LineToBinaryCoord(l, unit));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LineToBinaryCoord)->Arg(0)->Arg(2);

void BM_FindUnsendableLines(benchmark::State& state) {
    std::vector<std::string> lines = JobLines();
    const int unit = static_cast<int>(state.range(0));
    // The whole 16 000-line list is checked in each iteration, and its result is kept alive so the
    // call is not dropped.
    for (auto _ : state) benchmark::DoNotOptimize(FindUnsendableLines(lines, unit));
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FindUnsendableLines)->Arg(0)->Arg(1);

} // namespace
