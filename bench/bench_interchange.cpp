// In-process cost of the format table's export and import, as tslink-cli
// and the window run them, on a full job (15999 lines) and on a large one.
// Whole-process figures against ogr2ogr and cat: bench/bench_interchange.py.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "interchange/FormatRegistry.h"
#include "records/JobText.h"
#include "records/CoordLine.h"

namespace {

std::vector<std::string> MakeJob(int n) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string id = std::to_string(i);
        lines.push_back(MakeCoordLine("P" + id, "C" + std::to_string(i % 97), "5000" + id + ".123",
                                      "600" + std::to_string(i % 9973) + ".45", "101.25"));
    }
    return lines;
}

// The job's lines as a file of the format `key`.
std::string ExportedFile(int n, const char* key) {
    return ExportTextLines(*FindInterchangeFormat(key), ExportSettings(), MakeJob(n));
}

// What tslink-cli export and the window's File > Export run now (the window
// on its line store joined as job bytes): the format table's writer behind the
// check that leaves out records whose N, E or Z is not a number.
void BM_JobExport(benchmark::State& state, const char* key) {
    const std::string job = JoinLinesCRLF(MakeJob(static_cast<int>(state.range(0))));
    const InterchangeFormat& format = *FindInterchangeFormat(key);
    for (auto _ : state) {
        JobExport run(format, ExportSettings());
        std::string out, error;
        out.reserve(job.size() / 56 * 176 + 4096);
        run.Feed(job, out, error);
        run.Finish(out, error);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_JobExportDxf(benchmark::State& s) { BM_JobExport(s, "dxf"); }
void BM_JobExportPts(benchmark::State& s) { BM_JobExport(s, "pts"); }
void BM_JobExportCsv(benchmark::State& s) { BM_JobExport(s, "csv"); }
void BM_JobExportUser(benchmark::State& s) { BM_JobExport(s, "user"); }
void BM_JobExportCsvHeader(benchmark::State& s) { BM_JobExport(s, "csv-header"); }

// What tslink-cli import runs (for CSV: byte order mark, header and
// separator checks on the first lines), and the window's Import through it.
void BM_JobImport(benchmark::State& state, const char* key) {
    const std::string file = ExportedFile(static_cast<int>(state.range(0)), key);
    for (auto _ : state) {
        JobImport run(*FindInterchangeFormat(key));
        std::string out;
        out.reserve(file.size() * 2 + 64);
        run.Feed(file, out);
        run.Finish(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_JobImportCsv(benchmark::State& s) { BM_JobImport(s, "csv"); }
void BM_JobImportPts(benchmark::State& s) { BM_JobImport(s, "pts"); }

} // namespace

BENCHMARK(BM_JobExportDxf)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobExportPts)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobExportCsv)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobExportUser)->Arg(15999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobExportCsvHeader)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobImportCsv)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobImportPts)->Arg(15999)->Unit(benchmark::kMillisecond);
