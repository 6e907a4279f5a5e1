#include "framework/scripting/ScriptServices.h"

namespace ORV {

ScriptServices& scriptServices()
{
    static ScriptServices services;
    return services;
}

KVutils::BasicLogger* frameworkLogger() { return scriptServices().logger; }

} // namespace ORV
