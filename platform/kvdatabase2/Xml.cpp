/*
 * Turns node trees into an XML document and back. On save, SaveStrategyXML hands its queued nodes
 * to a Writer, which builds the node elements and, during the same walk, collects the module
 * versions and connected attributes that save() places before and after them. On load,
 * LoadStrategyXML checks the root element, fills a Reader with the module versions, lets it create
 * the nodes, and makes connections once every node exists. Migrators are asked along the way for
 * modules whose data in the file is older than the registered version. The two conversion
 * functions run the same Writer and Reader on single subtrees, to swap nodes between known and
 * unknown in place.
 */
#include "platform/kvdatabase2/Xml.h"

#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Utilities.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace db2 {

namespace {

std::string utf8(const String& text)
{
    return KVutils::wideToUtf8(text);
}

// Null counts as empty text, so a missing string needs no check at the call sites.
String wide(const char* text)
{
    return KVutils::utf8ToWide(text != nullptr ? text : "");
}

// Array kinds become one <i> child per item and get no "v"; other kinds get a single "v"
// attribute. The definition is needed only for the choice texts of an enum. Reader::value() reads
// the same two shapes, so a change here needs its counterpart there.
void writeValue(pugi::xml_node a, const Value& value, const AttributeDefinition& d)
{
    if (isArrayKind(value.kind)) {
        for (const String& item : value.itemTexts())
            a.append_child("i").text().set(utf8(item).c_str());
        return;
    }
    // These kinds carry nothing to write, and Reader::value() skips the same two.
    if (value.kind == kVertexBuffer || value.kind == kNull)
        return;
    a.append_attribute("v") = utf8(value.text()).c_str();
    if (value.kind == kEnum) {
        // The choice text goes beside the index so that a load with migrators can find the choice
        // by its text. With choices {A, B}, index 1 adds c="B", while index 5 or -1 adds no "c"
        // and the load falls back to "v".
        const int index = *value.get<int>();
        if (index >= 0 && std::size_t(index) < d.choices.size())
            a.append_attribute("c") = utf8(d.choices[std::size_t(index)]).c_str();
    }
}

// Writes what Reader::attribute() needs to create the attribute again when no template supplies
// it. Fields at their neutral value are left out, and the reader's fallbacks (0 for a missing
// number, no limit flag for a missing limit) restore them.
void writeDefinition(pugi::xml_node a, const AttributeDefinition& d)
{
    a.append_attribute("k") = utf8(kindName(d.kind)).c_str();
    a.append_attribute("dyn") = "1";
    if (!isArrayKind(d.kind) && d.kind != kNull && d.kind != kVertexBuffer)
        a.append_attribute("def") = utf8(d.defaultValue.text()).c_str();
    // Bit 0 of limitFlags says the minimum applies and bit 1 the maximum: 3 writes both, 2 writes
    // "max" alone. The reader sets the same bits again when it finds the attributes.
    if ((d.limitFlags & 1u) != 0)
        a.append_attribute("min") = utf8(numberText(d.minimum)).c_str();
    if ((d.limitFlags & 2u) != 0)
        a.append_attribute("max") = utf8(numberText(d.maximum)).c_str();
    if (d.unitType != 0)
        a.append_attribute("unit") = unsigned(d.unitType);
    if (d.metaDataFlags != 0)
        a.append_attribute("flags") = d.metaDataFlags;
    if (!d.docString.empty())
        a.append_attribute("doc") = utf8(d.docString).c_str();
    // Written whenever the flag is set, even for an empty name, because the reader takes the
    // presence of "display" as the flag.
    if (d.hasDisplayName)
        a.append_attribute("display") = utf8(d.displayName).c_str();
    for (const String& choice : d.choices)
        a.append_child("c").text().set(utf8(choice).c_str());
}

class Writer
{
public:
    Writer(unsigned option) : m_all((option & 1u) != 0) {}

    // Appends the node below parent, attributes first and then children, recursively. The walk
    // also fills modules and references, so those are complete only after the last node has been
    // written.
    void node(pugi::xml_node parent, const Node* n)
    {
        if (!n->payload().empty()) {
            // Kept whole from the file it came from, with the version its module had there.
            pugi::xml_document kept;
            if (kept.load_string(n->payload().c_str()))
                parent.append_copy(kept.document_element());
            // The loader learns versions only from the header, so the kept node's module has to be
            // listed there too. Version 0 means none is known and adds no entry.
            if (!n->unknownModuleId().empty() && n->unknownModuleVersion() != 0)
                modules.emplace(n->unknownModuleId(), n->unknownModuleVersion());
            return;
        }
        // From here on the template is used without a check, so a node with no payload must have
        // one.
        const NodeTemplate* t = n->nodeTemplate();
        pugi::xml_node x = parent.append_child("node");
        x.append_attribute("name") = utf8(n->name()).c_str();
        x.append_attribute("type") = utf8(t->typeName()).c_str();
        const String moduleId = t->module() != nullptr ? t->module()->id() : String();
        x.append_attribute("module") = utf8(moduleId).c_str();
        if (!moduleId.empty())
            modules[moduleId] = t->module()->dataVersion();
        for (std::size_t id = 0; id < n->elementCount(); ++id)
            element(x, n->element(id));
        for (const Node* child : n->children())
            node(x, child);
    }

    // Decides whether an attribute is written and in which form, and notes its incoming
    // connection. Dynamic attributes are written even at their default, since nothing else would
    // bring them back.
    void element(pugi::xml_node x, const Element* e)
    {
        const AttributeDefinition& d = e->definition();
        // Returning before the connection is noted means that a connection into such an attribute
        // is not saved either.
        if ((d.metaDataFlags & dontSaveFlag()) != 0 && dontSaveFlag() != 0)
            return;
        // Noted before the default check below: a connected attribute that still holds its default
        // gets no <a> element, yet its connection must appear as a <ref>.
        if (e->input() != nullptr)
            references.push_back(e);
        if (e->isAttributeArray()) {
            for (std::size_t i = 0; i < e->arraySize(); ++i)
                if (e->arrayElement(i)->input() != nullptr)
                    references.push_back(e->arrayElement(i));
            // A template array is skipped only when it is empty; one with items is written without
            // being compared to a default.
            if (!e->isDynamic() && e->arraySize() == 0 && !m_all)
                return;
            pugi::xml_node arr = x.append_child("arr");
            arr.append_attribute("n") = utf8(e->name()).c_str();
            if (e->isDynamic())
                writeDefinition(arr, d);
            // An item's index is not written: its position among the <e> elements is its index, so
            // the order must be kept and no item may be skipped.
            for (std::size_t i = 0; i < e->arraySize(); ++i)
                writeValue(arr.append_child("e"), e->arrayElement(i)->value(), d);
            return;
        }
        // With no value to save, only a dynamic attribute is worth writing, for the sake of its
        // definition. The write-everything option does not change this.
        if (d.kind == kNull || d.kind == kVertexBuffer) {
            if (!e->isDynamic())
                return;
        } else if (!e->isDynamic() && !m_all && (d.metaDataFlags & alwaysSaveFlag()) == 0 &&
                   e->value().equals(d.defaultValue)) {
            return;
        }
        pugi::xml_node a = x.append_child("a");
        a.append_attribute("n") = utf8(e->name()).c_str();
        if (e->isDynamic())
            writeDefinition(a, d);
        writeValue(a, e->value(), d);
    }

    std::map<String, unsigned> modules; // by id, so the header's order never varies
    // Borrowed pointers into the live tree, valid only while the tree stays unchanged; save()
    // turns them into paths right after the walk.
    std::vector<const Element*> references;

private:
    bool m_all;
};

} // namespace

bool writeFileAtomically(const String& path, const std::string& bytes, std::string* error)
{
    // A temporary of a unique name, created exclusively beside the target: a link planted
    // at a fixed name can never redirect the write.
    KVutils::FileOutputStream file(path);
    const bool written = file.write(bytes);
    // close() comes first in the condition so that it runs even after a failed write. Success
    // needs both, as an error may show up only on closing.
    if (file.close() && written)
        return true;
    if (error != nullptr)
        *error = file.errorText();
    return false;
}

// Leaves bytes untouched when the file cannot be opened. After a read error it returns false with
// bytes holding whatever was read up to then.
bool readFile(const String& path, std::string& bytes)
{
    std::FILE* file = std::fopen(utf8(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, so the stream has to be asked
    // which it was, and before it is closed.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

SaveStrategyXML::SaveStrategyXML(const String& typeString, unsigned option) : m_type(typeString), m_option(option) {}
SaveStrategyXML::~SaveStrategyXML() = default;

// Keeps the pointer, not a copy, so the node must live until save() has run. Nodes are written in
// the order they were added, and null is ignored.
void SaveStrategyXML::addNode(const Node* node)
{
    if (node != nullptr)
        m_nodes.push_back(node);
}

// Queues the children without the node itself. This suits a root: load() puts the saved nodes
// directly below its target, so the root must not appear as a node of its own.
void SaveStrategyXML::addChildNodes(const Node* node)
{
    if (node != nullptr)
        for (const Node* child : node->children())
            m_nodes.push_back(child);
}

// Builds the document in the order modules, nodes, connections, and replaces the contents of out.
// The queued nodes stay queued, so a second call writes them again.
int SaveStrategyXML::save(std::string& out)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("kvx");
    root.append_attribute("format") = "1";
    root.append_attribute("type") = utf8(m_type).c_str();
    root.append_attribute("generator") = utf8(getLibraryVersion()).c_str();
    Writer writer(m_option);
    // The nodes are built in a separate document because the module list stands before them but is
    // known only once all of them have been visited.
    pugi::xml_document body;
    pugi::xml_node holder = body.append_child("kvx");
    for (const Node* node : m_nodes)
        writer.node(holder, node);
    for (const auto& [id, version] : writer.modules) {
        pugi::xml_node m = root.append_child("module");
        m.append_attribute("id") = utf8(id).c_str();
        m.append_attribute("version") = version;
    }
    for (pugi::xml_node child : holder.children())
        root.append_copy(child);
    // The element noted by the writer is the destination and its input is the source. A connection
    // is left out when either end has no path.
    for (const Element* e : writer.references) {
        String source, destination;
        if (dbu_attributeToPath(e->input(), nullptr, source) != 0 || dbu_attributeToPath(e, nullptr, destination) != 0)
            continue;
        pugi::xml_node r = root.append_child("ref");
        r.append_attribute("src") = utf8(source).c_str();
        r.append_attribute("dst") = utf8(destination).c_str();
    }
    std::ostringstream stream;
    doc.save(stream, "  ", pugi::format_default, pugi::encoding_utf8);
    out = stream.str();
    return 0;
}

namespace {

// Rebuilds nodes from XML for one load or one conversion. fileVersions must be filled before
// node() is called, since it decides which migrators are asked. The methods return false only when
// the tree itself could not be built; data that does not fit is counted or flagged, and reading
// goes on.
class Reader
{
public:
    Reader(DataInterface* top, CoreManager* core, bool development) : m_top(top), m_core(core), m_development(development) {}

    /// The data versions the file's modules were written with.
    std::map<String, unsigned> fileVersions;
    /// Every migrator asked, in the order first asked.
    std::vector<Migrator*> ran;

    /// The migrators that apply to data of the module: those above the file's version.
    std::vector<Migrator*> migratorsFor(const String& moduleId)
    {
        std::vector<Migrator*> list;
        const Module* module = lookupModule(moduleId);
        // A module that is not registered, has no version in the file, or is there at the current
        // version or a newer one gets no migrators.
        auto version = fileVersions.find(moduleId);
        if (module == nullptr || version == fileVersions.end() || version->second >= module->dataVersion())
            return list;
        // With file version 2, registered version 5 and migrators for 2, 3 and 5, the ones for 3
        // and 5 are returned: data at version 2 already has the changes of version 2.
        for (const auto& [since, migrator] : module->migrators())
            if (since > version->second) {
                list.push_back(migrator);
                // Called again for many nodes and connections, so a migrator is recorded only the
                // first time it applies.
                if (std::find(ran.begin(), ran.end(), migrator) == ran.end())
                    ran.push_back(migrator);
            }
        return list;
    }

    // Creates one node with its attributes and then its children, recursively. The next argument
    // passes on a position among the siblings; a plain load leaves it null, while a conversion
    // uses it to put the node back where it was.
    bool node(pugi::xml_node x, Node* parent, Node* next = nullptr)
    {
        const String name = wide(x.attribute("name").value());
        String typeName = wide(x.attribute("type").value());
        String moduleId = wide(x.attribute("module").value());
        const std::vector<Migrator*> migrators = migratorsFor(moduleId);
        // Each migrator gets the result of the one before it, so a type renamed twice arrives at
        // its latest name. The module id is migrated second and is given the already migrated type
        // name. The list itself is chosen once, by the module id in the file.
        for (Migrator* migrator : migrators) {
            typeName = migrator->migrateNodeTypeName(typeName);
            moduleId = migrator->migrateNodeModuleId(moduleId, typeName);
        }
        NodeTemplate* t = m_core->registry() != nullptr ? m_core->registry()->lookup(typeName) : nullptr;
        const Module* module = t != nullptr ? t->module() : nullptr;
        // A type counts as known only if it can be built and belongs to the module the data names.
        // If "b" registers a type that the file assigns to "a", the node is kept as unknown. A
        // template without a module matches whatever id the file has.
        const bool known = t != nullptr && t->factory() != nullptr && (module == nullptr || module->id() == moduleId);
        Node* created = nullptr;
        if (!known) {
            // Kept whole, so a save writes it back unchanged.
            if (m_top->db_createUnknownNode(typeName, moduleId, name.c_str(), parent, next, created) != 0)
                return false;
            // Prints the element as it stands in the file, with its old names and its whole
            // subtree. Neither its attributes nor its children are visited, so no migrator changes
            // what is inside.
            std::ostringstream raw;
            x.print(raw, "", pugi::format_raw, pugi::encoding_utf8);
            created->setPayload(raw.str());
            if (auto version = fileVersions.find(moduleId); version != fileVersions.end())
                created->setUnknownModuleVersion(version->second);
            if (m_development)
                logMessage(3, L"Kept node '" + name + L"' of unknown type '" + typeName + L"'");
            return true;
        }
        if (m_top->db_createNode(t->typeId(), name.c_str(), parent, next, created) != 0)
            return false;
        // All attributes are read before any child node is created, even if the two are mixed in
        // the file.
        for (pugi::xml_node child : x.children()) {
            const std::string tag = child.name();
            if (tag == "a" || tag == "arr") {
                if (!attribute(child, created, tag == "arr", migrators))
                    return false;
            }
        }
        // At this point the node has its attributes, but its children and the saved connections do
        // not exist yet.
        for (Migrator* migrator : migrators)
            migrator->onNodeLoaded(created);
        for (pugi::xml_node child : x.children("node"))
            if (!node(child, created))
                return false;
        return true;
    }

    // Reads one <a> or <arr> into the node. It creates a missing dynamic attribute, and keeps data
    // without an attribute as legacy data. False means that a call that changes the tree failed; a
    // mismatch in the data returns true so that the load continues.
    bool attribute(pugi::xml_node a, Node* node, bool array, const std::vector<Migrator*>& migrators)
    {
        String name = wide(a.attribute("n").value());
        for (Migrator* migrator : migrators)
            name = migrator->migrateAttributeName(name, node);
        // An attribute that already exists wins over the definition in the file. If a template now
        // declares what used to be dynamic, only the saved value is used.
        Element* element = node->findElement(name);
        if (element == nullptr && a.attribute("dyn").as_bool()) {
            AttributeDefinition definition(kindFromName(wide(a.attribute("k").value())));
            if (definition.kind == kInvalid) {
                // With no kind it cannot be made: its owner makes it again with its default.
                keepDefault(node, name, L"the unknown kind '" + wide(a.attribute("k").value()) + L"'");
                return true;
            }
            definition.isArray = array;
            // When the saved default does not read as the kind, the kind's initial value stands in
            // for it. The attribute is still created, and its saved value is still read below.
            if (a.attribute("def") && !definition.defaultValue.parse(wide(a.attribute("def").value()))) {
                definition.defaultValue = Value(definition.kind);
                keepDefault(node, name, L"the default '" + wide(a.attribute("def").value()) + L"'");
            }
            double limit = 0;
            // A limit that does not parse leaves its flag unset, so the attribute is made without
            // that limit.
            if (a.attribute("min") && parseNumber(wide(a.attribute("min").value()), limit)) {
                definition.minimum = limit;
                definition.limitFlags |= 1u;
            }
            if (a.attribute("max") && parseNumber(wide(a.attribute("max").value()), limit)) {
                definition.maximum = limit;
                definition.limitFlags |= 2u;
            }
            definition.unitType = a.attribute("unit").as_uint();
            definition.metaDataFlags = a.attribute("flags").as_uint();
            definition.docString = wide(a.attribute("doc").value());
            if (a.attribute("display")) {
                definition.hasDisplayName = true;
                definition.displayName = wide(a.attribute("display").value());
            }
            for (pugi::xml_node c : a.children("c"))
                definition.choices.push_back(wide(c.text().get()));
            // On success element points to the new attribute, and the code below fills in its
            // value as for an existing one.
            if (m_top->db_createDynamicElement(definition, name.c_str(), node, element) != 0)
                return false;
        }
        if (element == nullptr) {
            // Data no attribute claims any more: kept as legacy data, and the load says so.
            keepLegacy(a, node, name, array);
            unhandled = true;
            return true;
        }
        // A single value cannot fill an array, nor an array a single value, so the saved data is
        // only reported.
        if (array != element->isAttributeArray()) {
            keepDefault(node, name, array ? L"an array" : L"a single value");
            return true;
        }
        if (array) {
            // Collected first because the array must have its final size before its items can be
            // filled.
            std::vector<pugi::xml_node> items(a.children("e").begin(), a.children("e").end());
            if (m_top->db_resizeAttributeArray(element, items.size()) != 0)
                return false;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (!value(items[i], element->arrayElement(i)))
                    return false;
            return true;
        }
        if (element->kind() == kEnum && a.attribute("c") && !migrators.empty()) {
            // The choice is found again by its (migrated) text, so renumbered choices survive.
            String choice = wide(a.attribute("c").value());
            for (Migrator* migrator : migrators)
                choice = migrator->migrateEnumChoice(choice, name, node);
            const auto& choices = element->definition().choices;
            // Suppose the file holds v="1" c="Fast" and the choices are now {Auto, Slow, Fast}:
            // index 2 is stored. If no choice has the text, the loop ends and the saved index is
            // read from "v" below.
            for (std::size_t i = 0; i < choices.size(); ++i)
                if (choices[i] == choice)
                    return storeIndex(element, int(i));
        }
        return value(a, element);
    }

    // Every item is kept, in order, so a migrator can still read what the data was.
    void keepLegacy(pugi::xml_node a, Node* node, const String& name, bool array)
    {
        // Only dynamic attributes are written with their kind. Data of a former template attribute
        // has no "k", so it is kept as text.
        const Kind told = a.attribute("k") ? kindFromName(wide(a.attribute("k").value())) : kInvalid;
        if (!array) {
            m_core->addLegacyElement(node, name, legacyValue(a, told));
            return;
        }
        std::vector<Value> items;
        for (pugi::xml_node e : a.children("e"))
            items.push_back(legacyValue(e, told));
        // The items of an array share one kind: the told one when each reads as it, else text.
        const auto differs = [&](const Value& item) { return item.kind != items.front().kind; };
        // With k="float" and the items "0.5" and "abc", the first reads as a float and the second
        // as text. The kinds differ, so both are read again as text.
        if (!items.empty() && std::any_of(items.begin(), items.end(), differs)) {
            items.clear();
            for (pugi::xml_node e : a.children("e"))
                items.push_back(legacyValue(e, kInvalid));
        }
        // An empty array has no item to take the kind from, so the saved kind is used, or string
        // when there is none.
        const Kind kind = !items.empty() ? items.front().kind : told != kInvalid ? told : kString;
        m_core->addLegacyArray(node, name, items, kind);
    }

    // A value of the told kind when its text reads as one; otherwise the text itself (the
    // items of a list as a string array).
    static Value legacyValue(pugi::xml_node x, Kind told)
    {
        // The presence of an <i> child, not the kind, marks the data as a list, because the kind
        // may be missing.
        if (x.child("i")) {
            kvx::StringArray texts;
            for (pugi::xml_node i : x.children("i"))
                texts.push_back(wide(i.text().get()));
            if (told != kInvalid && isArrayKind(told)) {
                Value typed(told);
                if (typed.parseItems(texts))
                    return typed;
            }
            Value text(kStringArray);
            *text.get<kvx::StringArray>() = texts;
            return text;
        }
        const String v = wide(x.attribute("v").value());
        if (told != kInvalid && !isArrayKind(told) && told != kNull && told != kVertexBuffer) {
            Value typed(told);
            if (typed.parse(v))
                return typed;
        }
        Value text(kString);
        *text.get<String>() = v;
        return text;
    }

    // Writes the index straight into the stored value, as value() does. Each successful lock must
    // be followed by its unlock.
    bool storeIndex(Element* element, int index)
    {
        Value* stored = nullptr;
        if (m_top->db_lockAttribute(element, stored) != 0)
            return false;
        *stored->get<int>() = index;
        m_top->db_unlockAttribute(element);
        return true;
    }

    bool value(pugi::xml_node a, Element* element)
    {
        if (element->kind() == kNull || element->kind() == kVertexBuffer)
            return true;
        // The text is parsed into a separate value, and the attribute is locked only once that has
        // worked, so unreadable text never changes what the attribute holds.
        Value parsed(element->kind());
        if (isArrayKind(parsed.kind)) {
            kvx::StringArray items;
            for (pugi::xml_node i : a.children("i"))
                items.push_back(wide(i.text().get()));
            if (!parsed.parseItems(items)) {
                keepDefault(element->node(), element->name(), L"items that are not of its type");
                return true;
            }
        } else if (!a.attribute("v")) {
            // A missing "v" leaves the attribute as it is and does not count as a bad value.
            return true;
        } else if (!parsed.parse(wide(a.attribute("v").value()))) {
            keepDefault(element->node(), element->name(), L"the value '" + wide(a.attribute("v").value()) + L"'");
            return true;
        }
        // Stored as read: limits and setters are not applied to loaded data.
        Value* stored = nullptr;
        if (m_top->db_lockAttribute(element, stored) != 0)
            return false;
        *stored = parsed;
        m_top->db_unlockAttribute(element);
        return true;
    }

    // Restores one saved connection. Two live ends are joined directly, and an end that is legacy
    // data is offered to the migrators. It returns true on every path; what could not be joined
    // shows in unhandled.
    bool reference(pugi::xml_node r, Node* target)
    {
        Element* source = connectionEnd(wide(r.attribute("src").value()), target);
        Element* destination = connectionEnd(wide(r.attribute("dst").value()), target);
        if (source == nullptr || destination == nullptr) {
            unhandled = true; // an end that no longer exists
            return true;
        }
        if (!source->isLegacy() && !destination->isLegacy()) {
            m_top->db_createReference(source, destination, false);
            return true;
        }
        // Data no attribute claims any more can only be joined anew by the modules' migrators.
        std::vector<Migrator*> asked = migratorsOf(source->node());
        // The source's migrators are asked first, then those of the destination that are not
        // already listed, so none gets the same connection twice.
        for (Migrator* migrator : migratorsOf(destination->node()))
            if (std::find(asked.begin(), asked.end(), migrator) == asked.end())
                asked.push_back(migrator);
        // The first migrator to accept the connection ends the search, so order matters when
        // several could take it.
        for (Migrator* migrator : asked)
            if (migrator->migrateLegacyConnection(source, destination))
                return true;
        unhandled = true;
        return true;
    }

    /// The migrators that apply to the data of a loaded node.
    std::vector<Migrator*> migratorsOf(Node* node)
    {
        const NodeTemplate* t = node->nodeTemplate();
        const Module* module = t != nullptr ? t->module() : nullptr;
        // A node without a template module is looked up by the module id it was kept with.
        return migratorsFor(module != nullptr ? module->id() : node->unknownModuleId());
    }

    /// An end of a saved connection: the attribute under its migrated name, else the legacy
    /// data kept under that name; null when neither is there.
    Element* connectionEnd(const String& path, Node* target)
    {
        String nodePart, name;
        long long index = -1;
        if (!dbu_splitAttributePath(path, nodePart, name, index))
            return nullptr;
        Node* node = target;
        // An empty node part means the attribute sits on the target itself.
        if (!nodePart.empty() && dbu_pathToNode(nodePart, target, node) != 0)
            return nullptr;
        if (node == nullptr)
            return nullptr;
        // The path holds the name as saved, so it has to go through the same renaming as in
        // attribute(); otherwise a renamed attribute would lose its connections.
        for (Migrator* migrator : migratorsOf(node))
            name = migrator->migrateAttributeName(name, node);
        Element* element = node->findElement(name);
        // Legacy data is searched only when no attribute has the name, and the loop stops at the
        // first match.
        for (std::size_t i = 0; element == nullptr && i < node->legacyElements().size(); ++i)
            if (node->legacyElements()[i]->name() == name)
                element = node->legacyElements()[i].get();
        if (element == nullptr)
            return nullptr;
        // The path and the attribute must agree: an index needs an array (2 gives its third item),
        // and a path without one needs a single value. Otherwise the end counts as missing.
        if (index >= 0)
            return element->isAttributeArray() ? element->arrayElement(std::size_t(index)) : nullptr;
        return element->isAttributeArray() ? nullptr : element;
    }

    /// One value that does not read as its attribute's kind leaves that attribute at its
    /// default; the rest of the file still loads.
    void keepDefault(const Node* node, const String& name, const String& what)
    {
        // Only counts and logs; leaving the value alone is up to the caller.
        ++badValues;
        String path;
        dbu_nodeToPath(node, nullptr, path);
        logMessage(1, L"Attribute '" + name + L"' of node '" + path + L"' holds " + what +
                          L", which is not of its type; it keeps its default value.");
    }

    // Set when data is kept as legacy or a connection cannot be made. load() then reports
    // kUnhandledLegacyData, even if migrators ran as well.
    bool unhandled = false;
    // Counted apart from unhandled; it does not change the result of the load.
    std::size_t badValues = 0;

private:
    DataInterface* m_top;
    CoreManager* m_core;
    bool m_development;
};

// The comparisons are exact, so a document saved under another type string is refused. An empty
// document has no root, and pugixml then gives empty strings, which do not match.
bool recognised(const pugi::xml_document& doc)
{
    const pugi::xml_node root = doc.document_element();
    return std::string(root.name()) == "kvx" && std::string(root.attribute("format").value()) == "1" &&
           std::string(root.attribute("type").value()) == "kvx";
}

} // namespace

// The text is held by reference, so the caller's string must stay alive and unchanged until load()
// has returned.
LoadStrategyXML::LoadStrategyXML(const std::string& text, DataInterface* top, CoreManager* core, unsigned flags,
                                 std::vector<Migrator*>* ran)
    : m_text(text), m_top(top), m_core(core), m_flags(flags), m_ran(ran)
{
}

int LoadStrategyXML::load(Node* target, const String& path)
{
    m_badValues = 0;
    if (m_ran != nullptr)
        m_ran->clear();
    pugi::xml_document doc;
    // Refused before the tree is touched or a migrator is called, with the bad value count at zero
    // and the caller's migrator list empty.
    if (!doc.load_buffer(m_text.data(), m_text.size()) || !recognised(doc))
        return kNotRecognised;
    if (target == nullptr)
        target = m_core->root();
    Reader reader(m_top, m_core, (m_flags & 2u) != 0);
    const pugi::xml_node root = doc.document_element();
    // Must come before any node is read: a module missing from this map gets no migrators.
    for (pugi::xml_node module : root.children("module"))
        reader.fileVersions[wide(module.attribute("id").value())] = module.attribute("version").as_uint();
    // Every migrator that will be asked hears first that a load begins.
    std::vector<Migrator*> starting;
    // This lookup also records the migrators in reader.ran. A migrator that applies to a listed
    // module is therefore reported as run even if no node asks for it later.
    for (const auto& [id, version] : reader.fileVersions)
        for (Migrator* migrator : reader.migratorsFor(id))
            if (std::find(starting.begin(), starting.end(), migrator) == starting.end()) {
                starting.push_back(migrator);
                migrator->onLoadBegin(target, path, wide(root.attribute("type").value()));
            }
    int result = kLoaded;
    // Stops at the first node that cannot be built. The nodes made before it stay in the tree, and
    // the connections and success calls below are skipped.
    for (pugi::xml_node node : root.children("node"))
        if (!reader.node(node, target)) {
            result = kStructureError;
            break;
        }
    if (result == kLoaded) {
        // Connections wait until all nodes are there, because either end may lie anywhere in the
        // document.
        for (pugi::xml_node ref : root.children("ref"))
            reader.reference(ref, target);
        // Called after the connections are restored, so a migrator sees the finished tree.
        for (Migrator* migrator : reader.ran)
            migrator->onLoadSuccess(target);
        // Unhandled data is the report that matters more: saving would lose it.
        result = reader.unhandled ? kUnhandledLegacyData : !reader.ran.empty() ? kMigrated : kLoaded;
    }
    // Filled in after a structure error too, so the caller knows which migrators were involved.
    if (m_ran != nullptr)
        *m_ran = reader.ran;
    m_badValues = reader.badValues;
    return result;
}

namespace {

// The topmost nodes below root that the test picks (their subtrees are not searched).
template <typename Test>
std::vector<Node*> topmost(Node* root, Test test)
{
    std::vector<Node*> found;
    // An explicit stack replaces recursion, and pushing in reverse keeps document order: with
    // children A and B, and A1 below A, the visits go A, A1, B. No found node lies inside another,
    // so a caller can destroy one without losing the next in the list.
    std::vector<Node*> pending(root->children().rbegin(), root->children().rend());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (test(node)) {
            found.push_back(node);
            continue;
        }
        for (auto it = node->children().rbegin(); it != node->children().rend(); ++it)
            pending.push_back(*it);
    }
    return found;
}

} // namespace

// Returns 1 for a null argument, otherwise 0 or the status of the first step that failed. Nodes
// converted before a failure stay converted.
int dbu_convertKnownNodesInModuleToUnknownNodes(DataInterface* top, CoreManager* core, const Module* module, Node* root)
{
    if (top == nullptr || core == nullptr || module == nullptr || root == nullptr)
        return 1;
    // The list is complete before the first change, as the loop below destroys and creates nodes
    // in the tree being searched. Nodes that already have a payload are passed over.
    const auto nodes = topmost(root, [module](const Node* n) {
        return n->payload().empty() && n->nodeTemplate() != nullptr && n->nodeTemplate()->module() == module;
    });
    for (Node* node : nodes) {
        // Written as a save would write it, so saving the unknown node gives the same text.
        Writer writer(0);
        pugi::xml_document holder;
        writer.node(holder, node);
        std::ostringstream raw;
        holder.document_element().print(raw, "", pugi::format_raw, pugi::encoding_utf8);
        // Name, type and position are taken now, because the node no longer exists after the
        // destroy call below.
        const String name = node->name();
        const String typeName = node->nodeTemplate()->typeName();
        Node* parent = node->parent();
        Node* next = node->nextSibling();
        if (int status = dbu_destroyNodeRecursively(top, node); status != 0)
            return status;
        Node* unknown = nullptr;
        if (int status = top->db_createUnknownNode(typeName, module->id(), name.c_str(), parent, next, unknown); status != 0)
            return status;
        unknown->setPayload(raw.str());
        // Records the version the text was written with, so that converting back under a newer
        // module asks the migrators in between.
        unknown->setUnknownModuleVersion(module->dataVersion());
    }
    return 0;
}

// Returns 1 for a null argument, 100 when a payload cannot be read or rebuilt, or the status of a
// failed destroy. It stops at the first failure, and the nodes done before it stay known.
int dbu_convertUnknownNodesInModuleToKnownNodes(DataInterface* top, CoreManager* core, const Module* module, Node* root)
{
    if (top == nullptr || core == nullptr || module == nullptr || root == nullptr)
        return 1;
    const auto nodes = topmost(root, [module](const Node* n) {
        return !n->payload().empty() && n->unknownModuleId() == module->id();
    });
    for (Node* node : nodes) {
        pugi::xml_document kept;
        // Parsed before the node is destroyed, so an unreadable payload leaves the node and its
        // data in place.
        if (!kept.load_string(node->payload().c_str()))
            return 100;
        Reader reader(top, core, false);
        // Takes the place of the file header: a node kept at version 2 under a module now at 4 is
        // read with the migrators for 3 and 4.
        reader.fileVersions[module->id()] = node->unknownModuleVersion();
        Node* parent = node->parent();
        Node* next = node->nextSibling();
        if (int status = dbu_destroyNodeRecursively(top, node); status != 0)
            return status;
        // If the type is still not registered, the reader makes an unknown node again in the same
        // place, and that counts as success.
        if (!reader.node(kept.document_element(), parent, next))
            return 100;
    }
    return 0;
}

bool isFileReadable(const String& path)
{
    std::string text;
    if (!readFile(path, text))
        return false;
    pugi::xml_document doc;
    // The whole text has to parse as XML before the root is looked at, so a cut-off file is
    // reported as not readable.
    return doc.load_buffer(text.data(), text.size()) && recognised(doc);
}

} // namespace db2
