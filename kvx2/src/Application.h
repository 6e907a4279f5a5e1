#pragma once

// The stateless facade over the host object: logging and look-ups for the whole library.

#include "kvx2/src/Status.h"
#include "platform/kvx2foundation/Types.h"

namespace kvx {

class Node;
class NodeTemplate;
class Settings;

class KVX2_API Application
{
public:
    /// printf-style messages (Windows meanings, see the project formatter), at most 2047
    /// characters, logged through the attribute database's logger; dropped without one.
    static void logInformation(const wchar_t* format, ...);
    static void logWarning(const wchar_t* format, ...);
    static void logError(const wchar_t* format, ...);
    static void logDebug(const wchar_t* format, ...);

    /// kSuccess and the template, or kFail leaving `out` untouched.
    static Status lookupNodeTemplate(unsigned typeId, const NodeTemplate*& out);
    static Status lookupNodeTemplate(const String& typeName, const NodeTemplate*& out);
    /// The type id of a registered type name; 0xFFFFFFFF when none.
    static unsigned lookupTypeId(const String& typeName);
    /// The type name of a registered id; "" when none.
    static String lookupTypename(unsigned typeId);
    static bool isNodeTypeRegistered(unsigned typeId);
    static bool isNodeTypeRegistered(const String& typeName);

    static Settings* getLocalUserSettings();
    static Settings* getRoamingUserSettings();
    /// Null before the host's init2.
    static Node* getGlobalLocalSettingsNode();
    static Node* getGlobalRoamingSettingsNode();
    static Node* getColourSettingsNode();
};

} // namespace kvx
