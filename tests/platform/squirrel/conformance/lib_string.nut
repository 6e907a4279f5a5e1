print(format("%s %d 0x%02X\n", "this is a test :", 123, 10))
print(format("[%5d] [%-5d] [%05d] [%+d] [%x] [%o] [%c]", 42, 42, 42, 42, 255, 8, 65) + "\n")
print(format("[%.2f] [%8.3f] [%-8.1f] [%e] [%g]", 3.14159, 2.5, 1.25, 12345.678, 0.0001) + "\n")
print(format("[%s] [%10s] [%-6s] [%.2s] [%%]", "abc", "right", "left", "truncate") + "\n")
try { format("%d", "x") } catch (e) { print(e + "\n") }
try { format("%d %d", 1) } catch (e) { print(e + "\n") }
try { format("%s", 1) } catch (e) { print(e + "\n") }
print("[" + strip("  both  ") + "][" + lstrip("  left  ") + "][" + rstrip("  right  ") + "]\n")
local parts = split("1.2-3;;4/5", ".-/;")
print(parts.len() + " " + parts[3].len() + " " + parts[5] + "\n")
print(split("1.2-3;;4/5", ".-/;", true).len() + "\n")
print(escape("a\tb\"c\n") + "\n")
print(startswith("hello", "he") + " " + endswith("hello", "lo") + " " + startswith("he", "hello") + "\n")
local ex = regexp("[a-z]+([0-9]+)")
print(ex.match("abc123") + " " + ex.match("abc123!") + " " + ex.subexpcount() + "\n")
local res = ex.search("  xy42 zz9", 0)
print(res.begin + " " + res.end + "\n")
local next = ex.search("  xy42 zz9", res.end)
print(next.begin + " " + next.end + "\n")
print(ex.search("none") + "\n")
local caps = ex.capture("--ab7--")
foreach (c in caps) print(c.begin + "-" + c.end + " ")
print("\n")
local words = regexp(@"\w+")
local s = "one two  three", pos = 0, found = []
while (true) {
    local m = words.search(s, pos)
    if (m == null) break
    found.append(s.slice(m.begin, m.end))
    pos = m.end
}
print(found.len() + " " + found[2] + "\n")
print(regexp(@"^\d+$").match("2024") + " " + regexp(@"\a\l+").match("Word") + " " + typeof ex + "\n")
