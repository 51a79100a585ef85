// The drawing path of the live window on a table in play (Google Benchmark): finding what
// changed since the last look, and repainting only that. The client runs on the test fakes and
// is drawn by the real renderer with the real picture set, offscreen.
//
//   build/bin/render_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "fakes.h"
#include "platform/form_renderer.h"
#include "platform/picture_cache.h"

namespace tg::test {
namespace {

constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};

// A hand in its first turns: the wall built, the deal in, each seat has drawn, the banker its
// fourteenth, a discard lies on the table. Every picture the steps below show is drawn once first.
struct TableInPlay {
    TableInPlay() {
        rig.SeatTable(0);
        rig.PlayOpeningTurns();
        rig.Feed(wire::msg::Discard(kMaskAt[1], 0x29, false, true), 1000);
        image = RenderForm(form(), pictures);
        (void)tracker.Changes(form(), pictures, {});
    }
    Client& c() { return *rig.client; }
    Form& form() { return c().F.Main.form; }
    // A tile of the wall, moved by a pixel and back: what one step of a flying discard changes.
    Control& Tile() { return *c().F.Main.MJ_Image[40]; }

    Rig rig{1024, 768};
    PictureCache pictures;
    DirtyTracker tracker;
    QImage image;
};

TableInPlay& Table() {
    static TableInPlay* table = new TableInPlay;
    return *table;
}

void BM_ChangesNothingMoved(benchmark::State& state) {
    TableInPlay& t = Table();
    for (auto _ : state) benchmark::DoNotOptimize(t.tracker.Changes(t.form(), t.pictures, {}));
}
BENCHMARK(BM_ChangesNothingMoved);

void BM_ChangesOneTileMoved(benchmark::State& state) {
    TableInPlay& t = Table();
    float dx = 1;
    for (auto _ : state) {
        t.Tile().Left += dx;
        dx = -dx;
        benchmark::DoNotOptimize(t.tracker.Changes(t.form(), t.pictures, {}));
    }
}
BENCHMARK(BM_ChangesOneTileMoved);

// One step of a flying tile as the window draws it: what changed, then that region repainted.
void BM_RepaintOneTileMoved(benchmark::State& state) {
    TableInPlay& t = Table();
    float dx = 1;
    for (auto _ : state) {
        t.Tile().Left += dx;
        dx = -dx;
        const QRegion changed = t.tracker.Changes(t.form(), t.pictures, {});
        QPainter p(&t.image);
        p.setClipRegion(changed);
        PaintForm(p, t.form(), t.pictures, {}, &changed, &t.tracker);
    }
}
BENCHMARK(BM_RepaintOneTileMoved);

// The whole table, as after the window was uncovered.
void BM_RepaintWholeTable(benchmark::State& state) {
    TableInPlay& t = Table();
    for (auto _ : state) {
        QPainter p(&t.image);
        PaintForm(p, t.form(), t.pictures);
    }
}
BENCHMARK(BM_RepaintWholeTable);

}  // namespace
}  // namespace tg::test

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
