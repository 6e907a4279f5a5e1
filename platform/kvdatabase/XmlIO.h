#pragma once

// Files of a database: the saver writes a node tree as XML; the loader reads it back, and
// hands the elements of an older (first-generation) file to hooks of its subclasses.
//
// Format: <Root format="kvdatabase" version="V"> holding one <Node ns=".." class=".." name="..">
// whose children are its attributes: <Int|Float|Double|String|Bool name=".." value=".."/>,
// <Compound name=".."> (members), <Array name=".."> (<Compound> elements) and
// <Container name=".."> (<Node> children). Dynamic attributes carry dynamic="1" with their
// default and range. Numbers are written in the shortest form that reads back exactly,
// independent of the locale.

#include "platform/kvdatabase/Database.h"

#include <map>
#include <string>

namespace pugi {
class xml_node;
struct xml_node_struct;
}

namespace KVutils {
class FileInputStream;
class FileOutputStream;
}

namespace db {

class Loader;

/// An element of a file being loaded, as the older-format hooks see it.
class KVDATABASE_API XMLElement
{
public:
    XMLElement() = default;

    bool valid() const { return m_node != nullptr; }
    /// True when the element's name is `name`, ignoring case.
    bool is(const std::wstring& name) const;
    std::wstring getName() const;
    /// The named attribute of the element (empty when absent).
    std::wstring getAttributeText(const std::wstring& name) const;
    /// The element's text content.
    std::wstring getText() const;

    int getChildCount() const;
    XMLElement getChild(int index) const;
    /// The first child element named `name` (ignoring case), or an invalid element.
    XMLElement findChildSlowLegacy(const std::wstring& name) const;
    XMLElement getParentElement() const;

    /// The node a hook attached to this element, for nested elements to find.
    Node* getNode() const;
    void setNode(Node* node) const;

private:
    friend class Loader;
    XMLElement(pugi::xml_node_struct* node, Loader* loader) : m_node(node), m_loader(loader) {}
    pugi::xml_node_struct* m_node = nullptr;
    Loader* m_loader = nullptr;
};

/// Writes one node tree to a stream.
class KVDATABASE_API SaverXML
{
public:
    SaverXML(KVutils::FileOutputStream& stream, const std::wstring& rootName, int reserved, int version);
    /// True when the whole text reached the stream.
    bool save(const Attribute& root);
    void close() {}

    /// The text save() writes, for callers that keep it in memory.
    static std::string toText(const Attribute& root, const std::wstring& rootName, int version);

private:
    KVutils::FileOutputStream& m_stream;
    std::wstring m_rootName;
    int m_version;
};

/// Reads a file written by SaverXML (or an older one) into a node tree.
class KVDATABASE_API Loader
{
public:
    Loader(KVutils::FileInputStream& stream, int option, void* resolver);
    Loader(std::string text, int option, void* resolver);
    virtual ~Loader();

    /// Replaces target's content with the file's (one change of its database); an older file
    /// is walked through the hooks instead. False when the stream or the text is not a file
    /// of ours, and then target is unchanged.
    bool load(Attribute& target);

protected:
    // Hooks for each element of an older file, on entering and on leaving it.
    virtual bool handleElementEnter(XMLElement& element);
    virtual void handleElementExit(XMLElement& element);

private:
    friend class XMLElement;
    void walkLegacy(const pugi::xml_node& element);

    std::string m_text;
    bool m_streamOk = true;
    std::map<const pugi::xml_node_struct*, Node*> m_slots;
};

/// The loader with the first-generation readers, used by files that predate the format above.
class KVDATABASE_API ORVdb1BackwardsCompatibleLoader : public Loader
{
public:
    using Loader::Loader;

    static bool readStringORVdb1(const XMLElement& element, std::wstring& value);
    static bool readIntORVdb1(const XMLElement& element, int& value);
    static bool readDoubleORVdb1(const XMLElement& element, double& value);
    static bool readBoolORVdb1(const XMLElement& element, bool& value);
    /// Three numbers separated by blanks or commas.
    static bool readVector3ORVdb1(const XMLElement& element, double value[3]);

protected:
    bool handleElementEnter(XMLElement& element) override { return handleLegacyElementEnter(element); }
    void handleElementExit(XMLElement& element) override { handleLegacyElementExit(element); }
    virtual bool handleLegacyElementEnter(XMLElement& element)
    {
        (void)element;
        return false;
    }
    virtual void handleLegacyElementExit(XMLElement& element) { (void)element; }
};

} // namespace db
