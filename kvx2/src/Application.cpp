#include "kvx2/src/Application.h"

#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/NodeTemplate.h"
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Store.h"
#include "platform/kvutils/Format.h"

#include <cstdarg>

namespace kvx {

namespace {

// One buffer for every message, as the messages are logged on the owning thread only.
wchar_t g_logBuffer[2048];

void logV(int level, const wchar_t* format, va_list args)
{
    KVutils::BasicLogger* logger = db2::getLogger();
    if (logger == nullptr || format == nullptr)
        return;
    KVutils::formatV(g_logBuffer, 2048, format, args);
    logger->log(level, g_logBuffer);
}

const NodeTemplate* frameworkTemplate(const db2::NodeTemplate* t)
{
    return t != nullptr ? static_cast<const NodeTemplate*>(t->userData()) : nullptr;
}

} // namespace

void Application::logInformation(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(0, format, args);
    va_end(args);
}

void Application::logWarning(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(1, format, args);
    va_end(args);
}

void Application::logError(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(2, format, args);
    va_end(args);
}

void Application::logDebug(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(3, format, args);
    va_end(args);
}

Status Application::lookupNodeTemplate(unsigned typeId, const NodeTemplate*& out)
{
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    const NodeTemplate* found = registry != nullptr ? frameworkTemplate(registry->lookup(typeId)) : nullptr;
    if (found == nullptr)
        return Status::kFail;
    out = found;
    return Status::kSuccess;
}

Status Application::lookupNodeTemplate(const String& typeName, const NodeTemplate*& out)
{
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    const NodeTemplate* found = registry != nullptr ? frameworkTemplate(registry->lookup(typeName)) : nullptr;
    if (found == nullptr)
        return Status::kFail;
    out = found;
    return Status::kSuccess;
}

unsigned Application::lookupTypeId(const String& typeName)
{
    const NodeTemplate* t = nullptr;
    return lookupNodeTemplate(typeName, t) ? t->typeId() : 0xFFFFFFFFu;
}

String Application::lookupTypename(unsigned typeId)
{
    const NodeTemplate* t = nullptr;
    return lookupNodeTemplate(typeId, t) ? t->typeName() : String();
}

bool Application::isNodeTypeRegistered(unsigned typeId)
{
    const NodeTemplate* t = nullptr;
    return bool(lookupNodeTemplate(typeId, t));
}

bool Application::isNodeTypeRegistered(const String& typeName)
{
    const NodeTemplate* t = nullptr;
    return bool(lookupNodeTemplate(typeName, t));
}

Settings* Application::getLocalUserSettings()
{
    return g_application != nullptr ? g_application->getLocalUserSettings() : nullptr;
}

Settings* Application::getRoamingUserSettings()
{
    return g_application != nullptr ? g_application->getRoamingUserSettings() : nullptr;
}

Node* Application::getGlobalLocalSettingsNode()
{
    return g_application != nullptr ? g_application->getGlobalLocalSettingsNode() : nullptr;
}

Node* Application::getGlobalRoamingSettingsNode()
{
    return g_application != nullptr ? g_application->getGlobalRoamingSettingsNode() : nullptr;
}

Node* Application::getColourSettingsNode()
{
    return g_application != nullptr ? g_application->getColourSettingsNode() : nullptr;
}

} // namespace kvx
