// Error texts of the base and string libraries; escape
local function err(f) { try { f(); return "no error" } catch (e) { return e } }
local a = [1, 2, 3]
print(err(@() a.remove(3)) + "\n" + err(@() a.remove(-1)) + "\n" + err(@() a.insert(4, 0)) + "\n")
print(err(@() a.resize(-1)) + "\n" + err(@() a[3]) + "\n" + err(@() [].pop()) + "\n" + err(@() [].top()) + "\n")
print(format("%d %d %d %x", true, false, 2.9, 255) + "\n")
print(err(@() format("%d %d", 1)) + "\n" + err(@() format("%d", "x")) + "\n" + err(@() format("%s", 1)) + "\n")
print(err(@() "abc".slice(2, 1)) + "\n" + err(@() "abc".slice(0, 9)) + "\n" + err(@() "x1".tointeger()) + "\n")
print("abc".find("c", 5) + " " + "abc".find("", 3) + " " + "abc".find("c", -1) + " " + "abc".find("c", 1) + "\n")
foreach (p in ["(a", "(a|b", "[ab", "[z-a]", "[]", "a{,2}", "a{2", "a{2,", "a{2,3", "\\m(", "a)"])
  print(p + ": " + err(@() regexp(p)) + "\n")
print(escape("tab\there\nline\r\x01\x7f") + "\n")
print(escape("q\"s'b\\") + " " + escape("plain text") + " [" + escape("") + "]\n")
