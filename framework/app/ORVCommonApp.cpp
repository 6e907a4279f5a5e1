#include "framework/app/ORVCommonApp.h"

#include <wx/evtloop.h>

namespace ORV {

// The heap setting of the original platform has no counterpart here.
ORVCommonApp::ORVCommonApp() = default;

ORVCommonApp::~ORVCommonApp() = default;

void ORVCommonApp::ExitMainLoop()
{
    wxEventLoopBase* loop = GetMainLoop();
    if (loop != nullptr && loop->IsRunning())
        loop->Exit(m_exitCode);
}

} // namespace ORV
