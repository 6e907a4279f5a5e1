#pragma once

// The compute link: outputs of a node type's compute sets are brought up to date from their
// inputs. A change to an input (or to what drives it through connections) marks the outputs
// that depend on it out of date; reading such an output runs its compute set once.

#include "platform/kvdatabase2/CoreManager.h"

namespace db2 {

class KVDATABASE2_API ComputeManager : public DataInterface
{
public:
    /// top is the database's top-of-chain slot, through which compute sets write.
    ComputeManager(DataInterface* next, CoreManager* core, DataInterface** top, int mode);
    ~ComputeManager() override;
    ComputeManager(const ComputeManager&) = delete;
    ComputeManager& operator=(const ComputeManager&) = delete;

    int mode() const { return m_mode; }
    /// True while a compute set runs: its writes need no change block.
    bool isComputing() const { return m_computing > 0; }
    /// Brings every out-of-date output of the raised nodes up to date.
    void computeGraph();
    /// Runs the compute set that outputs element, when it is out of date.
    void pull(Element* element);
    /// Compute sets run so far (for diagnostics).
    std::size_t computeCount() const { return m_computeCount; }

    int db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out) override;
    int db_resizeAttributeArray(Element* array, std::size_t size) override;
    int db_createReference(Element* source, Element* destination, bool single) override;
    int db_destroyReference(Element* destination) override;
    int db_unlockAttribute(Element* element) override;
    int db_unlockAttributeArray(Element* array) override;

private:
    void changed(Element* element);
    void markOutputsOf(Node* node, std::size_t set);
    bool isRaised(const Node* node) const;

    CoreManager* m_core;
    int m_mode;
    int m_computing = 0;
    int m_depth = 0;
    std::size_t m_computeCount = 0;
};

} // namespace db2
