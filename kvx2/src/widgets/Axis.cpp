/*
 * Draws an axis triad in two stages. Axis::draw() stores the transform and label flag in an Axis
 * record and hands the arrows to Line and SolidCappedCone, which store records of their own. When
 * the pass is rendered, gl1_Axis reads the Axis records back and writes the letters. Both stages
 * ask axisShown() which axes to leave out.
 */
#include "kvx2/src/widgets/Axis.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/Font.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/SolidCappedCone.h"
#include "kvx2/src/widgets/SolidTechnique.h"

#include <cmath>

namespace kvx::widgets {

// The packed transform takes 48 bytes, the flag 4 and the padding 12, which makes 64.
static_assert(sizeof(AxisData) == 64);

namespace {

const Colour kAxisColours[3] = {Colour::kRed, Colour::kGreen, Colour::kBlue};
const wchar_t* const kAxisLetters[3] = {L"x", L"y", L"z"};

} // namespace

bool axisShown(const Vector3& axis, const Vector3& view, bool orthographic)
{
    // For unit vectors the dot product is the cosine of the angle, so 0.95 hides an axis within
    // about 18 degrees of the view direction, whichever way it points.
    return !orthographic || std::fabs(axis.dot(view)) < 0.95f;
}

Status Axis::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &Axis::creator, &Axis::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* Axis::creator()
{
    return new Axis;
}

DeferredWidgetManager* Axis::createManager()
{
    return new AxisManager;
}

void Axis::draw(const Viewport* viewport, const Matrix& matrix, bool showLabels, unsigned passId) const
{
    // A null record costs the labels only; the arrows below are still drawn.
    if (auto* record = static_cast<AxisData*>(nextRecord(passId))) {
        packTransform(matrix, record->transform);
        record->showLabels = showLabels ? 1u : 0u;
    }
    // The part widgets are made on the first draw and kept, which is why the members are mutable
    // in a const method.
    if (m_line == nullptr) {
        m_line = partWidget<Line>(*this);
        m_cone = partWidget<SolidCappedCone>(*this);
    }
    const Vector3 x = matrix.row(0), y = matrix.row(1), z = matrix.row(2), t = matrix.row(3);
    // Cone size follows the X axis alone: a length of 5 gives 1.0 for all three cones, even if Y
    // and Z are scaled differently.
    const float size = 0.2f * x.magnitude();
    const Vector3 viewAxis = viewCamera(viewport).row(2);
    const bool orthographic = viewIsOrthographic(viewport);
    // Rows 0 to 2 of each cone's frame (row 1 is the cone's axis) and its tip.
    const Vector3 rows[3][3] = {{y, x, z}, {x, y, z}, {x, z, y}};
    const Vector3 tips[3] = {t + x, t + y, t + z};
    for (int axis = 0; axis < 3; ++axis) {
        Matrix cone;
        for (int row = 0; row < 3; ++row)
            cone.setRow(row, (rows[axis][row]).getNormalised());
        cone.setRow(3, tips[axis]);
        if (!axisShown(cone.row(1), viewAxis, orthographic))
            continue;
        if (m_line != nullptr) {
            m_line->setColour(kAxisColours[axis]);
            m_line->draw(t, tips[axis], passId);
        }
        if (m_cone != nullptr) {
            m_cone->setColour(kAxisColours[axis]);
            m_cone->draw(cone, size, size, passId);
        }
    }
}

AxisManager::AxisManager() : DeferredWidgetManager(sizeof(AxisData))
{
    // With just a GL1 technique registered, init() ends up at that level on newer devices too.
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_Axis>);
}

bool gl1_Axis::renderRecords(const DeferredWidgetContainer& container)
{
    // Labels need a font, and the device makes none by itself.
    const gl::Font* font = m_device->getNumFonts() != 0 ? m_device->getFont(0) : nullptr;
    // A missing font means there is nothing to draw, not a failure.
    if (font == nullptr)
        return true;
    const bool orthographic = viewIsOrthographic(m_viewport);
    const Vector3 viewAxis = viewCamera(m_viewport).row(2);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const AxisData*>(container.getWidgetData(i));
        if (record->showLabels == 0)
            continue;
        const Matrix m = unpackTransform(record->transform);
        for (int axis = 0; axis < 3; ++axis) {
            if (!axisShown(m.row(axis), viewAxis, orthographic))
                continue;
            font->setColour(kAxisColours[axis]);
            // At 1.4 times the axis the letter clears the arrow tip: an axis of length 5 has its
            // label 7 units from the origin.
            font->setPosition3D(m.row(3) + m.row(axis) * 1.4f);
            font->renderText(kAxisLetters[axis], 0);
        }
    }
    return true;
}

} // namespace kvx::widgets
