#pragma once

// Questions about node templates, compute sets, selections and connection chains, and the
// interface a host with a user interface hands to the framework.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Collections.h"

namespace kvx {

class NodeTemplate;
class SelectionList;

using SizeTArray = std::vector<std::size_t>;

/// Services of a host program's user interface; the host defines them, the framework only
/// keeps the pointer.
class KVX2_API UIServices
{
public:
    virtual ~UIServices();
    virtual void uiService0() = 0;
    virtual void uiService1() = 0;
    virtual void uiService2() = 0;
    virtual void uiService3() = 0;
    virtual void uiService4() = 0;
    virtual void uiService5() = 0;
};

} // namespace kvx

namespace kvxu {

/// The first compute set listing the id among its outputs; all bits set when none.
KVX2_API std::size_t findComputeSetFromOutputAttribute(const kvx::NodeTemplate& t, std::size_t attributeId);
/// Appends every compute set listing the id among its inputs, each once; nothing for null.
KVX2_API void findComputeSetsFromInputAttribute(const kvx::NodeTemplate& t, std::size_t attributeId, kvx::SizeTArray* out);
KVX2_API std::size_t countNodeTypeInSelection(const kvx::SelectionList& list, unsigned typeId);
/// False for an unregistered type, even against itself.
KVX2_API bool isTypeIdDerivedFromBaseTypeId(unsigned typeId, unsigned baseTypeId);
/// The first node of the type (or derived) upstream of the attribute, through connections and
/// the inputs of the compute set that outputs it; null when none.
KVX2_API kvx::Node* traceBackToNodeType(const kvx::ConstAttribute& attribute, unsigned typeId);

} // namespace kvxu
