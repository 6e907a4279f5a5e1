/*
 * Describes a window layout as database nodes, a layout holding panes and a pane holding windows,
 * and fills one from XML. A static object builds and registers the three definitions when the
 * library loads, and the node constructors then fetch their attributes by the numeric ids those
 * definitions assign. LayoutLoader creates a node when a pane or window element opens and stores
 * simple values when their elements close.
 */
#include "framework/app/LayoutData.h"

#include <limits>
#include <memory>

namespace LayoutData {

namespace {

// The definition pattern of the three node classes: identity from the class's statics.
template <typename T, typename Base>
class NodeClassDef : public Base
{
public:
    int getTypeID() const override { return T::TypeID; }
    const std::wstring& getNamespaceID() const override { return T::NamespaceID; }
    const std::wstring& getClassID() const override { return T::ClassID; }
    const db::NodeDef* getSuperClass() const override { return T::SuperDef; }
    std::size_t getClassSize() const override { return sizeof(T); }
    bool isAbstract() const override { return T::Abstract; }
    // With a place given, the node is built in the caller's storage and the flag is passed whole;
    // otherwise it is allocated with new and just the low eight bits are kept, so 0x102 becomes 2.
    // Passing this as the definition ties the node to the definition that made it.
    db::Node* makeNode(const std::wstring& name, void* place, int flag) const override
    {
        if (place != nullptr)
            return new (place) T(name, this, flag);
        return new T(name, this, flag & 0xff);
    }
};

} // namespace

class WindowDef : public NodeClassDef<Window, db::NodeDef>
{
public:
    // The id 1 is the one the Window constructor passes to getAttribute; change both together.
    WindowDef() { addString(L"DisplayName", 1, 0, 0, db::EmptyString); }
};

class PaneDef : public NodeClassDef<Pane, db::NodeDef>
{
public:
    // Reads Window::Def as it stands now, so the window definition must already exist. The
    // container definition is a member because addAttributeDef receives its address. Ids 1 and 2
    // must match the Pane constructor.
    PaneDef() : m_windows(L"Windows", Window::Def, 0, 0)
    {
        addAttributeDef(&m_windows, 1);
        addInt(L"ActiveWindow", 2, 0, 0, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

private:
    db::TypedNodeContainerDef m_windows;
};

class LayoutDBDef : public NodeClassDef<LayoutDB, db::DatabaseDef>
{
public:
    // Needs Pane::Def to be set, and the ids 1 to 3 must match the casts in the LayoutDB
    // constructor.
    LayoutDBDef() : m_panes(L"Panes", Pane::Def, 0, 0)
    {
        addAttributeDef(&m_panes, 1);
        addString(L"AuiPerspectiveString", 2, 0, 0, db::EmptyString);
        addBool(L"Locked", 3, 4, 0, false);
    }

private:
    db::TypedNodeContainerDef m_panes;
};

// The type ids and definition pointers of the three classes are placeholders until Registration
// fills them in.
int Window::TypeID = 0;
const std::wstring Window::NamespaceID = L"Layout";
const std::wstring Window::ClassID = L"LayoutDataWindow";
const WindowDef* Window::Def = nullptr;
const db::NodeDef* Window::SuperDef = nullptr;

int Pane::TypeID = 0;
const std::wstring Pane::NamespaceID = L"Layout";
const std::wstring Pane::ClassID = L"LayoutDataPane";
const PaneDef* Pane::Def = nullptr;
const db::NodeDef* Pane::SuperDef = nullptr;

int LayoutDB::TypeID = 0;
const std::wstring LayoutDB::NamespaceID = L"Layout";
const std::wstring LayoutDB::ClassID = L"LayoutDataLayoutDB";
const LayoutDBDef* LayoutDB::Def = nullptr;
const db::NodeDef* LayoutDB::SuperDef = nullptr;

namespace {

// Built at library load; the window's definition comes before the pane's that contains it,
// and the pane's before the layout's. Destroyed in the reverse order at unload.
struct Registration
{
    template <typename T, typename D>
    static std::unique_ptr<D> define(std::unique_ptr<db::NodeDefRegistrar>& registrar, const db::NodeDef& super)
    {
        // The statics are set before the registrar is made, because the definition answers
        // questions about its type id and superclass from them. The caller receives ownership of
        // the definition, while Def is a plain pointer to it.
        T::TypeID = db::Registry::getInstance().getNewTypeID();
        T::SuperDef = &super;
        auto def = std::make_unique<D>();
        T::Def = def.get();
        registrar = std::make_unique<db::NodeDefRegistrar>(def.get(), T::NamespaceID, T::ClassID);
        return def;
    }

    Registration()
    {
        window = define<Window, WindowDef>(windowRegistrar, db::Node::Def());
        pane = define<Pane, PaneDef>(paneRegistrar, db::Node::Def());
        layout = define<LayoutDB, LayoutDBDef>(layoutRegistrar, db::Database::Def());
    }

    ~Registration()
    {
        // Each registrar goes before its definition, since it was given a raw pointer to it.
        layoutRegistrar.reset();
        layout.reset();
        paneRegistrar.reset();
        pane.reset();
        windowRegistrar.reset();
        window.reset();
    }

    std::unique_ptr<WindowDef> window;
    std::unique_ptr<db::NodeDefRegistrar> windowRegistrar;
    std::unique_ptr<PaneDef> pane;
    std::unique_ptr<db::NodeDefRegistrar> paneRegistrar;
    std::unique_ptr<LayoutDBDef> layout;
    std::unique_ptr<db::NodeDefRegistrar> layoutRegistrar;
};

// Must stay below the static members above: objects in one source file are initialised in order of
// definition, and define reads the namespace and class id strings.
Registration registration;

} // namespace

Window::Window() : Window(db::EmptyString, nullptr, 0) {}

// A null definition means the registered one, so a default-built node needs Registration to have
// run. The attribute pointer is fetched once and cast without a check, so id 1 must remain a
// string attribute.
Window::Window(const std::wstring& name, const db::NodeDef* definition, int flag)
    : db::Node(name, definition != nullptr ? definition : Def, flag),
      m_displayName(static_cast<db::StringAttribute*>(getAttribute(1)))
{
}

Pane::Pane() : Pane(db::EmptyString, nullptr, 0) {}

Pane::Pane(const std::wstring& name, const db::NodeDef* definition, int flag)
    : db::Node(name, definition != nullptr ? definition : Def, flag),
      m_windows(static_cast<db::TypedNodeContainer<Window>*>(getAttribute(1))),
      m_activeWindow(static_cast<db::IntAttribute*>(getAttribute(2)))
{
}

LayoutDB::LayoutDB(const std::wstring& name) : LayoutDB(name, nullptr, 0) {}

// The pointers are fetched after the base class is built from the definition. Each static_cast
// relies on LayoutDBDef giving that id the same attribute type.
LayoutDB::LayoutDB(const std::wstring& name, const db::NodeDef* definition, int flag)
    : db::Database(name, static_cast<const db::DatabaseDef*>(definition != nullptr ? definition : Def), flag != 0, 64,
                   2048),
      m_panes(static_cast<db::TypedNodeContainer<Pane>*>(getAttribute(1))),
      m_perspective(static_cast<db::StringAttribute*>(getAttribute(2))),
      m_locked(static_cast<db::BoolAttribute*>(getAttribute(3)))
{
}

} // namespace LayoutData

namespace ORV {

using namespace LayoutData;

// The loader fills a database it does not own; with a null one, both element handlers do nothing.
LayoutLoader::LayoutLoader(KVutils::FileInputStream& stream, int option, void* resolver, LayoutDB* database)
    : db::ORVdb1BackwardsCompatibleLoader(stream, option, resolver), m_database(database)
{
}

LayoutLoader::LayoutLoader(std::string text, int option, void* resolver, LayoutDB* database)
    : db::ORVdb1BackwardsCompatibleLoader(std::move(text), option, resolver), m_database(database)
{
}

// Returns true when the element became a node. Other elements give false here, including the
// simple values that handleElementExit reads.
bool LayoutLoader::handleElementEnter(db::XMLElement& element)
{
    if (m_database == nullptr)
        return false;
    if (element.is(L"pane")) {
        auto pane = std::make_unique<Pane>(element.getAttributeText(L"name"), nullptr, 0);
        Pane* added = pane.get();
        // The unique_ptr keeps ownership until add succeeds, so a refused pane is deleted and an
        // accepted one is released to the container.
        if (!m_database->panes().add(pane.get()))
            return false;
        pane.release();
        // Attaching the node to the element is what lets nested window and activewindow elements
        // find their pane through the parent.
        element.setNode(added);
        return true;
    }
    if (element.is(L"window")) {
        // A window counts only directly inside a pane element; under any other parent the cast
        // gives null and the window is ignored.
        auto* pane = dynamic_cast<Pane*>(element.getParentElement().getNode());
        if (pane == nullptr)
            return false;
        auto window = std::make_unique<Window>();
        // A window's name attribute becomes its display name and the node itself is created with
        // the default name, whereas a pane's name becomes the node name.
        window->displayName() = element.getAttributeText(L"name");
        Window* added = window.get();
        if (!pane->windows().add(window.get()))
            return false;
        window.release();
        element.setNode(added);
        return true;
    }
    return false;
}

// Simple values are read on exit, once the element's text is complete. When a read fails, the
// value already in the database stays.
void LayoutLoader::handleElementExit(db::XMLElement& element)
{
    if (m_database == nullptr)
        return;
    if (element.is(L"auiperspectivestring")) {
        std::wstring text;
        if (readStringORVdb1(element, text))
            m_database->auiPerspectiveString() = text;
    } else if (element.is(L"locked")) {
        bool locked = false;
        if (readBoolORVdb1(element, locked))
            m_database->locked() = locked;
    } else if (element.is(L"activewindow")) {
        int active = 0;
        auto* pane = dynamic_cast<Pane*>(element.getParentElement().getNode());
        // The pane is tested first, so an activewindow element outside a pane is not read at all.
        if (pane != nullptr && readIntORVdb1(element, active))
            pane->activeWindow() = active;
    }
}

} // namespace ORV
