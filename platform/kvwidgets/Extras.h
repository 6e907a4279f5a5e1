#pragma once

// Smaller pieces: the colour swatch, the persistent double buffer, the drop target for
// files and text, the tool-edge panel and the splash window.

#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/Window.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/splash.h>

#include <array>

namespace kvui {

/// Shows one colour; editColour opens the colour dialog (with the shared custom colours)
/// and sends KVUI_EVT_COLOURCHANGED when the user picks another colour.
class KVWIDGETS_API KVColourSwatch : public Window
{
public:
    static constexpr int customColourCount = 16;

    KVColourSwatch(wxWindow* parent, wxWindowID id, const wxColour& colour = *wxBLACK,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(40, 20));

    const wxColour& getColour() const { return m_colour; }
    /// Changes the colour without an event.
    void setColour(const wxColour& colour);
    /// Opens the colour dialog; true when a colour was chosen.
    bool editColour();
    /// Sets the colour as if the user had chosen it (sends the event when it changed).
    void chooseColour(const wxColour& colour);

    static const std::array<wxColour, customColourCount>& getCustomColours();
    static void setCustomColour(int index, const wxColour& colour);

protected:
    wxSize DoGetBestSize() const override { return wxSize(40, 20); }

private:
    void onPaint(wxPaintEvent& event);
    wxColour m_colour;
};

/// A double buffer kept by a window between paints: draw into it after begin, then end
/// copies it to the target in one blit.
class KVWIDGETS_API KVFastBufferedDC : public wxMemoryDC
{
public:
    /// Starts a frame of `size` (the buffer grows as needed and is reused).
    void begin(const wxSize& size);
    /// Copies the frame to `target` at (0, 0) and releases the buffer for the next frame.
    void end(wxDC& target);

private:
    wxBitmap m_buffer;
    wxSize m_size;
};

/// Accepts a list of files or plain text dropped on a window.
class KVWIDGETS_API KVMultipleDropTarget : public wxDropTarget
{
public:
    KVMultipleDropTarget();
    /// Dropped files; true when taken.
    virtual bool onDropFiles(wxCoord x, wxCoord y, const wxArrayString& files);
    /// Dropped text; true when taken.
    virtual bool onDropText(wxCoord x, wxCoord y, const wxString& text);

    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult result) override;

private:
    wxDataObjectComposite* m_data;
    wxFileDataObject* m_files;
    wxTextDataObject* m_text;
};

/// A panel that draws an edge line along its top, to sit under a tool bar.
class KVWIDGETS_API KVToolEdgePanel : public Panel
{
public:
    KVToolEdgePanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

private:
    void onPaint(wxPaintEvent& event);
};

/// A splash picture shown for a time; `openSplash` (may be null) points at the global that
/// holds the open splash and is cleared when it closes.
class KVWIDGETS_API KVSplash : public wxSplashScreen
{
public:
    KVSplash(const wxBitmap& bitmap, int milliseconds, long windowStyle, KVSplash** openSplash);
    ~KVSplash() override;

private:
    KVSplash** m_openSplash;
};

} // namespace kvui
