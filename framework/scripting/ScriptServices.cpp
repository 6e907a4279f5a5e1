/*
 * Hands out one lazily built services record and whatever logger the global record holds now.
 */
#include "framework/scripting/ScriptServices.h"

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"

namespace ORV {

ScriptServices& scriptServices()
{
    static ScriptServices services;
    return services;
}

KVutils::BasicLogger* frameworkLogger() { return gORV.logger; }

} // namespace ORV
