/*
 * Draws textured capsules from a tube and a cap held in display lists, each compiled once with
 * outward and once with inward normals. The widget's draw writes matrix, colour, texture, radius
 * and length into a record; drawRecord later picks the lists and passes both sizes to
 * drawCapsuleParts, so one set of unit-radius lists serves all capsules. The tube's strip and
 * capsuleSideTexture must agree on where columns are doubled, because the strip walks the returned
 * coordinates by a running index.
 */
#include "kvx2/src/widgets/SolidTexturedCapsule.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/widgets/SolidCapsule.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"

#include <cmath>
#include <cstddef>

namespace kvx::widgets {

// Transform (48 bytes) and colour (16) put the texture at byte 64; the pointer and the two floats
// fill the last 16.
static_assert(sizeof(SolidTexturedCapsuleData) == 80 && offsetof(SolidTexturedCapsuleData, texture) == 64);

namespace {

// Offsets from the base name in m_lists. Adding one means changing the count of 6 in both create
// and destroy.
enum CapsuleList : unsigned { kOutwardQuarter, kInwardQuarter, kOutwardCap, kInwardCap, kOutwardSide, kInwardSide };

Vector3 capPoint(int latitude, int longitude)
{
    // Both angles advance by 11.25 degrees per step. Latitude 0 is the rim and 8 the pole (0, 0,
    // 1); longitude 0 lies on +Y and 8 on +X, so capPoint(0, 8) is (1, 0, 0).
    const double theta = latitude * M_PI / 16, phi = longitude * M_PI / 16;
    return Vector3(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi) * std::cos(theta)),
                   float(std::sin(theta)));
}

void compileCapQuarter(unsigned list, float normalSign)
{
    glNewList(list, GL_COMPILE);
    for (int d = 0; d < 8; ++d) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = 0; j <= 8; ++j)
            for (int row : {d, d + 1}) {
                const Vector3 q = capPoint(row, j);
                glNormal3f(normalSign * q.x, normalSign * q.y, normalSign * q.z);
                // The texture spans the quarter once: s falls from 1 to 0 across the columns and t
                // rises from 0 at the rim to 1 at the pole.
                glTexCoord2f(1.0f - float(j) / 8, float(row) / 8);
                glVertex3f(q.x, q.y, q.z);
            }
        glEnd();
    }
    glEndList();
}

void compileSide(unsigned list, float normalSign)
{
    const std::vector<float> s = capsuleSideTexture();
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLE_STRIP);
    std::size_t pair = 0;
    for (int k = 0; k <= 32; ++k) {
        // The modulo gives column 32 exactly the angle of column 0, so rounding cannot leave a
        // crack where the tube closes.
        const double a = (k % 32) * M_PI / 16;
        const float c = float(std::cos(a)), n = float(std::sin(a));
        glNormal3f(normalSign * c, normalSign * n, 0);
        // A seam column repeats its vertices, ending one quarter and starting the next.
        for (int copy = 0; copy < (k != 0 && k % 8 == 0 ? 2 : 1); ++copy, ++pair) {
            glTexCoord2f(s[pair], 0);
            glVertex3f(c, n, 0.5f);
            glTexCoord2f(s[pair], 1);
            glVertex3f(c, n, -0.5f);
        }
    }
    glEnd();
    glEndList();
}

} // namespace

std::vector<float> capsuleSideTexture()
{
    std::vector<float> s;
    for (int k = 0; k <= 32; ++k) {
        // Yields 0, 0.125, ... 0.875, 1, 0, 0.125 and so on; without the doubled entry the texture
        // would run backwards from 0.875 to 0 within one column step.
        if (k != 0 && k % 8 == 0) {
            s.push_back(1.0f);
            s.push_back(0.0f);
        } else {
            s.push_back(std::fmod(float(k) / 8, 1.0f));
        }
    }
    return s;
}

Status SolidTexturedCapsule::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidTexturedCapsule::creator,
                                  &SolidTexturedCapsule::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidTexturedCapsule::creator()
{
    return new SolidTexturedCapsule;
}

DeferredWidgetManager* SolidTexturedCapsule::createManager()
{
    return new SolidTexturedCapsuleManager;
}

void SolidTexturedCapsule::draw(const Matrix& transform, float radius, float length, unsigned passId) const
{
    // Tested before a record is taken, so no slot is left unfilled.
    if (getTexture() == nullptr)
        return;
    auto* record = static_cast<SolidTexturedCapsuleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(transform, record->transform);
    storeColour(record->colour, getColour());
    // The record holds a bare pointer, so the texture must still exist when the record is drawn.
    record->texture = getTexture();
    record->radius = radius;
    record->length = length;
}

SolidTexturedCapsuleManager::SolidTexturedCapsuleManager() : SolidManager(sizeof(SolidTexturedCapsuleData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidTexturedCapsule>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidTexturedCapsule>);
}

DepthKeys SolidTexturedCapsuleManager::depthKeys(const void* record, const Ray& eye) const
{
    return capsuleDepthKeys(unpackTransform(static_cast<const SolidTexturedCapsuleData*>(record)->transform), eye);
}

bool gl_SolidTexturedCapsuleCommon::create(gl::Device* device, void* owner)
{
    TexturedSolidTechnique::create(device, owner);
    m_lists = glGenLists(6);
    if (m_lists == 0)
        return false;
    compileCapQuarter(m_lists + kOutwardQuarter, 1.0f);
    compileCapQuarter(m_lists + kInwardQuarter, -1.0f);
    compileQuartered(m_lists + kOutwardCap, m_lists + kOutwardQuarter);
    compileQuartered(m_lists + kInwardCap, m_lists + kInwardQuarter);
    compileSide(m_lists + kOutwardSide, 1.0f);
    compileSide(m_lists + kInwardSide, -1.0f);
    return true;
}

bool gl_SolidTexturedCapsuleCommon::destroy(gl::Device* device)
{
    TexturedSolidTechnique::destroy(device);
    deleteLists(m_lists, 6);
    return true;
}

void gl_SolidTexturedCapsuleCommon::beginRecords(Viewport*, bool)
{
    m_location = samplerLocation();
}

void gl_SolidTexturedCapsuleCommon::endRecords(Viewport*, bool)
{
    m_device->resetBindings();
}

void gl_SolidTexturedCapsuleCommon::drawRecord(Viewport* viewport, const void* data, bool)
{
    const auto* record = static_cast<const SolidTexturedCapsuleData*>(data);
    // Fixed function only: sets the front material directly through GL, replacing the diffuse
    // colour that drawRecords has just applied.
    if (!isShaderLevel()) {
        const float ambient[4] = {0.1f, 0.1f, 0.1f, 0.5f};
        glMaterialfv(GL_FRONT, GL_DIFFUSE, record->colour);
        glColor4fv(record->colour);
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    }
    bindTexture(record->texture, m_location);
    unsigned side = kOutwardSide, cap = kOutwardCap;
    if (isShaderLevel())
        cap = kInwardCap;
    else if (viewFaceCulling(viewport) == 2)
        side = kInwardSide, cap = kInwardCap;
    drawCapsuleParts(m_device, record->radius, record->length, m_lists + side, m_lists + cap);
}

} // namespace kvx::widgets
