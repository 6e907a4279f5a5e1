#pragma once

// The toolkit for a benchmark that makes windows: started before the benchmarks run, with an
// event loop of its own so pending paints and shows can be let through, ended after them.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdio>

/// Lets pending events (paints, shows, deferred deletions) run.
inline void pump()
{
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
}

class BenchGui
{
public:
    /// Starts the toolkit; started() is false, with a message on stderr, without a display.
    explicit BenchGui(char* programName)
    {
        wxApp::SetInstance(new wxApp());
        m_argv[0] = programName;
        if (!wxEntryStart(m_argc, m_argv) || !wxTheApp->CallOnInit()) {
            std::fprintf(stderr, "no display: run under xvfb-run\n");
            return;
        }
        m_loop = new wxGUIEventLoop();
        wxEventLoopBase::SetActive(m_loop);
        m_started = true;
    }
    ~BenchGui()
    {
        if (!m_started)
            return;
        if (m_frame != nullptr)
            m_frame->Destroy();
        pump();
        wxEventLoopBase::SetActive(nullptr);
        delete m_loop;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    BenchGui(const BenchGui&) = delete;
    BenchGui& operator=(const BenchGui&) = delete;

    bool started() const { return m_started; }

    /// A frame shown at the screen's top-left corner for the measured windows; destroyed
    /// before the toolkit ends.
    wxFrame* showFrame(const wxSize& size)
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), size);
        m_frame->Show();
        pump();
        return m_frame;
    }

private:
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    wxGUIEventLoop* m_loop = nullptr;
    wxFrame* m_frame = nullptr;
    bool m_started = false;
};
