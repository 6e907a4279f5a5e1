// The reference of the start-up bench: the least a wx program with a GL view does before its
// window shows. A frame holding a GL canvas with its context is shown, and the program ends
// once the main loop has run (the window is mapped by then).

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>

namespace {

class BareWindowApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare window", wxDefaultPosition, wxSize(1024, 768));
        wxGLAttributes attributes;
        attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
        auto* canvas = new wxGLCanvas(frame, attributes);
        m_context = new wxGLContext(canvas);
        frame->Show();
        CallAfter([frame] { frame->Close(true); });
        return true;
    }

    int OnExit() override
    {
        delete m_context;
        return wxApp::OnExit();
    }

private:
    wxGLContext* m_context = nullptr;
};

} // namespace

wxIMPLEMENT_APP(BareWindowApp);
