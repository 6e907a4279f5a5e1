// Statics are read-only, through the class and through an instance; newmember runs the class's
// _newmember, rawnewmember does not
class S {
    static count = 1
    id = 0
    function bump() { count = count + 1 }
    function incr() { count++ }
    function add() { count += 2 }
    function hello() { return "hi" }
}
local s = S()
foreach (f in [@() S.count = 5, @() s.bump(), @() s.incr(), @() s.add(), @() s.count = 3, @() s.hello = 1, @() S.id = 2])
    try { f(); print("changed\n") } catch (e) { print(e + "\n") }
s.id = 7
print(S.count + " " + s.count + " " + s.id + " " + s.hello() + "\n")
S.extra <- @() "added"
print(s.extra() + "\n")

class Logged {
    function _newmember(key, value, attrs, isStatic) {
        print("_newmember " + key + " " + value + " " + attrs + " " + isStatic + "\n")
        rawnewmember(key, value * 10, attrs, isStatic)
    }
}
Logged.newmember("a", 1)
Logged.newmember("b", 2, "attrs", true)
Logged.rawnewmember("c", 3)
print(Logged.a + " " + Logged.b + " " + Logged.c + " " + Logged.getattributes("b") + "\n")
