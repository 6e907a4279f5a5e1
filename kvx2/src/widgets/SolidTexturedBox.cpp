/*
 * Draws textured boxes by replaying one compiled cube list per record, with the record's texture
 * bound first. The manager registers a fixed-function and a program-based technique and sorts
 * translucent boxes by their nearest and farthest corners. create builds the depth state and the
 * list, and the begin and end hooks wrap each batch that the shared loop draws.
 */
#include "kvx2/src/widgets/SolidTexturedBox.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

namespace kvx::widgets {

Status SolidTexturedBox::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidTexturedBox::creator, &SolidTexturedBox::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidTexturedBox::creator()
{
    return new SolidTexturedBox;
}

DeferredWidgetManager* SolidTexturedBox::createManager()
{
    return new SolidTexturedBoxManager;
}

void SolidTexturedBox::draw(const Matrix& transform, unsigned passId) const
{
    drawTexturedSolid(*this, transform, passId);
}

SolidTexturedBoxManager::SolidTexturedBoxManager() : SolidManager(sizeof(SolidTexturedBoxData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidTexturedBox>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidTexturedBox>);
}

DepthKeys SolidTexturedBoxManager::depthKeys(const void* record, const Ray& eye) const
{
    return boxDepthKeys(unpackTransform(static_cast<const SolidTexturedData*>(record)->transform), eye);
}

bool gl1_SolidTexturedBox::create(gl::Device* device, void* owner)
{
    TexturedSolidTechnique::create(device, owner);
    gl::DepthStencilStateDesc depth;
    depth.depthEnable = true;
    depth.depthFunc = 1; // less
    m_depth = device->createDepthStencilState(depth);
    m_list = glGenLists(1);
    // The depth state already exists when this fails; destroy handles such a half-built technique,
    // since it skips a zero list and a null state.
    if (m_list == 0)
        return false;
    glNewList(m_list, GL_COMPILE);
    emitUnitCube(1.0f, true);
    glEndList();
    return true;
}

bool gl1_SolidTexturedBox::destroy(gl::Device* device)
{
    TexturedSolidTechnique::destroy(device);
    deleteLists(m_list, 1);
    if (m_depth != nullptr)
        device->destroyDepthStencilState(m_depth);
    m_depth = nullptr;
    return true;
}

void gl1_SolidTexturedBox::beginRecords(Viewport*, bool transparent)
{
    // Looked up once per batch and reused by each record in it.
    m_location = samplerLocation();
    // Only translucent fixed-function records get the "less" depth test. endRecords repeats this
    // condition exactly, so that each push has its pop.
    if (transparent && !isShaderLevel() && m_depth != nullptr)
        m_depth->push();
}

void gl1_SolidTexturedBox::endRecords(Viewport*, bool transparent)
{
    if (transparent && !isShaderLevel() && m_depth != nullptr)
        m_depth->pop();
    m_device->resetBindings();
}

void gl1_SolidTexturedBox::drawRecord(Viewport*, const void* record, bool)
{
    bindTexture(static_cast<const SolidTexturedData*>(record)->texture, m_location);
    glCallList(m_list);
}

} // namespace kvx::widgets
