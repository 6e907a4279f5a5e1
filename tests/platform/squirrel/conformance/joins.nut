// Joined strings: new and already-known texts, as keys and as values.

local prefix = "Character/Parts/"
local names = ["Pelvis", "Head", "", "Pelvis"]
local seen = {}
foreach (i, n in names) {
    local path = prefix + n + "/WorldTM"
    print(path + " " + path.len() + "\n")
    if (path in seen)
        print("  seen before at " + seen[path] + "\n")
    else
        seen[path] <- i
}

// A joined text equals, and finds the same slot as, the literal of the same text.
local joined = "ab" + "cd"
print((joined == "abcd") + " " + ({abcd = 1}.rawin(joined)) + "\n")
local t = {}
t["x" + "y"] <- 1
t.xy += 1
print(t.xy + " " + t.len() + "\n")

// Empty parts, numbers, nulls, bools, floats, and a joined text made again after it was freed.
print(("" + "") .len() + " [" + ("" + "q") + "] [" + ("q" + "") + "]\n")
print("n" + 12 + " " + 1.5 + "f" + " " + null + " " + true + "\n")
for (local k = 0; k < 3; k++) {
    local s = "loop" + k
    print(s + ":" + s.len() + " ")
}
print("\n")
local again = "Character/Parts/" + "Head"
print((again == prefix + "Head") + "\n")

// Wide characters and a text that joins to an existing long one.
local wide = "é" + "ß" + "€"
print(wide + " " + wide.len() + "\n")
local long = ""
for (local k = 0; k < 40; k++)
    long = long + "ab"
print(long.len() + " " + (long == "abababababababababababababababababababababababababababababababababababababababab") + "\n")

// _tostring on either side, and += on a local and a member.
class Named {
    name = null
    constructor(n) { name = n }
    function _tostring() { return "<" + name + ">" }
}
print("a " + Named("x") + "\n")
local acc = "s"
acc += 1
acc += "t"
print(acc + "\n")
local holder = {text = "h"}
holder.text += "i"
print(holder.text + "\n")
try {
    print(Named("y") + " b\n")
} catch (e) {
    print("error: " + e + "\n")
}

// A string's weak reference reads null once its last reference went, also when the same text
// is made again afterwards.
local weak = ("qz" + "x9").weakref()
print(weak.ref() + " ")
local strong = "qz" + "x9"
print(weak.ref() + " " + strong + " ")
local held = strong.weakref()
print(held.ref() + " ")
strong = null
print(held.ref() + "\n")

// Many texts made, dropped and made again, more than are kept: keys still meet their text.
local keys = {}
for (local i = 0; i < 600; i++)
    keys["key" + i] <- i
local sum = 0
for (local round = 0; round < 3; round++)
    for (local i = 0; i < 600; i += 7) {
        local k = "key" + i
        sum += keys[k]
        local dropped = "drop" + round + "_" + i
    }
print(sum + " " + keys.len() + " " + ("key" + 599 in keys) + "\n")
local longText = ""
for (local i = 0; i < 60; i++)
    longText += "abc"
for (local i = 0; i < 3; i++) {
    local again = longText + i
    print(again.len() + " " + (again == longText + i) + " ")
}
print("\n")

// The same parts joined again, while parts and results come and go: long texts are freed at
// once, so a new part may take a freed one's place, and one text may be the join of other pairs.
local made = []
for (local round = 0; round < 4; round++) {
    local part = ""
    for (local i = 0; i < 50; i++)
        part += "p" + round
    local joined = part + "/tail"
    made.append(joined.len() + ":" + joined.slice(0, 4) + joined.slice(-5))
    joined = null
    local again = part + "/tail"
    made.append(again == part + "/tail")
}
print(made.reduce(@(a, b) a + " " + b) + "\n")
local pairs = ""
for (local round = 0; round < 3; round++) {
    local ab = "ab" + "c"
    local a = "a" + "bc"
    pairs += (ab == a) + " " + (longText + "c" == longText.slice(0, -1) + "cc") + " "
}
print(pairs + "\n")

// A number, bool or null joined on either side: its text, and the same string as the literal
local minInt = -9223372036854775807 - 1
local parts = ["k" + 0, "k" + -45, minInt + "|", "|" + 9223372036854775807, "f" + 1.5, true + "/" + null, "" + 7]
foreach (p in parts) print(p + " ")
local keyed = { k12 = "found" }
print("\n" + keyed["k" + 12] + " " + (("k" + 12) == "k12") + " " + (12 + "k" == "12k") + "\n")
// strings order up to a zero character, as they compare
local withZero = ["b", "a\x00z", "a", "ab", "a\x00b"]
withZero.sort()
foreach (s in withZero) print(s.len() + " ")
print(("a\x00z" < "a\x00b") + " " + ("a" < "ab") + " " + ("a" == "a") + "\n")
