// Record table <-> line store of a full 15999-line job (offscreen Qt).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/rivare_main.h"
#include "records/CoordLine.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_table_gui";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's per-user memory (recent files, last folder) stays out
    // of the user's own folder.
    static QTemporaryDir userConfig;
    qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
    static QApplication app(argc, argv);
    return app;
}

std::vector<std::string> JobLines(int n) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
        lines.push_back(MakeCoordLine("PT" + std::to_string(i), "CODE",
                                      std::to_string(4000000 + i) + ".123",
                                      std::to_string(500000 + i) + ".456", "123.789"));
    return lines;
}

void BM_LinesToTable(benchmark::State& state) {
    App();
    TForm1 form;
    form.show();
    const std::vector<std::string> lines = JobLines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        form.ClearTable();
        form.Doc().SetLines(lines);
        form.LinesToTable();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinesToTable)->Arg(1000)->Arg(15999)->Unit(benchmark::kMillisecond);

void BM_TableToLines(benchmark::State& state) {
    App();
    TForm1 form;
    form.show();
    form.Doc().SetLines(JobLines(static_cast<int>(state.range(0))));
    form.LinesToTable();
    for (auto _ : state) {
        form.TableToLines();
        benchmark::DoNotOptimize(form.Doc().Lines().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableToLines)->Arg(1000)->Arg(15999)->Unit(benchmark::kMillisecond);

void BM_Recount(benchmark::State& state) {
    App();
    TForm1 form;
    form.Doc().SetLines(JobLines(15999));
    form.LinesToTable();
    for (auto _ : state) benchmark::DoNotOptimize(form.CountCompleteRows());
}
BENCHMARK(BM_Recount)->Unit(benchmark::kMicrosecond);

}  // namespace
