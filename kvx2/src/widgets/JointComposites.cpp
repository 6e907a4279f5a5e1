/*
 * Draws joint limits by handing the work to simpler widgets fetched through partWidget, so nothing
 * here writes a record of its own. A hinge passes its angles straight to a disc. A ragdoll draw
 * first calls members() to fetch and keep its cone and arrow, then drawGlyph() places two arrows
 * and three cones around the joint, changing the part's colour before each draw.
 */
#include "kvx2/src/widgets/JointComposites.h"

#include "kvx2/src/widgets/SolidDisc.h"
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireOnSolid.h"
#include "kvx2/src/widgets/WireRound.h"

#include <cmath>

namespace kvx::widgets {

namespace {
constexpr unsigned kArrowPass = 0x1000;
constexpr float kQuarterTurn = 1.5707964f;
} // namespace

void HingeJoint::draw(const Matrix& frame, float startAngle, float endAngle, unsigned passId) const
{
    if (SolidDisc* disc = partWidget<SolidDisc>(*this))
        disc->draw(frame, startAngle, endAngle, passId);
}

template <typename ConeT, typename ArrowT>
bool RagdollGlyph<ConeT, ArrowT>::members() const
{
    // A null cone makes both parts be fetched, so a call that found no cone is tried again at the
    // next draw.
    if (m_cone == nullptr) {
        m_cone = partWidget<ConeT>(*this);
        m_arrow = partWidget<ArrowT>(*this);
    }
    return m_cone != nullptr && m_arrow != nullptr;
}

// Uses m_cone and m_arrow unchecked, so members() must have returned true first.
template <typename ConeT, typename ArrowT>
void RagdollGlyph<ConeT, ArrowT>::drawGlyph(const Vector3& position, const Vector3& firstAxis,
    const Vector3& secondAxis, float coneAngle, float planeMinAngle, float planeMaxAngle, unsigned passId) const
{
    const float s = m_size;
    m_arrow->setColour(m_coneColour);
    m_arrow->draw(position, position + firstAxis * s, 0.02f * s, 0.04f * s, 0.04f * s, kArrowPass);
    m_arrow->setColour(m_planeMaxColour);
    m_arrow->draw(position, position + secondAxis * s, 0.02f * s, 0.04f * s, 0.04f * s, kArrowPass);

    struct Limit {
        Vector3 a, b;
        float halfAngle;
        const Colour& colour;
    };
    // The plane limits become cones around the second axis and its opposite, each covering the
    // directions beyond its limit. With planeMaxAngle at 0.5 the cone around secondAxis has a half
    // angle of about 1.0708; at 0 it opens to a quarter turn, a flat disc.
    const Limit limits[3] = {{firstAxis, secondAxis, coneAngle, m_coneColour},
        {-secondAxis, firstAxis, planeMinAngle + kQuarterTurn, m_planeMinColour},
        {secondAxis, firstAxis, kQuarterTurn - planeMaxAngle, m_planeMaxColour}};
    for (const Limit& limit : limits) {
        // Not normalised: unit perpendicular axes give an orthonormal frame.
        const Vector3 y = limit.a;
        // Parallel axes give a zero cross product, which shrinks x and z to nothing; the pair must
        // span a plane.
        Vector3 z = limit.a.cross(limit.b);
        const Vector3 x = y.cross(z);
        z = x.cross(y);
        const float c = std::cos(limit.halfAngle), sine = std::sin(limit.halfAngle);
        m_cone->setColour(limit.colour);
        // The apex lands on the joint, the base circle on the sphere of radius s.
        m_cone->draw(matrixFromRows(x, y, z, position + limit.a * (c * s)), sine * s, -c * s, passId);
    }
}

void RagdollJoint::draw(const Vector3& position, const Vector3& firstAxis, const Vector3& secondAxis, float coneAngle,
    float planeMinAngle, float planeMaxAngle, unsigned passId) const
{
    if (!members())
        return;
    m_cone->setWireColour(m_outlineColour);
    m_arrow->setWireColour(m_outlineColour);
    drawGlyph(position, firstAxis, secondAxis, coneAngle, planeMinAngle, planeMaxAngle, passId);
}

void WireRagdollJoint::draw(const Vector3& position, const Vector3& firstAxis, const Vector3& secondAxis,
    float coneAngle, float planeMinAngle, float planeMaxAngle, unsigned passId) const
{
    if (members())
        drawGlyph(position, firstAxis, secondAxis, coneAngle, planeMinAngle, planeMaxAngle, passId);
}

KVX_DEFINE_WIDGET(HingeJoint, false)
KVX_DEFINE_WIDGET(RagdollJoint, false)
KVX_DEFINE_WIDGET(WireRagdollJoint, false)

} // namespace kvx::widgets
