// strings and the base library
local s = "Hello, World"
print(s.len() + " " + s.slice(7) + " " + s.slice(0, 5) + " " + s.slice(-5, -1) + "\n")
print(s.find("World") + " " + s.find("o", 5) + " " + s.find("zz") + "\n")
print(s.tolower() + " " + s.toupper() + "\n")
print("42".tointeger() + 1 + " " + "ff".tointeger(16) + " " + "2.5".tofloat() * 2 + "\n")
print(s[0] + " " + s[0].tochar() + "\n")
print((65).tochar() + (3.7).tointeger() + (2).tofloat() + "\n")
print(("abc" < "abd") + " " + ("b" > "a") + " " + ("x" == "x") + "\n")
print(type(s) + " " + type(1) + "\n")
local parts = []
foreach (i, c in "abc") parts.append(i + c.tochar())
print(parts[0] + parts[1] + parts[2] + "\n")
print(1 + "" + 2.5 + true + null + "\n")
print("x".tostring() + (12).tostring() + "\n")
local big = ""
for (local i = 0; i < 100; i++) big += i % 10
print(big.len() + " " + big.slice(95) + "\n")
print(getroottable().print == print)
print("\n" + ("print" in getroottable()) + "\n")
print(array(2, 1)[1] + " " + typeof compilestring + "\n")
print(_intsize_ + " " + _floatsize_ + " " + _charsize_ + "\n")
