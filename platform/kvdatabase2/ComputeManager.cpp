/*
 * Works in two phases: writes only mark, and the computing waits until a value is pulled. Each
 * override lets the rest of the chain do the edit first and, on status 0, calls changed(), which
 * walks through compute sets and connections setting dirty flags. pull() later clears the flags of
 * a whole set and runs its function, while computeGraph() pulls the dirty elements of raised
 * nodes. The dirty flags on the elements are the state both phases share, and the core is told of
 * this object so that its pullDirty() can reach pull().
 */
#include "platform/kvdatabase2/ComputeManager.h"

#include <algorithm>
#include <vector>

namespace db2 {

namespace {

// Propagation that runs deeper than this has met a loop of compute sets and connections.
constexpr int kMaxDepth = 256;

// An array item's own id is its position in the array, while compute sets list attribute ids. Item
// 4 of attribute 7 must therefore be looked up as 7.
std::size_t attributeId(const Element* element)
{
    return element->isArrayElement() ? element->arrayParent()->id() : element->id();
}

bool takes(const ComputeSet& set, std::size_t id)
{
    return std::find(set.inputs.begin(), set.inputs.end(), id) != set.inputs.end();
}

} // namespace

// The chain's top is part of the construction call the database makes; marking outputs needs
// only the core, so it is not kept.
ComputeManager::ComputeManager(DataInterface* next, CoreManager* core, DataInterface** /*top*/, int mode)
    : DataInterface(next), m_core(core), m_mode(mode)
{
    m_core->setComputeManager(this);
}

// Unhooks only itself: if another manager has registered with the core since, that registration
// stays. The core must still be alive here.
ComputeManager::~ComputeManager()
{
    if (m_core->computeManager() == this)
        m_core->setComputeManager(nullptr);
}

bool ComputeManager::isRaised(const Node* node) const
{
    // Attribute 2 of every node: how many times it has been raised for evaluation.
    const Element* watch = node->element(2);
    return watch != nullptr && watch->ownValue().asNumber() > 0.0;
}

// Marks the set's outputs, items of array outputs included. An output that was already dirty is
// not passed on to changed() again, which keeps shared dependants from being walked repeatedly and
// ends loops that run through compute sets.
void ComputeManager::markOutputsOf(Node* node, std::size_t index)
{
    const ComputeSet& set = node->nodeTemplate()->computeSet(index);
    for (std::size_t id : set.outputs) {
        Element* output = node->element(id);
        if (output == nullptr)
            continue;
        const bool was = output->isDirty();
        output->setDirty(true);
        for (std::size_t i = 0; i < output->arraySize(); ++i)
            output->arrayElement(i)->setDirty(true);
        if (!was)
            changed(output);
    }
}

// Spreads a change in two directions: to outputs of the same node whose sets take this attribute,
// and along connections to the elements it drives. It recurses through markOutputsOf(), and
// m_depth counts the nested calls.
void ComputeManager::changed(Element* element)
{
    if (element == nullptr || element->node() == nullptr || m_depth > kMaxDepth)
        return;
    ++m_depth;
    Node* node = element->node();
    const NodeTemplate* t = node->nodeTemplate();
    const std::size_t id = attributeId(element);
    for (std::size_t s = 0; s < t->computeSetCount(); ++s)
        if (takes(t->computeSet(s), id))
            markOutputsOf(node, s);
    // What this element drives shows its value, so what depends on those is out of date too.
    for (Element* output : std::vector<Element*>(element->outputs()))
        changed(output);
    // Items of an array can be connected one by one, so their outputs are followed as well as
    // those of the array itself.
    for (std::size_t i = 0; i < element->arraySize(); ++i)
        for (Element* output : std::vector<Element*>(element->arrayElement(i)->outputs()))
            changed(output);
    --m_depth;
}

// One run serves all outputs of the set, because their flags are cleared together; pulling a
// second output afterwards returns at once. A dirty element with no usable compute set, such as a
// dynamic one with index -1, is just marked clean.
void ComputeManager::pull(Element* element)
{
    if (element == nullptr || !element->isDirty())
        return;
    const Element* attribute = element->isArrayElement() ? element->arrayParent() : element;
    Node* node = element->node();
    const int index = attribute->definition().computeSetIndex;
    if (node == nullptr || node->isDestroyed() || index < 0 || std::size_t(index) >= node->nodeTemplate()->computeSetCount()) {
        element->setDirty(false);
        return;
    }
    const ComputeSet& set = node->nodeTemplate()->computeSet(std::size_t(index));
    // Cleared first, so the compute function reads and writes the outputs freely.
    for (std::size_t id : set.outputs)
        if (Element* output = node->element(id)) {
            output->setDirty(false);
            for (std::size_t i = 0; i < output->arraySize(); ++i)
                output->arrayElement(i)->setDirty(false);
        }
    if (set.function == nullptr)
        return;
    // The function gets the set's inputs, then its outputs, in the order the set lists them.
    std::vector<Element*> elements;
    // Position is the contract with the function: inputs {3, 4} and outputs {7} arrive as entries
    // 0, 1 and 2. A null from element() still takes its place, so later entries do not shift.
    elements.reserve(set.inputs.size() + set.outputs.size());
    for (std::size_t id : set.inputs)
        elements.push_back(node->element(id));
    for (std::size_t id : set.outputs)
        elements.push_back(node->element(id));
    // A counter, not a flag, since a compute function may cause another pull; isComputing() stays
    // true until the outermost one returns.
    ++m_computing;
    ++m_computeCount;
    set.function(set.userData, node, elements.data());
    --m_computing;
}

// Walks the tree with its own stack instead of recursion. Outputs on nodes that are not raised
// stay dirty until something pulls them.
void ComputeManager::computeGraph()
{
    if (m_core->root() == nullptr)
        return;
    std::vector<Node*> pending{m_core->root()};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (isRaised(node))
            for (std::size_t id = 0; id < node->elementCount(); ++id)
                if (Element* e = node->element(id); e->isDirty())
                    pull(e);
        // Pushed in reverse, so the first child is popped first and nodes are visited parent
        // first, in sibling order.
        for (auto it = node->children().rbegin(); it != node->children().rend(); ++it)
            pending.push_back(*it);
    }
}

int ComputeManager::db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    const int status = DataInterface::db_createNode(typeId, name, parent, next, out);
    if (status == 0 && out != nullptr)
        for (std::size_t s = 0; s < out->nodeTemplate()->computeSetCount(); ++s)
            markOutputsOf(out, s); // never computed yet
    return status;
}

int ComputeManager::db_resizeAttributeArray(Element* array, std::size_t size)
{
    const int status = DataInterface::db_resizeAttributeArray(array, size);
    if (status == 0)
        changed(array);
    return status;
}

int ComputeManager::db_createReference(Element* source, Element* destination, bool single)
{
    const int status = DataInterface::db_createReference(source, destination, single);
    if (status == 0)
        changed(destination);
    return status;
}

// The destination loses the value it was driven by, so its dependants are marked just as when a
// connection is made.
int ComputeManager::db_destroyReference(Element* destination)
{
    const int status = DataInterface::db_destroyReference(destination);
    if (status == 0)
        changed(destination);
    return status;
}

// A lock hands out a bare pointer to the value, so writes through it go unseen. The unlock is
// taken as the moment of change, even if the holder only read.
int ComputeManager::db_unlockAttribute(Element* element)
{
    const int status = DataInterface::db_unlockAttribute(element);
    if (status == 0)
        changed(element);
    return status;
}

int ComputeManager::db_unlockAttributeArray(Element* array)
{
    const int status = DataInterface::db_unlockAttributeArray(array);
    if (status == 0)
        changed(array);
    return status;
}

} // namespace db2
