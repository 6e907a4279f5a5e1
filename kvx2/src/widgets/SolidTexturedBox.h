/*
 * Ties the textured box widget, its manager and its two techniques together through one record
 * type. The widget's draw stores a record for a pass, the manager sizes and depth-sorts those
 * records, and the techniques read them back as SolidTexturedData.
 */
#pragma once

// Boxes covered with a texture on every face: the unit cube placed by a matrix, each record
// with its own texture.

#include "kvx2/src/widgets/SolidBox.h"
#include "kvx2/src/widgets/TexturedSolid.h"

namespace kvx::widgets {

class KVX2_API SolidTexturedBox : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 58;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Records nothing while the widget has no texture.
    void draw(const Matrix& transform, unsigned passId) const;

protected:
    SolidTexturedBox() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidTexturedBoxManager : public SolidManager
{
public:
    SolidTexturedBoxManager();
    unsigned type() const override { return SolidTexturedBox::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidTexturedBoxData* getNextSolidTexturedBoxData(unsigned passId) const
    {
        return static_cast<SolidTexturedBoxData*>(getNextRecord(passId));
    }
};

class KVX2_API gl1_SolidTexturedBox : public TexturedSolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    // Reads the colour by field name, so it does not depend on the fixed 12-float offset used by
    // SolidTechnique.
    Colour recordColour(const void* record) const override
    {
        return loadColour(static_cast<const SolidTexturedData*>(record)->colour);
    }
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    // Owned display list of the cube; 0 while there is none.
    unsigned m_list = 0;
    // Owned from create to destroy; null outside that span.
    gl::DepthStencilState* m_depth = nullptr;
    // Refreshed by beginRecords, so it is meaningful only within a batch.
    int m_location = -1;
};

// Shares the cube list and hooks of the fixed-function class; once a program is loaded, those
// hooks leave the depth state alone.
class KVX2_API gl2_SolidTexturedBox : public TexturedShaderTechnique<gl1_SolidTexturedBox>
{
};

} // namespace kvx::widgets
