#pragma once

// What the solid widget types share: the lit material, the cull states, the per-record
// drawing loop of both levels, the managers that list translucent records for depth
// sorting, and the depth keys of each shape.

#include "kvx2/src/gl/FFProgram.h"
#include "kvx2/src/widgets/ConstantColour.h"
#include "kvx2/src/widgets/DeferredWidget.h"

#include <cstddef>
#include <cstdint>

namespace kvx::widgets {

// ---- What the techniques read of the viewport being drawn (defaults without one).

/// 0 no faces culled, 1 back faces, 2 front faces.
KVX2_API int viewFaceCulling(const Viewport* viewport);
KVX2_API int viewRenderStyle(const Viewport* viewport);
/// The camera's world matrix: rows right, up, backward axis and position.
KVX2_API Matrix viewCamera(const Viewport* viewport);
KVX2_API bool viewIsOrthographic(const Viewport* viewport);
/// The orthographic camera's size, the width it shows in view units (1 without a camera).
KVX2_API float viewOrthographicSize(const Viewport* viewport);

// ---- Shared pieces.

/// Lighting on, ambient (0.1, 0.1, 0.1, 0), no specular; the diffuse colour is per record.
KVX2_API void setLitMaterial(gl::FFProgram& material);
/// The default raster state with only its cull field set (0 none, 1 back, 2 front).
KVX2_API gl::RasterState* createCullState(gl::Device* device, int cullMode);
/// Releases a state and forgets it.
KVX2_API void releaseState(gl::Device* device, gl::RasterState*& state);
/// The frame of a record that stores the X row, the Z row and the translation row (16 bytes
/// each): X, unit(Z x X), Z, translation.
KVX2_API Matrix axisRowsFrame(const float* rows);
KVX2_API Colour loadColour(const float* rgba);
/// Deletes a block of display lists and forgets it.
KVX2_API void deleteLists(unsigned& base, int count);

// ---- Depth keys of translucent records, front list then back list, along the eye ray.

struct DepthKeys
{
    float front;
    float back;
};
/// Nearest and farthest corner of the box spanned by the whole axes.
KVX2_API DepthKeys boxDepthKeys(const Matrix& frame, const Ray& eye);
/// Circles and discs: the frame's X and Z span the plane.
KVX2_API DepthKeys planarDepthKeys(const Vector3& x, const Vector3& z, const Vector3& centre, const Ray& eye);
/// Cones: rows as stored, without radius and height.
KVX2_API DepthKeys coneDepthKeys(const Matrix& frame, const Ray& eye);
/// Cylinders and sloped cylinders: X and Y span the section, Z is the length.
KVX2_API DepthKeys cylinderDepthKeys(const Matrix& frame, const Ray& eye);
/// Capsules: the nearer of the points at half the Z axis each way, widened by |X|.
KVX2_API DepthKeys capsuleDepthKeys(const Matrix& frame, const Ray& eye);
/// Hemispheres: the centre depth with the extent of the Y axis.
KVX2_API DepthKeys hemisphereDepthKeys(const Matrix& frame, const Ray& eye);

/// The manager of a transparent-capable solid type: each translucent record gets one
/// entry in each depth list with the type's keys before the technique's update runs.
class KVX2_API SolidManager : public DeferredWidgetManager
{
public:
    bool update(gl::Device* device, const Ray& eye, DepthSortedEntries& front, DepthSortedEntries& back,
                DeferredWidgetContainer* container) override;
    virtual DepthKeys depthKeys(const void* record, const Ray& eye) const = 0;

protected:
    explicit SolidManager(std::size_t recordSize) : DeferredWidgetManager(recordSize) {}
};

/// The drawing loop of a solid type at either level: the material (fixed function) or the
/// solid program (GLSL) around the records, each drawn in its colour and frame.
class KVX2_API SolidTechnique : public gl::Technique
{
public:
    /// Keeps the device and the record size and sets the lit material.
    bool create(gl::Device* device, void* owner) override;
    /// Releases the program when there is one.
    bool destroy(gl::Device* device) override;
    bool update(gl::Device*, void*, void*, void*) override { return true; }
    bool render(Viewport* viewport, void* data, bool) override;
    bool renderTransparent(Viewport* viewport, void* data, std::uint32_t index) override;

protected:
    /// States pushed around a batch of records (one record when transparent).
    virtual void beginRecords(Viewport*, bool /*transparent*/) {}
    virtual void endRecords(Viewport*, bool /*transparent*/) {}
    /// The matrix the record's geometry is drawn in.
    virtual Matrix recordFrame(const void* record) const;
    virtual Colour recordColour(const void* record) const;
    /// The record's geometry, inside its frame.
    virtual void drawRecord(Viewport* viewport, const void* record, bool transparent) = 0;
    /// The fixed-function material bound around the records.
    virtual gl::FFProgram& material() { return m_material; }

    /// Loads the solid program: what the shader level adds. False, with the program
    /// released, when it cannot be made.
    bool createProgram(gl::Device* device);
    bool isShaderLevel() const { return m_program.program != nullptr; }
    void drawRecords(Viewport* viewport, const char* first, std::size_t count, bool transparent);

    gl::Device* m_device = nullptr;
    std::size_t m_recordSize = 0;
    gl::FFProgram m_material;
    SolidProgram m_program;
};

/// The shader level of a fixed-function solid technique: its resources, then the program.
template <typename FixedFunction>
class SolidShaderTechnique : public FixedFunction
{
public:
    bool create(gl::Device* device, void* owner) override
    {
        if (!FixedFunction::create(device, owner))
            return false;
        if (!this->createProgram(device)) {
            this->destroy(device);
            return false;
        }
        return true;
    }
};

} // namespace kvx::widgets
