/*
 * Fills the colour database from the elements of an older colour file. Entering a scheme or
 * display item element creates an empty node in the database and stores it in the element; leaving
 * that element fills the node, because the child values are read then. The scheme list and custom
 * colours have no node of their own and are written straight to the database on exit. A value that
 * cannot be read leaves the database's present one in place.
 */
#include "framework/scripting/ColourDBLoader.h"

#include <memory>
#include <string>

namespace ORV {

using namespace ColourManagerData;

namespace {

// A vector's components go in as they are: older files hold the stored values.
bool readVector(const db::XMLElement& element, double value[3])
{
    return db::ORVdb1BackwardsCompatibleLoader::readVector3ORVdb1(element, value);
}

void setColour(Colour& colour, const double value[3])
{
    colour.red() = value[0];
    colour.green() = value[1];
    colour.blue() = value[2];
}

// Each child that is a vector appends one colour, in order.
void appendColours(const db::XMLElement& list, db::TypedAttributeArray<Colour>& colours)
{
    for (int i = 0, n = list.getChildCount(); i < n; ++i) {
        double value[3];
        // The entry is added after the read succeeds, so other children leave no gap: a vector,
        // some other element and a vector become entries 0 and 1. The array is uninitialized until
        // then.
        if (readVector(list.getChild(i), value))
            setColour(*colours.addAs<Colour>(), value);
    }
}

template <typename T>
bool appendNode(db::NodeContainer& container, const db::XMLElement& element)
{
    // The node is held here until the container accepts it, so a refused node is deleted on
    // return. The raw pointer is kept because the smart pointer is empty once released.
    auto node = std::make_unique<T>();
    T* added = node.get();
    if (!container.add(node.get()))
        return false;
    node.release();
    element.setNode(added);
    return true;
}

} // namespace

// The database is borrowed, not owned, and may be null; both handlers then do nothing.
ColourDBLoader::ColourDBLoader(KVutils::FileInputStream& stream, int option, void* resolver, ColourDB* database)
    : db::ORVdb1BackwardsCompatibleLoader(stream, option, resolver), m_database(database)
{
}

ColourDBLoader::ColourDBLoader(std::string text, int option, void* resolver, ColourDB* database)
    : db::ORVdb1BackwardsCompatibleLoader(std::move(text), option, resolver), m_database(database)
{
}

bool ColourDBLoader::handleLegacyElementEnter(db::XMLElement& element)
{
    if (m_database == nullptr)
        return false;
    // The node is added without a name, which arrives with the children and is set on exit.
    if (element.is(L"colourscheme"))
        return appendNode<ColourScheme>(m_database->colourSchemes(), element);
    if (element.is(L"displayitem"))
        return appendNode<DisplayItem>(m_database->displayItems(), element);
    return false;
}

void ColourDBLoader::handleLegacyElementExit(db::XMLElement& element)
{
    if (m_database == nullptr)
        return;
    std::wstring text;
    if (element.is(L"colourscheme")) {
        if (db::Node* scheme = element.getNode(); scheme != nullptr && readStringORVdb1(element.findChildSlowLegacy(L"name"), text))
            scheme->setName(text);
        return;
    }
    if (element.is(L"displayitem")) {
        // The cast holds because the enter handler stores a DisplayItem for this same element
        // name. Keep the two handlers' names and types in step.
        auto* item = static_cast<DisplayItem*>(element.getNode());
        if (item == nullptr)
            return;
        if (readStringORVdb1(element.findChildSlowLegacy(L"name"), text)) {
            // The older format has one name, which serves both as the node's name and as the
            // displayed one.
            item->setName(text);
            item->displayName() = text;
        }
        if (readStringORVdb1(element.findChildSlowLegacy(L"group"), text))
            item->group() = text;
        if (double value[3]; readVector(element.findChildSlowLegacy(L"defaultcolour"), value))
            setColour(item->defaultColour(), value);
        // The order of these vectors matters: entry i is the item's colour in scheme i.
        if (const db::XMLElement colours = element.findChildSlowLegacy(L"colours"); colours.valid())
            appendColours(colours, item->colours());
        return;
    }
    if (element.is(L"colourschemes")) {
        int active = 0;
        // Without a readable index the active scheme keeps its value, which is -1 in a fresh
        // database.
        if (readIntORVdb1(element.findChildSlowLegacy(L"activescheme"), active))
            m_database->activeScheme() = active;
        double gamma = 0;
        // The database keeps the correction within its range, whatever the file says.
        if (readDoubleORVdb1(element.findChildSlowLegacy(L"gammacorrection"), gamma))
            m_database->gammaCorrection() = static_cast<float>(gamma);
        return;
    }
    // Here the vectors are direct children of the element, not held in a nested "colours" list as
    // for a display item.
    if (element.is(L"customcolours"))
        appendColours(element, m_database->customColours());
}

} // namespace ORV
