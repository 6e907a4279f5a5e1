/*
 * Draws a dial, tests clicks against it and flips a group of bool attributes on a press. The
 * attributes sit behind m_switch, while m_location and m_offset place the dial through
 * getDialCentre, which render and hitTest both use so that the drawn and the clickable dial agree.
 * update() refreshes the location from a bound matrix attribute, and clearReferences and
 * removeReference call it after dropping their handles.
 */
#include "kvx2/src/manips/ToggleManipulator.h"

#include "kvx2/src/Database.h"
#include "kvx2/src/Node.h"
#include "kvtl/allocator.h"

#include <new>
#include <utility>
#include <vector>

namespace kvx::manips {

ToggleManipulator::ToggleManipulator() : m_switch(newOnKvtl<BoolReference>(nullptr)) {}

// Builds a separate BoolReference from the other's, so each destructor frees its own object.
ToggleManipulator::ToggleManipulator(const ToggleManipulator& other)
    : Manipulator(other), m_location(other.m_location), m_offset(other.m_offset), m_locationAttribute(other.m_locationAttribute),
      m_switch(newOnKvtl<BoolReference>(other.m_switch)), m_displayScale(other.m_displayScale), m_changeBlockId(other.m_changeBlockId)
{
}

// Assigns through m_switch, which copies the group into the reference already owned here. Copying
// the pointer would leak one object and free the other twice.
ToggleManipulator& ToggleManipulator::operator=(const ToggleManipulator& other)
{
    if (this == &other)
        return *this;
    Manipulator::operator=(other);
    m_location = other.m_location;
    m_offset = other.m_offset;
    m_locationAttribute = other.m_locationAttribute;
    *m_switch = *other.m_switch;
    m_displayScale = other.m_displayScale;
    m_changeBlockId = other.m_changeBlockId;
    return *this;
}

ToggleManipulator::~ToggleManipulator()
{
    deleteOnKvtl(m_switch);
}

Status ToggleManipulator::setLocation(Attribute attribute)
{
    // A refused attribute returns before anything is stored, so the earlier location stays. An
    // accepted one is read at once, without waiting for update().
    if (!attribute.isValid() || !attribute.isMatrix())
        return Status::kFail;
    m_locationAttribute = attribute;
    m_location = attribute.asMatrix();
    return Status::kSuccess;
}

Status ToggleManipulator::setLocation(const Matrix& location)
{
    m_location = location;
    return Status::kSuccess;
}

Status ToggleManipulator::setOffset(const Vector3& offset)
{
    m_offset = offset;
    return Status::kSuccess;
}

// The offset is turned with the location before it is added. An unrotated location at (10, 0, 0)
// with offset (0, 2, 0) gives (10, 2, 0).
Vector3 ToggleManipulator::getDialCentre() const { return m_location.getTranslation() + m_location.rotateVector(m_offset); }

Status ToggleManipulator::onPress(const ManipViewport&, const ManipEvent&)
{
    // One block per database the switch writes to, so attributes of a second database are
    // not refused for want of an open block; the first database's block is the undo step.
    static const wchar_t* kSource = L"src/manips/ToggleManipulator.cpp";
    std::vector<std::pair<Database*, unsigned>> blocks;
    for (std::uint64_t i = 0; i < m_switch->getNumAttributes(); ++i) {
        Node* node = m_switch->getAttribute(i).getNode();
        Database* database = node != nullptr ? node->getDatabase() : nullptr;
        if (database == nullptr)
            continue;
        // Attributes in databases A, B and A open two blocks: the third finds A in the list and is
        // skipped.
        bool open = false;
        for (const auto& block : blocks)
            open = open || block.first == database;
        if (open)
            continue;
        unsigned id = 0xFFFFFFFFu;
        // Only a block that opened is recorded, so the closing loop never ends one that was
        // refused.
        if (database->beginChangeBlock(&id, kSource, 204))
            blocks.emplace_back(database, id);
        if (blocks.size() == 1)
            m_changeBlockId = id;
    }
    // The toggle and the notification both run before the blocks close, so writes made in answer
    // to the notification to these databases still fall inside them.
    m_switch->toggleValue();
    notifyChanged();
    // Closes in the reverse of the opening order, so the first database's block ends last.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        it->first->endChangeBlock(it->second, kSource, 211, L"Toggle manipulator");
    return Status::kSuccess;
}

bool ToggleManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent&, float& depth,
                                unsigned& component)
{
    const Vector3 centre = getDialCentre();
    // Must stay the same formula as in render. A ratio of 0.5 and a display scale of 2 give a
    // radius of 0.5 * 2 * 3 = 3.
    const float radius = computeManipRatio(viewport, centre, nullptr) * m_displayScale * 3.0f;
    if (frustum.test(Sphere(centre, radius)) == Frustum::kTestOutside)
        return false;
    depth = lineOfSightDepth(viewport, centre);
    component = 0;
    return true;
}

void ToggleManipulator::update()
{
    // Without a valid attribute the last matrix is kept, so the dial stays in place after its
    // location attribute is released.
    if (m_locationAttribute.isValid())
        m_location = m_locationAttribute.asMatrix();
}

void ToggleManipulator::clearReferences()
{
    m_switch->disconnectAll();
    m_locationAttribute = Attribute();
    update();
}

void ToggleManipulator::removeReference(Node* node)
{
    m_switch->disconnect(node);
    releaseHandle(m_locationAttribute, node);
    update();
}

Status ToggleManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Manipulator::render(viewport, pass);
    const Vector3 centre = getDialCentre();
    const float s = computeManipRatio(viewport, centre, nullptr) * m_displayScale * 3.0f;
    Matrix dial = cameraFacingFrame(viewport.getCameraWorldMatrix(), centre);
    // Rows 0 and 2 span the circle, so only they carry its radius; row 1 is its normal.
    dial.setRow(0, dial.row(0) * s);
    dial.setRow(2, dial.row(2) * s);
    canvas->wireCircle(dial, Colour(0.1f, 0.2f, 0.5f, 1.0f), pass);
    // Shrinks the frame for the filled disc: an outline of radius 3 gets a disc of radius 2.25,
    // which leaves a gap between them.
    for (int r = 0; r < 3; ++r)
        dial.setRow(r, dial.row(r) * 0.75f);
    canvas->solidCircle(dial, m_switch->getValue() ? Colour::kGreen : Colour::kRed, pass);
    return Manipulator::render(viewport, pass);
}

} // namespace kvx::manips
