#pragma once

// Textured hemispheres: the half z >= 0 of a unit sphere, each quarter mapping the whole
// texture; two of them make the textured sphere.

#include "kvx2/src/widgets/TexturedSolid.h"

namespace kvx::widgets {

class KVX2_API SolidTexturedHemiSphere : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 60;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Records nothing while the widget has no texture.
    void draw(const Matrix& transform, unsigned passId) const;

protected:
    SolidTexturedHemiSphere() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidTexturedHemiSphereManager : public SolidManager
{
public:
    SolidTexturedHemiSphereManager();
    unsigned type() const override { return SolidTexturedHemiSphere::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidTexturedHemiSphereData* getNextSolidTexturedHemiSphereData(unsigned passId) const
    {
        return static_cast<SolidTexturedHemiSphereData*>(getNextRecord(passId));
    }
};

/// Which of the dome lists a record uses: outward normals unless front faces are culled,
/// the other list for a mirrored frame.
KVX2_API bool texturedDomeInward(int faceCulling, bool mirrored);

class KVX2_API gl_SolidTexturedHemiSphereCommon : public TexturedSolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    Colour recordColour(const void* record) const override
    {
        return loadColour(static_cast<const SolidTexturedData*>(record)->colour);
    }
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    unsigned m_lists = 0;
};

class KVX2_API gl1_SolidTexturedHemiSphere : public gl_SolidTexturedHemiSphereCommon
{
};

class KVX2_API gl2_SolidTexturedHemiSphere : public TexturedShaderTechnique<gl_SolidTexturedHemiSphereCommon>
{
};

} // namespace kvx::widgets
