// Conversions, cloning, string indexes and bitwise operands
foreach (s in ["abc", "12abc", "0x1F", "  7", "1.5", "-3", "", "2e2"]) {
    try { print("'" + s + "'.tointeger() " + s.tointeger() + "\n") } catch (e) { print("'" + s + "'.tointeger() " + e + "\n") }
}
foreach (s in ["abc", "1.5x", "4"]) {
    try { print("'" + s + "'.tofloat() " + s.tofloat() + "\n") } catch (e) { print("'" + s + "'.tofloat() " + e + "\n") }
}
print("ff".tointeger(16) + "\n")
foreach (x in [1, 1.5, "s", null, true]) {
    try { clone x; print("cloned\n") } catch (e) { print(e + "\n") }
}
print(typeof clone [1] + " " + typeof clone { a = 1 } + "\n")
print("abc"[-1] + " " + "abc"[-3] + " " + ("abc"[0]).tochar() + "\n")
try { "abc"[-4] } catch (e) { print(e + "\n") }
foreach (f in [@() 1.5 << 1, @() 1 << 1.5, @() 3 & 1.0, @() ~1.5]) {
    try { print(f() + "\n") } catch (e) { print(e + "\n") }
}
print((6 & 3) + " " + (1 << 4) + " " + (-16 >> 2) + "\n")
