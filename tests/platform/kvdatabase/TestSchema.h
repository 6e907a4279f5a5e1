/*
 * Declares typed access to attributes that the database library stores: the accessors fetch an
 * attribute by number and cast it, and the classes add no fields of their own. Numbers and types
 * must agree with the definitions in the source file, since static_cast checks neither.
 */
#pragma once

// A small schema in the shape real users give the database: a database class with a node
// container, values of each kind, and an array of colour compounds.

#include "platform/kvdatabase/Database.h"

namespace testschema {

class Rgb : public db::CompoundAttribute
{
public:
    Rgb(const db::CompoundAttributeDef* definition, db::Attribute* parent, int flag);
    db::DoubleAttribute& red() const { return *static_cast<db::DoubleAttribute*>(getAttribute(0)); }
    db::DoubleAttribute& green() const { return *static_cast<db::DoubleAttribute*>(getAttribute(1)); }
    db::DoubleAttribute& blue() const { return *static_cast<db::DoubleAttribute*>(getAttribute(2)); }
};

// Describes both the elements of the colour array and the single tint, through a separate instance
// for each.
class RgbDef : public db::CompoundAttributeDef
{
public:
    explicit RgbDef(const std::wstring& name);
    // Creates an Rgb and not a plain compound, which is what makes the casts to Rgb valid.
    db::CompoundAttribute* makeAttribute(db::CompoundAttribute* parent, void* place, int flag) const override;
};

class Item : public db::Node
{
public:
    explicit Item(const std::wstring& name = db::EmptyString);
    // The accessor is const, but the reference it returns can still be written through.
    db::StringAttribute& label() const { return *static_cast<db::StringAttribute*>(getAttribute(1)); }
};

class TestDB : public db::Database
{
public:
    explicit TestDB(const std::wstring& name = db::EmptyString);
    db::TypedNodeContainer<Item>& items() const { return *static_cast<db::TypedNodeContainer<Item>*>(getAttribute(1)); }
    db::IntAttribute& count() const { return *static_cast<db::IntAttribute*>(getAttribute(2)); }
    db::FloatAttribute& gain() const { return *static_cast<db::FloatAttribute*>(getAttribute(3)); }
    db::StringAttribute& title() const { return *static_cast<db::StringAttribute*>(getAttribute(4)); }
    db::BoolAttribute& flag() const { return *static_cast<db::BoolAttribute*>(getAttribute(5)); }
    db::TypedAttributeArray<Rgb>& colours() const { return *static_cast<db::TypedAttributeArray<Rgb>*>(getAttribute(6)); }
    Rgb& tint() const { return *static_cast<Rgb*>(getAttribute(7)); }
};

} // namespace testschema
