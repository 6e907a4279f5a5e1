/*
 * Builds the definitions behind the test schema and ties the constructors to them. The definitions
 * are function-local statics, created on first use; asking for the database definition creates the
 * others on the way. Those finish construction earlier and are therefore destroyed later than the
 * holder pointing to them. The numbers given here are the ones the header's accessors pass to
 * getAttribute, so both sides have to change together.
 */
#include "tests/platform/kvdatabase/TestSchema.h"

#include <limits>

namespace testschema {

namespace {

// Supplies the runtime type data for T, which must be constructible from a name.
template <typename T, typename Base>
class Def : public Base
{
public:
    Def(const wchar_t* classId, const db::NodeDef* super)
        : m_typeId(db::Registry::getInstance().getNewTypeID()), m_namespace(L"Test"), m_class(classId), m_super(super),
          m_registrar(this, m_namespace, m_class)
    {
    }
    int getTypeID() const override { return m_typeId; }
    const std::wstring& getNamespaceID() const override { return m_namespace; }
    const std::wstring& getClassID() const override { return m_class; }
    const db::NodeDef* getSuperClass() const override { return m_super; }
    std::size_t getClassSize() const override { return sizeof(T); }
    db::Node* makeNode(const std::wstring& name, void* place, int) const override
    {
        // With a place, the node is built in the caller's storage, which must have getClassSize()
        // bytes and suitable alignment; otherwise it comes from the heap.
        return place ? new (place) T(name) : new T(name);
    }

private:
    int m_typeId;
    std::wstring m_namespace;
    std::wstring m_class;
    const db::NodeDef* m_super;
    // Has to stay the last member: members are initialised in declaration order, and the registrar
    // receives the two strings above.
    db::NodeDefRegistrar m_registrar;
};

const RgbDef& rgbElement()
{
    static const RgbDef def(L"");
    return def;
}

const RgbDef& tintDef()
{
    static const RgbDef def(L"Tint");
    return def;
}

struct ItemDefHolder
{
    Def<Item, db::NodeDef> def{L"Item", &db::Node::Def()};
    ItemDefHolder() { def.addString(L"Label", 1, 0, 0, L"unnamed"); }
};

const db::NodeDef& itemDefinition()
{
    static const ItemDefHolder holder;
    return holder.def;
}

struct TestDBDefHolder
{
    Def<TestDB, db::DatabaseDef> def{L"TestDB", &db::Database::Def()};
    // Kept beside def because their addresses are registered with it, so all three share one
    // lifetime.
    db::TypedNodeContainerDef items{L"Items", &itemDefinition(), 0, 0};
    db::AttributeArrayDef colours{L"Colours", &rgbElement(), 0, 0, false};
    TestDBDefHolder()
    {
        def.addAttributeDef(&items, 1);
        def.addInt(L"Count", 2, 0, 0, 3, 0, 10);
        def.addFloat(L"Gain", 3, 0, 0, 1.0f, 0.7f, 2.0f);
        def.addString(L"Title", 4, 0, 0, L"");
        def.addBool(L"Flag", 5, 4, 0, false);
        def.addAttributeDef(&colours, 6);
        def.addCompound(&tintDef(), 7);
    }
};

const TestDBDefHolder& testDBDefinition()
{
    static const TestDBDefHolder holder;
    return holder;
}

} // namespace

RgbDef::RgbDef(const std::wstring& name) : db::CompoundAttributeDef(name, 0, 0)
{
    // Uses lowest() because min() is the smallest positive double and would shut out values such
    // as -2.5.
    constexpr double lowest = std::numeric_limits<double>::lowest();
    constexpr double highest = std::numeric_limits<double>::max();
    addDouble(L"Red", 0, 0, 0, 1.0, lowest, highest);
    addDouble(L"Green", 1, 0, 0, 1.0, lowest, highest);
    addDouble(L"Blue", 2, 0, 0, 1.0, lowest, highest);
}

db::CompoundAttribute* RgbDef::makeAttribute(db::CompoundAttribute* parent, void* place, int flag) const
{
    return place ? new (place) Rgb(this, parent, flag) : new Rgb(this, parent, flag);
}

Rgb::Rgb(const db::CompoundAttributeDef* definition, db::Attribute* parent, int flag)
    : db::CompoundAttribute(definition, parent, flag)
{
}

Item::Item(const std::wstring& name) : db::Node(name, &itemDefinition(), 0) {}

TestDB::TestDB(const std::wstring& name)
    : db::Database(name, &testDBDefinition().def, false, 64, 2048)
{
}

} // namespace testschema
