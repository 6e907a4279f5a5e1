/*
 * Keeps references to stored values by name and hash, finds the values again, and writes them as
 * console script. A reference owns copies of its texts, so it needs no live tree until it is
 * resolved. Script lines are built from the same copies, with root and path passed through the
 * escaping step.
 */
#include "app/shell/ConsoleLookup.h"

#include "app/capture/qStore.h"

#include <cwchar>

ValueRef makeValueRef(const qStore::Value& value)
{
    ValueRef ref;
    assignValueRef(ref, value);
    return ref;
}

void assignValueRef(ValueRef& ref, const qStore::Value& value)
{
    if (value.root != nullptr)
        ref.root.assign(value.root->name());
    else
        ref.root.clear();
    // The stored hash and length are compared before the characters, so a differing path is
    // usually detected cheaply and an unchanged one is not copied again.
    if (value.path == nullptr)
        ref.path.clear();
    else if (ref.pathHash != value.pathHash || ref.path.size() != value.pathLength ||
             ref.path.compare(0, ref.path.size(), value.path, value.pathLength) != 0)
        ref.path.assign(value.path, value.pathLength);
    // Stored last because the comparison above needs the previous hash.
    ref.pathHash = value.pathHash;
}

qStore::Value* resolveValueRef(const ValueRef& ref)
{
    // Only the root name and the path hash take part in the lookup; the path text is not compared.
    qStore::Root* root = qStore::findRoot(ref.root.c_str());
    return root != nullptr ? root->findEntry(ref.pathHash) : nullptr;
}

std::wstring consoleStringLiteral(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size() + 2);
    out.push_back(L'"');
    for (const wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'"': out += L"\\\""; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        default:
            // Padding to two digits keeps a following character out of the escape: code 1 before
            // the letter A becomes \x01A, not \x1A.
            if (c < 0x20 || c == 0x7f) {
                // The console's \x escape reads at most two digits.
                wchar_t code[8];
                std::swprintf(code, 8, L"\\x%02x", static_cast<unsigned>(c));
                out += code;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back(L'"');
    return out;
}

std::wstring consoleLookupLine(const ValueRef& value, bool activeAgent)
{
    std::wstring line = L"local TBD = qStore.Lookup(";
    // A root such as "Agent-07" becomes the bare word activeAgent, unquoted because it is a
    // variable. Other roots stay quoted names.
    if (activeAgent && value.root.compare(0, 5, L"Agent") == 0)
        line += L"activeAgent";
    else
        line += consoleStringLiteral(value.root);
    line += L", ";
    line += consoleStringLiteral(value.path);
    line += L");\n";
    return line;
}

std::wstring consoleLookupText(const std::vector<ValueRef>& values, bool activeAgent)
{
    std::wstring text;
    for (const ValueRef& value : values)
        text += consoleLookupLine(value, activeAgent);
    return text;
}
