// Plan view drawing over a full job (15 999 points): the full redraw of the
// cached picture (after a zoom, a pan or a change of the job), the repaint
// from that picture (hover, current row), and the reread of the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <clocale>
#include <string>

#include "app/PlanView.h"
#include "app/rivare_main.h"
#include "records/JobText.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_planview_gui";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's per-user memory (recent files, last folder) stays out
    // of the user's own folder.
    static QTemporaryDir userConfig;
    qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
    static QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

// A job of `count` points scattered over about 2 km x 1.5 km in projected
// coordinates, with short names and codes as surveyors use them.
std::vector<std::string> SurveyLines(int count) {
    std::vector<std::string> lines;
    unsigned s = 2024;
    for (int i = 0; i < count; ++i) {
        s = s * 1103515245u + 12345u;
        const double e = 512000 + (s >> 4) % 2000000 / 1000.0;
        s = s * 1103515245u + 12345u;
        const double n = 4210000 + (s >> 4) % 1500000 / 1000.0;
        lines.push_back(MakeCoordLine("P" + std::to_string(i + 1), i % 7 ? "TOPO" : "CP",
                                      FormatFixed(n, 3), FormatFixed(e, 3), "101.250"));
    }
    return lines;
}

struct FullJob {
    TForm1 form;
    PlanCanvas canvas;
    FullJob() {
        form.Doc().SetLines(SurveyLines(kMaxRecordRows));
        form.LinesToTable();
        canvas.resize(800, 600);
        canvas.SetRecords(ReadPlanRecords(form), true);
        canvas.SetCurrentRow(500);
    }
};

FullJob& Job() {
    App();
    static FullJob job;
    return job;
}

void BM_PlanRedraw15999(benchmark::State& state) {
    FullJob& job = Job();
    job.canvas.ZoomToFit();
    for (auto _ : state) {
        job.canvas.RedrawCache();
        benchmark::DoNotOptimize(job.canvas.CrossesDrawn());
    }
    state.counters["crosses"] = job.canvas.CrossesDrawn();
    state.counters["labels"] = static_cast<double>(job.canvas.LabelledRecords().size());
}
BENCHMARK(BM_PlanRedraw15999)->Unit(benchmark::kMillisecond);

void BM_PlanRedrawZoomedIn(benchmark::State& state) {
    FullJob& job = Job();
    job.canvas.ZoomToFit();
    job.canvas.ZoomAt(QPointF(400, 300), 8);
    for (auto _ : state) {
        job.canvas.RedrawCache();
        benchmark::DoNotOptimize(job.canvas.CrossesDrawn());
    }
    state.counters["crosses"] = job.canvas.CrossesDrawn();
    state.counters["labels"] = static_cast<double>(job.canvas.LabelledRecords().size());
    job.canvas.ZoomToFit();
}
BENCHMARK(BM_PlanRedrawZoomedIn)->Unit(benchmark::kMillisecond);

// A repaint that reuses the cached picture (hover, current row moved).
void BM_PlanRepaintCached(benchmark::State& state) {
    FullJob& job = Job();
    job.canvas.ZoomToFit();
    job.canvas.RedrawCache();
    QImage target(job.canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        job.canvas.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PlanRepaintCached)->Unit(benchmark::kMillisecond);

// After a change of the table: read the complete rows and index them.
void BM_PlanReadTable15999(benchmark::State& state) {
    FullJob& job = Job();
    for (auto _ : state) {
        job.canvas.SetRecords(ReadPlanRecords(job.form), false);
        benchmark::DoNotOptimize(job.canvas.Records().size());
    }
}
BENCHMARK(BM_PlanReadTable15999)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The reading part of the above alone (cells, trimming, numbers).
void BM_ReadPlanRecords15999(benchmark::State& state) {
    FullJob& job = Job();
    for (auto _ : state) {
        std::vector<PlanRecord> records = ReadPlanRecords(job.form);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_ReadPlanRecords15999)->Unit(benchmark::kMillisecond);

}  // namespace
