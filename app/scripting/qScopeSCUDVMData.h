#pragma once

// The console's script VM and what its scripts see: qStore lookups, the Value, Vector3 and
// Matrix34 classes, the Draw functions that add lines to the console's own line list, the
// scripted camera, the overlay text, the Colours table and activeAgent.

#include "app/scripting/sqp.h"
#include "platform/scenix/Math.h"

#include <cstdint>
#include <string>
#include <vector>

class DebugLineList;

namespace qStore {
class Root;
struct Value;
}

/// What console scripts reach of the 3D view; the host without one ignores those calls.
class qScopeConsoleViewport
{
public:
    virtual ~qScopeConsoleViewport() = default;
    /// False when there is no viewport (the calls then do nothing).
    virtual bool hasViewport() const = 0;
    virtual void moveScriptableCamera(const nvmath::Vec3f& position) = 0;
    /// Stores the script's overlay text and rebuilds the overlay.
    virtual void setOnScreenText(const std::string& text) = 0;
    /// Asks the viewport's canvas to repaint.
    virtual void requestRepaint() = 0;
};

/// The native object behind a script Value. It keeps its root's identity and generation
/// itself, so a Value kept past a clear or the root's end never reads the old tree.
struct qStoreValueWrapper
{
    qStore::Value* value = nullptr;
    qStore::Root* root = nullptr;
    std::uint64_t rootSerial = 0;
    std::int32_t generation = 0;

    /// The value, or null when empty or stale.
    qStore::Value* get() const;
    bool isValid() const { return get() != nullptr; }
};

class qScopeSCUDVMData
{
public:
    /// Opens the VM and binds everything; `lines` and `viewport` are not owned. The VM's
    /// foreign pointer is this host: the bindings find their value classes through it.
    explicit qScopeSCUDVMData(DebugLineList* lines, qScopeConsoleViewport* viewport = nullptr);
    ~qScopeSCUDVMData();
    qScopeSCUDVMData(const qScopeSCUDVMData&) = delete;
    qScopeSCUDVMData& operator=(const qScopeSCUDVMData&) = delete;

    HSQUIRRELVM handle() const { return vm.handle(); }
    /// What activeAgent reads during the next call.
    void setActiveAgent(const std::wstring& name);

    sqp::VM vm;
    DebugLineList* lineList;
    /// One auto-complete description per bound name.
    std::vector<const wchar_t*> descriptions;
    std::wstring activeAgentText;
    const wchar_t* activeAgent;
    qScopeConsoleViewport* viewport;

    /// Execution limits of one console call: a runaway script ends with the VM's budget
    /// error long before the UI would seem frozen.
    static constexpr SQInteger kMaxOperations = 200'000'000;
    static constexpr SQInteger kMaxMilliseconds = 250;
    static constexpr SQInteger kMaxCallDepth = 512;

    /// The bound class of a value type, held by the host; null for other tags.
    const HSQOBJECT* classOf(const sqp::ClassTypeTagBase& tag) const;

    /// No value-tree root comes, goes or is renamed while a console call runs, and scripts
    /// look the same root up again and again: between beginCall and endCall the root that
    /// findRoot found for a name is remembered.
    void beginCall();
    void endCall();
    /// qStore::findRoot (null without a registry), remembered during a call; note is the
    /// name's string note, marked with the call's find so the next look at it is one compare.
    qStore::Root* findRoot(const wchar_t* name, SQStringNote& note)
    {
        // A string marked with this find's stamp is the name it was made for (strings are interned).
        if (m_rootStamp != 0 && note.key == this && note.word == m_rootStamp)
            return m_root;
        return findRootByName(name, note);
    }

private:
    struct CachedClass
    {
        const sqp::ClassTypeTagBase* tag;
        HSQOBJECT cls;
    };
    void keepClass(sqp::ClassTypeTagBase& tag);
    qStore::Root* findRootByName(const wchar_t* name, SQStringNote& note);
    std::vector<CachedClass> m_classes;

    bool m_inCall = false;
    std::wstring m_rootName;
    qStore::Root* m_root = nullptr;
    /// Marks the name string of m_root's find; unique to that find, 0 when nothing was found
    /// in this call or between calls.
    std::uint64_t m_rootStamp = 0;
    std::uint64_t m_lastRootStamp = 0;

    void bindVector3();
    void bindMatrix34();
    void bindValue();
    void bindStore();
    void bindDraw();
    void bindColours();
};

/// The tag of the Value class ("Value").
sqp::ClassTypeTag<qStoreValueWrapper>& valueTag();
/// The tag of the host (an empty name); the Draw class carries it.
sqp::ClassTypeTag<qScopeSCUDVMData, false>& vmDataTag();
