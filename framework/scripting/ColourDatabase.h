#pragma once

// The colour database: every colour scheme, every named display item with one colour per
// scheme, the colour picker's custom colours, the active scheme and the gamma correction.
// Its namespace, class ids and attribute names identify its content in the colour files.

#include "framework/app/ORVCoreExport.h"
#include "platform/kvdatabase/Database.h"

#include <string>

namespace ColourManagerData {

class ColourDef;
class ColourSchemeDef;
class DisplayItemDef;
class ColourDBDef;

/// Red, green and blue in 0 to 1, gamma-encoded by the colour manager; a fresh one is white.
class ORVCORE_API Colour : public db::CompoundAttribute
{
public:
    Colour(const db::CompoundAttributeDef* definition, db::Attribute* parent, int flag);

    db::DoubleAttribute& red() const { return *m_red; }
    db::DoubleAttribute& green() const { return *m_green; }
    db::DoubleAttribute& blue() const { return *m_blue; }

private:
    db::DoubleAttribute* m_red;
    db::DoubleAttribute* m_green;
    db::DoubleAttribute* m_blue;
};

class ORVCORE_API ColourDef : public db::CompoundAttributeDef
{
public:
    ColourDef(const std::wstring& name, int option, int reserved);
    db::CompoundAttribute* makeAttribute(db::CompoundAttribute* parent, void* place, int flag) const override;
};

/// A colour scheme; its name is the node's name.
class ORVCORE_API ColourScheme : public db::Node
{
public:
    static int TypeID;
    static const std::wstring NamespaceID;
    static const std::wstring ClassID;
    static const ColourSchemeDef* Def;
    static const db::NodeDef* SuperDef;
    static constexpr bool Abstract = false;

    ColourScheme();
    ColourScheme(const std::wstring& name, const db::NodeDef* definition, int flag);
};

/// A named display item with its colour per scheme (entry i for scheme i).
class ORVCORE_API DisplayItem : public db::Node
{
public:
    static int TypeID;
    static const std::wstring NamespaceID;
    static const std::wstring ClassID;
    static const DisplayItemDef* Def;
    static const db::NodeDef* SuperDef;
    static constexpr bool Abstract = false;

    DisplayItem();
    DisplayItem(const std::wstring& name, const db::NodeDef* definition, int flag);

    db::StringAttribute& displayName() const { return *m_displayName; }
    db::StringAttribute& group() const { return *m_group; }
    Colour& defaultColour() const { return *m_defaultColour; }
    /// May hold fewer entries than there are schemes: the others use the default colour.
    db::TypedAttributeArray<Colour>& colours() const { return *m_colours; }
    Colour& colour(std::size_t scheme) const { return m_colours->elementAs<Colour>(scheme); }

private:
    db::StringAttribute* m_displayName;
    db::StringAttribute* m_group;
    Colour* m_defaultColour;
    db::TypedAttributeArray<Colour>* m_colours;
};

class ORVCORE_API ColourDB : public db::Database
{
public:
    static int TypeID;
    static const std::wstring NamespaceID;
    static const std::wstring ClassID;
    static const ColourDBDef* Def;
    static const db::NodeDef* SuperDef;
    static constexpr bool Abstract = false;

    ColourDB();
    ColourDB(const std::wstring& name, const db::NodeDef* definition, bool flag);

    /// The colour picker's custom colours (at most 16 used), stored without gamma.
    db::TypedAttributeArray<Colour>& customColours() const { return *m_customColours; }
    db::TypedNodeContainer<ColourScheme>& colourSchemes() const { return *m_colourSchemes; }
    db::TypedNodeContainer<DisplayItem>& displayItems() const { return *m_displayItems; }
    /// Index of the active scheme in colourSchemes(); -1 for none.
    db::IntAttribute& activeScheme() const { return *m_activeScheme; }
    db::FloatAttribute& gammaCorrection() const { return *m_gammaCorrection; }

    ColourScheme& scheme(std::size_t i) const { return m_colourSchemes->nodeAs<ColourScheme>(i); }
    DisplayItem& item(std::size_t i) const { return m_displayItems->nodeAs<DisplayItem>(i); }

private:
    db::TypedAttributeArray<Colour>* m_customColours;
    db::TypedNodeContainer<ColourScheme>* m_colourSchemes;
    db::TypedNodeContainer<DisplayItem>* m_displayItems;
    db::IntAttribute* m_activeScheme;
    db::FloatAttribute* m_gammaCorrection;
};

} // namespace ColourManagerData
