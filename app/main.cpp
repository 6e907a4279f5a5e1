#include "app/shell/qScopeApp.h"
#include "app/shell/qScopeConnectRequest.h"
#include "platform/kvwidgets/KVMessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

wxIMPLEMENT_APP_NO_MAIN(qScopeApp);

namespace {

const char* const helpText =
    "Usage: qScope3 [-nosplash]\n"
    "\n"
    "Watches and debugs the physically simulated characters of a running game.\n"
    "\n"
    "Switches:\n"
    "  -nosplash   start without the splash picture (also set by a file named\n"
    "              \"nosplash.on\" in the program's folder)\n"
    "  --help      show this text and exit\n"
    "\n"
    "The runtime is reached on TCP port 27014 of the host in the \"qScope-TargetIP\"\n"
    "setting (default localhost); the environment variable QSCOPE_RUNTIME_PORT\n"
    "overrides the port.\n";

} // namespace

int main(int argc, char** argv)
{
    // A launcher may ask for a connection at once: the signal must never end the program.
    qScopeConnectRequest::catchSignal();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(helpText, stdout);
            return 0;
        }
    }
    // Unattended runs (scripted checks, CI) print message boxes instead of waiting on them.
    if (std::getenv("QSCOPE_UNATTENDED") != nullptr) {
        kvui::setMessageBoxHandler([](const wxString& text, const wxString& caption, long) {
            std::fprintf(stderr, "[%s] %s\n", caption.utf8_str().data(), text.utf8_str().data());
            return int(wxOK);
        });
    }
    return wxEntry(argc, argv);
}
