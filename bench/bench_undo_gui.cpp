// Erase, Update and their undo and redo on a 15999-row job through the main
// window (offscreen): the step, its undo stack, the table model and the
// repaint that follows, as a user gets them from the Record and Edit menus.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "app/rivare_main.h"
#include "records/JobText.h"
#include "undo_job.h"
#include "records/qt/Prompter.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_undo_gui";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A shown main window with the job opened through File > Open.
struct Window {
    QApplication& app = App();
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};
    TForm1 form;
    Window() {
        form.show();
        const QString path = dir.filePath(QStringLiteral("job.BDT"));
        std::ofstream(path.toStdString(), std::ios::binary) << UndoBenchJobBytes(kMaxRecordRows);
        prompter.ChooseFile(path);
        form.MenuJobOpenClick();
        form.SetCurrentCell(2, 8000);
        QCoreApplication::processEvents();
    }
    void Erase() {
        prompter.Answer(PromptAnswer::Yes);
        form.MenuDelRecClick();
    }
    void Settle() { QCoreApplication::processEvents(); }
};

void BM_WindowErase(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.Erase();
        w.Settle();
        state.PauseTiming();
        w.form.History().Undo();
        w.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowErase)->Unit(benchmark::kMillisecond);

void BM_WindowEraseUndo(benchmark::State& state) {
    Window w;
    w.Erase();
    for (auto _ : state) {
        w.form.MenuUndo->trigger();
        w.Settle();
        state.PauseTiming();
        w.form.History().Redo();
        w.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowEraseUndo)->Unit(benchmark::kMillisecond);

// Update from File > Open's table each time: the rebuild, its progress
// through the table, and the step kept for undo.
void BM_WindowUpdate(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.form.MenuSortRecClick();
        w.Settle();
        state.PauseTiming();
        w.form.History().Undo();
        w.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowUpdate)->Unit(benchmark::kMillisecond);

void BM_WindowUpdateUndo(benchmark::State& state) {
    Window w;
    w.form.MenuSortRecClick();
    for (auto _ : state) {
        w.form.MenuUndo->trigger();
        w.Settle();
        state.PauseTiming();
        w.form.History().Redo();
        w.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowUpdateUndo)->Unit(benchmark::kMillisecond);

void BM_WindowUpdateRedo(benchmark::State& state) {
    Window w;
    w.form.MenuSortRecClick();
    for (auto _ : state) {
        state.PauseTiming();
        w.form.History().Undo();
        w.Settle();
        state.ResumeTiming();
        w.form.MenuRedo->trigger();
        w.Settle();
    }
}
BENCHMARK(BM_WindowUpdateRedo)->Unit(benchmark::kMillisecond);

}  // namespace
