#pragma once

// The XML load and save strategies, and the files they go through. Format (UTF-8):
//
//   <kvx format="1" generator="<library version>" type="kvx">
//     <module id="kvx" version="1"/>                         one per module used
//     <node name="GlobalSettings" type="GlobalRoamingSettingsNode" module="kvx">
//       <a n="AngleUnits" v="1" c="Degrees"/>                 template attribute, value only
//       <a n="qScope-TargetIP" k="string" dyn="1" def="localhost" v="10.0.0.2"/>
//       <a n="SearchPaths"><i>/opt/plugins</i></a>            array values item by item
//       <arr n="Weights" k="float" dyn="1"><e v="0.5"/></arr> attribute arrays, one <e> each
//       <node .../>                                           children in order
//     </node>
//     <ref src="|A.Anchor" dst="|Selection|SelectionNode.SelectedNode"/>
//   </kvx>
//
// Template attributes are written only when they differ from their default (or carry the
// always-save flag; everything with option bit 0), never with the don't-save flag. Dynamic
// attributes always carry their kind, default and limits so they can be made again. A node
// whose type or module is not registered is kept whole and written back unchanged.

#include "platform/kvdatabase2/CoreManager.h"

#include <string>
#include <vector>

namespace db2 {

/// Writes bytes to a uniquely named temporary file beside path, flushes it to disk and renames it over
/// path, so a crash or a full disk never leaves a half-written file. False on any failure,
/// with its reason in error when given.
KVDATABASE2_API bool writeFileAtomically(const String& path, const std::string& bytes, std::string* error = nullptr);
KVDATABASE2_API bool readFile(const String& path, std::string& bytes);

class KVDATABASE2_API SaveStrategyXML
{
public:
    /// option bit 0: write every attribute, defaults included.
    SaveStrategyXML(const String& typeString, unsigned option);
    ~SaveStrategyXML();
    void addNode(const Node* node);
    void addChildNodes(const Node* node);
    /// The document text; 0 on success.
    int save(std::string& out);

private:
    String m_type;
    unsigned m_option;
    std::vector<const Node*> m_nodes;
};

class KVDATABASE2_API LoadStrategyXML
{
public:
    enum Result { kLoaded = 0, kUnhandledLegacyData = 1, kMigrated = 2, kStructureError = 100, kNotRecognised = 118 };
    /// flags bit 1: development build (unknown and legacy items are logged at debug).
    /// When ran is given it receives the migrators that ran, in the order they first ran.
    LoadStrategyXML(const std::string& text, DataInterface* top, CoreManager* core, unsigned flags,
                    std::vector<Migrator*>* ran = nullptr);
    static void initLibrary() {}
    static void termLibrary() {}
    /// Adds the document's nodes below target through the chain top (so inside a change block).
    /// A module whose data version in the file is older than the registered one has its
    /// migrators above the file's version asked, in ascending version order, as names are read.
    int load(Node* target, const String& path = String());
    /// How many attributes of the last load kept their default because what the file held
    /// for them is not of their kind (each logged as a warning); the rest loaded.
    std::size_t badValueCount() const { return m_badValues; }

private:
    const std::string& m_text;
    DataInterface* m_top;
    CoreManager* m_core;
    unsigned m_flags;
    std::vector<Migrator*>* m_ran;
    std::size_t m_badValues = 0;
};

/// Turns every node of the module's types below root (root excluded) into an unknown node that
/// keeps the node and its subtree as it would be saved, so a save writes it unchanged.
KVDATABASE2_API int dbu_convertKnownNodesInModuleToUnknownNodes(DataInterface* top, CoreManager* core,
                                                                const Module* module, Node* root);
/// Makes the unknown nodes of the module below root known again, in their places.
KVDATABASE2_API int dbu_convertUnknownNodesInModuleToKnownNodes(DataInterface* top, CoreManager* core,
                                                                const Module* module, Node* root);

/// Whether the file is a document these strategies read (only its root element is checked).
KVDATABASE2_API bool isFileReadable(const String& path);

} // namespace db2
