#pragma once

// The handles the manipulators draw: translate arrows, scale boxes, rotation rings and
// gimbal rings, kept at a constant size on the screen and shown part by part according to
// the handle's state; and the gradient circle the rings are drawn with, which fades the
// far side of a ring seen edge-on.

#include "kvx2/src/widgets/WireTechniques.h"

#include <initializer_list>

namespace kvx::gl {
class BlendState;
struct BlendStateDesc;
} // namespace kvx::gl

namespace kvx::widgets {

class Line;
class WireRectangle;
class WireOnSolidCappedCone;
class WireOnSolidBox;

/// Axis A (matrix row 0), axis B (row 2), the centre and the colour: a circle of radii |A|
/// and |B| in their plane.
struct alignas(16) GradientCircleData {
    float axisA[4];
    float axisB[4];
    float centre[4];
    float colour[4];
};

class KVX2_API GradientCircle : public DeferredWidget {
    KVX_WIDGET_TYPE(GradientCircle, 75)
    void draw(const Matrix& frame, unsigned passId) const;
    static constexpr int kVertices = 129;
    /// The alpha of strip vertex j of a record seen from the camera position: opaque on the
    /// side facing the viewer, fading beyond, wholly opaque when the circle faces it.
    static float vertexAlpha(const GradientCircleData& record, const Vector3& camera, int j);
};
KVX_RECORD_MANAGER(GradientCircle, GradientCircleData)

class KVX2_API gl1_GradientCircle : public WireTechnique {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool renderTransparent(Viewport* viewport, void* data, std::uint32_t index) override;

protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
    void drawCircle(const GradientCircleData& record);
    /// The blend state the strips are drawn with: source alpha over one minus source alpha.
    virtual gl::BlendState* blendState() const { return m_blend; }

private:
    gl::BlendState* m_blend = nullptr;
};

/// While the device peels depth layers its programs write colours premultiplied by their
/// alpha, so this level then blends the colour in with weight one.
class KVX2_API gl2_GradientCircle : public ConstantColourTechnique<gl1_GradientCircle> {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    gl::BlendState* blendState() const override;

private:
    gl::BlendState* m_peelBlend = nullptr;
};

/// What the handles share: colours, size and sizing, the state that says which parts show.
class KVX2_API HandleWidget : public DeferredWidget {
public:
    enum SizingMode : int { kViewSized = 0, kFixedSize = 1 };

    void setState(unsigned state) { m_state = state; }
    unsigned getState() const { return m_state; }
    void setSize(float size) { m_size = size; }
    void setSizingMode(SizingMode mode) { m_sizingMode = mode; }
    virtual void setColourX(const Colour& colour) { m_colourX = colour; }
    virtual void setColourY(const Colour& colour) { m_colourY = colour; }
    virtual void setColourZ(const Colour& colour) { m_colourZ = colour; }
    virtual void setSelectedColour(const Colour& colour) { m_selectedColour = colour; }
    void setOutlineColour(const Colour& colour) { m_outlineColour = colour; }

    /// The factor that keeps a handle at the origin its size on the screen.
    float viewFactor(const Vector3& origin, const Viewport& viewport) const;

protected:
    HandleWidget() = default;
    enum Kind { kAxisHandle, kRingHandle, kGimbalHandle };
    /// The mode of each part in this state (0 to 2 the axes, 3 the centre or view ring);
    /// false in state 0, where nothing is drawn.
    bool modes(Kind kind, int (&out)[4]) const;
    /// The colour of an axis part in its mode: the selected colour in modes 1 and 3.
    const Colour& partColour(int axis, int mode) const
    {
        return mode == 1 || mode == 3 ? m_selectedColour : axisColour(axis);
    }
    /// The grey circle that shows the handle's sphere, unless a ring with one of the normals
    /// is seen face on.
    void drawOutline(GradientCircle& circle, const Viewport& viewport, std::initializer_list<Vector3> normals,
        float factor, const Vector3& origin, unsigned passId) const;
    const Colour& axisColour(int axis) const { return axis == 0 ? m_colourX : axis == 1 ? m_colourY : m_colourZ; }

    Colour m_selectedColour;
    Colour m_colourX = Colour::kRed;
    Colour m_colourY = Colour::kGreen;
    Colour m_colourZ = Colour::kBlue;
    Colour m_outlineColour{1, 1, 1, 1};
    float m_size = 20.0f;
    SizingMode m_sizingMode = kViewSized;
    unsigned m_state = 0;
};

/// What the translate and scale handles share: an arrow or box at the end of each axis
/// shaft and a centre square.
class KVX2_API AxisHandle : public HandleWidget {
public:
    void setHandleSize(float size) { m_handleSize = size; }
    void setCenterMode(unsigned mode) { m_centerMode = mode; }

protected:
    explicit AxisHandle(float handleSize) : m_handleSize(handleSize) { }

    /// Where and how a handle is drawn this time.
    struct Layout {
        int mode[4];
        Vector3 origin;
        float factor;
        Vector3 axes[3]; // the frame's rows normalised
    };
    /// False in state 0. An axis pointing at the viewer is hidden; `asStored` tests the
    /// frame's rows as they are instead of normalised.
    bool layout(const Matrix& frame, const Viewport& viewport, bool asStored, Layout& out) const;
    /// The centre square in the state's centre colour, into each pass.
    void drawCentre(const Layout& layout, const Viewport& viewport, std::initializer_list<unsigned> passes) const;
    Line* line() const;

    float m_handleSize;
    unsigned m_centerMode = 0;

private:
    mutable Line* m_line = nullptr;
    mutable WireRectangle* m_rectangle = nullptr;
};

class KVX2_API TranslateManip : public AxisHandle {
public:
    static constexpr unsigned kTypeId = 72;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Every record goes to the manipulator pass 0x7000 whatever pass is named.
    void draw(const Matrix& frame, const Viewport& viewport, unsigned passId) const;

protected:
    TranslateManip() : AxisHandle(200.0f) { }
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable WireOnSolidCappedCone* m_cone = nullptr;
};
KVX_COMPOSITE_MANAGER(TranslateManip)

class KVX2_API ScaleManip : public AxisHandle {
public:
    static constexpr unsigned kTypeId = 70;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Each axis drawn scale times its length, a box at its end.
    void draw(const Matrix& frame, const Viewport& viewport, const Vector3& scale, unsigned passId) const;

protected:
    ScaleManip() : AxisHandle(0.1f) { }
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable WireOnSolidBox* m_box = nullptr;
};
KVX_COMPOSITE_MANAGER(ScaleManip)

class KVX2_API RotateManip : public HandleWidget {
    KVX_WIDGET_TYPE(RotateManip, 71)
    void draw(const Matrix& frame, const Viewport& viewport, unsigned passId) const;
    /// The ring colours are kept at half alpha.
    void setColourX(const Colour& colour) override { HandleWidget::setColourX(halfAlpha(colour)); }
    void setColourY(const Colour& colour) override { HandleWidget::setColourY(halfAlpha(colour)); }
    void setColourZ(const Colour& colour) override { HandleWidget::setColourZ(halfAlpha(colour)); }
    void setSelectedColour(const Colour& colour) override { HandleWidget::setSelectedColour(halfAlpha(colour)); }
    void setPoints(const Vector3& a, const Vector3& b)
    {
        m_pointA = a;
        m_pointB = b;
    }

private:
    static Colour halfAlpha(Colour colour)
    {
        colour.a = 0.5f;
        return colour;
    }
    Vector3 m_pointA, m_pointB;
    mutable GradientCircle* m_circle = nullptr;
};
KVX_COMPOSITE_MANAGER(RotateManip)

class KVX2_API GimbalManip : public HandleWidget {
    KVX_WIDGET_TYPE(GimbalManip, 74)
    /// Rings of the Euler chain of the angles in the order; each drawn into the pass and
    /// into 0x5000.
    void draw(const Matrix& frame, const Vector3& angles, RotationOrder order, const Viewport& viewport,
        unsigned passId) const;
    /// The rotation of each ring (X, Y, Z) for the angles in the order.
    static void ringRotations(const Vector3& angles, RotationOrder order, Quat (&rings)[3]);

private:
    mutable GradientCircle* m_circle = nullptr;
};
KVX_COMPOSITE_MANAGER(GimbalManip)

} // namespace kvx::widgets
