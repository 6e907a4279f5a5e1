#include "platform/kvwidgets/FocusReliantWindow.h"

namespace kvui {

// Defined here so the interface's type information lives in one library.
FocusReliantWindow::~FocusReliantWindow() = default;

} // namespace kvui
