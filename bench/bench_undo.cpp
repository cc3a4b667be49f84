// Undoable steps of a 15999-row job in the job document: Erase, Update and
// Clear, each done and taken back, without a window.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "records/JobDocument.h"
#include "records/JobText.h"
#include "undo_job.h"

namespace {

void Open(JobDocument& doc) {
    static const std::string bytes = UndoBenchJobBytes(kMaxRecordRows);
    doc.OpenBytes("/bench/job.BDT", bytes);
}

void BM_DocErase(benchmark::State& state) {
    JobDocument doc;
    Open(doc);
    for (auto _ : state) {
        auto cmd = doc.EraseRowCommand(8000);
        cmd->Redo(doc);
        benchmark::DoNotOptimize(cmd.get());
        state.PauseTiming();
        cmd->Undo(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocErase)->Unit(benchmark::kMicrosecond);

void BM_DocEraseUndo(benchmark::State& state) {
    JobDocument doc;
    Open(doc);
    auto cmd = doc.EraseRowCommand(8000);
    cmd->Redo(doc);
    for (auto _ : state) {
        cmd->Undo(doc);
        state.PauseTiming();
        cmd->Redo(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocEraseUndo)->Unit(benchmark::kMicrosecond);

// First Redo: the rebuild itself (TableToLines, ClearTable, LinesToTable)
// and keeping the job as it was.
void BM_DocUpdate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        JobDocument doc;
        Open(doc);
        auto cmd = doc.UpdateCommand();
        state.ResumeTiming();
        cmd->Redo(doc);
        benchmark::DoNotOptimize(doc.Lines().data());
        state.PauseTiming();
        cmd.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocUpdate)->Unit(benchmark::kMillisecond);

void BM_DocUpdateUndo(benchmark::State& state) {
    JobDocument doc;
    Open(doc);
    auto cmd = doc.UpdateCommand();
    cmd->Redo(doc);
    for (auto _ : state) {
        cmd->Undo(doc);
        state.PauseTiming();
        cmd->Redo(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocUpdateUndo)->Unit(benchmark::kMicrosecond);

void BM_DocUpdateRedo(benchmark::State& state) {
    JobDocument doc;
    Open(doc);
    auto cmd = doc.UpdateCommand();
    cmd->Redo(doc);
    for (auto _ : state) {
        state.PauseTiming();
        cmd->Undo(doc);
        state.ResumeTiming();
        cmd->Redo(doc);
    }
}
BENCHMARK(BM_DocUpdateRedo)->Unit(benchmark::kMicrosecond);

void BM_DocClearAndUndo(benchmark::State& state) {
    JobDocument doc;
    Open(doc);
    for (auto _ : state) {
        auto cmd = doc.ClearCommand();
        cmd->Redo(doc);
        cmd->Undo(doc);
        benchmark::DoNotOptimize(doc.Cell(0, 1).data());
    }
}
BENCHMARK(BM_DocClearAndUndo)->Unit(benchmark::kMillisecond);

}  // namespace
