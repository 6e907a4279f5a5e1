#pragma once

// Reads auto-complete API lines ("result name (parameters) description") into records.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

#include <string>
#include <vector>

namespace ORV {

class ORVCORE_API AutoCompleteTemplate
{
public:
    /// One loaded line.
    struct Record {
        std::wstring nameBefore;  ///< the name field before its "("
        std::wstring nameAfter;   ///< the name field after its ")"
        std::wstring nameBetween; ///< the name field between them
        std::wstring parameters;
        std::wstring result;
        std::wstring description;
    };
    struct ShortRecord {
        std::wstring texts[4];
    };

    AutoCompleteTemplate();
    virtual ~AutoCompleteTemplate();

    /// Reads the UTF-8 file line by line; false, changing nothing, when it cannot be opened.
    virtual bool load(const wxString& path);
    virtual bool load(const std::vector<std::wstring>& lines);
    virtual bool isLoaded() const { return m_loaded; }
    /// Empties the records (the loaded flag stays).
    void clear();

    const std::vector<Record>& records() const { return m_records; }
    const std::vector<ShortRecord>& shortRecords() const { return m_shortRecords; }

    /// Parses one line; false for an empty one.
    static bool parseLine(const std::wstring& line, Record& record);

private:
    void loadLine(const std::wstring& line);

    std::vector<Record> m_records;
    std::vector<ShortRecord> m_shortRecords; // nothing fills these
    bool m_loaded = false;
};

} // namespace ORV
