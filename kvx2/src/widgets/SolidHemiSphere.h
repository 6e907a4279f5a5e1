#pragma once

// The half z >= 0 of a unit sphere, open at the equator, placed by a matrix; two of them
// make the solid sphere.

#include "kvx2/src/widgets/SolidBox.h"

namespace kvx::widgets {

using SolidHemiSphereData = SolidBoxData;

class KVX2_API SolidHemiSphere : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 33;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, unsigned passId) const;

protected:
    SolidHemiSphere() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidHemiSphereManager : public SolidManager
{
public:
    SolidHemiSphereManager();
    unsigned type() const override { return SolidHemiSphere::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidHemiSphereData* getNextSolidHemiSphereData(unsigned passId) const
    {
        return static_cast<SolidHemiSphereData*>(getNextRecord(passId));
    }
};

/// Point (row, column) of the 9 x 9 grid over the octant x, y, z >= 0 of the unit sphere;
/// a point is also its outward normal.
KVX2_API Vector3 octantPoint(int row, int column);
/// Compiles the octant patch as eight triangle strips, normals times normalSign.
KVX2_API void compileOctantPatch(unsigned list, float normalSign);
/// Compiles the hemisphere z >= 0: the patch and three copies turned about Z.
KVX2_API void compileQuartered(unsigned list, unsigned patch);

class KVX2_API gl_SolidHemiSphereCommon : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    unsigned m_lists = 0;
};

/// Drawn unlit in the record's colour.
class KVX2_API gl1_SolidHemiSphere : public gl_SolidHemiSphereCommon
{
protected:
    gl::FFProgram& material() override { return m_unlit; }

    gl::FFProgram m_unlit;
};

class KVX2_API gl2_SolidHemiSphere : public SolidShaderTechnique<gl_SolidHemiSphereCommon>
{
};

} // namespace kvx::widgets
