/*
 * Stands in for the application around a manipulator, so that tests can feed it pixels and read
 * back attributes and draws. TestViewport turns pixels into rays and back, and its public fields
 * let a test change the camera, the projection or the canvas. ManipTest owns the scene and the
 * viewport; its helpers build nodes, write values in change blocks and send events to the
 * manipulator in the order hit test, highlight, select, press, drag, release. RecordingCanvas
 * stores what a render asks for instead of drawing it.
 */
#pragma once

// Fixed cameras, a canvas that records every widget draw, a gesture driver that runs press,
// drags and release inside one change block, and a scene of transform nodes to drive.

#include "kvx2/src/Database.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/manips/Manipulator.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace manipstest {

using namespace kvx;
using namespace kvx::manips;

/// A camera at a pose with a vertical field of view of 90 degrees over a 200 × 200 viewport,
/// so that from (0, 0, 10) looking down -Z the pixel (100 + 10x, 100 - 10y) sees (x, y, 0).
class TestViewport : public ManipViewport
{
public:
    TestViewport() { camera.setTranslation({0, 0, 10}); }

    // Width and height share one number, so the aspect ratio is 1 and the 90 degree field of view
    // holds in both directions.
    unsigned width() const override { return pixels; }
    unsigned height() const override { return pixels; }
    bool hasCamera() const override { return cameraPresent; }
    Matrix getCameraWorldMatrix() const override { return camera; }
    bool isOrthographic() const override { return orthographic; }
    float getOrthographicSize() const override { return orthographicSize; }
    float getFarPlane() const override { return farPlane; }
    void getNearFarPoints(const Matrix& c, Vector3& nearPoint, Vector3& farPoint, int x, int y) const override
    {
        // Maps 0..200 to -1..1, with y reversed because pixel rows grow downwards. Pixel 110 gives
        // 0.1, which at a depth of 10 is x = 1.
        const float nx = 2.0f * float(x) / float(pixels) - 1.0f;
        const float ny = 1.0f - 2.0f * float(y) / float(pixels);
        if (orthographic) {
            // orthographicSize is world units per pixel. At the default 0.1, pixel 110 is 1 unit
            // right of the centre, the same as the perspective view sees at depth 10.
            const Vector3 centre = c.getTranslation() + c.row(0) * ((float(x) - pixels * 0.5f) * orthographicSize) -
                                   c.row(1) * ((float(y) - pixels * 0.5f) * orthographicSize);
            nearPoint = centre - c.row(2) * nearPlane;
            farPoint = centre - c.row(2) * farPlane;
            return;
        }
        // The direction is left unnormalised: its part along the view axis is exactly 1, so
        // nearPlane and farPlane are depths along that axis and not distances along the ray.
        const Vector3 direction = c.row(0) * nx + c.row(1) * ny - c.row(2);
        nearPoint = c.getTranslation() + direction * nearPlane;
        farPoint = c.getTranslation() + direction * farPlane;
    }
    /// Draws every node type.
    SelectionFilter getRenderFilter() const override
    {
        SelectionFilter all;
        all.addNodeType(2000);
        return all;
    }
    Status select(SelectionList& list, int x, int y, const SelectionFilter& filter, float tolerance, unsigned flags,
                  Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>* excluded) const override
    {
        // Without a hook the viewport reports that nothing was hit. A test that needs snapping
        // installs selectHook, or castHook for rays, and fills in the result itself.
        return selectHook ? selectHook(list, x, y, filter, tolerance, flags, result, excluded) : Status(Status::kFail);
    }
    Status castRay(const Ray& ray, const SelectionFilter& filter, float tolerance, Vector3ReferenceSnappedEntry& result,
                   float& distance, const std::vector<ShapeNode*>* excluded) const override
    {
        return castHook ? castHook(ray, filter, tolerance, result, distance, excluded) : Status(Status::kFail);
    }
    ManipSettings getSettings() const override { return settings; }
    ManipCanvas* getCanvas() const override { return canvas; }

    /// The pixel that sees the world point (perspective cameras).
    ManipEvent eventAt(const Vector3& world, unsigned buttons = 0) const
    {
        // Undoes the perspective branch of getNearFarPoints. The point must be in front of the
        // camera, where q.z is negative; at q.z = 0 the division breaks down. For (1, 0, 0) and
        // the default camera q is (1, 0, -10), nx is 0.1 and the pixel is 110.
        const Vector3 q = camera.inverseTransformVector(world);
        const float nx = q.x / -q.z, ny = q.y / -q.z;
        return ManipEvent{int(std::lround((nx + 1.0f) * 0.5f * pixels)), int(std::lround((1.0f - ny) * 0.5f * pixels)), buttons};
    }

    /// The pick frustum through the pixel rectangle half pixels around the event.
    Frustum pickFrustum(const ManipEvent& e, int half = 2) const
    {
        Vector3 corners[8];
        // Corners 0 to 3 are the near points and 4 to 7 the far points in the same order: left
        // before right, upper row before lower. Frustum::set is given this order, so both arrays
        // must change together.
        const int xs[4] = {e.x - half, e.x + half, e.x - half, e.x + half};
        const int ys[4] = {e.y - half, e.y - half, e.y + half, e.y + half};
        for (int i = 0; i < 4; ++i)
            getNearFarPoints(camera, corners[i], corners[i + 4], xs[i], ys[i]);
        Frustum f;
        f.set(corners);
        return f;
    }

    /// Points the camera from eye at target with up hint.
    void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up = {0, 1, 0})
    {
        // The camera looks down its own -Z, so row 2 points from the target back to the eye.
        const Vector3 back = (eye - target).getNormalised();
        // The hint must not be parallel to the view direction, or the cross product is zero and no
        // right vector exists.
        const Vector3 right = up.cross(back).getNormalised();
        camera.setRow(0, right);
        // Up is computed again from the other two rows, which keeps them perpendicular even when
        // the hint is tilted.
        camera.setRow(1, back.cross(right));
        camera.setRow(2, back);
        camera.setTranslation(eye);
    }

    unsigned pixels = 200;
    Matrix camera;
    bool cameraPresent = true;
    bool orthographic = false;
    float orthographicSize = 0.1f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    ManipSettings settings;
    // Borrowed and null until a test sets it; the canvas has to outlive the renders that use it.
    ManipCanvas* canvas = nullptr;
    std::function<Status(SelectionList&, int, int, const SelectionFilter&, float, unsigned, Vector3ReferenceSnappedEntry*,
                         const std::vector<ShapeNode*>*)>
        selectHook;
    std::function<Status(const Ray&, const SelectionFilter&, float, Vector3ReferenceSnappedEntry&, float&,
                         const std::vector<ShapeNode*>*)>
        castHook;
};

/// One widget draw, as the canvas was asked for it.
struct Draw
{
    std::string widget;
    unsigned pass = 0;
    Colour colour;
    // For a line this holds the start point as a translation and no orientation.
    Matrix frame;
    // Filled for the translate, scale, rotate and gimbal widgets; other draws leave the default
    // look.
    TriadHandleLook look;
    // Its meaning depends on the widget: the end of a line, the scale of a scale handle, the grab
    // point of a rotate handle or the angles of a gimbal.
    Vector3 extra;
    float angle = 0.0f;
};

// Draws are appended in call order, from every pass and every render, until the test clears the
// list.
class RecordingCanvas : public ManipCanvas
{
public:
    void line(const Vector3& from, const Vector3& to, const Colour& colour, unsigned pass) override
    {
        Matrix m = Matrix::fromTranslation(from);
        draws.push_back({"Line", pass, colour, m, {}, to, 0.0f});
    }
    void locator(const Matrix& frame, const Colour& colour, unsigned pass) override { add("Locator", frame, colour, pass); }
    void wireCircle(const Matrix& frame, const Colour& colour, unsigned pass) override { add("WireCircle", frame, colour, pass); }
    void solidSphere(const Matrix& frame, const Colour& colour, unsigned pass) override { add("SolidSphere", frame, colour, pass); }
    void solidCircle(const Matrix& frame, const Colour& colour, unsigned pass) override { add("SolidCircle", frame, colour, pass); }
    void solidDisc(const Matrix& frame, float, float endAngle, const Colour& colour, unsigned pass) override
    {
        add("SolidDisc", frame, colour, pass);
        // add() has just appended the disc, so back() is that draw. The start angle is not
        // recorded.
        draws.back().angle = endAngle;
    }
    void translateManip(const TriadHandleLook& look, const Matrix& location, unsigned pass) override
    {
        handle("TranslateManip", look, location, pass);
    }
    void scaleManip(const TriadHandleLook& look, const Matrix& location, const Vector3& scale, unsigned pass) override
    {
        handle("ScaleManip", look, location, pass);
        draws.back().extra = scale;
    }
    void rotateManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& grab, const Vector3&, unsigned pass) override
    {
        handle("RotateManip", look, frame, pass);
        draws.back().extra = grab;
    }
    void gimbalManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& angles, int, unsigned pass) override
    {
        handle("GimbalManip", look, frame, pass);
        draws.back().extra = angles;
    }

    // nth counts from 0 among draws of this widget alone, because the decrement is reached only
    // after the name matches. The pointer refers into the vector, so it goes stale once draws is
    // cleared or grows.
    const Draw* find(const std::string& widget, std::size_t nth = 0) const
    {
        for (const Draw& d : draws)
            if (d.widget == widget && nth-- == 0)
                return &d;
        return nullptr;
    }
    std::size_t count(const std::string& widget) const
    {
        std::size_t n = 0;
        for (const Draw& d : draws)
            n += d.widget == widget ? 1 : 0;
        return n;
    }

    std::vector<Draw> draws;

private:
    void add(const char* widget, const Matrix& frame, const Colour& colour, unsigned pass)
    {
        draws.push_back({widget, pass, colour, frame, {}, {}, 0.0f});
    }
    void handle(const char* widget, const TriadHandleLook& look, const Matrix& frame, unsigned pass)
    {
        // The colour is copied out of the look, so tests can read Draw::colour for handles and
        // simple widgets alike.
        draws.push_back({widget, pass, look.colour, frame, look, {}, 0.0f});
    }
};

/// Counts its notifications.
inline void countCall(Manipulator*, void* counter) { ++*static_cast<int*>(counter); }

/// A scene of transform nodes in an undoable database, and a driver for gestures.
class ManipTest : public kvxtest::Kvx2Test
{
protected:
    ManipTest() : scene(std::make_unique<kvxtest::TestDatabase>(Database::kChangeTracking | Database::kCompute | Database::kUndo)) {}
    // Members of derived fixtures, such as a manipulator, and locals of the test body are already
    // gone here. The reset then destroys the scene while the viewport and the base fixture still
    // exist.
    ~ManipTest() override { scene.reset(); }

    /// A transform instance fed by a new TransformNode, wired under the parent when given.
    sgTransformNode* transform(const wchar_t* name, TransformNode** data, sgTransformNode* parent = nullptr)
    {
        // Both nodes are created and wired inside one block, which closes when the function
        // returns.
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"transform");
        auto* instance = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, name, parent));
        auto* channels =
            static_cast<TransformNode*>(scene->createNode(TransformNode::kClassTypeId, (std::wstring(name) + L"Data").c_str(), nullptr));
        EXPECT_TRUE(instance->setTransformNode(channels));
        // Passing the parent to createNode does not replace this step; the child transform is
        // connected explicitly as well.
        if (parent != nullptr)
            parent->connectChildTransform(instance);
        if (data != nullptr)
            *data = channels;
        return instance;
    }

    /// A node with float, vector, quaternion, matrix, bool and int attributes to connect.
    Node* valueNode(const wchar_t* name)
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"values");
        Node* node = scene->createNode(kvxtest::TestNode::kClassTypeId, name, nullptr);
        // These are added at run time and found by name with findAttribute, while the rotation,
        // transform, count and flag attributes come from TestNode and are reached by its ids.
        for (const wchar_t* f : {L"X", L"Y", L"Z", L"W"})
            node->addFloatAttribute(f, FloatOptions());
        node->addBoolAttribute(L"On", BoolOptions());
        return node;
    }

    // Runs the writes in a change block that ends before edit() returns, so a following update()
    // or gesture starts with the block closed.
    template <typename Write>
    void edit(Write write)
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"edit");
        write();
    }

    /// Press (after hovering, as a tool does), drags and release in one change block.
    void gesture(Manipulator& manip, const ManipEvent& press, const std::vector<ManipEvent>& drags, bool modifier = false)
    {
        float depth = kNoDepth;
        unsigned component = kNoComponent;
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // expectations after a missed press.
        ASSERT_TRUE(manip.hitTest(viewport, viewport.pickFrustum(press), press, depth, component)) << "the press misses the handle";
        // The component found by the hit test is used for both highlighting and selection, so the
        // gesture works on what the pointer really hit.
        manip.onHighlight(component);
        unsigned id = 0;
        ASSERT_TRUE(scene->beginChangeBlock(&id, L"test", 1));
        manip.selectManip(viewport, component, modifier);
        manip.onPress(viewport, press);
        for (const ManipEvent& drag : drags)
            manip.onDrag(viewport, drag);
        // The release happens where the pointer last was: the final drag, or the press when there
        // were no drags.
        manip.onRelease(viewport, drags.empty() ? press : drags.back());
        ASSERT_TRUE(scene->endChangeBlock(id, L"test", 1, L"Tool gesture"));
    }

    /// Selects the component directly (no picking), then press, drags and release.
    void drag(Manipulator& manip, unsigned component, bool modifier, const ManipEvent& press, const std::vector<ManipEvent>& drags)
    {
        unsigned id = 0;
        ASSERT_TRUE(scene->beginChangeBlock(&id, L"test", 1));
        // There is no hit test or highlight here, so the press may be away from the handle. A test
        // that depends on highlighting calls onHighlight first.
        manip.selectManip(viewport, component, modifier);
        manip.onPress(viewport, press);
        for (const ManipEvent& d : drags)
            manip.onDrag(viewport, d);
        manip.onRelease(viewport, drags.empty() ? press : drags.back());
        ASSERT_TRUE(scene->endChangeBlock(id, L"test", 1, L"Tool gesture"));
    }

    /// The component hit at the event, or kNoComponent.
    unsigned pick(Manipulator& manip, const ManipEvent& e, float* depthOut = nullptr, int half = 2)
    {
        float depth = kNoDepth;
        unsigned component = kNoComponent;
        // On a miss depthOut is left as it was, so a caller that reuses the variable still sees
        // the earlier depth.
        if (!manip.hitTest(viewport, viewport.pickFrustum(e, half), e, depth, component))
            return kNoComponent;
        if (depthOut != nullptr)
            *depthOut = depth;
        return component;
    }

    std::unique_ptr<kvxtest::TestDatabase> scene;
    TestViewport viewport;
};

inline ::testing::AssertionResult near3(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    return kvxtest::vectorNear(a, b, tolerance);
}

} // namespace manipstest
