// Records added and drawn per second for 10000 line and 10000 point widgets in one render
// pass of the GL device (the GLSL level, into a 256 x 256 frame buffer), beside a plain
// immediate-mode loop that draws the same lines and points. No window system is needed.

#include "kvx2/src/HostApplication.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/FrameBuffer.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Point.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/RecordingLogger.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Draws one fixed set of lines and points in two ways and compares the mean time of a frame. A
// single Scene, made on first use, owns the device and the coordinates, and both benchmarks read
// it, so they draw the same geometry into the same frame buffer. Each benchmark keeps its own
// clock beside the library's and leaves its mean in a global. Once the runs are over, main turns
// the two means into rates and a ratio, then deletes the scene.
constexpr int kCount = 10000;
// Lines and points are recorded under this one id, so a single render call on that pass covers
// both.
constexpr unsigned kPass = 0x1000;

struct Scene
{
    // The host is given this logger's address, so the logger is declared first and destroyed after
    // the host.
    kvxtest::RecordingLogger logger;
    std::unique_ptr<kvx::HostApplication> host;
    kvx::gl::Device* device = nullptr;
    kvx::gl::FrameBuffer* target = nullptr;
    std::vector<kvx::Vector3> starts, ends;

    Scene()
    {
        host = std::make_unique<kvx::HostApplication>();
        host->initCore(&logger, L"3.0.61.0");
        host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS));
        device = kvx::gl::Device::create(kvx::gl::Device::ContextKind::EglPbuffer);
        kvx::String error;
        // Returning here leaves target null, which makes ready() false, and the benchmarks then
        // skip instead of calling GL.
        if (device == nullptr || !device->init(error))
            return;
        using namespace kvx::gl;
        target = device->createFrameBuffer(256, 256, ColourBufferFormat(0, 8, 8, 8, 8), DepthBufferFormat(0, 24),
                                           MultiSampleMode());
        if (target != nullptr)
            target->bind();
        device->setViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        // glOrtho multiplies the current matrix, so it has to start from the identity. The result
        // maps one unit to one pixel of the 256 x 256 target.
        glLoadIdentity();
        glOrtho(0, 256, 0, 256, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        device->loadMatrix(kvx::Matrix());
        for (int i = 0; i < kCount; ++i) {
            // Rows of 250 starts, six units apart: i = 251 gives (1, 6) and its line ends at (6,
            // 11). The last, i = 9999, starts at (249, 234) and ends at (254, 239), so everything
            // stays inside the target.
            const float x = float(i % 250), y = float((i / 250) * 6 % 250);
            starts.emplace_back(x, y, 0.0f);
            ends.emplace_back(x + 5.0f, y + 5.0f, 0.0f);
        }
    }
    ~Scene()
    {
        // The target is unbound while its device still exists; the host goes later, with the
        // members.
        if (target != nullptr)
            target->unbind();
        delete device;
    }
    bool ready() const { return target != nullptr; }
};

Scene* g_scene = nullptr;

// Built on the first call and kept for later ones, including the library's repeated calls of a
// benchmark. If neither benchmark is selected, no device is made.
Scene& scene()
{
    if (g_scene == nullptr)
        g_scene = new Scene;
    return *g_scene;
}

// Mean seconds per frame from the last run of each benchmark; zero means it was skipped or not
// selected.
double g_widgetSeconds = 0, g_immediateSeconds = 0;

void BM_WidgetRecordsAddedAndDrawn(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready()) {
        state.SkipWithError("no GL device");
        return;
    }
    auto* factory = s.device->getWidgetFactory();
    auto* line = static_cast<kvx::widgets::Line*>(factory->getWidget(kvx::widgets::Line::kTypeId));
    auto* point = static_cast<kvx::widgets::Point*>(factory->getWidget(kvx::widgets::Point::kTypeId));
    line->setColour(kvx::Colour(0, 1, 0, 1));
    point->setColour(kvx::Colour(1, 0, 0, 1));
    point->setSize(2);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.device->beginFrame();
        for (int i = 0; i < kCount; ++i) {
            line->draw(s.starts[std::size_t(i)], s.ends[std::size_t(i)], kPass);
            point->draw(s.ends[std::size_t(i)], kPass);
        }
        // No viewport: back-face culling, style 0, the camera at the origin.
        s.device->getRenderPass(kPass)->render(nullptr);
        // Waits for the drawing to complete inside the timed span; without it the clock could stop
        // while commands are still pending.
        glFinish();
        s.device->endFrame();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_widgetSeconds = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 2 * kCount);
}

void BM_ImmediateModeSameLinesAndPoints(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready()) {
        state.SkipWithError("no GL device");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        glBegin(GL_LINES);
        for (int i = 0; i < kCount; ++i) {
            glColor3f(0, 1, 0);
            // Passing the address of x reads three floats in a row, so this relies on x, y and z
            // being adjacent.
            glVertex3fv(&s.starts[std::size_t(i)].x);
            glColor3f(0, 1, 0);
            glVertex3fv(&s.ends[std::size_t(i)].x);
        }
        glEnd();
        for (int i = 0; i < kCount; ++i) {
            // glPointSize isn't allowed between glBegin and glEnd, so setting the size per point
            // takes a separate begin and end for each.
            glPointSize(2);
            glBegin(GL_POINTS);
            glColor4f(1, 0, 0, 1);
            glVertex3fv(&s.ends[std::size_t(i)].x);
            glEnd();
        }
        glFinish();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_immediateSeconds = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 2 * kCount);
}

BENCHMARK(BM_WidgetRecordsAddedAndDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImmediateModeSameLinesAndPoints)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A ratio needs both means. With 4 ms for widgets and 8 ms for immediate mode, this prints
    // 5000000 and 2500000 records/s and a ratio of 2.00; above 1 the widgets are faster.
    if (g_widgetSeconds > 0 && g_immediateSeconds > 0)
        std::printf("widgets: %.0f records/s; immediate mode (reference): %.0f records/s; ratio %.2f\n",
                    2 * kCount / g_widgetSeconds, 2 * kCount / g_immediateSeconds,
                    g_immediateSeconds / g_widgetSeconds);
    delete g_scene; // the device goes before the host
    return 0;
}
