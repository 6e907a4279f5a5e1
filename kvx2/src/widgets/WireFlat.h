#pragma once

// Wire outlines of a box, a quad and a triangle through world points, and a rectangle given
// by two axes and a centre.

#include "kvx2/src/widgets/WireTechniques.h"

namespace kvx::widgets {

struct alignas(16) WireBoxData {
    PackedTransform transform;
    float colour[4];
};

/// Four world points packed at three floats each.
struct alignas(16) WireQuadData {
    float points[4][3];
    float colour[4];
};

struct alignas(16) WireRectangleData {
    float x[4];
    float y[4];
    float centre[4];
    float colour[4];
};

/// Three world points of four floats each.
struct alignas(16) WireTriangleData {
    float points[3][4];
    float colour[4];
};

class KVX2_API WireBox : public DeferredWidget {
    KVX_WIDGET_TYPE(WireBox, 3)
    /// The unit cube centred on T, its edges along the rows and as long as they are.
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireBox, WireBoxData)

class KVX2_API WireQuad : public DeferredWidget {
    KVX_WIDGET_TYPE(WireQuad, 15)
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireQuad, WireQuadData)

class KVX2_API WireRectangle : public DeferredWidget {
    KVX_WIDGET_TYPE(WireRectangle, 16)
    /// Side |X| along X and |Y| along Y around T; the Z row is ignored.
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireRectangle, WireRectangleData)

class KVX2_API WireTriangle : public DeferredWidget {
    KVX_WIDGET_TYPE(WireTriangle, 21)
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireTriangle, WireTriangleData)

class KVX2_API gl1_WireBox : public WireListTechnique {
protected:
    void compile(unsigned) const override;
};

class KVX2_API gl2_WireBox : public WireBufferTechnique {
public:
    gl2_WireBox() : WireBufferTechnique(24, 3072) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The immediate-mode loops through world points hold a default depth-stencil state for
/// as long as they exist.
class KVX2_API WireLoopTechnique : public WireTechnique {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

private:
    gl::DepthStencilState* m_depth = nullptr;
};

class KVX2_API gl1_WireQuad : public WireLoopTechnique {
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_WireQuad : public WireBufferTechnique {
public:
    gl2_WireQuad() : WireBufferTechnique(8, 512) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The closed loop through the four points, from "wire_quad_gl3.gs".
class KVX2_API gl3_WireQuad : public GeometryShaderTechnique {
public:
    gl3_WireQuad();
};

class KVX2_API gl1_WireRectangle : public WireListTechnique {
protected:
    void compile(unsigned) const override;
    Matrix placement(const void* record) const override;
};

class KVX2_API gl2_WireRectangle : public WireBufferTechnique {
public:
    gl2_WireRectangle() : WireBufferTechnique(8, 2048) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The unit square placed by the two axes, from "wire_rectangle_gl3.gs".
class KVX2_API gl3_WireRectangle : public GeometryShaderTechnique {
public:
    gl3_WireRectangle();
};

class KVX2_API gl1_WireTriangle : public WireLoopTechnique {
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_WireTriangle : public WireBufferTechnique {
public:
    gl2_WireTriangle() : WireBufferTechnique(6, 768) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The closed loop through the three points, from "wire_triangle_gl3.gs".
class KVX2_API gl3_WireTriangle : public GeometryShaderTechnique {
public:
    gl3_WireTriangle();
};

/// Writes the closed loop through the points as line pairs.
KVX2_API void writeLoop(const Vector3* points, int count, Vector3* out);

} // namespace kvx::widgets
