#pragma once

// The "Session" panel: a notebook of three pages about the whole capture. "Game Log" lists
// the runtime's log lines of the decoded frame and the cached ones; "Memory" the runtime's
// memory-usage records with a calculator for the selected rows; "String Cache" the
// capture's string table by token.

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "app/shell/qScopeNetLogPanel.h"
#include "app/shell/qScopeSessionModels.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/Window.h"

#include <cstdint>
#include <optional>

class wxTextCtrl;
namespace kvui {
class Button;
class KVStaticText;
class Notebook;
} // namespace kvui

class qScopeSPGameLog : public kvui::Panel, public qScopePlaybackObserver, public qScopeNetBufferObserver
{
public:
    /// Opens a source file at a line (the editor bridge); null: double clicks do nothing.
    using SourceOpener = void (*)(const wxString& path, int line);

    explicit qScopeSPGameLog(wxWindow* parent);
    ~qScopeSPGameLog() override;

    /// kind 1 warning, 2 error, else plain; source null for none.
    void addLogLine(int kind, const wchar_t* text, const wchar_t* source, int line, bool cached);

    void onFrameBegin(std::uint32_t frame) override;
    void onFrameDecoded(std::uint32_t frame) override;
    void onFrameDecodedLate(std::uint32_t) override {}
    void onBufferReset(qScopeNetBuffer*) override;
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override {}
    void onActiveColourSchemeChanged() override;

    /// What a double click on a row of a list does.
    void activateLine(kvui::KVListControl* list, long item);
    static void setSourceOpener(SourceOpener opener);

    kvui::KVListControl* perFrameList() const { return m_perFrame; }
    kvui::KVListControl* cachedList() const { return m_cached; }
    const session::GameLog& model() const { return m_model; }
    const kvui::KVColumnItemAttr& warningAttr() const { return m_colours.warning; }
    const kvui::KVColumnItemAttr& errorAttr() const { return m_colours.error; }

private:
    void refill();
    void addRow(kvui::KVListControl* list, const session::LogLine& line);

    session::GameLog m_model;
    kvui::KVListControl* m_perFrame = nullptr;
    kvui::KVListControl* m_cached = nullptr;
    // The per-frame list is emptied when a frame begins and refilled as it decodes: frozen in
    // between, it repaints at the frame's end, and only when what it shows changed.
    std::optional<kvui::WindowFreezer> m_frameFreeze;
    LogLineColours m_colours;
};

class qScopeSPMemory : public kvui::Panel, public qScopePlaybackObserver, public qScopeNetBufferObserver
{
public:
    explicit qScopeSPMemory(wxWindow* parent);
    ~qScopeSPMemory() override;

    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t frame) override;
    void onFrameDecodedLate(std::uint32_t) override {}
    void onBufferReset(qScopeNetBuffer*) override;
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override {}

    /// Recomputes the total and the product from the selection and the multiplier.
    void updateTotals();
    /// The multiplier (at least 1), and one step up or down as its arrows do.
    int multiplier() const;
    void setMultiplier(int value);
    void stepMultiplier(int step);

    kvui::KVListControl* list() const { return m_list; }
    kvui::Button* multiplierUp() const { return m_up; }
    kvui::Button* multiplierDown() const { return m_down; }
    wxString selectedTotalText() const;
    wxString productText() const;
    kvui::KVStaticText* productLabel() const { return m_product; }

private:
    session::MemoryList m_model;
    kvui::KVListControl* m_list = nullptr;
    kvui::KVStaticText* m_total = nullptr;
    // The spinner: the value and its two arrows.
    wxTextCtrl* m_multiplier = nullptr;
    kvui::Button* m_up = nullptr;
    kvui::Button* m_down = nullptr;
    kvui::KVStaticText* m_product = nullptr;
};

class qScopeSPStrings : public kvui::Panel, public qScopeNetBufferObserver
{
public:
    explicit qScopeSPStrings(wxWindow* parent);
    ~qScopeSPStrings() override;

    void onBufferReset(qScopeNetBuffer*) override;
    void onBufferLoaded(qScopeNetBuffer*) override;
    void onBufferChanged(qScopeNetBuffer*) override {}

    kvui::KVListControl* list() const { return m_list; }

private:
    kvui::KVListControl* m_list = nullptr;
};

class qScopeSessionPanel : public kvui::Panel
{
public:
    static constexpr const wchar_t* windowName = L"qScopeSessionPanel";

    explicit qScopeSessionPanel(wxWindow* parent);
    ~qScopeSessionPanel() override;
    qScopeSessionPanel(const qScopeSessionPanel&) = delete;
    qScopeSessionPanel& operator=(const qScopeSessionPanel&) = delete;

    /// Creates the three pages, once (start-up calls it after the layout is built).
    void addPages();

    kvui::Notebook* notebook() const { return m_notebook; }
    qScopeSPGameLog* gameLog() const { return m_gameLog; }
    qScopeSPMemory* memory() const { return m_memory; }
    qScopeSPStrings* strings() const { return m_strings; }

private:
    kvui::Notebook* m_notebook = nullptr;
    qScopeSPGameLog* m_gameLog = nullptr;
    qScopeSPMemory* m_memory = nullptr;
    qScopeSPStrings* m_strings = nullptr;
};

/// The session panel the layout made; null while none exists.
extern qScopeSessionPanel* gSessionPanel;
