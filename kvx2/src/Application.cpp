/*
 * Offers static entry points that keep no state of their own beyond one log buffer. Calls about
 * databases, scenes, commands, modules and plugins are forwarded to g_application, and while that
 * pointer is null they give a neutral answer: null, zero, false, an empty object or a failure
 * status. Node type look-ups go to the node registry instead and do not need the host. Log calls
 * format into the shared buffer and pass the text to the attribute database's logger. Shorter
 * command overloads fill in missing arguments and end in one full overload that reaches the host.
 */
#include "kvx2/src/Application.h"
#include "kvx2/src/Scene.h"

#include "kvx2/src/Command.h"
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

// Shared tail of the four log methods, which differ in the level they pass: 0 information, 1
// warning, 2 error, 3 debug. It leaves va_end to the caller that did va_start.
void logV(int level, const wchar_t* format, va_list args)
{
    KVutils::BasicLogger* logger = db2::getLogger();
    // Tested before the arguments are read, so without a logger no formatting is done and the
    // buffer keeps its last text.
    if (logger == nullptr || format == nullptr)
        return;
    // The size is in characters, not bytes, and must stay equal to the length of g_logBuffer.
    KVutils::formatV(g_logBuffer, 2048, format, args);
    // The logger receives a pointer into the shared buffer, so the text holds only until the next
    // message is formatted.
    logger->log(level, g_logBuffer);
}

// Gets this library's template back from the untyped user pointer of the database's template. The
// cast is unchecked, so that pointer must hold a kvx NodeTemplate. A database template with a null
// user pointer gives null and therefore counts as not registered in the look-ups below.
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
    // The early returns in logV come back here too, so va_end runs for dropped messages as well.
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

// A missing registry, an unknown id and a template without a framework object all end in the same
// kFail, so the caller can't tell them apart.
Status Application::lookupNodeTemplate(unsigned typeId, const NodeTemplate*& out)
{
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    const NodeTemplate* found = registry != nullptr ? frameworkTemplate(registry->lookup(typeId)) : nullptr;
    if (found == nullptr)
        return Status::kFail;
    // Written after the last test, which lets callers preset the variable and keep that value on
    // failure.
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

// The status converts to true on success, so t is dereferenced only after the look-up has filled
// it.
unsigned Application::lookupTypeId(const String& typeName)
{
    const NodeTemplate* t = nullptr;
    return lookupNodeTemplate(typeName, t) ? t->typeId() : 0xFFFFFFFFu;
}

// The empty string is the failure answer; use isNodeTypeRegistered when a plain yes or no is
// wanted.
String Application::lookupTypename(unsigned typeId)
{
    const NodeTemplate* t = nullptr;
    return lookupNodeTemplate(typeId, t) ? t->typeName() : String();
}

bool Application::isNodeTypeRegistered(unsigned typeId)
{
    const NodeTemplate* t = nullptr;
    // The conversion is spelled out because the function returns a plain bool; the template found
    // is thrown away.
    return bool(lookupNodeTemplate(typeId, t));
}

bool Application::isNodeTypeRegistered(const String& typeName)
{
    const NodeTemplate* t = nullptr;
    return bool(lookupNodeTemplate(typeName, t));
}

// The pattern for the forwarders below: test g_application on each call and don't cache it, so
// they follow the host as it comes and goes.
Settings* Application::getLocalUserSettings()
{
    return g_application != nullptr ? g_application->getLocalUserSettings() : nullptr;
}

UIServices* Application::getUIServices() { return g_application != nullptr ? g_application->getUIServices() : nullptr; }
String Application::getRootDirectory() { return g_application != nullptr ? g_application->getRootDirectory() : String(); }
String Application::getResourcesPath() { return g_application != nullptr ? g_application->getResourcesPath() : String(); }
String Application::getWidgetShadersPath() { return g_application != nullptr ? g_application->getWidgetShadersPath() : String(); }

void Application::enableLogging(bool on)
{
    if (g_application != nullptr)
        g_application->enableLogging(on);
}

// Null can also mean that there is no host yet, so it does not prove that the name is
// unregistered.
Tool* Application::createTool(const wchar_t* name)
{
    return g_application != nullptr ? g_application->createTool(name) : nullptr;
}

Database* Application::createDatabase(const String& name, const String& fileName, unsigned flags)
{
    return g_application != nullptr ? g_application->createDatabase(name, fileName, flags) : nullptr;
}

Settings* Application::createSettingsDatabase(const String& name, const String& fileName)
{
    return g_application != nullptr ? g_application->createSettingsDatabase(name, fileName) : nullptr;
}

// Without a host the pointer is neither used nor freed.
void Application::destroyDatabase(Database* database)
{
    if (g_application != nullptr)
        g_application->destroyDatabase(database);
}

void Application::destroySettingsDatabase(Settings* settings)
{
    if (g_application != nullptr)
        g_application->destroySettingsDatabase(settings);
}

Database* Application::getDatabase(std::size_t index) { return g_application != nullptr ? g_application->getDatabase(index) : nullptr; }

// When there is no host the && stops early and index keeps the caller's value, so read it only
// after a true result.
bool Application::findDatabaseIndex(const Database* database, unsigned& index)
{
    return g_application != nullptr && g_application->findDatabaseIndex(database, index);
}

// Zero without a host means that a loop from 0 to numDatabases() simply does not run.
std::size_t Application::numDatabases() { return g_application != nullptr ? g_application->numDatabases() : 0; }
Scene* Application::createScene(const String& name, const String& fileName, unsigned flags)
{
    return g_application != nullptr ? g_application->createScene(name, fileName, flags) : nullptr;
}

void Application::destroyScene(Scene* scene)
{
    if (g_application != nullptr)
        g_application->destroyScene(scene);
}

Scene* Application::getScene(std::size_t index) { return g_application != nullptr ? g_application->getScene(index) : nullptr; }
// Uses the host's getScene overload that takes a name; the index overload is wrapped just above
// under the same host name.
Scene* Application::getSceneByName(const String& name) { return g_application != nullptr ? g_application->getScene(name) : nullptr; }

bool Application::findSceneIndex(const Scene* scene, unsigned& index)
{
    return g_application != nullptr && g_application->findSceneIndex(scene, index);
}

std::size_t Application::numScenes() { return g_application != nullptr ? g_application->numScenes() : 0; }
Viewport* Application::getViewport(std::size_t index) { return g_application != nullptr ? g_application->getViewport(index) : nullptr; }

Module* Application::createModule(const String& moduleId, unsigned dataVersion)
{
    return g_application != nullptr ? g_application->createModule(moduleId, dataVersion) : nullptr;
}

// Without a host the answer is kFail_moduleNotFound, where other forwarders give plain kFail, so
// code that tests for a particular status must allow for both.
Status Application::destroyModule(Module* module)
{
    return g_application != nullptr ? g_application->destroyModule(module) : Status(Status::kFail_moduleNotFound);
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

CallbackManager* Application::getCallbackManager()
{
    return g_application != nullptr ? g_application->getCallbackManager() : nullptr;
}

ScriptManager* Application::getScriptManager()
{
    return g_application != nullptr ? g_application->getScriptManager() : nullptr;
}

// The selection pointer is passed on as it is, so a null one reaches the host as null.
Status Application::runCommand(const String& nameSpace, const String& name, Database* database,
                               const SelectionList* selection)
{
    return runCommand(nameSpace, name, database, selection, String());
}

Status Application::runCommand(const String& nameSpace, const String& name, Database* database,
                               const SelectionList* selection, const String& text)
{
    return g_application != nullptr ? g_application->runCommand(nameSpace, name, database, selection, text)
                                    : Status(Status::kFail);
}

bool Application::canRunCommand(const String& nameSpace, const String& name, Database* database,
                                const SelectionList* selection)
{
    return canRunCommand(nameSpace, name, database, selection, String());
}

bool Application::canRunCommand(const String& nameSpace, const String& name, Database* database,
                                const SelectionList* selection, const String& text)
{
    return g_application != nullptr && g_application->canRunCommand(nameSpace, name, database, selection, text);
}

// The String() argument picks the overload that takes a scene and a text, and that one collects
// the selection.
Status Application::runCommand(const String& nameSpace, const String& name, Scene* scene)
{
    return runCommand(nameSpace, name, scene, String());
}

Status Application::runCommand(const String& nameSpace, const String& name, Scene* scene, const String& text)
{
    // A snapshot on the stack: it lives until the command returns, so a command must not keep its
    // address for later.
    SelectionList selection;
    if (scene != nullptr)
        scene->getSelectionList(selection);
    // Scene derives from Database, and a null scene stays null through the cast. The host then
    // gets a null database together with a freshly constructed selection, not a null selection
    // pointer.
    return runCommand(nameSpace, name, static_cast<Database*>(scene), &selection, text);
}

bool Application::canRunCommand(const String& nameSpace, const String& name, Scene* scene)
{
    return canRunCommand(nameSpace, name, scene, String());
}

// Takes its own snapshot, separate from the one in runCommand. If the selection changes between
// asking and running, the earlier answer may no longer apply.
bool Application::canRunCommand(const String& nameSpace, const String& name, Scene* scene, const String& text)
{
    SelectionList selection;
    if (scene != nullptr)
        scene->getSelectionList(selection);
    return canRunCommand(nameSpace, name, static_cast<Database*>(scene), &selection, text);
}

// With no host the iterator is left as it was, so construct it in a state that is valid to read.
void Application::findCommands(const NodeTemplate* start, CommandIterator& iterator)
{
    if (g_application != nullptr)
        g_application->findCommands(start, iterator);
}

// Turns the id into a template and continues in the overload above, so an unknown id and a missing
// host both leave the iterator alone.
void Application::findCommands(unsigned typeId, CommandIterator& iterator)
{
    const NodeTemplate* found = nullptr;
    if (lookupNodeTemplate(typeId, found) && found != nullptr)
        findCommands(found, iterator);
}

Commands Application::findAssociatedCommands(const Nodes& nodes)
{
    return g_application != nullptr ? g_application->findAssociatedCommands(nodes) : Commands();
}

// kNoTypeId and the empty path stand for a command without a settings node; the full version below
// does the work.
Status Application::registerScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                            ScriptCallback* callback, const UIntArray& argTypes)
{
    return registerScriptedCommandWithSettings(nameSpace, name, docString, callback, argTypes, kNoTypeId, L"");
}

Status Application::registerScriptedCommandWithSettings(const wchar_t* nameSpace, const wchar_t* name,
                                                        const wchar_t* docString, ScriptCallback* callback,
                                                        const UIntArray& argTypes, unsigned settingsNodeTypeId,
                                                        const wchar_t* settingsNodePath)
{
    // The order changes here: the host takes the argument types before the callback, while this
    // class takes the callback first. Keep both orders in mind when adding a parameter.
    return g_application != nullptr ? g_application->registerScriptedCommand(nameSpace, name, docString, argTypes,
                                                                             callback, settingsNodeTypeId,
                                                                             settingsNodePath)
                                    : Status(Status::kFail);
}

Status Application::overrideScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                            ScriptCallback* callback, const UIntArray& argTypes)
{
    return overrideScriptedCommandWithSettings(nameSpace, name, docString, callback, argTypes, kNoTypeId, L"");
}

Status Application::overrideScriptedCommandWithSettings(const wchar_t* nameSpace, const wchar_t* name,
                                                        const wchar_t* docString, ScriptCallback* callback,
                                                        const UIntArray& argTypes, unsigned settingsNodeTypeId,
                                                        const wchar_t* settingsNodePath)
{
    // The same swap of callback and argument types as in registration.
    return g_application != nullptr ? g_application->overrideScriptedCommand(nameSpace, name, docString, argTypes,
                                                                             callback, settingsNodeTypeId,
                                                                             settingsNodePath)
                                    : Status(Status::kFail);
}

// A static of HostApplication, so it needs no host object and can be called before one exists.
const ScriptArgs* Application::ScriptedCommandsSignature()
{
    return HostApplication::ScriptedCommandsSignature();
}

// kFail also covers the case of no host, so a failure does not by itself mean that the file at
// path could not be loaded.
Status Application::loadPlugin(const String& path)
{
    return g_application != nullptr ? g_application->loadPlugin(path) : Status(Status::kFail);
}

Status Application::unloadPlugin(const String& path)
{
    return g_application != nullptr ? g_application->unloadPlugin(path) : Status(Status::kFail);
}

// False without a host, in line with loadPlugin failing in that state.
bool Application::isPluginLoaded(const String& path)
{
    return g_application != nullptr && g_application->isPluginLoaded(path);
}

// Nothing is remembered here when the host is missing; a folder given too early has to be added
// again once the host exists.
Status Application::addPluginDirectory(const String& folder)
{
    return g_application != nullptr ? g_application->addPluginDirectory(folder) : Status(Status::kFail);
}

Status Application::removePluginDirectory(const String& folder)
{
    return g_application != nullptr ? g_application->removePluginDirectory(folder) : Status(Status::kFail);
}

} // namespace kvx
