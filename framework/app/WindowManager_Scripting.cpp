#include "framework/app/WindowManager.h"

namespace ORV {

// app.idleCallBack and app.refreshWindows need the script manager's state; until it
// exists there is nothing to register.
void WindowManager::registerLuaFunctions()
{
}

} // namespace ORV
