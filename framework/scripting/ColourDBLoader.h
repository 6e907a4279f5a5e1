#pragma once

// Reads a colour file into the colour database. Files of the current format load as the
// database library loads them; the elements of an older file are turned into schemes,
// display items, the active scheme, the gamma correction and custom colours here.

#include "framework/app/ORVCoreExport.h"
#include "framework/scripting/ColourDatabase.h"

#include "platform/kvdatabase/XmlIO.h"

namespace ORV {

class ORVCORE_API ColourDBLoader : public db::ORVdb1BackwardsCompatibleLoader
{
public:
    /// database: the colour database the older-format elements fill.
    ColourDBLoader(KVutils::FileInputStream& stream, int option, void* resolver, ColourManagerData::ColourDB* database);
    ColourDBLoader(std::string text, int option, void* resolver, ColourManagerData::ColourDB* database);

protected:
    /// "colourscheme" and "displayitem" start a node of their kind in the database (kept in
    /// the element's slot); any other element is left alone.
    bool handleLegacyElementEnter(db::XMLElement& element) override;
    /// Fills the node kept in the element's slot, or the database for "colourschemes" and
    /// "customcolours", from the element's children.
    void handleLegacyElementExit(db::XMLElement& element) override;

private:
    ColourManagerData::ColourDB* m_database;
};

} // namespace ORV
