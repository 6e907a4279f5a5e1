// String library details
local function show(a) { local s = a.len() + ":"; foreach (x in a) s += "[" + x + "]"; return s }
print(show(split("", ",")) + " " + show(split("a,,b", ",")) + " " + show(split("a,b,", ",")) + " " + show(split(",a", ",")) + "\n")
print(show(split("a, b;c", ", ;", true)) + "\n")
try { split("a", "") } catch (e) { print(e + "\n") }
local dot = regexp("a.c")
print(dot.match("abc") + " " + dot.match("a\nc") + " " + dot.match("ac") + "\n")
local cls = regexp("[.]")
print(cls.match("x") + " " + cls.match(".") + "\n")
// a search loop that steps over empty matches ends at the end of the text
local words = regexp("\\w*")
local text = "ab cd", pos = 0, seen = ""
local res
while (pos <= text.len() && (res = words.search(text, pos))) {
    seen += "[" + res.begin + "-" + res.end + "]"
    pos = res.end > res.begin ? res.end : res.end + 1
}
print(seen + "\n")
print(regexp("$").search("abc") + " " + regexp("c$").search("abc").begin + " " + regexp("a").search("abc", 3) + "\n")
