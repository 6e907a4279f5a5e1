// String library details
local function show(a) { local s = a.len() + ":"; foreach (x in a) s += "[" + x + "]"; return s }
print(show(split("", ",")) + " " + show(split("a,,b", ",")) + " " + show(split("a,b,", ",")) + " " + show(split(",a", ",")) + "\n")
print(show(split("a, b;c", ", ;", true)) + "\n")
try { split("a", "") } catch (e) { print(e + "\n") }
local dot = regexp("a.c")
print(dot.match("abc") + " " + dot.match("a\nc") + " " + dot.match("ac") + "\n")
local cls = regexp("[.]")
print(cls.match("x") + " " + cls.match(".") + "\n")
