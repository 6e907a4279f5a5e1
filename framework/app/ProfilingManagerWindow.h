#pragma once

// The code profiler's panel: starts and stops capture, steps the profiler once per step
// period from the main loop, shows a chosen step's blocks as a tree, switches profiler
// contexts and their filters, and exports the selected blocks over all steps to
// <local user data>/ProfileDump.csv.

#include "framework/app/ORVCoreExport.h"
#include "framework/app/ProfilingModel.h"
#include "platform/kvwidgets/AppMainLoop.h"
#include "platform/kvwidgets/TreeControl.h"
#include "platform/kvwidgets/Window.h"

class wxButton;
class wxCheckBox;
class wxScrollBar;
class wxScrollEvent;
class wxTextCtrl;

namespace kvui {
class KVListControl;
class KVListEvent;
class KVTreeEvent;
} // namespace kvui

namespace ORV {

/// A tree row showing one profiler entry; it draws the Impact column itself.
class ORVCORE_API ProfilingManagerWindowTreeItem : public kvui::TreeItem
{
public:
    using kvui::TreeItem::TreeItem;
    void drawColumnItem(wxDC& dc, int column) override;
    KVutils::CodeProfilingEntry* getEntry() const { return static_cast<KVutils::CodeProfilingEntry*>(getUserData()); }
};

class ORVCORE_API ProfilingManagerWindow : public kvui::Panel, public kvui::AppMainLoopTimerClient
{
public:
    explicit ProfilingManagerWindow(wxWindow* parent);
    ~ProfilingManagerWindow() override;

    void onAppMainLoopTick(unsigned tick, float elapsedMs) override;
    unsigned getAppMainLoopTickPriority() const override { return 1000; }

    /// Where the export writes.
    static wxString dumpFilePath();

    // The controls, for tests and for the events a user sends.
    kvui::TreeControl* getTree() const { return m_tree; }
    kvui::KVListControl* getInfoList() const { return m_info; }
    kvui::KVListControl* getProfilersList() const { return m_profilers; }
    kvui::KVListControl* getFiltersList() const { return m_filters; }
    wxButton* getExportButton() const { return m_export; }
    wxButton* getStopButton() const { return m_stop; }
    wxButton* getCaptureButton() const { return m_capture; }
    wxButton* getClearButton() const { return m_clear; }
    wxButton* getPreviousButton() const { return m_previous; }
    wxButton* getNextButton() const { return m_next; }
    wxCheckBox* getAutoUpdate() const { return m_autoUpdate; }
    wxTextCtrl* getStepPeriodBox() const { return m_period; }
    wxTextCtrl* getStepIndexBox() const { return m_stepIndex; }
    unsigned getSelectedStep() const { return m_selectedStep; }
    bool isCapturing() const { return m_capturing; }

    /// What the buttons do.
    void onStopButtonClicked(wxCommandEvent& event);
    void onCaptureButtonClicked(wxCommandEvent& event);
    void onClearButtonClicked(wxCommandEvent& event);
    void onPreviousFrameButtonClicked(wxCommandEvent& event);
    void onNextFrameButtonClicked(wxCommandEvent& event);
    void onDumpSelectionButtonClicked(wxCommandEvent& event);
    void onStepIndexTextBoxChanged(wxCommandEvent& event);
    void updateControlsToSelectedStep();

private:
    void onProfilerTreeSelectionChange(kvui::KVTreeEvent& event);
    void onProfilersListBoxSelectionChange(kvui::KVListEvent& event);
    void onProfilersListBoxCheckBoxChanged(kvui::KVListEvent& event);
    void onProfilerFilterListBoxCheckBoxChanged(kvui::KVListEvent& event);
    void onFrameRangeScrollbarChanged(wxScrollEvent& event);
    void updateTransportEnableState();
    void propogateListBoxes();
    void updateFilterListBox();
    void syncProfilerTreeItemRecursively(kvui::TreeItem* row, KVutils::CodeProfilingEntry* entry);
    KVutils::CodeProfilingContext* selectedContext() const;

    kvui::TreeControl* m_tree = nullptr;
    wxCheckBox* m_autoUpdate = nullptr;
    kvui::KVListControl* m_info = nullptr;
    wxButton* m_export = nullptr;
    kvui::KVListControl* m_profilers = nullptr;
    kvui::KVListControl* m_filters = nullptr;
    wxButton* m_stop = nullptr;
    wxButton* m_capture = nullptr;
    wxButton* m_clear = nullptr;
    wxTextCtrl* m_period = nullptr;
    wxTextCtrl* m_stepIndex = nullptr;
    wxButton* m_previous = nullptr;
    wxScrollBar* m_scroll = nullptr;
    wxButton* m_next = nullptr;
    unsigned m_selectedStep = 0;
    bool m_capturing = false;
    ProfilingStepClock m_clock;
};

} // namespace ORV
