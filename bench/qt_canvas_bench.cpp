// One drawn step of the navigator on the Qt canvas: world 5 (the most walls) filled and walled,
// five sensor rays with their hit marks, the agent, then a refresh that shows nothing, so that
// only the painting counts.
#include "navigator/agent.h"
#include "navigator/worlds.h"
#include "qt/qt_canvas.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

using namespace cladogen;

namespace {

constexpr double SensorOffsets[] = {0, -0.3490658, -1.1344640, 0.3490658, 1.1344640};

void BM_QtCanvasNavigatorFrame(benchmark::State& state)
{
    BuildWorlds();
    TObstacleWorld& world = *WorldList()[4];
    QImage image(185, 273, QImage::Format_RGB32);
    int refreshes = 0;
    TQtCanvas canvas(image, [&refreshes] { ++refreshes; });
    TAgent agent;
    agent.World = &world;
    agent.X = world.StartX;
    agent.Y = world.StartY;
    agent.Heading = world.StartHeading;
    for (auto _ : state) {
        world.Draw(canvas);
        for (double offset : SensorOffsets)
            benchmark::DoNotOptimize(agent.ReadSensor(&canvas, offset));
        agent.Draw(canvas);
        canvas.Refresh();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["walls"] = static_cast<double>(world.Borders.size());
    if (refreshes != static_cast<int>(state.iterations()))
        state.SkipWithError("a frame was not refreshed");
}
BENCHMARK(BM_QtCanvasNavigatorFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Painting on an image needs no screen; text needs an application for its fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
