// The drawing cost of one frame of each screen without its pacing wait, on
// an offscreen 300 by 300 context (the scripted host's EGL pbuffer, Mesa's
// llvmpipe), from the first GL call to glFinish. Each repetition is one
// frame, so that the statistics (p99 and max beside the usual ones) are
// over single frames.
//
//   build/bench/render_bench
#include "app/calc.h"
#include "app/startup.h"
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "host/script/script.h"
#include "platform/glwindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool openWindowWithTextures()
{
    scriptReset();
    if (createGLWindow(PROGRAM_TITLE, GLW_DOUBLEBUFFER | GLW_DEPTH, 100, 100, 300, 300) != 0)
        return false;
    if (loadTextureSet(ORVANEL_TEXTURE_DIR "/") != TEXTURE_FILE_COUNT)
        return false;
    setupScene();
    return true;
}

double nearestRank(std::vector<double> v, double fraction)
{
    std::sort(v.begin(), v.end());
    const size_t rank = std::clamp<size_t>(size_t(std::ceil(fraction * double(v.size()))), 1, v.size());
    return v[rank - 1];
}

// A full entry text at rest: nine glyphs on their columns.
void entryFrame(benchmark::State& state)
{
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBackground(TEX_MAIN);
        for (int slot = 0; slot < 9; ++slot)
            drawEntryDigit(9 - slot, Vec3{0.21f * float(slot), 0.75f, -1.0f});
        swapGLBuffers();
        glFinish();
    }
}

// The longest result: nineteen digits spread out.
void resultFrame(benchmark::State& state)
{
    const char* text = "2120200200021010000";
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawBackground(TEX_END);
        for (int i = 0; i < 19; ++i)
            drawResultDigit(text[i] - '0', 1.0199996f * (float(i) * 0.105f - 1.0f) + 1.0f, 0.8f, -1.0f);
        swapGLBuffers();
        glFinish();
    }
}

// The program's own calculating frame: poll, strip, background, swap.
void calculatingFrame(benchmark::State& state)
{
    for (auto _ : state) {
        calcFrame();
        glFinish();
    }
}

void asFrames(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)
        ->Repetitions(2000)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return nearestRank(v, 0.99); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return nearestRank(v, 1.0); })
        ->ReportAggregatesOnly(true);
}

BENCHMARK(entryFrame)->Apply(asFrames);
BENCHMARK(resultFrame)->Apply(asFrames);
BENCHMARK(calculatingFrame)->Apply(asFrames);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!openWindowWithTextures()) {
        std::fprintf(stderr, "render_bench: no offscreen window with the texture set\n");
        return 1;
    }
    // The first frames compile llvmpipe's shaders: not part of a frame's cost.
    for (int i = 0; i < 20; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBackground(TEX_MAIN);
        drawEntryDigit(1, Vec3{0.0f, 0.75f, -1.0f});
        calcFrame();
        glFinish();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
