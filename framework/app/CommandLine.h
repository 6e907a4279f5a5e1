#pragma once

// A command-line parser whose switches and options are declared as they are first asked
// for. Arguments that are not declared (yet) are no error: a query answers for what has
// been declared so far. A name matches "-name" and "--name"; an option's value follows
// as "-name=value" or as the next argument.

#include <map>
#include <string>
#include <vector>

namespace ORV {

class CommandLine
{
public:
    enum class Kind { Switch, Text, Number };

    /// arguments[0] is the program and is never parsed.
    explicit CommandLine(std::vector<std::wstring> arguments);

    /// Declares the name (a later declaration of the same name is ignored) and parses again.
    void declare(const std::wstring& name, Kind kind);
    bool isDeclared(const std::wstring& name) const { return m_kinds.count(name) != 0; }

    bool found(const std::wstring& name) const;
    /// The option's value as given; false when the option was not given.
    bool value(const std::wstring& name, std::wstring& out) const;
    /// The option's value as a decimal number; false when absent or not a whole number.
    bool number(const std::wstring& name, long& out) const;

private:
    void parse();

    std::vector<std::wstring> m_arguments;
    std::map<std::wstring, Kind> m_kinds;
    std::map<std::wstring, std::wstring> m_found; // name -> value (empty for switches)
};

} // namespace ORV
