#pragma once

// Moving content between databases: merge copies every node of one database into another,
// extract copies a selection and may cut it from its source. Merge information in a database
// says which node types may be merged into it and where its content came from.

#include "kvx2/src/Node.h"
#include "kvx2/src/SelectionFilter.h"

namespace kvx {

class Database;
class Module;
class SelectionList;

class KVX2_API MergeInformationNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2025;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"MergeInformationNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    enum : std::size_t { kPermittedTypes = 6, kLimitSource = 7, kSourceName = 8 };

    SelectionFilter getPermittedTypes() const;
    bool setPermittedTypes(const SelectionFilter& filter);
    bool getLimitSource() const { return getAttribute(kLimitSource).asBool(); }
    bool setLimitSource(bool on) { return getAttribute(kLimitSource).setBool(on); }
    const String& getSourceName() const { return getAttribute(kSourceName).asString(); }
    bool setSourceName(const String& name) { return getAttribute(kSourceName).setString(name); }

    /// The first merge information below the database's default import root; null when none.
    static MergeInformationNode* getMergeInformationNode(Database* database);
    static const MergeInformationNode* getMergeInformationNode(const Database* database);
    /// That node, or a new "MergeInformation" node placed as the database places new nodes.
    static MergeInformationNode* createMergeInformationNode(Database* database);
    /// Sets the permitted types, the source limit and the database's own name as the source.
    static void setMergeInformation(Database* database, bool limitSource, const SelectionFilter& permittedTypes);

protected:
    MergeInformationNode() = default;
};

namespace merge {

/// Copies every node of the source into the destination (startup nodes and the import root
/// map onto the destination's own), then remakes the source's connections between the
/// copies. Nodes whose source parent is source parent A or B go under destination parent A
/// or B. A node type the destination does not permit rolls the whole merge back.
KVX2_API void merge(Database* destination, Database* source, Node* destinationParentA, Node* sourceParentA,
                    Node* destinationParentB, Node* sourceParentB, bool warn);

/// Copies the selection into the destination (with descendants, the inputs they depend on
/// and missing startup nodes when asked), keeps the copies' hierarchy where both ends were
/// copied, and cuts what it copied from the source when asked and permitted. The
/// destination root only has to lie in the destination.
KVX2_API void extract(const SelectionList& selection, Database* destination, Database* source, Node* destinationRoot,
                      bool connections, bool descendants, bool cut, bool warn, bool startupNodes);

} // namespace merge
} // namespace kvx
