#pragma once

// The picture at the top of the target selector; a double-click turns it into an animated
// field of coloured dots (qScopeBannerModel) for the rest of the window's life.

#include "app/shell/dialogs/qScopeBannerModel.h"
#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/Window.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/timer.h>

#include <array>
#include <memory>

class qScopeBanner : public kvui::Window
{
public:
    /// Takes the picture over (it may be null); the given size becomes the minimum size.
    qScopeBanner(wxWindow* parent, wxBitmap* picture, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
    ~qScopeBanner() override;

    const qScopeBannerModel& model() const { return m_model; }
    bool hasPicture() const { return m_picture != nullptr; }
    /// What a double-click does: restart the animation and its 16 ms timer.
    void startAnimation();
    /// One animation tick (the timer's handler).
    void animate();
    /// Draws what a paint shows (the picture, or the dots once animating) into `target`.
    void draw(wxDC& target);

protected:
    wxSize DoGetBestSize() const override;

private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onTimer(wxTimerEvent& event);
    void onDoubleClick(wxMouseEvent& event);

    std::unique_ptr<wxBitmap> m_picture;
    kvui::KVFastBufferedDC m_buffer;
    wxTimer m_timer;
    qScopeBannerModel m_model;
    std::array<wxBrush, 64> m_brushes;

    wxDECLARE_CLASS(qScopeBanner);
};
