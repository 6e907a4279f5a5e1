#pragma once

// Questions about node templates, compute sets, selections and connection chains, and the
// interface a host with a user interface hands to the framework.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Collections.h"

namespace kvx {

class NodeTemplate;
class SelectionList;

using SizeTArray = std::vector<std::size_t>;

/// Services of a host program's user interface; the host defines them, the framework keeps
/// the pointer and asks for messages and file dialogs through it.
class KVX2_API UIServices
{
public:
    /// What a dialog answers when the user cancels it.
    static constexpr int kDialogCancelled = 3;
    /// The message kind the framework shows its load failures with.
    static constexpr int kErrorMessage = 2;

    virtual ~UIServices();
    virtual void uiService0() = 0;
    /// Shows a message box: format is printf-style with one text argument.
    virtual int showMessage(const wchar_t* title, const wchar_t* format, int kind, int flags, const wchar_t* argument) = 0;
    /// Asks for a file to read; path receives the choice. kDialogCancelled when cancelled.
    virtual int showOpenFileDialog(const wchar_t* title, const wchar_t* filter, String& path) = 0;
    /// Asks for a file to write; path receives the choice. kDialogCancelled when cancelled.
    virtual int showSaveFileDialog(const wchar_t* title, const wchar_t* filter, String& path) = 0;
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
