#pragma once

// Textured capsules: a tube along the frame's Z axis, its texture wrapped four times around,
// closed by two textured hemispheres.

#include "kvx2/src/widgets/TexturedSolid.h"

#include <vector>

namespace kvx::widgets {

struct alignas(16) SolidTexturedCapsuleData
{
    PackedTransform transform;
    float colour[4];
    const gl::Texture2d* texture;
    float radius;
    float length;
};

class KVX2_API SolidTexturedCapsule : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 61;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Records nothing while the widget has no texture.
    void draw(const Matrix& transform, float radius, float length, unsigned passId) const;

protected:
    SolidTexturedCapsule() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidTexturedCapsuleManager : public SolidManager
{
public:
    SolidTexturedCapsuleManager();
    unsigned type() const override { return SolidTexturedCapsule::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidTexturedCapsuleData* getNextSolidTexturedCapsuleData(unsigned passId) const
    {
        return static_cast<SolidTexturedCapsuleData*>(getNextRecord(passId));
    }
};

/// The s coordinates of the side strip's vertex pairs: the texture restarts at each quarter,
/// where one column carries both s = 1 and s = 0.
KVX2_API std::vector<float> capsuleSideTexture();

class KVX2_API gl_SolidTexturedCapsuleCommon : public TexturedSolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    unsigned m_lists = 0;
    int m_location = -1;
};

class KVX2_API gl1_SolidTexturedCapsule : public gl_SolidTexturedCapsuleCommon
{
};

class KVX2_API gl2_SolidTexturedCapsule : public TexturedShaderTechnique<gl_SolidTexturedCapsuleCommon>
{
};

} // namespace kvx::widgets
