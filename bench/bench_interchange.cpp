// In-process cost of the interchange converters on a full job (15999 lines)
// and on a large one: export to each format and import of CSV lines.
// Whole-process figures against ogr2ogr and cat: bench/bench_interchange.py.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "interchange/Data_format.h"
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

void BM_Export(benchmark::State& state, ExportFormat format) {
    const std::vector<std::string> lines = MakeJob(static_cast<int>(state.range(0)));
    const USER_DEF_FORMAT user = DefaultUserDefFormat();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = ExportCoordFile(lines, format, user);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ExportPts(benchmark::State& s) { BM_Export(s, ExportFormat::Pts); }
void BM_ExportCsv(benchmark::State& s) { BM_Export(s, ExportFormat::Csv); }
void BM_ExportDxf(benchmark::State& s) { BM_Export(s, ExportFormat::Dxf); }
void BM_ExportUser(benchmark::State& s) { BM_Export(s, ExportFormat::User); }

void BM_ImportCsv(benchmark::State& state) {
    const std::vector<std::string> csv = SplitTextLines(
        ExportCoordFile(MakeJob(static_cast<int>(state.range(0))), ExportFormat::Csv, DefaultUserDefFormat()));
    for (auto _ : state) {
        std::vector<std::string> lines = ImportLines(csv, ImportFormat::Csv);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ImportPts(benchmark::State& state) {
    const std::vector<std::string> pts = SplitTextLines(
        ExportCoordFile(MakeJob(static_cast<int>(state.range(0))), ExportFormat::Pts, DefaultUserDefFormat()));
    for (auto _ : state) {
        std::vector<std::string> lines = ImportLines(pts, ImportFormat::Pts);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The one-pass path tslink-cli takes: job file bytes straight to DXF bytes.
void BM_ExportJobBytesDxf(benchmark::State& state) {
    const std::string job = JoinLinesCRLF(MakeJob(static_cast<int>(state.range(0))));
    const USER_DEF_FORMAT user = DefaultUserDefFormat();
    for (auto _ : state) {
        std::string out = ExportJobBytes(job, ExportFormat::Dxf, user);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Import file bytes straight to job file bytes.
void BM_ImportFileToJobBytesCsv(benchmark::State& state) {
    const std::string csv =
        ExportCoordFile(MakeJob(static_cast<int>(state.range(0))), ExportFormat::Csv, DefaultUserDefFormat());
    for (auto _ : state) {
        std::string out = ImportFileToJobBytes(csv, ImportFormat::Csv);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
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
        out.reserve(job.size() / 56 * 176 + 4096); // as ExportJobBytes does
        run.Feed(job, out, error);
        run.Finish(out, error);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_JobExportDxf(benchmark::State& s) { BM_JobExport(s, "dxf"); }
void BM_JobExportPts(benchmark::State& s) { BM_JobExport(s, "pts"); }
void BM_JobExportCsvHeader(benchmark::State& s) { BM_JobExport(s, "csv-header"); }

// What tslink-cli import -f csv runs now (byte order mark, header and
// separator checks on the first lines).
void BM_JobImportCsv(benchmark::State& state) {
    const std::string csv =
        ExportCoordFile(MakeJob(static_cast<int>(state.range(0))), ExportFormat::Csv, DefaultUserDefFormat());
    for (auto _ : state) {
        JobImport run(*FindInterchangeFormat("csv"));
        std::string out;
        out.reserve(csv.size() * 2 + 64); // as ImportFileToJobBytes does
        run.Feed(csv, out);
        run.Finish(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_JobExportDxf)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobExportPts)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobExportCsvHeader)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobImportCsv)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJobBytesDxf)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFileToJobBytesCsv)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPts)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDxf)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUser)->Arg(15999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Arg(15999)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPts)->Arg(15999)->Unit(benchmark::kMillisecond);
