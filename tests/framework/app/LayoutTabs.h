#pragma once

#include "framework/app/LayoutManager.h"
#include "framework/app/LayoutNotebook.h"

#include <vector>

namespace layouttest {

/// Names of the tabs of the notebook that shows a window (empty when hidden).
inline std::vector<wxString> tabsWith(const ORV::LayoutManager& manager, const wxString& name)
{
    std::vector<wxString> tabs;
    if (ORV::KVAuiNotebook* notebook = manager.getNotebookOfWindow(manager.getWindow(name)))
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            tabs.push_back(notebook->GetPageText(i));
    return tabs;
}

} // namespace layouttest
