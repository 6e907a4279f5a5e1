#include "framework/app/Logger.h"

namespace ORV {

// Level events need the script manager's named events; until they exist there is
// nothing to raise.
void Logger::raiseLevelEvent(int, const std::wstring&)
{
}

void Logger::registerWithScripting()
{
}

} // namespace ORV
