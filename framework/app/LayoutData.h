#pragma once

// The node types of a layout database: the layout (panes, the docking manager's perspective
// text, the locked flag and free-form properties as dynamic attributes), its panes and the
// windows each pane holds in tab order.

#include "framework/app/ORVCoreExport.h"
#include "platform/kvdatabase/Database.h"
#include "platform/kvdatabase/XmlIO.h"

#include <string>

namespace LayoutData {

class PaneDef;
class LayoutDBDef;
class WindowDef;

/// One tab of a pane; its display name is the registered window name.
class ORVCORE_API Window : public db::Node
{
public:
    static int TypeID;
    static const std::wstring NamespaceID;
    static const std::wstring ClassID;
    static const WindowDef* Def;
    static const db::NodeDef* SuperDef;
    static constexpr bool Abstract = false;

    Window();
    Window(const std::wstring& name, const db::NodeDef* definition, int flag);

    db::StringAttribute& displayName() const { return *m_displayName; }

private:
    db::StringAttribute* m_displayName;
};

/// One docking pane, named with its docking name.
class ORVCORE_API Pane : public db::Node
{
public:
    static int TypeID;
    static const std::wstring NamespaceID;
    static const std::wstring ClassID;
    static const PaneDef* Def;
    static const db::NodeDef* SuperDef;
    static constexpr bool Abstract = false;

    Pane();
    Pane(const std::wstring& name, const db::NodeDef* definition, int flag);

    db::TypedNodeContainer<Window>& windows() const { return *m_windows; }
    Window& window(std::size_t i) const { return m_windows->nodeAs<Window>(i); }
    db::IntAttribute& activeWindow() const { return *m_activeWindow; }

private:
    db::TypedNodeContainer<Window>* m_windows;
    db::IntAttribute* m_activeWindow;
};

/// One layout; the node's own name is the layout name.
class ORVCORE_API LayoutDB : public db::Database
{
public:
    static int TypeID;
    static const std::wstring NamespaceID;
    static const std::wstring ClassID;
    static const LayoutDBDef* Def;
    static const db::NodeDef* SuperDef;
    static constexpr bool Abstract = false;

    explicit LayoutDB(const std::wstring& name = db::EmptyString);
    LayoutDB(const std::wstring& name, const db::NodeDef* definition, int flag);

    db::TypedNodeContainer<Pane>& panes() const { return *m_panes; }
    Pane& pane(std::size_t i) const { return m_panes->nodeAs<Pane>(i); }
    db::StringAttribute& auiPerspectiveString() const { return *m_perspective; }
    db::BoolAttribute& locked() const { return *m_locked; }

private:
    db::TypedNodeContainer<Pane>* m_panes;
    db::StringAttribute* m_perspective;
    db::BoolAttribute* m_locked;
};

} // namespace LayoutData

namespace ORV {

/// Reads a layout file; files of the first database generation go through the element hooks.
class ORVCORE_API LayoutLoader : public db::ORVdb1BackwardsCompatibleLoader
{
public:
    LayoutLoader(KVutils::FileInputStream& stream, int option, void* resolver, LayoutData::LayoutDB* database);
    LayoutLoader(std::string text, int option, void* resolver, LayoutData::LayoutDB* database);

protected:
    bool handleElementEnter(db::XMLElement& element) override;
    void handleElementExit(db::XMLElement& element) override;

private:
    LayoutData::LayoutDB* m_database;
};

} // namespace ORV
