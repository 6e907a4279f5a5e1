/*
 * Turns a script regular expression into a small instruction program and runs it by backtracking.
 * The parser builds a node tree by recursive descent and stores character sets in the Regex, the
 * emitter flattens that tree into instructions with absolute jump targets, and a final Done ends
 * the program. A run then walks the instructions, keeping untried branches and undo records on its
 * own stack rather than recursing. Compilation has to succeed before match or search is called,
 * since both start at the program's first instruction.
 */
#include "platform/squirrel/sqstdrex.h"

#include <cwctype>
#include <memory>

namespace sq {

namespace {

// A pattern too large to run, or a match taking too long, is refused instead of stalling.
constexpr std::size_t kMaxProgram = 20000;
// Counts executed instructions. A search shares one budget among all its start positions, so the
// limit bounds the whole call.
constexpr std::size_t kMaxSteps = 5000000;
// Bounds the recursion of the parser, and through the depth of the tree that of the emitter too.
constexpr int kMaxNesting = 200;

bool isWordChar(wchar_t c) { return c == L'_' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Expects a letter accepted by isClassLetter. An upper-case letter recurses once with its
// lower-case form and inverts the answer: class D on '7' asks class d, gets true and returns
// false. Any other lower-case letter would recurse without end.
bool inClass(wchar_t cls, wchar_t c)
{
    switch (cls) {
    case L'a': return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    case L'l': return c >= L'a' && c <= L'z';
    case L'u': return c >= L'A' && c <= L'Z';
    case L'w': return isWordChar(c);
    // Space, control and punctuation follow the C locale functions, while the letter and digit
    // classes are ASCII ranges.
    case L's': return std::iswspace(static_cast<wint_t>(c)) != 0;
    case L'd': return c >= L'0' && c <= L'9';
    case L'x': return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    case L'c': return std::iswcntrl(static_cast<wint_t>(c)) != 0;
    case L'p': return std::iswpunct(static_cast<wint_t>(c)) != 0;
    default: {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(cls)));
        return !inClass(lower, c);  // the upper-case letter: everything else
    }
    }
}

// Folding the case first accepts both a class and its negation, such as d and D.
bool isClassLetter(wchar_t c)
{
    switch (std::towlower(static_cast<wint_t>(c))) {
    case L'a': case L'l': case L'u': case L'w': case L's': case L'd': case L'x': case L'c': case L'p': return true;
    default: return false;
    }
}

wchar_t escapedChar(wchar_t c)
{
    switch (c) {
    case L't': return L'\t';
    case L'n': return L'\n';
    case L'r': return L'\r';
    case L'f': return L'\f';
    case L'v': return L'\v';
    // Other characters stand for themselves, which is how `\.` or `\*` becomes a literal.
    default: return c;
    }
}

// One element of the parsed pattern. The kind decides which fields count: c for Char, c and close
// for Balanced, set for Set, group for Group, min and max for Repeat. A Group or a Repeat has
// exactly one child.
struct Node {
    enum Kind { Empty, Char, Any, Set, Bol, Eol, WordBoundary, NotWordBoundary, Balanced, Group, Alternation, Sequence, Repeat };
    Kind kind = Empty;
    wchar_t c = 0, close = 0;
    // Index into the set list of the Regex, not a pointer, so the list may grow while parsing.
    std::int32_t set = 0;
    std::int32_t group = -1;  // capture index of a group, -1 for (?:...)
    int min = 0, max = -1;    // a repeat's bounds (-1: no upper bound)
    std::vector<std::unique_ptr<Node>> children;
};

// Alternation calls sequence, sequence calls atom and quantifiers, and atom calls alternation
// again for a group. A non-empty m_error makes more() false, so the loops at each level stop and
// the partial tree is dropped in parse.
class Parser
{
public:
    Parser(const std::wstring& p, std::vector<Regex::CharSet>& sets) : m_p(p), m_sets(sets) {}
    // Writes groups only on success and error only on failure.
    std::unique_ptr<Node> parse(std::size_t& groups, std::wstring& error)
    {
        std::unique_ptr<Node> n = alternation(0);
        // Input left over without an error means a ')' with no open group, as in `a)b`: sequence
        // stops there and no group consumes it.
        if (m_error.empty() && m_i < m_p.size())
            m_error = L"unexpected character";
        if (!m_error.empty()) {
            error = m_error;
            return nullptr;
        }
        groups = m_groups;
        return n;
    }

private:
    bool more() const { return m_i < m_p.size() && m_error.empty(); }
    std::unique_ptr<Node> alternation(int depth)
    {
        if (depth > kMaxNesting) {
            m_error = L"expression too deeply nested";
            return nullptr;
        }
        // The node is created even for a single branch; with one child the emitter adds no Split
        // or Jump. An empty branch, as in `a|`, is an empty sequence that matches without
        // consuming anything.
        auto alt = std::make_unique<Node>();
        alt->kind = Node::Alternation;
        alt->children.push_back(sequence(depth));
        while (more() && m_p[m_i] == L'|') {
            ++m_i;
            alt->children.push_back(sequence(depth));
        }
        return alt;
    }
    std::unique_ptr<Node> sequence(int depth)
    {
        auto seq = std::make_unique<Node>();
        seq->kind = Node::Sequence;
        // The '|' or ')' is left unread, for alternation or the group case of atom to handle.
        while (more() && m_p[m_i] != L'|' && m_p[m_i] != L')') {
            // A null atom comes with m_error set, so returning the partial sequence does no harm:
            // parse discards it.
            std::unique_ptr<Node> a = atom(depth);
            if (!a)
                return seq;
            quantifiers(a);
            seq->children.push_back(std::move(a));
        }
        return seq;
    }
    // Wraps the atom in a Repeat node in place. The bounds become min and max: `{3}` is 3 and 3,
    // `{2,5}` is 2 and 5, `{2,}` is 2 and -1. The loop goes round again after a quantifier so that
    // a second one is reported as an error.
    void quantifiers(std::unique_ptr<Node>& a)
    {
        while (more()) {
            int min, max;
            wchar_t q = m_p[m_i];
            if (q == L'*') {
                min = 0, max = -1;
                ++m_i;
            } else if (q == L'+') {
                min = 1, max = -1;
                ++m_i;
            } else if (q == L'?') {
                min = 0, max = 1;
                ++m_i;
            } else if (q == L'{') {
                ++m_i;
                if (!number(min))
                    return;
                max = min;
                const bool comma = more() && m_p[m_i] == L',';
                if (comma) {
                    ++m_i;
                    max = -1;
                    // The digit is tested before calling number, because number reports an error
                    // on missing digits and `{2,}` is valid.
                    if (more() && m_p[m_i] >= L'0' && m_p[m_i] <= L'9' && !number(max))
                        return;
                }
                if (!more() || m_p[m_i] != L'}') {
                    m_error = comma ? L"expected paren" : L", or } expected";
                    return;
                }
                // The first test keeps the unbounded -1 out of the comparison. `{3,1}` is refused,
                // while `{0,0}` passes and emits no instructions.
                if (max >= 0 && max < min) {
                    m_error = L"malformed repetition";
                    return;
                }
                ++m_i;
            } else {
                return;
            }
            // an anchor, or a repeat of a repeat (a** or a+?), has nothing to repeat
            if (a->kind == Node::Bol || a->kind == Node::Eol || a->kind == Node::WordBoundary ||
                a->kind == Node::NotWordBoundary || a->kind == Node::Repeat) {
                m_error = L"nothing to repeat";
                return;
            }
            auto r = std::make_unique<Node>();
            r->kind = Node::Repeat;
            r->min = min;
            r->max = max;
            // The atom moves into the new node before the node takes its place in `a`.
            r->children.push_back(std::move(a));
            a = std::move(r);
        }
    }
    // Accepts 0 to 99999. Reading stops as soon as the value reaches 100000, so it can get no
    // higher than 999999 and cannot overflow an int.
    bool number(int& out)
    {
        out = 0;
        std::size_t start = m_i;
        while (m_i < m_p.size() && m_p[m_i] >= L'0' && m_p[m_i] <= L'9' && out < 100000)
            out = out * 10 + (m_p[m_i++] - L'0');
        if (m_i == start) {
            m_error = L"number expected";
            return false;
        }
        if (out >= 100000) {
            m_error = L"constant too big";
            return false;
        }
        return true;
    }
    // Needs at least one unread character, which the loop in sequence has checked. Returns null
    // only with m_error set.
    std::unique_ptr<Node> atom(int depth)
    {
        auto n = std::make_unique<Node>();
        wchar_t c = m_p[m_i++];
        switch (c) {
        case L'.': n->kind = Node::Any; return n;
        case L'^': n->kind = Node::Bol; return n;
        case L'$': n->kind = Node::Eol; return n;
        // A quantifier arrives here only where no atom precedes it: at the start of the pattern,
        // or after '(' or '|'.
        case L'*': case L'+': case L'?': case L'{':
            m_error = L"nothing to repeat";
            return nullptr;
        case L'(': {
            n->kind = Node::Group;
            if (m_i + 1 < m_p.size() && m_p[m_i] == L'?' && m_p[m_i + 1] == L':') {
                m_i += 2;
            } else {
                // Numbered at the opening parenthesis, so outer groups come first: in `((a)b)` the
                // outer group is 1 and the inner 2. Number 0 is kept for the whole match.
                n->group = static_cast<std::int32_t>(++m_groups);
            }
            n->children.push_back(alternation(depth + 1));
            if (!m_error.empty())
                return nullptr;
            // The nested alternation returns at a ')' or at the end of the pattern; only the first
            // closes the group.
            if (m_i >= m_p.size() || m_p[m_i] != L')') {
                m_error = L"expected paren";
                return nullptr;
            }
            ++m_i;
            return n;
        }
        case L'[': return set(std::move(n));
        case L'\\': {
            if (m_i >= m_p.size()) {
                m_error = L"trailing '\\'";
                return nullptr;
            }
            wchar_t e = m_p[m_i++];
            if (e == L'b' || e == L'B') {
                n->kind = e == L'b' ? Node::WordBoundary : Node::NotWordBoundary;
                return n;
            }
            if (e == L'm') {
                // \mxy: from an x to the y that balances it
                if (m_i + 1 >= m_p.size()) {
                    m_error = L"balanced chars expected";
                    return nullptr;
                }
                n->kind = Node::Balanced;
                // Both characters are taken as they stand, without escapes, so `\m()` has '(' as
                // opener and ')' as closer.
                n->c = m_p[m_i];
                n->close = m_p[m_i + 1];
                m_i += 2;
                return n;
            }
            if (isClassLetter(e)) {
                // A class outside brackets becomes a set holding just that class, so the runner
                // needs no separate instruction for it.
                Regex::CharSet s;
                s.classes.push_back(e);
                n->kind = Node::Set;
                n->set = addSet(std::move(s));
                return n;
            }
            n->kind = Node::Char;
            n->c = escapedChar(e);
            return n;
        }
        default:
            n->kind = Node::Char;
            n->c = c;
            return n;
        }
    }
    // Called with the '[' already consumed. A ']' directly after '[' or '[^' is an error; to
    // include it as a member, it has to be escaped.
    std::unique_ptr<Node> set(std::unique_ptr<Node> n)
    {
        Regex::CharSet s;
        if (m_i < m_p.size() && m_p[m_i] == L'^') {
            s.negated = true;
            ++m_i;
        }
        if (m_i < m_p.size() && m_p[m_i] == L']') {
            m_error = L"empty class";
            return nullptr;
        }
        for (;;) {
            if (m_i >= m_p.size()) {
                m_error = L"expected paren";
                return nullptr;
            }
            wchar_t c = m_p[m_i++];
            if (c == L']')
                break;
            if (c == L'\\') {
                if (m_i >= m_p.size()) {
                    m_error = L"trailing '\\'";
                    return nullptr;
                }
                wchar_t e = m_p[m_i++];
                if (isClassLetter(e)) {
                    s.classes.push_back(e);
                    // Skips the range check below, so a '-' after a class is read as an ordinary
                    // character: `[\d-z]` holds the digits, '-' and 'z'.
                    continue;
                }
                c = escapedChar(e);
            }
            // A single character is stored as a range from itself to itself.
            wchar_t last = c;
            // A '-' right before ']' is literal, so `[a-]` holds 'a' and '-', while `[a-z]` takes
            // 'z' as the upper end and skips both characters.
            if (m_i + 1 < m_p.size() && m_p[m_i] == L'-' && m_p[m_i + 1] != L']') {
                last = m_p[m_i + 1];
                m_i += 2;
                // An escaped upper end is one character, never a class: in `[a-\d]` it is the
                // letter 'd'.
                if (last == L'\\' && m_i < m_p.size())
                    last = escapedChar(m_p[m_i++]);
                if (last < c) {
                    m_error = L"invalid range";
                    return nullptr;
                }
            }
            s.ranges.emplace_back(c, last);
        }
        n->kind = Node::Set;
        n->set = addSet(std::move(s));
        return n;
    }
    // Returns the index of the new set. Equal sets are not merged, but copies of a repeated body
    // share one index.
    std::int32_t addSet(Regex::CharSet&& s)
    {
        m_sets.push_back(std::move(s));
        return static_cast<std::int32_t>(m_sets.size() - 1);
    }

    // Both references belong to the caller and must outlive the parser.
    const std::wstring& m_p;
    std::vector<Regex::CharSet>& m_sets;
    std::size_t m_i = 0;
    std::size_t m_groups = 0;
    std::wstring m_error;
};

// Appends the instructions of a node to the program. Forward targets are unknown when a Split or
// Jump is added, so its index is kept and the target filled in once the following code exists.
class Emitter
{
public:
    Emitter(std::vector<Regex::Instr>& code, std::int32_t& registers) : m_code(code), m_registers(registers) {}
    bool emit(const Node& n)
    {
        // Tested on entry to each node, so a large repeat such as `a{99999}` stops soon after the
        // limit instead of being unrolled in full.
        if (m_code.size() > kMaxProgram)
            return false;
        switch (n.kind) {
        case Node::Empty: return true;
        case Node::Char: add({Regex::Char, n.c}); return true;
        case Node::Any: add({Regex::Any}); return true;
        case Node::Set: add({Regex::Set, n.set}); return true;
        case Node::Bol: add({Regex::Bol}); return true;
        case Node::Eol: add({Regex::Eol}); return true;
        case Node::WordBoundary: add({Regex::WordBoundary}); return true;
        case Node::NotWordBoundary: add({Regex::NotWordBoundary}); return true;
        case Node::Balanced: add({Regex::Balanced, n.c, n.close}); return true;
        case Node::Sequence:
            for (const auto& c : n.children)
                if (!emit(*c))
                    return false;
            return true;
        case Node::Group:
            // Group g owns slots 2g and 2g+1, so group 1 writes 2 and 3. Slots 0 and 1 belong to
            // the whole match and are filled at Done.
            if (n.group >= 0)
                add({Regex::Save, n.group * 2});
            if (!emit(*n.children[0]))
                return false;
            if (n.group >= 0)
                add({Regex::Save, n.group * 2 + 1});
            return true;
        // For `a|b` this gives 0: Split 1,3; 1: Char a; 2: Jump 4; 3: Char b; the end is 4.
        case Node::Alternation: {
            // split to each alternative in turn; each jumps to the end
            std::vector<std::size_t> ends;
            for (std::size_t i = 0; i < n.children.size(); ++i) {
                std::size_t split = 0;
                bool last = i + 1 == n.children.size();
                if (!last)
                    split = add({Regex::Split});
                if (!emit(*n.children[i]))
                    return false;
                if (!last) {
                    ends.push_back(add({Regex::Jump}));
                    // The runner tries x first, so alternatives further left win.
                    m_code[split].x = static_cast<std::int32_t>(split + 1);
                    m_code[split].y = here();
                }
            }
            for (std::size_t e : ends)
                m_code[e].x = here();
            return true;
        }
        case Node::Repeat: {
            const Node& body = *n.children[0];
            // The required repetitions are plain copies of the body. Copies of a capturing group
            // write the same slots, so the last repetition is the one reported.
            for (int i = 0; i < n.min; ++i)
                if (!emit(body))
                    return false;
            // For `a*` the code is 0: Split 1,5; 1: Mark; 2: Char a; 3: Check; 4: Jump 0, with 5
            // after the loop. The body comes first in the Split, which makes the repeat greedy.
            if (n.max < 0) {
                // loop: split into the body or out; a body that matched nothing does not loop
                std::int32_t reg = m_registers++;
                std::size_t loop = add({Regex::Split});
                add({Regex::Mark, reg});
                if (!emit(body))
                    return false;
                add({Regex::Check, reg});
                add({Regex::Jump, static_cast<std::int32_t>(loop)});
                m_code[loop].x = static_cast<std::int32_t>(loop + 1);
                m_code[loop].y = here();
                return true;
            }
            // Each optional copy has its own Split: `a{2,4}` becomes a, a, Split, a, Split, a.
            // Skipping one copy skips the rest, so all the Splits leave to the same end.
            std::vector<std::size_t> splits;
            for (int i = n.min; i < n.max; ++i) {
                splits.push_back(add({Regex::Split}));
                m_code[splits.back()].x = here();
                if (!emit(body))
                    return false;
            }
            for (std::size_t s : splits)
                m_code[s].y = here();
            return true;
        }
        }
        return true;
    }
    std::size_t add(Regex::Instr in)
    {
        m_code.push_back(in);
        return m_code.size() - 1;
    }
    // The index the next instruction will get, used as a jump target.
    std::int32_t here() const { return static_cast<std::int32_t>(m_code.size()); }

private:
    std::vector<Regex::Instr>& m_code;
    std::int32_t& m_registers;
};

} // namespace

// Ranges are searched first and classes only if none matched; negation is applied last. With
// `[^a-c]`, 'b' is found in the range and so returns false.
bool Regex::CharSet::contains(wchar_t c) const
{
    bool in = false;
    for (const auto& r : ranges)
        if (c >= r.first && c <= r.second) {
            in = true;
            break;
        }
    for (std::size_t i = 0; !in && i < classes.size(); ++i)
        in = inClass(classes[i], c);
    return in != negated;
}

bool Regex::compile(const std::wstring& pattern, std::wstring& error)
{
    // Clearing first lets one object be compiled again. After a false return the program has no
    // final Done and must not be run.
    m_code.clear();
    m_sets.clear();
    m_registers = 0;
    Parser parser(pattern, m_sets);
    std::unique_ptr<Node> tree = parser.parse(m_groups, error);
    if (!tree)
        return false;
    Emitter emitter(m_code, m_registers);
    if (!emitter.emit(*tree)) {
        error = L"expression too large";
        return false;
    }
    m_code.push_back({Done});
    return true;
}

// Backtracking over the program with an explicit stack: each entry either resumes a thread
// at (pc, position) or undoes one write to a capture slot or a loop register.
Regex::Result Regex::run(const std::wstring& text, std::size_t origin, std::size_t start, bool whole,
                         std::vector<std::int64_t>& slots, std::size_t& steps) const
{
    // An undo of -1 marks a thread to resume; otherwise undo is the slot to restore to the old
    // value.
    struct Entry { std::int32_t pc; std::int64_t pos; std::int32_t undo; std::int64_t old; };
    // Capture slots come first and loop registers after them: with two groups, slots 0 to 5 are
    // captures and register 0 is slot 6.
    const std::size_t nslots = (m_groups + 1) * 2;
    slots.assign(nslots + static_cast<std::size_t>(m_registers), -1);
    std::vector<Entry> stack;
    stack.push_back({0, static_cast<std::int64_t>(start), -1, 0});
    const auto n = static_cast<std::int64_t>(text.size());
    const auto first = static_cast<std::int64_t>(origin);  // where the text begins for ^ and \b
    while (!stack.empty()) {
        Entry e = stack.back();
        stack.pop_back();
        // Undo records lie above the branch that was saved before them, so the slots are back to
        // their earlier values when that branch resumes.
        if (e.undo >= 0) {
            slots[static_cast<std::size_t>(e.undo)] = e.old;
            continue;
        }
        std::int32_t pc = e.pc;
        std::int64_t pos = e.pos;
        for (;;) {
            if (++steps > kMaxSteps)
                return Result::TooComplex;
            const Instr& in = m_code[static_cast<std::size_t>(pc)];
            bool ok = true;
            switch (in.op) {
            // The position advances even on a mismatch; that does not matter, because a failed
            // thread is dropped.
            case Char: ok = pos < n && text[static_cast<std::size_t>(pos)] == static_cast<wchar_t>(in.x); ++pos; break;
            case Any: ok = pos < n; ++pos; break;
            case Set: ok = pos < n && m_sets[static_cast<std::size_t>(in.x)].contains(text[static_cast<std::size_t>(pos)]); ++pos; break;
            case Bol: ok = pos == first; break;
            case Eol: ok = pos == n; break;
            case WordBoundary:
            case NotWordBoundary: {
                // Text before the origin counts as absent, so a search from offset 3 of "foobar"
                // sees a word boundary at 3.
                bool before = pos > first && isWordChar(text[static_cast<std::size_t>(pos - 1)]);
                bool after = pos < n && isWordChar(text[static_cast<std::size_t>(pos)]);
                ok = (before != after) == (in.op == WordBoundary);
                break;
            }
            case Balanced: {
                ok = false;
                if (pos < n && text[static_cast<std::size_t>(pos)] == static_cast<wchar_t>(in.x)) {
                    int depth = 1;
                    // On "(a(b)c)d" the depth goes 1, 2, 1, 0 and the match ends at offset 7. The
                    // closer is tested before the opener, so when both are the same character the
                    // next occurrence ends the match.
                    for (std::int64_t p = pos + 1; p < n; ++p) {
                        wchar_t c = text[static_cast<std::size_t>(p)];
                        if (c == static_cast<wchar_t>(in.y)) {
                            if (--depth == 0) {
                                pos = p + 1;
                                ok = true;
                                break;
                            }
                        } else if (c == static_cast<wchar_t>(in.x)) {
                            ++depth;
                        }
                    }
                }
                break;
            }
            case Split:
                // Saves the second branch with the current position and goes on with the first;
                // `continue` skips the increment of pc.
                stack.push_back({in.y, pos, -1, 0});
                pc = in.x;
                continue;
            case Jump:
                pc = in.x;
                continue;
            case Save:
            case Mark: {
                std::size_t slot = in.op == Save ? static_cast<std::size_t>(in.x) : nslots + static_cast<std::size_t>(in.x);
                // The old value is saved before the write, so backtracking past this point
                // restores it.
                stack.push_back({0, 0, static_cast<std::int32_t>(slot), slots[slot]});
                slots[slot] = pos;
                break;
            }
            // Fails when the loop body ended where it began. Without it, `(a*)*` would repeat an
            // empty body until the step limit; failing goes back to the saved way out of the loop.
            case Check: ok = slots[nslots + static_cast<std::size_t>(in.x)] != pos; break;
            case Done:
                // A whole match that ends early counts as a failure, so other branches are tried:
                // `a|ab` on "ab" first stops at 1, then succeeds with the second branch.
                if (whole && pos != n) {
                    ok = false;
                    break;
                }
                slots[0] = static_cast<std::int64_t>(start);
                slots[1] = pos;
                return Result::Match;
            }
            if (!ok)
                break;
            ++pc;
        }
    }
    return Result::NoMatch;
}

Regex::Result Regex::match(const std::wstring& text) const
{
    std::vector<std::int64_t> slots;
    std::size_t steps = 0;
    return run(text, 0, 0, true, slots, steps);
}

// Tries each start position in turn, so the leftmost match wins. Passing `from` as the origin
// makes `^` match there and nowhere else. The captures are changed only on a match.
Regex::Result Regex::search(const std::wstring& text, std::size_t from, std::vector<Capture>& captures) const
{
    std::vector<std::int64_t> slots;
    std::size_t steps = 0;
    // A match starts on a character: nothing is found at the end of the text (an empty match
    // of `$` there included), so a search loop advancing to the end stops.
    for (std::size_t start = from; start < text.size(); ++start) {
        Result r = run(text, from, start, false, slots, steps);
        if (r == Result::TooComplex)
            return r;
        if (r == Result::Match) {
            captures.assign(m_groups + 1, Capture{});
            for (std::size_t g = 0; g <= m_groups; ++g) {
                std::int64_t b = slots[g * 2], e = slots[g * 2 + 1];
                // A group that took no part keeps -1 for both offsets, as group 1 does when
                // `(a)|(b)` matches "b".
                if (b >= 0 && e >= 0)
                    captures[g] = Capture{b, e};
            }
            return Result::Match;
        }
    }
    return Result::NoMatch;
}

} // namespace sq
