/*
 * Draws boxes by storing a packed matrix and colour per draw call, then replaying a compiled unit
 * cube for the records. SolidBox::draw fills a record in its manager, and the manager registers a
 * technique for each GL level. The GL1 technique compiles two display lists, one with outward
 * normals and one with negated normals, and picks between them by the viewport's face culling.
 * That same test decides whether the cull state is pushed and popped around the records.
 */
#include "kvx2/src/widgets/SolidBox.h"

#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

namespace kvx::widgets {

// The colour takes 16 bytes, so the packed transform must fill exactly 48 with no padding.
static_assert(sizeof(SolidBoxData) == 64 && alignof(SolidBoxData) == 16);

namespace {

struct CubeFace
{
    float normal[3];
    float corners[4][3];
};

// Counter-clockwise seen from outside.
constexpr CubeFace kCubeFaces[6] = {
    {{0, 1, 0}, {{-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}}},
    {{0, -1, 0}, {{0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}}},
    {{-1, 0, 0}, {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}}},
    {{1, 0, 0}, {{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}},
    {{0, 0, -1}, {{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}},
    {{0, 0, 1}, {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}},
};
constexpr float kFaceTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

} // namespace

// Only the normals change sign; the vertex order stays the same for both senses, so showing the
// inner faces relies on culling the front ones. GL attaches the current normal and texture
// coordinate to a vertex when it is issued, so both must be set before it.
void emitUnitCube(float normalSign, bool textured)
{
    glBegin(GL_QUADS);
    for (const CubeFace& face : kCubeFaces) {
        glNormal3f(normalSign * face.normal[0], normalSign * face.normal[1], normalSign * face.normal[2]);
        for (int i = 0; i < 4; ++i) {
            if (textured)
                glTexCoord2fv(kFaceTexCoords[i]);
            glVertex3fv(face.corners[i]);
        }
    }
    glEnd();
}

// The widget's manager must hand out records laid out as SolidBoxData, because the cast is
// unchecked. Without a manager or a free record, nothing is drawn.
void drawPackedSolid(const DeferredWidget& widget, const Matrix& matrix, unsigned passId)
{
    DeferredWidgetManager* manager = widget.getManager();
    auto* record = manager != nullptr ? static_cast<SolidBoxData*>(manager->getNextRecord(passId)) : nullptr;
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    storeColour(record->colour, widget.getColour());
}

Status SolidBox::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidBox::creator, &SolidBox::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidBox::creator()
{
    return new SolidBox;
}

DeferredWidgetManager* SolidBox::createManager()
{
    return new SolidBoxManager;
}

void SolidBox::draw(const Matrix& matrix, unsigned passId) const
{
    drawPackedSolid(*this, matrix, passId);
}

SolidBoxManager::SolidBoxManager() : SolidManager(sizeof(SolidBoxData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidBox>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidBox>);
}

DepthKeys SolidBoxManager::depthKeys(const void* record, const Ray& eye) const
{
    return boxDepthKeys(unpackTransform(static_cast<const SolidBoxData*>(record)->transform), eye);
}

bool gl1_SolidBox::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    // The two lists are consecutive: the base holds the outside, base + 1 the inside. Zero means
    // GL could not reserve them.
    m_lists = glGenLists(2);
    if (m_lists == 0)
        return false;
    m_frontCull = createCullState(device, 2);
    glNewList(m_lists, GL_COMPILE);
    emitUnitCube(1.0f, false);
    glEndList();
    glNewList(m_lists + 1, GL_COMPILE);
    emitUnitCube(-1.0f, false);
    glEndList();
    return true;
}

bool gl1_SolidBox::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_lists, 2);
    releaseState(device, m_frontCull);
    return true;
}

// The push here and the pop in endRecords repeat one condition, so the viewport's culling mode
// must not change between them.
void gl1_SolidBox::beginRecords(Viewport* viewport, bool)
{
    if (drawsInside(viewport) && m_frontCull != nullptr)
        m_frontCull->push();
}

void gl1_SolidBox::endRecords(Viewport* viewport, bool)
{
    if (drawsInside(viewport) && m_frontCull != nullptr)
        m_frontCull->pop();
}

// The record is ignored, so its placement and colour must already be in effect when the list is
// called.
void gl1_SolidBox::drawRecord(Viewport* viewport, const void*, bool)
{
    glCallList(drawsInside(viewport) ? m_lists + 1 : m_lists);
}

} // namespace kvx::widgets
