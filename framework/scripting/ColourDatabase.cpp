/*
 * Describes the colour database to the database library and gives its nodes typed access to their
 * attributes. Each definition class lists attributes under fixed numbers, and the matching node
 * constructor fetches them by those numbers and caches the pointers. Numbers and types must
 * therefore agree in both places, as the casts are unchecked. One static object registers the
 * definitions when the library loads, and nodes built without an explicit definition depend on it
 * having run.
 */
#include "framework/scripting/ColourDatabase.h"

#include <limits>
#include <memory>

namespace ColourManagerData {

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
    // The size of the object makeNode constructs, and so the room needed at the place handed to
    // it.
    std::size_t getClassSize() const override { return sizeof(T); }
    bool isAbstract() const override { return T::Abstract; }
    // With a place, the node is constructed in the caller's memory and gets the flag unchanged.
    // Otherwise it comes from the heap and gets the low byte only, so 0x102 arrives as 0x02.
    // ColourDB takes the flag as a bool, where any non-zero value becomes true.
    db::Node* makeNode(const std::wstring& name, void* place, int flag) const override
    {
        if (place != nullptr)
            return new (place) T(name, this, flag);
        return new T(name, this, flag & 0xff);
    }
};

} // namespace

// Adds no attributes, since a scheme is nothing but its name; the colours are kept in the display
// items.
class ColourSchemeDef : public NodeClassDef<ColourScheme, db::NodeDef>
{
};

// The nested definitions are members because the attributes refer to them by address, so they must
// live as long as this object. The element definition is declared before the array definition that
// is built from it.
class DisplayItemDef : public NodeClassDef<DisplayItem, db::NodeDef>
{
public:
    DisplayItemDef()
        : m_defaultColour(L"DefaultColour", 0, 0), m_element(L"", 0, 0), m_colours(L"Colours", &m_element, 0, 0, false)
    {
        // The numbers 1 to 4 are the ones DisplayItem's constructor passes to getAttribute.
        addString(L"DisplayName", 1, 0, 0, db::EmptyString);
        addString(L"Group", 2, 0, 0, db::EmptyString);
        addCompound(&m_defaultColour, 3);
        addAttributeDef(&m_colours, 4);
    }

private:
    ColourDef m_defaultColour;
    ColourDef m_element;
    db::AttributeArrayDef m_colours;
};

// Reads ColourScheme::Def and DisplayItem::Def while being constructed, so both must be set by
// then. Built earlier, its two containers would be given null node definitions.
class ColourDBDef : public NodeClassDef<ColourDB, db::DatabaseDef>
{
public:
    ColourDBDef()
        : m_element(L"", 0, 0), m_customColours(L"CustomColours", &m_element, 0, 0, false),
          m_schemes(L"ColourSchemes", ColourScheme::Def, 0, 0), m_items(L"DisplayItems", DisplayItem::Def, 0, 0)
    {
        addAttributeDef(&m_customColours, 1);
        addAttributeDef(&m_schemes, 2);
        addAttributeDef(&m_items, 3);
        // The default of -1 means no active scheme. The attribute accepts the whole int range, so
        // it does not tie the index to the number of schemes.
        addInt(L"ActiveScheme", 4, 0, 0, -1, std::numeric_limits<int>::lowest(), std::numeric_limits<int>::max());
        // The default is 1.0 and the range 0.7 to 2.0, slightly wider than the editor's slider,
        // which starts at 0.8.
        addFloat(L"GammaCorrection", 5, 0, 0, 1.0f, 0.7f, 2.0f);
    }

private:
    ColourDef m_element;
    db::AttributeArrayDef m_customColours;
    db::TypedNodeContainerDef m_schemes;
    db::TypedNodeContainerDef m_items;
};

// These statics must stay above the registration object. Statics of one source file are
// initialized from top to bottom, and the registration reads the namespace and class strings.
int ColourScheme::TypeID = 0;
const std::wstring ColourScheme::NamespaceID = L"ColourDB";
const std::wstring ColourScheme::ClassID = L"ColourScheme";
const ColourSchemeDef* ColourScheme::Def = nullptr;
const db::NodeDef* ColourScheme::SuperDef = nullptr;

int DisplayItem::TypeID = 0;
const std::wstring DisplayItem::NamespaceID = L"ColourDB";
const std::wstring DisplayItem::ClassID = L"DisplayItem";
const DisplayItemDef* DisplayItem::Def = nullptr;
const db::NodeDef* DisplayItem::SuperDef = nullptr;

int ColourDB::TypeID = 0;
const std::wstring ColourDB::NamespaceID = L"ColourDB";
const std::wstring ColourDB::ClassID = L"ColourDB";
const ColourDBDef* ColourDB::Def = nullptr;
const db::NodeDef* ColourDB::SuperDef = nullptr;

namespace {

// Built at library load in this order, because the database's definition refers to the
// other two; destroyed in the reverse order at unload.
struct Registration
{
    // Sets the class's statics and returns the definition to its owner. Def and the registrar get
    // a plain pointer, so the returned object must outlive the registrar.
    template <typename T, typename D>
    static std::unique_ptr<D> define(std::unique_ptr<db::NodeDefRegistrar>& registrar, const db::NodeDef& super)
    {
        T::TypeID = db::Registry::getInstance().getNewTypeID();
        auto def = std::make_unique<D>();
        T::Def = def.get();
        registrar = std::make_unique<db::NodeDefRegistrar>(def.get(), T::NamespaceID, T::ClassID);
        T::SuperDef = &super;
        return def;
    }

    Registration()
    {
        scheme = define<ColourScheme, ColourSchemeDef>(schemeRegistrar, db::Node::Def());
        item = define<DisplayItem, DisplayItemDef>(itemRegistrar, db::Node::Def());
        database = define<ColourDB, ColourDBDef>(databaseRegistrar, db::Database::Def());
    }

    // Each registrar goes before the definition it was given, and the database's definition before
    // the two it points to.
    ~Registration()
    {
        databaseRegistrar.reset();
        database.reset();
        itemRegistrar.reset();
        item.reset();
        schemeRegistrar.reset();
        scheme.reset();
    }

    // The declaration order is significant: if the constructor throws, the destructor does not
    // run, and the members are then destroyed in reverse order, which is the same order as above.
    std::unique_ptr<ColourSchemeDef> scheme;
    std::unique_ptr<db::NodeDefRegistrar> schemeRegistrar;
    std::unique_ptr<DisplayItemDef> item;
    std::unique_ptr<db::NodeDefRegistrar> itemRegistrar;
    std::unique_ptr<ColourDBDef> database;
    std::unique_ptr<db::NodeDefRegistrar> databaseRegistrar;
};

Registration registration;

} // namespace

ColourDef::ColourDef(const std::wstring& name, int option, int reserved) : db::CompoundAttributeDef(name, option, reserved)
{
    // lowest() is needed because min() is the smallest positive double, which would shut out zero
    // and negative values.
    constexpr double lowest = std::numeric_limits<double>::lowest();
    constexpr double highest = std::numeric_limits<double>::max();
    // The default of 1.0 in each component makes a new colour white. The range is unlimited, so
    // values outside 0 to 1 can be stored.
    addDouble(L"Red", 0, 0, 0, 1.0, lowest, highest);
    addDouble(L"Green", 1, 0, 0, 1.0, lowest, highest);
    addDouble(L"Blue", 2, 0, 0, 1.0, lowest, highest);
}

db::CompoundAttribute* ColourDef::makeAttribute(db::CompoundAttribute* parent, void* place, int flag) const
{
    if (place != nullptr)
        return new (place) Colour(this, parent, flag);
    return new Colour(this, parent, flag & 0xff);
}

// The base constructor runs before the members, so the attributes can be fetched here. 0, 1 and 2
// are the numbers given in ColourDef.
Colour::Colour(const db::CompoundAttributeDef* definition, db::Attribute* parent, int flag)
    : db::CompoundAttribute(definition, parent, flag),
      m_red(static_cast<db::DoubleAttribute*>(getAttribute(0))),
      m_green(static_cast<db::DoubleAttribute*>(getAttribute(1))),
      m_blue(static_cast<db::DoubleAttribute*>(getAttribute(2)))
{
}

ColourScheme::ColourScheme() : ColourScheme(db::EmptyString, nullptr, 0) {}

// A null definition stands for the class's own, which is itself null until registration has run.
ColourScheme::ColourScheme(const std::wstring& name, const db::NodeDef* definition, int flag)
    : db::Node(name, definition != nullptr ? definition : Def, flag)
{
}

DisplayItem::DisplayItem() : DisplayItem(db::EmptyString, nullptr, 0) {}

DisplayItem::DisplayItem(const std::wstring& name, const db::NodeDef* definition, int flag)
    : db::Node(name, definition != nullptr ? definition : Def, flag),
      m_displayName(static_cast<db::StringAttribute*>(getAttribute(1))),
      m_group(static_cast<db::StringAttribute*>(getAttribute(2))),
      m_defaultColour(static_cast<Colour*>(getAttribute(3))),
      m_colours(static_cast<db::TypedAttributeArray<Colour>*>(getAttribute(4)))
{
}

ColourDB::ColourDB() : ColourDB(db::EmptyString, nullptr, false) {}

// The choice between the two pointers yields a plain node definition, hence the cast. A definition
// passed in must really be a database definition.
ColourDB::ColourDB(const std::wstring& name, const db::NodeDef* definition, bool flag)
    : db::Database(name, static_cast<const db::DatabaseDef*>(definition != nullptr ? definition : Def), flag, 64, 2048),
      m_customColours(static_cast<db::TypedAttributeArray<Colour>*>(getAttribute(1))),
      m_colourSchemes(static_cast<db::TypedNodeContainer<ColourScheme>*>(getAttribute(2))),
      m_displayItems(static_cast<db::TypedNodeContainer<DisplayItem>*>(getAttribute(3))),
      m_activeScheme(static_cast<db::IntAttribute*>(getAttribute(4))),
      m_gammaCorrection(static_cast<db::FloatAttribute*>(getAttribute(5)))
{
}

} // namespace ColourManagerData
