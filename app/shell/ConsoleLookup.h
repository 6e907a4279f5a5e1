#pragma once

// Lines of console script that look a value up again: "local TBD = qStore.Lookup(root,
// path);". Roots and paths come from the runtime, so they are escaped as string literals of
// the console language and can never end the literal early. A value is named by copies of
// its root name, path and path hash, so a line can be made after its tree was rebuilt.

#include <cstdint>
#include <string>
#include <vector>

namespace qStore {
struct Value;
}

/// A value by its address: what stays true of it after the tree it lived in is rebuilt.
struct ValueRef
{
    std::wstring root;
    std::wstring path;
    std::uint64_t pathHash = 0;
};

ValueRef makeValueRef(const qStore::Value& value);
/// Makes ref name value, reusing the storage of its texts.
void assignValueRef(ValueRef& ref, const qStore::Value& value);
/// The value the reference names in the current trees, or null.
qStore::Value* resolveValueRef(const ValueRef& ref);

/// text in double quotes, with backslash, quote and control characters escaped.
std::wstring consoleStringLiteral(const std::wstring& text);

/// One line with its line feed. activeAgent: the root argument is the console's variable
/// activeAgent instead of the root's name (only for roots whose name begins with "Agent").
std::wstring consoleLookupLine(const ValueRef& value, bool activeAgent = false);

/// The lines of every reference, in order.
std::wstring consoleLookupText(const std::vector<ValueRef>& values, bool activeAgent = false);
