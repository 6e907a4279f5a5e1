#pragma once

// The framework's registry of scripting languages, by file extension. The languages belong
// to whoever registered them.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"

namespace kvx {

class ScriptArgs;
class ScriptCallback;

class KVX2_API ScriptingLanguage
{
public:
    ScriptingLanguage(const String& name, const String& fileExtension) : m_name(name), m_extension(fileExtension) {}
    ScriptingLanguage(const ScriptingLanguage&) = default;
    ScriptingLanguage& operator=(const ScriptingLanguage&) = default;

    const String& getName() const { return m_name; }
    const String& getFileExtension() const { return m_extension; }

    virtual Status runScript(const String& script, String& output) = 0;
    virtual Status runScriptFile(const String& path, String& output) = 0;
    /// A new callback owned by the caller, or null.
    virtual ScriptCallback* createCallback(const ScriptArgs& args, const wchar_t* functionBody, String& output) = 0;

protected:
    ~ScriptingLanguage() = default; // owned and deleted by its registrant, never through this base

private:
    String m_name;
    String m_extension;
};

class KVX2_API ScriptManager
{
public:
    ScriptManager();
    ~ScriptManager();
    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    /// kFail (logged) for a language object already registered.
    Status registerScriptingLanguage(ScriptingLanguage* language);
    Status unregisterScriptingLanguage(ScriptingLanguage* language);
    std::size_t scriptingLanguageCount() const;
    /// The index stays below the count.
    ScriptingLanguage* scriptingLanguage(std::size_t index) const;
    Status runScript(std::size_t index, const String& script, String& output);
    Status runScript(const String& extension, const String& script, String& output);
    /// The language of the path's extension runs the file.
    Status runScriptFile(const String& path, String& output);
    ScriptCallback* createCallback(const String& extension, const ScriptArgs& args, const wchar_t* functionBody,
                                   String& output);

    class Impl;

private:
    ScriptingLanguage* find(const String& extension) const;
    Impl* m_impl;
};

} // namespace kvx
