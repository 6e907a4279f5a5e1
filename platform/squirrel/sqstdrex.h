#pragma once
// The regular expressions of the string library: the script syntax compiled to a small
// backtracking program.

#include <cstdint>
#include <string>
#include <vector>

namespace sq {

class Regex
{
public:
    // Compiles `pattern`; false (with `error` set) when it is not a valid expression.
    bool compile(const std::wstring& pattern, std::wstring& error);
    // Captures, subexpression 0 being the whole match: begin and end offsets, -1 when unset.
    struct Capture { std::int64_t begin = -1, end = -1; };
    enum class Result { Match, NoMatch, TooComplex };
    // The whole of `text` matches.
    Result match(const std::wstring& text) const;
    // The leftmost match starting at `from` or later; offsets count from the text's start.
    Result search(const std::wstring& text, std::size_t from, std::vector<Capture>& captures) const;
    // The number of capturing groups.
    std::size_t groups() const { return m_groups; }

    enum Op : std::uint8_t { Char, Any, Set, Bol, Eol, WordBoundary, NotWordBoundary, Balanced, Split, Jump, Save, Mark, Check, Done };
    struct Instr {
        Op op;
        std::int32_t x = 0;  // a character, a set, a target, a slot or a register
        std::int32_t y = 0;  // the second target of a split; the closing character of a balanced match
    };
    struct CharSet {
        bool negated = false;
        std::vector<std::pair<wchar_t, wchar_t>> ranges;
        std::vector<wchar_t> classes;  // class letters: d w s a l u x c p and upper-case negations
        bool contains(wchar_t c) const;
    };

private:
    // One attempt from `start`; `origin` is where the searched text begins.
    Result run(const std::wstring& text, std::size_t origin, std::size_t start, bool whole,
               std::vector<std::int64_t>& slots, std::size_t& steps) const;
    std::vector<Instr> m_code;
    std::vector<CharSet> m_sets;
    std::size_t m_groups = 0;
    std::int32_t m_registers = 0;
};

} // namespace sq
