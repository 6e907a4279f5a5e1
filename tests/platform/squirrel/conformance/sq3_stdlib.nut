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
// format: %c takes a width and the - flag; widths and precisions go up to three digits whole
print(format("[%5c] [%-3c] [%c]", 65, 66, 67) + "\n")
print(format("%600d|", 1).len() + " " + format("%.600f", 0.5).len() + " " + format("%-999x|", 255).len() + " " + format("%999.999e", 1.5).len() + " " + format("%.999d", 7).len() + "\n")
try { format("%1000d", 1) } catch (e) { print(e + "\n") }
