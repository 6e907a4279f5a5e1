#include "app/src/qScopePreferences.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/capture/SceneNodeFlags.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/scenix/GLHeaders.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/DecodingSession.h"
#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <gtest/gtest.h>

#include <wx/imaglist.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

using decodingtest::DecodingSession;
using nvmath::Vec3f;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The panel with its rendered image read back after each frame, before the buffers swap.
class ReadbackPanel : public qScopeViewportNVSG
{
public:
    using qScopeViewportNVSG::qScopeViewportNVSG;

    void afterRender() override
    {
        qScopeViewportNVSG::afterRender();
        const wxSize size = GetClientSize();
        glFinish();
        image = offscreengl::readPixels(size.x, size.y);
        width = size.x;
        height = size.y;
        ++renders;
    }

    std::vector<std::uint8_t> image;
    int width = 0;
    int height = 0;
    int renders = 0;
};

class ViewportPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        getOrCreateIntAttribute(qScopePreferences::kMSAASamples, 0);
        runtimesim::SceneOptions options;
        options.agents = 4;
        session.record(options, 12);
        panel = new ReadbackPanel(frame.get(), session.data.get());
        panel->resourcesDir = QSCOPE_SOURCE_DIR "/resources/";
        frame->SetClientSize(kWidth, kHeight);
        frame->Layout();
        ASSERT_TRUE(wxtest::pumpUntil([&] { return panel->isGLInitialised(); }, 8000)) << "no GL initialisation";
        ASSERT_TRUE(session.playback().decodeFrame(1));
        ASSERT_TRUE(paint());
    }
    void TearDown() override
    {
        if (panel)
            panel->Destroy();
        wxtest::pump();
    }

    bool paint()
    {
        const int before = panel->renders;
        panel->requestRepaint();
        panel->canvas->Update();
        return wxtest::pumpUntil([&] { return panel->renders > before; }, 5000);
    }

    // The geometry nodes under the agents, largest first.
    std::vector<nvsg::PathSharedPtr> agentGeometries()
    {
        nvtraverser::SearchTraverser search;
        search.setBaseClassSearch(true);
        search.setClassName("class nvsg::GeoNode");
        search.apply(panel->model->viewState);
        std::vector<std::pair<float, nvsg::PathSharedPtr>> found;
        for (const nvsg::PathSharedPtr& path : search.getPaths()) {
            bool underAgents = false;
            for (unsigned k = 0; k < path->getLength(); ++k)
                underAgents |= path->getFromHead(k) == nvsg::NodeSharedPtr(session.data->agentGroup);
            nvutil::ReadLock<nvsg::Node> lock(*path->getTail());
            const float r = path->getTail()->getBoundingSphere().radius;
            if (underAgents && r > 0.0f)
                found.emplace_back(r, path);
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<nvsg::PathSharedPtr> paths;
        for (const auto& entry : found)
            paths.push_back(entry.second);
        return paths;
    }
    nvsg::PathSharedPtr agentGeometry()
    {
        const auto paths = agentGeometries();
        return paths.empty() ? nvsg::PathSharedPtr() : paths.front();
    }

    const std::uint8_t* at(int x, int y) const { return &panel->image[(std::size_t(y) * panel->width + x) * 4]; }

    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    kvxtest::RunningHost host{folders, logger};
    DecodingSession session{false};
    wxtest::TestFrame frame{wxSize(kWidth, kHeight)};
    ReadbackPanel* panel = nullptr;
};

Vec3f targetPoint(const ViewportModel& model, const nvsg::Camera& camera)
{
    return camera.getPosition() + camera.getDirection() * model.viewState->getTargetDistance();
}

TEST_F(ViewportPanel, FirstFrameZoomsDefaultCameraAndOverlayNamesIt)
{
    EXPECT_EQ(panel->model->overlayText, "PERSPECTIVE ");
    EXPECT_NE(panel->model->defaultCamera->getPosition(), (Vec3f{0, 0, 1}));
    ASSERT_NE(panel->getScreenFont(), nullptr);
}

TEST_F(ViewportPanel, PickOverABodyReturnsItsPathAndShiftRightClickTracksItsParent)
{
    // Focus a body so it sits at the centre of the view; some shapes (rings, line bones) let
    // the centre ray through, so take the first solid one.
    const wxSize size = panel->GetClientSize();
    nvsg::PathSharedPtr body;
    for (const nvsg::PathSharedPtr& candidate : agentGeometries()) {
        panel->focusOnNode(candidate->getTail());
        const auto hit = panel->model->pickAt(size.x / 2, size.y / 2, size.x, size.y);
        if (hit && hit->path->getTail() == candidate->getTail()) {
            body = candidate;
            EXPECT_LT(hit->distance, panel->model->viewState->getTargetDistance());
            EXPECT_EQ(hit->path->getLength(), candidate->getLength());
            break;
        }
    }
    ASSERT_TRUE(body) << "no agent body is hit through its centre";
    ASSERT_TRUE(paint());

    // Shift + right click at the same pixel, as the user makes it.
    wxtest::sendKey(panel->canvas, WXK_SHIFT);
    const wxPoint centre(size.x / 2, size.y / 2);
    wxtest::sendMouse(panel->canvas, wxEVT_MOTION, centre);
    wxtest::sendMouse(panel->canvas, wxEVT_RIGHT_DOWN, centre);
    wxtest::sendMouse(panel->canvas, wxEVT_RIGHT_UP, centre);
    wxtest::pump();
    EXPECT_EQ(panel->model->trackedNode, body->getFromTail(1));
    EXPECT_EQ(panel->model->viewState->getCamera(), nvsg::CameraSharedPtr(panel->model->trackingCamera));
    EXPECT_EQ(panel->model->overlayText, "TRACKING ");
}

TEST_F(ViewportPanel, TrackingCameraFollowsTheAgentAcrossFrames)
{
    const nvsg::PathSharedPtr body = agentGeometry();
    ASSERT_TRUE(body);
    const nvsg::NodeSharedPtr agent = body->getFromTail(1);
    panel->setTrackingTarget(agent);
    const nvsg::Camera& camera = *panel->model->trackingCamera;
    const Vec3f direction = camera.getDirection();
    nvmath::Sphere3f first;
    ASSERT_TRUE(panel->model->getNodeWorldBoundingSphere(agent, first));
    bool moved = false;
    for (int f = 2; f <= 8; ++f) {
        ASSERT_TRUE(session.playback().decodeFrame(f));
        nvmath::Sphere3f sphere;
        ASSERT_TRUE(panel->model->getNodeWorldBoundingSphere(agent, sphere));
        moved |= nvmath::length(sphere.center - first.center) > 1e-3f;
        const Vec3f target = targetPoint(*panel->model, camera);
        EXPECT_NEAR(nvmath::length(target - sphere.center), 0.0f, 1e-3f) << "frame " << f;
        EXPECT_NEAR(nvmath::length(camera.getDirection() - direction), 0.0f, 1e-5f);
    }
    EXPECT_TRUE(moved) << "the agent stood still; the test shows nothing";

    ASSERT_TRUE(paint());
    offscreengl::writePpm(QSCOPE_TEST_ARTEFACTS "/viewport-tracking.ppm", panel->image, panel->width,
                          panel->height);

    session.store().reset();
    wxtest::pump();
    EXPECT_FALSE(panel->model->trackedNode);
    EXPECT_EQ(panel->model->viewState->getCamera(), nvsg::CameraSharedPtr(panel->model->defaultCamera));
    EXPECT_EQ(panel->model->overlayText, "PERSPECTIVE ");
}

// A pass over the whole capture (the watch list's search), a jump away and back and a reload
// of the frame hand agent slots other records of their asset; the camera stays on the agent
// of the tracked slot, its marker or the same body part, and holds still while the slot is
// empty.
TEST_F(ViewportPanel, TrackingStaysWithTheAgentsSlotWhateverRecordItHolds)
{
    runtimesim::SceneOptions options;
    options.agents = 4;
    session.record(options, 450);
    constexpr int start = 5, slot = 0;
    AgentRecord** agents = session.data->agents;
    const nvsg::Camera& camera = *panel->model->trackingCamera;
    auto follows = [&](const nvsg::NodeSharedPtr& node, const std::string& when) {
        EXPECT_EQ(panel->model->trackedNode, node) << when;
        EXPECT_EQ(panel->model->currentTrackingTarget(), node) << when;
        nvmath::Sphere3f sphere;
        ASSERT_TRUE(panel->model->getNodeWorldBoundingSphere(node, sphere)) << when;
        EXPECT_NEAR(nvmath::length(targetPoint(*panel->model, camera) - sphere.center), 0.0f, 1e-3f) << when;
    };
    struct Target
    {
        const char* what;
        std::function<nvsg::NodeSharedPtr(const AgentRecord&)> node;
    };
    for (const Target& target : {Target{"marker", [](const AgentRecord& a) { return nvsg::NodeSharedPtr(a.getTrackingNode()); }},
                                 Target{"body part", [](const AgentRecord& a) { return nvsg::NodeSharedPtr(a.getPartTransform(2)); }}}) {
        SCOPED_TRACE(target.what);
        ASSERT_TRUE(session.playback().decodeFrame(start));
        AgentRecord* before = agents[slot];
        ASSERT_NE(before, nullptr);
        panel->setTrackingTarget(target.node(*before));
        EXPECT_EQ(panel->model->trackedSlot(), slot);

        ASSERT_TRUE(session.playback().decodeAllFrames([](std::int32_t) {}));
        ASSERT_TRUE(session.playback().decodeFrame(start));
        if (std::string(target.what) == "marker") {
            EXPECT_NE(agents[slot], before) << "the slot kept its record; the search shows nothing";
        }
        follows(target.node(*agents[slot]), "after the search");
        for (const int away : {30, 210, 230, 400, 449}) {
            ASSERT_TRUE(session.playback().decodeFrame(away));
            if (agents[slot] != nullptr)
                follows(target.node(*agents[slot]), "at frame " + std::to_string(away));
            ASSERT_TRUE(session.playback().decodeFrame(start));
            follows(target.node(*agents[slot]), "back from frame " + std::to_string(away));
        }
        ASSERT_TRUE(session.playback().decodeFrame(start));
        follows(target.node(*agents[slot]), "after a reload");
    }

    // Slot 2 is empty until frame 20: the camera stays where it was, and takes up the agent
    // when it is there again.
    ASSERT_TRUE(session.playback().decodeFrame(30));
    ASSERT_NE(agents[2], nullptr);
    panel->setTrackingTarget(agents[2]->getTrackingNode());
    ASSERT_TRUE(session.playback().decodeFrame(10));
    ASSERT_EQ(agents[2], nullptr);
    const Vec3f still = camera.getPosition();
    EXPECT_FALSE(panel->model->currentTrackingTarget());
    ASSERT_TRUE(session.playback().decodeFrame(12));
    EXPECT_EQ(camera.getPosition(), still);
    EXPECT_EQ(panel->model->viewState->getCamera(), nvsg::CameraSharedPtr(panel->model->trackingCamera));
    ASSERT_TRUE(session.playback().decodeFrame(30));
    follows(nvsg::NodeSharedPtr(agents[2]->getTrackingNode()), "when the slot fills again");
}

TEST_F(ViewportPanel, OverlayTextIsDrawnInTheBottomLeftCorner)
{
    // The same image without the overlay: every difference is glyph pixels.
    const std::string text = panel->model->overlayText;
    panel->model->overlayText.clear();
    ASSERT_TRUE(paint());
    const std::vector<std::uint8_t> plain = panel->image;
    panel->model->overlayText = text;
    ASSERT_TRUE(paint());

    auto differingColumns = [&](const std::vector<std::uint8_t>& with) {
        int right = -1;
        for (int y = 0; y < panel->height; ++y)
            for (int x = 0; x < panel->width; ++x) {
                const std::size_t i = (std::size_t(y) * panel->width + x) * 4;
                bool differs = false;
                for (int c = 0; c < 3; ++c)
                    differs |= std::abs(int(with[i + c]) - int(plain[i + c])) > 1;
                if (!differs)
                    continue;
                // Glyph pixels only: 4 pixels in, one 16-pixel row high.
                EXPECT_GE(x, 4);
                EXPECT_GE(y, 4);
                EXPECT_LT(y, 4 + 16);
                right = std::max(right, x);
            }
        return right;
    };
    const int labelRight = differingColumns(panel->image);
    EXPECT_GT(labelRight, 4 + 10 * 10); // "PERSPECTIVE" has 11 letters, 10 pixels each
    EXPECT_LT(labelRight, 4 + 10 * 12 + 6);

    // Half-opaque white over the scene: a glyph pixel is lighter but not white.
    const std::uint8_t* glyph = nullptr;
    for (int y = 4; y < 20 && !glyph; ++y)
        for (int x = 4; x < 14 && !glyph; ++x)
            if (at(x, y)[0] > plain[(std::size_t(y) * panel->width + x) * 4] + 40)
                glyph = at(x, y);
    ASSERT_NE(glyph, nullptr) << "no glyph pixel in the first cell";

    panel->model->onMenuCommand(ViewportMenu_AutoFit);
    EXPECT_EQ(panel->model->overlayText, "PERSPECTIVE (OUTLINE FIT) ");
    panel->model->autoFitOutlined = false; // keep the camera where the plain image has it
    panel->model->overlayText = "PERSPECTIVE (OUTLINE FIT) ";
    ASSERT_TRUE(paint());
    EXPECT_GT(differingColumns(panel->image), 4 + 10 * 24);
}

// The camera menu's four pictured items carry their pictures from the application's icon
// list, the overlay item the one of its state, each beside its check box (ticked or not);
// the other items have the check box and room for an icon.
TEST_F(ViewportPanel, CameraMenuItemsCarryTheirPictures)
{
    // A stand-in list whose every picture is one solid colour naming its place.
    wxImageList list(16, 16);
    auto colourOf = [](int index) { return wxColour(index, 255 - index, (index * 7) % 256); };
    for (int i = 0; i < 192; ++i) {
        wxImage image(16, 16);
        image.SetRGB(wxRect(0, 0, 16, 16), colourOf(i).Red(), colourOf(i).Green(), colourOf(i).Blue());
        list.Add(wxBitmap(image));
    }
    panel->icons = &list;
    panel->setTrackingTarget(agentGeometry()->getFromTail(1));

    auto pictureOf = [&](kvui::Menu& menu, int id) {
        wxMenuItem* item = menu.FindItem(id);
        if (item == nullptr || !item->GetBitmap().IsOk())
            return -1;
        // The icon is the picture's right end.
        const wxImage image = item->GetBitmap().ConvertToImage();
        const int x = image.GetWidth() - 8;
        for (int i = 0; i < 192; ++i)
            if (wxColour(image.GetRed(x, 8), image.GetGreen(x, 8), image.GetBlue(x, 8)) == colourOf(i))
                return i;
        return -2;
    };
    // The check box is the picture's left end: a ticked one differs from an empty one.
    auto boxOf = [](kvui::Menu& menu, int id) {
        const wxImage image = menu.FindItem(id)->GetBitmap().ConvertToImage();
        return image.GetSubImage(wxRect(0, 0, 16, 16));
    };
    auto sameImage = [](const wxImage& a, const wxImage& b) {
        return a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    };
    const std::pair<int, int> expected[] = {{ViewportMenu_Default, 39},       {ViewportMenu_Tracking, 113},
                                            {ViewportMenu_AutoFit, 40},       {ViewportMenu_GlobalDebugOverlay, 182},
                                            {ViewportMenu_Orthographic, -2},  {ViewportMenu_Scripted, -2},
                                            {ViewportMenu_GlobalDebugDraw, -2}};
    {
        kvui::Menu menu;
        panel->fillCameraMenu(menu);
        for (const auto& [id, picture] : expected)
            EXPECT_EQ(pictureOf(menu, id), picture) << id;
        // The tracking camera is in use: its box is ticked, the default camera's and the
        // fit's are not.
        EXPECT_FALSE(sameImage(boxOf(menu, ViewportMenu_Tracking), boxOf(menu, ViewportMenu_Default)));
        EXPECT_TRUE(sameImage(boxOf(menu, ViewportMenu_AutoFit), boxOf(menu, ViewportMenu_Default)));
        EXPECT_TRUE(sameImage(boxOf(menu, ViewportMenu_Scripted), boxOf(menu, ViewportMenu_Default)));
        EXPECT_FALSE(sameImage(boxOf(menu, ViewportMenu_GlobalDebugDraw), boxOf(menu, ViewportMenu_Default)));
        // One row height and one check column: every item, titles too, has a picture of one
        // size, and none is the toolkit's own check item.
        wxSize size;
        for (wxMenuItem* item : menu.GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            EXPECT_FALSE(item->IsCheckable()) << item->GetItemLabelText();
            ASSERT_TRUE(item->GetBitmap().IsOk()) << item->GetItemLabelText();
            if (size == wxSize())
                size = item->GetBitmap().GetSize();
            EXPECT_EQ(item->GetBitmap().GetSize(), size) << item->GetItemLabelText();
        }
    }
    session.data->globalLines.setOverlay(true);
    kvui::Menu menu;
    panel->fillCameraMenu(menu);
    EXPECT_EQ(pictureOf(menu, ViewportMenu_GlobalDebugOverlay), 162);
    EXPECT_TRUE(sameImage(boxOf(menu, ViewportMenu_GlobalDebugOverlay), boxOf(menu, ViewportMenu_Tracking)));
    panel->icons = nullptr;
}

// The wheel as the user turns it: one event per notch (positive rotation moves in).
void turnWheel(wxWindow* canvas, int notches)
{
    for (int i = 0; i < std::abs(notches); ++i) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(canvas);
        event.SetPosition(wxPoint(kWidth / 2, kHeight / 2));
        event.m_wheelRotation = notches > 0 ? 120 : -120;
        event.m_wheelDelta = 120;
        canvas->HandleWindowEvent(event);
    }
}

TEST_F(ViewportPanel, TheWheelDolliesOutAndBackWithoutLosingTheAgent)
{
    const nvsg::PathSharedPtr body = agentGeometry();
    ASSERT_TRUE(body);
    // The whole agent: the node right under the agents' group.
    nvsg::NodeSharedPtr agent;
    for (unsigned k = 0; k + 1 < body->getLength(); ++k)
        if (body->getFromHead(k) == nvsg::NodeSharedPtr(session.data->agentGroup))
            agent = body->getFromHead(k + 1);
    ASSERT_TRUE(agent);
    // The agent's pixels: where the view with it differs from the view without it, in the
    // upper two thirds (clear of the overlay text).
    auto pixelsOf = [&](const nvsg::NodeSharedPtr& node) {
        if (!paint())
            return -1;
        const std::vector<std::uint8_t> with = panel->image;
        unsigned mask = 0;
        {
            nvutil::WriteLock<nvsg::Node> lock(*node);
            mask = node->getTraversalMask();
            node->setTraversalMask(0);
        }
        const bool painted = paint();
        {
            nvutil::WriteLock<nvsg::Node> lock(*node);
            node->setTraversalMask(mask);
        }
        if (!painted)
            return -1;
        int count = 0;
        for (int y = kHeight / 3; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = (std::size_t(y) * kWidth + x) * 4;
                int difference = 0;
                for (int c = 0; c < 3; ++c)
                    difference += std::abs(int(with[i + c]) - int(panel->image[i + c]));
                count += difference > 24;
            }
        return count;
    };
    auto shown = [&] { return pixelsOf(agent); };

    panel->focusOnNode(agent);
    const int fitted = shown();
    ASSERT_GT(fitted, 200) << "the focused agent does not show";
    // Out notch by notch: the agent grows smaller but never leaves the view.
    int previous = fitted;
    for (int step = 1; step <= 8; ++step) {
        turnWheel(panel->canvas, -1);
        const int now = shown();
        EXPECT_GT(now, 20) << "notch " << step << " out";
        EXPECT_LE(now, previous + previous / 10) << "notch " << step << " out";
        previous = now;
    }
    ASSERT_TRUE(paint());
    offscreengl::writePpm(QSCOPE_TEST_ARTEFACTS "/viewport-dolly-out.ppm", panel->image, panel->width, panel->height);
    turnWheel(panel->canvas, 8);
    // Eight notches out and in end a little nearer than the focus (each notch is a share
    // of the distance), so the agent shows at least as large as it did.
    EXPECT_GT(shown(), fitted * 4 / 5) << "back near where the focus put it";

    // A burst of 50 notches in, painted only at the end: the camera stops short of its
    // target and the view still shows the scene; turning out again brings the agent back
    // (33 notches take the floor of 0.1 back to about the focus distance).
    turnWheel(panel->canvas, 50);
    EXPECT_GE(panel->model->viewState->getTargetDistance(), 0.1f);
    nvsg::NodeSharedPtr root;
    {
        nvutil::ReadLock<nvsg::Scene> lock(*session.data->getScene());
        root = session.data->getScene()->getRootNode();
    }
    EXPECT_GT(pixelsOf(root), 200) << "nothing shows after the burst";
    turnWheel(panel->canvas, -33);
    EXPECT_GT(shown(), fitted / 2) << "the agent did not come back";
    EXPECT_GT(panel->model->viewState->getTargetDistance(), 1.0f);
}

TEST(ViewportPanelFont, MissingPictureSkipsTheOverlayAndStillRenders)
{
    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    kvxtest::RunningHost host{folders, logger};
    getOrCreateIntAttribute(qScopePreferences::kMSAASamples, 0);
    DecodingSession session{false};
    wxtest::TestFrame frame{wxSize(kWidth, kHeight)};
    auto* panel = new ReadbackPanel(frame.get(), session.data.get());
    panel->resourcesDir = "/nonexistent/";
    ASSERT_TRUE(wxtest::pumpUntil([&] { return panel->isGLInitialised(); }, 8000));
    EXPECT_EQ(panel->getScreenFont(), nullptr);
    const int before = panel->renders;
    panel->requestRepaint();
    EXPECT_TRUE(wxtest::pumpUntil([&] { return panel->renders > before; }, 5000));
    panel->Destroy();
    wxtest::pump();
}

} // namespace
