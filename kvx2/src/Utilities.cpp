/*
 * Searches node templates and attribute chains with plain linear scans and keeps no state between
 * calls. The compute set lookups fetch each set's id list from the template and compare ids.
 * traceBackToNodeType builds on the output lookup: it walks upstream depth first, follows a
 * connection where there is one, and otherwise steps from an output to the inputs of the compute
 * set that lists it.
 */
#include "kvx2/src/Utilities.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/SelectionList.h"

#include <algorithm>

namespace kvx {

UIServices::~UIServices() = default;

} // namespace kvx

namespace kvxu {

using namespace kvx;

std::size_t findComputeSetFromOutputAttribute(const NodeTemplate& t, std::size_t attributeId)
{
    for (std::size_t set = 0; set < t.getComputeSetCount(); ++set) {
        const std::size_t* ids = nullptr;
        const std::size_t n = t.getComputeSetOutputs(set, &ids);
        // A set without outputs has n = 0 and matches nothing. Returning at the first match makes
        // the lowest set index win.
        if (std::find(ids, ids + n, attributeId) != ids + n)
            return set;
    }
    return ~std::size_t(0);
}

void findComputeSetsFromInputAttribute(const NodeTemplate& t, std::size_t attributeId, SizeTArray* out)
{
    if (out == nullptr)
        return;
    for (std::size_t set = 0; set < t.getComputeSetCount(); ++set) {
        const std::size_t* ids = nullptr;
        const std::size_t n = t.getComputeSetInputs(set, &ids);
        if (std::find(ids, ids + n, attributeId) != ids + n)
            out->push_back(set);
    }
}

std::size_t countNodeTypeInSelection(const SelectionList& list, unsigned typeId)
{
    return list.countSelected(typeId);
}

bool isTypeIdDerivedFromBaseTypeId(unsigned typeId, unsigned baseTypeId)
{
    const NodeTemplate* t = nullptr;
    if (!Application::lookupNodeTemplate(typeId, t) || t == nullptr)
        return false;
    return typeId == baseTypeId || t->isDerivedFrom(baseTypeId);
}

namespace {

// Only nodes at the far end of a connection are tested against the type. The node that owns the
// starting attribute is therefore not an answer by itself, unless a cycle leads back to it.
Node* traceBack(const ConstAttribute& attribute, unsigned typeId, unsigned depth)
{
    // Connections and compute sets can form cycles through other nodes; a chain this long is one.
    if (!attribute.isValid() || depth > 256)
        return nullptr;
    const ConstAttribute input = attribute.getInput();
    if (input.isValid()) {
        const Node* owner = input.getNode();
        if (owner != nullptr && owner->is(typeId))
            return const_cast<Node*>(owner);
        // A connected attribute is followed through its connection alone: a null from here is
        // final, and the compute sets of its own node are not consulted.
        return traceBack(input, typeId, depth + 1);
    }
    const Node* node = attribute.getNode();
    const NodeTemplate* t = node != nullptr ? node->getNodeTemplate() : nullptr;
    if (t == nullptr)
        return nullptr;
    // The lookup needs the id of the whole array, since an element stands for the array it belongs
    // to.
    const std::size_t id = attribute.isArrayElement() ? attribute.getAttributeArray().getId() : attribute.getId();
    const std::size_t set = findComputeSetFromOutputAttribute(*t, id);
    if (set == ~std::size_t(0))
        return nullptr;
    const std::size_t* inputs = nullptr;
    const std::size_t n = t->getComputeSetInputs(set, &inputs);
    // Inputs are tried in the template's order and the first find ends the search, so a distant
    // node behind an early input wins over a near one behind a later input.
    for (std::size_t i = 0; i < n; ++i) {
        if (node->isAttributeArray(inputs[i])) {
            const ConstAttributeArray array = node->getAttributeArray(inputs[i]);
            for (std::size_t e = 0; e < array.size(); ++e)
                if (Node* found = traceBack(array[e], typeId, depth + 1))
                    return found;
        } else if (Node* found = traceBack(node->getAttribute(inputs[i]), typeId, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

Node* traceBackToNodeType(const ConstAttribute& attribute, unsigned typeId)
{
    return traceBack(attribute, typeId, 0);
}

} // namespace kvxu
