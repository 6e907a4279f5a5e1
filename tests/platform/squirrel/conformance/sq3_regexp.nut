// Regular expressions: what . matches, $ at the end, repeated groups and balanced matches
local function show(ex, text) {
    local c = ex.capture(text)
    if (c == null) return "null"
    local s = ""
    foreach (m in c) s += "[" + text.slice(m.begin, m.end) + "]"
    return s
}
// . matches any character, a newline or a tab too
local dot = regexp("a.c")
print(dot.match("a\nc") + " " + dot.match("a\tc") + " " + dot.match("a\rc") + " " + regexp(".+").match("x\ny") + "\n")
print(show(regexp("(.*)!"), "one\ntwo!") + "\n")
// $ matches only at the end of the text: no extra empty match there
local end = regexp("b*$")
local text = "abb", pos = 0, seen = ""
local r
while (pos < text.len() && (r = end.search(text, pos))) {
    seen += "[" + r.begin + "-" + r.end + "]"
    pos = r.end > r.begin ? r.end : r.end + 1
}
print(seen + " " + regexp("$").search("") + " " + regexp("x$").search("ax\n") + "\n")
// a repeated group captures its last iteration
print(show(regexp("(a|b)+"), "abab") + " " + show(regexp("(\\d)+-"), "123-") + " " + show(regexp("(ab)*c"), "ababc") + "\n")
print(show(regexp("((a)|b)+"), "ab") + " " + show(regexp("(x)?y"), "y") + "\n")
// \m: from an opening character to the one that balances it, nesting counted
local bal = regexp("\\m()")
print(show(bal, "f(a(b)c)d") + " " + show(bal, "(()") + " " + show(regexp("x\\m[]y"), "x[[]]y") + "\n")
print(show(regexp("\\m<>"), "<a><b>") + " " + regexp("\\m{}").match("{{}{}}") + " " + regexp("\\m{}").match("{{}") + "\n")
print(show(regexp("(\\m\"\")"), "say \"hi\" now") + "\n")
try { regexp("\\m(") } catch (e) { print(e + "\n") }
// classes, boundaries and counted repeats keep working
print(show(regexp("\\bw\\w{2,3}\\b"), "a wow words") + " " + show(regexp("[^\\s]+"), "  key=val ") + " " + regexp("x{2}").match("xx") + "\n")
try { regexp("(ab") } catch (e) { print(e + "\n") }
try { regexp("*a") } catch (e) { print(e + "\n") }
try { regexp("a**") } catch (e) { print(e + "\n") }
// a search that would take too long gives up with an error
try { regexp("(a*)*b").search("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") } catch (e) { print(e + "\n") }
