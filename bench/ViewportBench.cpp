// How fast the viewport redraws: the 32-agent scene of the simulated runtime rendered by the
// scene renderer at 1280x720, beside a plain GL loop that draws the same triangles and lines
// from buffers holding the same data (goal: within 1.1x of the plain loop). The two take
// turns frame by frame, so a machine whose load drifts weighs on both alike. A second figure
// decodes frame after frame and counts buffer uploads against the sets that changed.

#include "platform/kvutils/HighResTimer.h"
#include "platform/scenix/GLHeaders.h"
#include "platform/scenix/SceneRendererGL2.h"
#include "tests/support/DecodingSession.h"
#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using decodingtest::DecodingSession;

// The target, the shared context and the camera's aspect ratio take their size from these two, so
// both draw paths fill the same number of pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Frames recorded for the session. The decode benchmark also derives its frame cycle from this
// number.
constexpr std::uint32_t kFrames = 200;
// Highest accepted value of renderer time divided by plain time. It decides the printed verdict
// and leaves the exit code alone.
constexpr double kGoalRatio = 1.1;
// The view state gets this mask and both scene walks below test it, so a change here reaches the
// renderer, the plain loop and the upload count together.
constexpr unsigned kViewMask = 0xFFFFFFu;

// What a plain program draws: one buffer set per primitive, placed by its world matrix.
struct PlainItem
{
    // Local to world, for row vectors: a product applies its left factor first.
    nvmath::Mat44f world;
    GLenum mode;
    // In the four buffer names 0 means the item has no such data. glGenBuffers does not hand out
    // 0, so draw() can use it as the test.
    GLuint positions = 0;
    GLuint normals = 0;
    GLuint colours = 0;
    GLuint indices = 0;
    // Number of indices when there is an index buffer, otherwise number of vertices.
    GLsizei count = 0;
};

// Needs a current GL context. The new buffer stays bound to the target, so draw() binds what it
// needs for each item and relies on no earlier binding.
GLuint upload(GLenum target, const void* data, std::size_t bytes)
{
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(target, id);
    glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    return id;
}

// Walks the scene depth first and appends one item per drawable primitive, carrying the
// accumulated matrix down. A set used by several primitives is uploaded once for each of them.
void collect(const nvsg::Node* node, const nvmath::Mat44f& world, std::vector<PlainItem>& items)
{
    // A node outside the mask takes its whole subtree with it.
    if (node == nullptr || (node->getTraversalMask() & kViewMask) == 0)
        return;
    if (const auto* geo = dynamic_cast<const nvsg::GeoNode*>(node)) {
        for (unsigned i = 0; i < geo->getNumberOfDrawables(); ++i) {
            const auto* p = dynamic_cast<const nvsg::Primitive*>(geo->getDrawable(i).get());
            // Leaves out drawables that are not primitives and those with no vertices, so each
            // item has something in its position buffer.
            if (p == nullptr || !p->getVertexAttributeSet() || p->getVertexAttributeSet()->getNumberOfVertices() == 0)
                continue;
            const nvsg::VertexAttributeSet& set = *p->getVertexAttributeSet();
            PlainItem item;
            item.world = world;
            // Two modes are told apart here: whatever is not lines goes to GL as triangles.
            item.mode = p->getPrimitiveType() == nvsg::PRIMITIVE_LINES ? GL_LINES : GL_TRIANGLES;
            const auto& pos = set.getAttribute(nvsg::NVSG_POSITION);
            // The size is in bytes while the vector counts floats: 100 vertices of three floats
            // are 300 entries and 1200 bytes. draw() reads them tightly packed.
            item.positions = upload(GL_ARRAY_BUFFER, pos.data.data(), pos.data.size() * sizeof(float));
            if (set.isEnabled(nvsg::NVSG_NORMAL)) {
                const auto& n = set.getAttribute(nvsg::NVSG_NORMAL);
                item.normals = upload(GL_ARRAY_BUFFER, n.data.data(), n.data.size() * sizeof(float));
            }
            if (set.isEnabled(nvsg::NVSG_COLOR)) {
                const auto& c = set.getAttribute(nvsg::NVSG_COLOR);
                item.colours = upload(GL_ARRAY_BUFFER, c.data.data(), c.data.size() * sizeof(float));
            }
            if (p->getIndexSet()) {
                const auto& data = p->getIndexSet()->getData();
                item.indices = upload(GL_ELEMENT_ARRAY_BUFFER, data.data(), data.size() * sizeof(std::uint32_t));
                // Restart markers within the indices count too, since glDrawElements wants the
                // number of entries to read.
                item.count = GLsizei(data.size());
            } else {
                item.count = GLsizei(set.getNumberOfVertices());
            }
            items.push_back(item);
        }
        return;
    }
    const auto* group = dynamic_cast<const nvsg::Group*>(node);
    if (group == nullptr)
        return;
    nvmath::Mat44f inner = world;
    // The node's own matrix stands on the left, so a point goes through the innermost transform
    // first and the outer ones after it. A group that is no transform passes its parent's matrix
    // on unchanged.
    if (const auto* t = dynamic_cast<const nvsg::Transform*>(group))
        inner = t->getMatrix() * world;
    for (unsigned i = 0; i < group->getNumberOfChildren(); ++i)
        if (group->isChildTraversed(i))
            collect(group->getChild(i).get(), inner, items);
}

// The session's scene after decoding a frame, seen whole by a perspective camera.
struct ViewportScene
{
    DecodingSession session{false};
    nvsg::ViewStateSharedPtr viewState = nvsg::ViewState::create();
    nvsg::PerspectiveCameraSharedPtr camera = nvsg::PerspectiveCamera::create();

    ViewportScene()
    {
        runtimesim::SceneOptions options;
        options.agents = 32;
        options.seed = 1;
        session.record(options, kFrames);
        // A frame has to be decoded before the bounding sphere is taken below, because the camera
        // is placed from the scene as it stands at that moment. Later frames do not move the
        // camera.
        session.playback().decodeFrame(1);
        viewState->setScene(session.data->getScene());
        viewState->setCamera(camera);
        viewState->setTraversalMask(kViewMask);
        camera->setAspectRatio(float(kWidth) / float(kHeight));
        camera->setOrientation(nvmath::Vec3f(-0.5f, -0.6f, -1.0f), nvmath::Vec3f(0.0f, 1.0f, 0.0f));
        nvsg::NodeSharedPtr root = session.data->getScene()->getRootNode();
        camera->zoom(root->getBoundingSphere(), -1.0f, true);
        session.takeLog();
    }
};

// Builds the scene on the first call, so recording happens once for all benchmarks and before
// their timed loops. The object is never destroyed, so no teardown runs at exit.
// BM_DecodeAndRedraw moves it to other frames and is registered last, so in the default order the
// redraw benchmarks see frame 1.
ViewportScene& scene()
{
    static ViewportScene* shared = new ViewportScene;
    return *shared;
}

// Each benchmark gets a target of its own, made after haveContext() has succeeded.
nvgl::RenderTargetGLFBSharedPtr windowTarget()
{
    auto target = nvgl::RenderTargetGLFB::create(nvgl::RenderContextGL::create());
    target->setSize(kWidth, kHeight);
    target->setClearColor(0.08f, 0.08f, 0.08f, 1.0f);
    return target;
}

// Makes the shared 1280x720 context current; skips the benchmark without a display.
bool haveContext(benchmark::State& state)
{
    // A caller must return at once on false: the set-up ahead of its loop already makes GL calls.
    offscreengl::OffscreenGLContext& gl = offscreengl::sharedContext(kWidth, kHeight);
    if (!gl.ok())
        state.SkipWithError(gl.error().c_str());
    return gl.ok();
}

// The plain program: its buffers, projection and view, and one frame of it.
struct PlainDraw
{
    std::vector<PlainItem> items;
    float projection[16] = {};
    nvmath::Mat44f view;

    // Takes a snapshot: buffers, projection and view are copied from the scene as it is now, and a
    // frame decoded later does not reach them. Needs a current GL context for the uploads.
    explicit PlainDraw(ViewportScene& s)
    {
        collect(s.session.data->getScene()->getRootNode().get(), nvmath::Mat44f(), items);
        // Cotangent of half the field of view, which is in radians. At 90 degrees f is 1, and the
        // horizontal scale below becomes 720 / 1280 = 0.5625, which keeps shapes undistorted on
        // the wide target.
        const float f = 1.0f / std::tan(s.camera->getFieldOfView() * 0.5f);
        const float n = s.camera->getNearDistance();
        const float fa = s.camera->getFarDistance();
        projection[0] = f * float(kHeight) / float(kWidth);
        projection[5] = f;
        // Maps the near plane to depth -1 and the far plane to 1, in GL's column-major order. With
        // n = 1 and fa = 3 the entries are -2 and -3: z = -1 gives 2 - 3 = -1 over w = 1, and z =
        // -3 gives 6 - 3 = 3 over w = 3.
        projection[10] = (fa + n) / (n - fa);
        projection[11] = -1.0f;
        projection[14] = 2.0f * fa * n / (n - fa);
        view = s.camera->getWorldToViewMatrix();
    }

    void draw(nvgl::RenderTargetGL& target) const
    {
        // The last component 0 makes this a direction, not a place: light falls along the view
        // axis from the camera's side.
        const float lightDirection[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        target.beginRendering();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        // GL transforms a light position by the modelview matrix current at the call. The identity
        // keeps the light fixed to the camera; with an item's matrix loaded it would turn with
        // that item.
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        // Brings normals back to unit length after a world matrix that scales, which would
        // otherwise change the brightness.
        glEnable(GL_NORMALIZE);
        glEnable(GL_PRIMITIVE_RESTART);
        // An index of this value ends the current primitive and starts a new one, and is not
        // looked up as a vertex.
        glPrimitiveRestartIndex(0xFFFFFFFFu);
        for (const PlainItem& item : items) {
            // World first, then view, in the row-vector order of collect(). The same memory read
            // by GL as column-major is the matrix it expects for column vectors.
            glLoadMatrixf((item.world * view).data());
            glEnableClientState(GL_VERTEX_ARRAY);
            // The pointer call below records the buffer bound at that moment, and its null pointer
            // means offset 0 in it, so the bind has to come first. Normals and colours work alike.
            glBindBuffer(GL_ARRAY_BUFFER, item.positions);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            // Lines are drawn unlit even when they carry normals, as are triangles without them.
            if (item.normals != 0 && item.mode == GL_TRIANGLES) {
                glEnable(GL_LIGHTING);
                glEnableClientState(GL_NORMAL_ARRAY);
                glBindBuffer(GL_ARRAY_BUFFER, item.normals);
                glNormalPointer(GL_FLOAT, 0, nullptr);
            } else {
                glDisable(GL_LIGHTING);
                glDisableClientState(GL_NORMAL_ARRAY);
            }
            if (item.colours != 0) {
                glEnableClientState(GL_COLOR_ARRAY);
                glBindBuffer(GL_ARRAY_BUFFER, item.colours);
                glColorPointer(3, GL_FLOAT, 0, nullptr);
            } else {
                // Array state outlives the item that set it. Left enabled, this array would still
                // point at an earlier item's colours, so both branches set the state.
                glDisableClientState(GL_COLOR_ARRAY);
            }
            if (item.indices != 0) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, item.indices);
                glDrawElements(item.mode, item.count, GL_UNSIGNED_INT, nullptr);
            } else {
                glDrawArrays(item.mode, 0, item.count);
            }
        }
        // Waits until the drawing is done; without it the timer would measure little more than the
        // queueing of commands.
        glFinish();
    }
};

void BM_PlainGLDraw(benchmark::State& state)
{
    if (!haveContext(state))
        return;
    // Scene, buffers and target are made before the timer starts.
    const PlainDraw plain(scene());
    auto target = windowTarget();
    HighResTimer timer;
    timer.start();
    for (auto _ : state)
        plain.draw(*target);
    state.counters["ms_per_redraw"] = double(timer.stop()) / double(state.iterations());
    state.counters["primitives"] = double(plain.items.size());
}
BENCHMARK(BM_PlainGLDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SceneRendererRedraw(benchmark::State& state)
{
    if (!haveContext(state))
        return;
    ViewportScene& s = scene();
    auto target = windowTarget();
    auto renderer = nvgl::SceneRendererGL2::create(target);
    // The first render stays outside the timing and the count, so uploads made for a renderer that
    // is still empty are not charged to the redraws.
    renderer->render(s.viewState);
    glFinish();
    const unsigned long uploads = renderer->getUploadCount();
    HighResTimer timer;
    timer.start();
    for (auto _ : state) {
        renderer->render(s.viewState);
        glFinish();
    }
    state.counters["ms_per_redraw"] = double(timer.stop()) / double(state.iterations());
    state.counters["uploads_while_unchanged"] = double(renderer->getUploadCount() - uploads);
    // The library may call this function several times while it looks for an iteration count that
    // fills the minimum time, so the line can appear more than once.
    std::printf("viewport redraw of an unchanged scene: %lu uploads over %lld redraws (goal 0)\n",
                renderer->getUploadCount() - uploads, static_cast<long long>(state.iterations()));
}
BENCHMARK(BM_SceneRendererRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The last run of the turns below: ms per frame of each and the frames.
struct Turns
{
    double rendererMs = 0.0;
    double plainMs = 0.0;
    // All zero until BM_RendererBesidePlainGL has finished a run; main() takes that as nothing to
    // report.
    benchmark::IterationCount frames = 0;
} gTurns;

// One frame of each in turn; the figure is the ratio of their totals.
void BM_RendererBesidePlainGL(benchmark::State& state)
{
    if (!haveContext(state))
        return;
    ViewportScene& s = scene();
    const PlainDraw plain(s);
    auto target = windowTarget();
    auto renderer = nvgl::SceneRendererGL2::create(target);
    // One untimed frame of each, so that first-use work falls outside both totals.
    renderer->render(s.viewState);
    plain.draw(*target);
    double plainMs = 0.0;
    double rendererMs = 0.0;
    for (auto _ : state) {
        HighResTimer timer;
        timer.start();
        // draw() ends with glFinish, so none of its work is left over to run in the renderer's
        // span.
        plain.draw(*target);
        plainMs += double(timer.stop());
        timer.start();
        renderer->render(s.viewState);
        glFinish();
        rendererMs += double(timer.stop());
    }
    const double frames = double(state.iterations());
    state.counters["plain_ms"] = plainMs / frames;
    state.counters["renderer_ms"] = rendererMs / frames;
    // Both totals are divided by the same frame count, so the ratio of the averages is that of the
    // totals: 630 ms and 600 ms over 100 frames give 6.3 / 6.0 = 1.05. A later run overwrites an
    // earlier one.
    gTurns = {rendererMs / frames, plainMs / frames, state.iterations()};
}
BENCHMARK(BM_RendererBesidePlainGL)->Unit(benchmark::kMillisecond)->MinTime(6.0);

// Revisions of every vertex attribute and index set the view draws.
void revisions(const nvsg::Node* node, std::map<const void*, unsigned>& out)
{
    if (node == nullptr || (node->getTraversalMask() & kViewMask) == 0)
        return;
    if (const auto* geo = dynamic_cast<const nvsg::GeoNode*>(node)) {
        for (unsigned i = 0; i < geo->getNumberOfDrawables(); ++i)
            if (const auto* p = dynamic_cast<const nvsg::Primitive*>(geo->getDrawable(i).get())) {
                // Sets with nothing to draw stay out, so they do not raise the number that uploads
                // are compared with.
                if (p->getVertexAttributeSet() && p->getVertexAttributeSet()->getNumberOfVertices() > 0) {
                    out[p->getVertexAttributeSet().get()] = p->getVertexAttributeSet()->getRevision();
                    if (p->getIndexSet() && p->getIndexSet()->getNumberOfIndices() > 0)
                        out[p->getIndexSet().get()] = p->getIndexSet()->getRevision();
                }
            }
        return;
    }
    if (const auto* group = dynamic_cast<const nvsg::Group*>(node))
        for (unsigned i = 0; i < group->getNumberOfChildren(); ++i)
            if (group->isChildTraversed(i))
                revisions(group->getChild(i).get(), out);
}

void BM_DecodeAndRedraw(benchmark::State& state)
{
    if (!haveContext(state))
        return;
    ViewportScene& s = scene();
    auto target = windowTarget();
    auto renderer = nvgl::SceneRendererGL2::create(target);
    std::map<const void*, unsigned> before;
    // The state at the first render is the reference for the first decoded frame.
    revisions(s.session.data->getScene()->getRootNode().get(), before);
    renderer->render(s.viewState);
    unsigned long changed = 0;
    std::int32_t frame = 1;
    const unsigned long uploads = renderer->getUploadCount();
    for (auto _ : state) {
        // Steps through 1 to 199 and round again: 1 % 199 + 1 = 2, 198 gives 199, and 199 % 199 +
        // 1 = 1.
        frame = frame % std::int32_t(kFrames - 1) + 1;
        s.session.playback().decodeFrame(frame);
        std::map<const void*, unsigned> now;
        // This walk and the comparison run inside the loop, so the reported time per iteration
        // includes them besides decoding and drawing.
        revisions(s.session.data->getScene()->getRootNode().get(), now);
        for (const auto& [set, revision] : now) {
            auto found = before.find(set);
            // Adds 1 for a set that is new or whose revision moved. A set that has left the scene
            // is not counted, since the loop goes over the present ones.
            changed += found == before.end() || found->second != revision ? 1 : 0;
        }
        // Makes this frame the reference for the next one; the old map goes away with the local
        // variable.
        before.swap(now);
        renderer->render(s.viewState);
        glFinish();
    }
    const unsigned long made = renderer->getUploadCount() - uploads;
    s.session.takeLog();
    state.counters["uploads"] = double(made);
    state.counters["sets_changed"] = double(changed);
    std::printf("viewport decode and redraw: %lu uploads for %lu changed or new sets over %lld frames\n", made,
                changed, static_cast<long long>(state.iterations()));
}
// The fixed count makes the figures comparable between runs: starting after frame 1, the loop
// decodes frames 2 to 101.
BENCHMARK(BM_DecodeAndRedraw)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Zero when the side-by-side benchmark was filtered out or skipped; the test also keeps the
    // division below from dividing by zero.
    if (gTurns.plainMs > 0.0) {
        // The verdict uses the unrounded ratio, so 1.104 is printed as 1.10 and still misses the
        // goal of 1.1.
        const double ratio = gTurns.rendererMs / gTurns.plainMs;
        std::printf("viewport redraw, 32 agents at %dx%d: %.3f ms, plain GL %.3f ms, in turns over %lld frames each: "
                    "ratio %.2f (goal at most %.1f): %s\n",
                    kWidth, kHeight, gTurns.rendererMs, gTurns.plainMs, static_cast<long long>(gTurns.frames), ratio,
                    kGoalRatio, ratio <= kGoalRatio ? "met" : "NOT MET");
    }
    return 0;
}
