/*
 * Saves attribute trees as XML and loads them back. Saving captures the attribute into an Image,
 * renders that as elements and writes the UTF-8 text to the stream. Loading parses the text and
 * takes one of two paths: a file in the current format is read into an Image and applied to the
 * target, while an older one is walked element by element through virtual hooks. The hooks see
 * XMLElement handles, which can attach a Node to an element through the loader's slot map. The
 * ORVdb1 readers turn the text of such elements into values.
 */
#include "platform/kvdatabase/XmlIO.h"

#include "platform/kvdatabase/Image.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <cwctype>
#include <sstream>

namespace db {

namespace {

// Deeper than any tree of ours: a file nested deeper is refused rather than exhaust the stack.
constexpr int kMaxNesting = 256;

// These tags are the file format: kindFromTag must accept each of them, or saved files no longer
// load.
const char* kindTag(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::Int: return "Int";
    case AttributeKind::Float: return "Float";
    case AttributeKind::Double: return "Double";
    case AttributeKind::String: return "String";
    case AttributeKind::Bool: return "Bool";
    case AttributeKind::Compound: return "Compound";
    case AttributeKind::Array: return "Array";
    case AttributeKind::Container: return "Container";
    }
    return "Int";
}

// "Node" also maps to Compound, since a node's children are named attributes; readImage tells the
// two apart by the tag itself.
bool kindFromTag(const char* tag, AttributeKind& kind)
{
    static const std::pair<const char*, AttributeKind> tags[] = {
        {"Int", AttributeKind::Int},         {"Float", AttributeKind::Float},   {"Double", AttributeKind::Double},
        {"String", AttributeKind::String},   {"Bool", AttributeKind::Bool},     {"Compound", AttributeKind::Compound},
        {"Array", AttributeKind::Array},     {"Container", AttributeKind::Container}, {"Node", AttributeKind::Compound}};
    for (const auto& [name, k] : tags)
        if (std::strcmp(tag, name) == 0) {
            kind = k;
            return true;
        }
    return false;
}

// Without a precision, to_chars gives the shortest text that parses back to the same double,
// whatever the locale. That is at most 24 characters, so the buffer suffices.
std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string numberText(std::int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The whole text must be a number: "1.5" passes, while "1.5x", " 1.5" and an empty text fail. Use
// value only when this returns true, as a valid prefix may already have been stored.
bool parseNumber(const char* text, double& value)
{
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool parseNumber(const char* text, std::int64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

std::string utf8(const std::wstring& text)
{
    return KVutils::wideToUtf8(text);
}

std::wstring wide(const char* text)
{
    return KVutils::utf8ToWide(text);
}

void writeValue(pugi::xml_node& element, const Image& image)
{
    switch (image.kind) {
    case AttributeKind::Int: element.append_attribute("value") = numberText(image.intValue).c_str(); break;
    case AttributeKind::Float:
        // Rounding to float first writes the value a float attribute can hold: 0.1 becomes
        // 0.10000000149011612.
        element.append_attribute("value") = numberText(double(float(image.realValue))).c_str();
        break;
    case AttributeKind::Double: element.append_attribute("value") = numberText(image.realValue).c_str(); break;
    case AttributeKind::String: element.append_attribute("value") = utf8(image.text).c_str(); break;
    case AttributeKind::Bool: element.append_attribute("value") = image.boolValue ? "true" : "false"; break;
    // Compound, Array and Container have no value of their own; their content is in the child
    // elements.
    default: break;
    }
}

// Writes one element and then its children, recursively. The index is not written, so an image
// read back has index 0 throughout and must be matched by name or position. The temporary strings
// may die at the end of each statement because pugixml copies attribute values.
void writeImage(pugi::xml_node parent, const Image& image, bool named)
{
    pugi::xml_node element = parent.append_child(image.isNode ? "Node" : kindTag(image.kind));
    if (image.isNode) {
        element.append_attribute("ns") = utf8(image.nodeNamespace).c_str();
        element.append_attribute("class") = utf8(image.nodeClass).c_str();
        element.append_attribute("name") = utf8(image.nodeName).c_str();
    } else if (named) {
        element.append_attribute("name") = utf8(image.name).c_str();
    }
    writeValue(element, image);
    // A dynamic attribute is not declared by its class, so its default and limits travel with it.
    if (image.dynamic) {
        element.append_attribute("dynamic") = "1";
        if (image.kind == AttributeKind::Int) {
            element.append_attribute("default") = numberText(image.intDefault).c_str();
            element.append_attribute("min") = numberText(image.intMin).c_str();
            element.append_attribute("max") = numberText(image.intMax).c_str();
        } else if (image.kind == AttributeKind::Float || image.kind == AttributeKind::Double) {
            element.append_attribute("default") = numberText(image.realDefault).c_str();
            element.append_attribute("min") = numberText(image.realMin).c_str();
            element.append_attribute("max") = numberText(image.realMax).c_str();
        } else if (image.kind == AttributeKind::String) {
            element.append_attribute("default") = utf8(image.stringDefault).c_str();
        } else if (image.kind == AttributeKind::Bool) {
            element.append_attribute("default") = image.boolDefault ? "true" : "false";
        }
    }
    // Array elements and container nodes are identified by position, members by name.
    const bool childrenNamed = image.kind == AttributeKind::Compound;
    for (const Image& child : image.children)
        writeImage(element, child, childrenNamed);
}

// An Int, Float or Double without a value attribute reads as empty text and fails, which makes the
// whole load fail. A missing String value gives an empty text, and any Bool text other than "true"
// or "1" gives false.
bool readValue(const pugi::xml_node& element, Image& image)
{
    const char* value = element.attribute("value").value();
    switch (image.kind) {
    case AttributeKind::Int: return parseNumber(value, image.intValue);
    case AttributeKind::Float:
    case AttributeKind::Double: return parseNumber(value, image.realValue);
    case AttributeKind::String: image.text = wide(value); return true;
    case AttributeKind::Bool:
        image.boolValue = std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
        return true;
    default: return true;
    }
}

// The inverse of writeImage. False means that image may be half filled and should be dropped, as
// load does.
bool readImage(const pugi::xml_node& element, Image& image, int depth)
{
    // The top node has depth 0, so depth 256 is still read and 257 is refused.
    if (depth > kMaxNesting)
        return false;
    if (!kindFromTag(element.name(), image.kind))
        return false;
    image.isNode = std::strcmp(element.name(), "Node") == 0;
    if (image.isNode) {
        image.nodeNamespace = wide(element.attribute("ns").value());
        image.nodeClass = wide(element.attribute("class").value());
        image.nodeName = wide(element.attribute("name").value());
    } else {
        // Array elements and container nodes' attributes without a name read as an empty name, not
        // as an error.
        image.name = wide(element.attribute("name").value());
    }
    if (!readValue(element, image))
        return false;
    if (element.attribute("dynamic").as_bool()) {
        image.dynamic = true;
        const char* def = element.attribute("default").value();
        if (image.kind == AttributeKind::Int) {
            // Results are ignored here: a missing or non-numeric default or limit leaves the field
            // at 0 and does not fail the load.
            parseNumber(def, image.intDefault);
            parseNumber(element.attribute("min").value(), image.intMin);
            parseNumber(element.attribute("max").value(), image.intMax);
        } else if (image.kind == AttributeKind::Float || image.kind == AttributeKind::Double) {
            parseNumber(def, image.realDefault);
            parseNumber(element.attribute("min").value(), image.realMin);
            parseNumber(element.attribute("max").value(), image.realMax);
        } else if (image.kind == AttributeKind::String) {
            image.stringDefault = wide(def);
        } else if (image.kind == AttributeKind::Bool) {
            image.boolDefault = std::strcmp(def, "true") == 0;
        }
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // Text and other non-element nodes between the elements are skipped.
        if (child.type() != pugi::node_element)
            continue;
        // The child is built in place to avoid copying its subtree. The reference stays valid
        // during the call, which grows only the child's own vector.
        image.children.emplace_back();
        if (!readImage(child, image.children.back(), depth + 1))
            return false;
    }
    return true;
}

class StringWriter : public pugi::xml_writer
{
public:
    // pugixml may deliver the document in several chunks, hence the append.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// Text made up only of white space gives an empty string, as begin stops at end.
std::wstring trimmed(const std::wstring& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(wint_t(text[begin])))
        ++begin;
    while (end > begin && std::iswspace(wint_t(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool equalIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    // The loop indexes b by the length of a, so the lengths must match first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------

bool XMLElement::is(const std::wstring& name) const
{
    return valid() && equalIgnoringCase(getName(), name);
}

std::wstring XMLElement::getName() const
{
    return valid() ? wide(pugi::xml_node(m_node).name()) : std::wstring();
}

// A missing attribute and an empty one both give an empty string.
std::wstring XMLElement::getAttributeText(const std::wstring& name) const
{
    if (!valid())
        return {};
    return wide(pugi::xml_node(m_node).attribute(utf8(name).c_str()).value());
}

// Gives the first text child only: for "ab", a nested element and then "cd", the result is "ab".
std::wstring XMLElement::getText() const
{
    return valid() ? wide(pugi::xml_node(m_node).child_value()) : std::wstring();
}

int XMLElement::getChildCount() const
{
    int count = 0;
    if (valid())
        for (pugi::xml_node c = pugi::xml_node(m_node).first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                ++count;
    return count;
}

// Counts elements only, from 0; a negative or too large index gives an empty element. With text,
// A, text, B as children, index 1 is B.
XMLElement XMLElement::getChild(int index) const
{
    if (!valid() || index < 0)
        return {};
    int i = 0;
    // The type test comes first so that i advances for elements alone.
    for (pugi::xml_node c = pugi::xml_node(m_node).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && i++ == index)
            return XMLElement(c.internal_object(), m_loader);
    return {};
}

// Each getChild call scans again from the first child, so the cost grows with the square of the
// child count: reaching the fourth element passes 1 + 2 + 3 + 4 = 10 elements.
XMLElement XMLElement::findChildSlowLegacy(const std::wstring& name) const
{
    for (int i = 0, n = getChildCount(); i < n; ++i) {
        XMLElement child = getChild(i);
        if (child.is(name))
            return child;
    }
    return {};
}

XMLElement XMLElement::getParentElement() const
{
    if (!valid())
        return {};
    pugi::xml_node parent = pugi::xml_node(m_node).parent();
    // The parent of the top element is the document itself, which is not an element, so the climb
    // ends here with an empty result.
    if (!parent || parent.type() != pugi::node_element)
        return {};
    return XMLElement(parent.internal_object(), m_loader);
}

// Null means either that no node was set or that null was set. The lookup uses find so that asking
// does not add a slot.
Node* XMLElement::getNode() const
{
    if (!valid() || m_loader == nullptr)
        return nullptr;
    auto it = m_loader->m_slots.find(m_node);
    return it == m_loader->m_slots.end() ? nullptr : it->second;
}

// The slot is keyed by the XML node, not by this handle, so any other handle to the same element
// from this loader sees the node too.
void XMLElement::setNode(Node* node) const
{
    if (valid() && m_loader != nullptr)
        m_loader->m_slots[m_node] = node;
}

// ---------------------------------------------------------------------------------------

SaverXML::SaverXML(KVutils::FileOutputStream& stream, const std::wstring& rootName, int, int version)
    : m_stream(stream), m_rootName(rootName), m_version(version)
{
}

// Wraps the captured image in a top element whose format attribute is what load checks to
// recognize the current format.
std::string SaverXML::toText(const Attribute& root, const std::wstring& rootName, int version)
{
    Image image;
    root.captureInto(image);
    pugi::xml_document document;
    pugi::xml_node top = document.append_child(utf8(rootName).c_str());
    top.append_attribute("format") = "kvdatabase";
    top.append_attribute("version") = version;
    writeImage(top, image, true);
    StringWriter writer;
    document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return writer.text;
}

bool SaverXML::save(const Attribute& root)
{
    // Tested first so that a stream that failed to open costs no capture or rendering.
    if (!m_stream.isOk())
        return false;
    return m_stream.write(toText(root, m_rootName, m_version));
}

// ---------------------------------------------------------------------------------------

Loader::Loader(KVutils::FileInputStream& stream, int, void*) : m_text(stream.contents()), m_streamOk(stream.isOk()) {}

Loader::Loader(std::string text, int, void*) : m_text(std::move(text)) {}

Loader::~Loader() = default;

// The base hooks do nothing; a derived loader overrides them to interpret older files. The walk
// goes on to the children whatever this returns.
bool Loader::handleElementEnter(XMLElement&)
{
    return false;
}

void Loader::handleElementExit(XMLElement&) {}

namespace {

// Whether elements below top nest deeper than limit, found without recursion: the walk of an
// older file recurses, and a crafted file can nest far deeper than any stack.
bool nestsDeeperThan(const pugi::xml_node& top, int limit)
{
    int depth = 0;
    pugi::xml_node at = top;
    for (;;) {
        // Any child node counts as a level, text included. A child of top is at depth 1.
        if (pugi::xml_node child = at.first_child()) {
            if (++depth > limit)
                return true;
            at = child;
            continue;
        }
        // Climbs until a node has a sibling left to visit. Stopping at top keeps the walk from
        // leaving its subtree.
        while (at != top && !at.next_sibling()) {
            at = at.parent();
            --depth;
        }
        if (at == top)
            return false;
        at = at.next_sibling();
    }
}

} // namespace

// Enter runs before the children and exit after them. A node set on an element in enter can
// therefore be fetched by its children through getParentElement and getNode. Recursion depth
// follows the file's nesting, so load checks that first.
void Loader::walkLegacy(const pugi::xml_node& element)
{
    XMLElement wrapped(element.internal_object(), this);
    handleElementEnter(wrapped);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            walkLegacy(child);
    handleElementExit(wrapped);
}

// Returns false for a failed stream, empty text, malformed XML, bad content or too deep nesting,
// in each case before target is changed. The document lives only during this call, so hooks must
// not keep an XMLElement beyond it.
bool Loader::load(Attribute& target)
{
    if (!m_streamOk || m_text.empty())
        return false;
    pugi::xml_document document;
    if (!document.load_buffer(m_text.data(), m_text.size(), pugi::parse_default, pugi::encoding_utf8))
        return false;
    pugi::xml_node top = document.document_element();
    if (!top)
        return false;
    // Slots are keyed by node addresses of an earlier document, which a new one may reuse.
    m_slots.clear();

    // The current format needs both a Node child and the format attribute; anything else is
    // treated as an older file.
    pugi::xml_node content = top.child("Node");
    if (content && std::strcmp(top.attribute("format").value(), "kvdatabase") == 0) {
        Image image;
        // Read completely before target is touched, so a bad element deep in the file leaves the
        // old content in place.
        if (!readImage(content, image, 0))
            return false;
        // A database has its content replaced as a whole; any other attribute is reset first, so
        // that values absent from the image do not survive from before.
        if (auto* database = dynamic_cast<Database*>(&target)) {
            database->replaceContent(image);
        } else {
            target.resetToDefault();
            target.applyFrom(image);
        }
        return true;
    }

    // An older file: its elements go to the hooks, all as one change.
    if (nestsDeeperThan(top, kMaxNesting))
        return false;
    Database* database = target.getDatabase();
    // A target without a database is still loaded, just without a change block around the hooks.
    if (database != nullptr)
        database->beginChangeBlock(1);
    walkLegacy(top);
    if (database != nullptr)
        database->endChangeBlock(L"Load");
    return true;
}

// ---------------------------------------------------------------------------------------

bool ORVdb1BackwardsCompatibleLoader::readStringORVdb1(const XMLElement& element, std::wstring& value)
{
    if (!element.valid())
        return false;
    // Unlike the other readers, this keeps surrounding white space, since it may belong to the
    // string.
    value = element.getText();
    return true;
}

bool ORVdb1BackwardsCompatibleLoader::readIntORVdb1(const XMLElement& element, int& value)
{
    if (!element.valid())
        return false;
    std::int64_t number = 0;
    // Parsed as 64 bits and then range checked, so 2147483648 is refused instead of wrapping to a
    // negative int.
    if (!parseNumber(utf8(trimmed(element.getText())).c_str(), number) || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = int(number);
    return true;
}

bool ORVdb1BackwardsCompatibleLoader::readDoubleORVdb1(const XMLElement& element, double& value)
{
    return element.valid() && parseNumber(utf8(trimmed(element.getText())).c_str(), value);
}

// Accepts true and false in any case, and 1 and 0. Other text, empty included, returns false and
// leaves value as it was.
bool ORVdb1BackwardsCompatibleLoader::readBoolORVdb1(const XMLElement& element, bool& value)
{
    if (!element.valid())
        return false;
    const std::wstring text = trimmed(element.getText());
    if (equalIgnoringCase(text, L"true") || text == L"1") {
        value = true;
        return true;
    }
    if (equalIgnoringCase(text, L"false") || text == L"0") {
        value = false;
        return true;
    }
    return false;
}

// Commas, semicolons and white space all separate: "1, 2;3" gives 1, 2 and 3. Text after the third
// number is not looked at. On failure, components before the bad one have already been stored, so
// use the array only after true.
bool ORVdb1BackwardsCompatibleLoader::readVector3ORVdb1(const XMLElement& element, double value[3])
{
    if (!element.valid())
        return false;
    std::string text = utf8(element.getText());
    for (char& c : text)
        if (c == ',' || c == ';')
            c = ' ';
    std::istringstream parts(text);
    std::string part;
    for (int i = 0; i < 3; ++i) {
        // Each part is read as a string and given to parseNumber, so "2x" is refused as a whole
        // and the locale has no say in the decimal point.
        if (!(parts >> part) || !parseNumber(part.c_str(), value[i]))
            return false;
    }
    return true;
}

} // namespace db
