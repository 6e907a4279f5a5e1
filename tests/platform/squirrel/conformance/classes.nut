// classes, inheritance, constructors, static members, attributes, instanceof, metamethods
class Animal {
    name = null
    legs = 4
    static made = { count = 0 }
    constructor(n) {
        name = n
        Animal.made.count++
    }
    function speak() { return name + " makes a sound" }
    function describe() { return name + " has " + legs + " legs" }
}
class Bird extends Animal {
    constructor(n) {
        base.constructor(n)
        legs = 2
    }
    function speak() { return base.speak() + ": tweet" }
}
local a = Animal("cat"), b = Bird("robin")
print(a.speak() + "\n" + b.speak() + "\n" + b.describe() + "\n")
print(Animal.made.count + " " + b.made.count + "\n")
print((b instanceof Bird) + " " + (b instanceof Animal) + " " + (a instanceof Bird) + "\n")
print(typeof a + " " + typeof Animal + " " + (b.getclass() == Bird) + " " + (Bird.getbase() == Animal) + "\n")
a.legs = 3
local a2 = Animal("dog")
print(a.legs + " " + a2.legs + "\n")
try { a.wings = 2 } catch (e) { print(e + "\n") }
class Vec {
    x = 0; y = 0
    constructor(ax, ay) { x = ax; y = ay }
    function _add(o) { return Vec(x + o.x, y + o.y) }
    function _sub(o) { return Vec(x - o.x, y - o.y) }
    function _mul(s) { return Vec(x * s, y * s) }
    function _unm() { return Vec(-x, -y) }
    function _cmp(o) { return (x * x + y * y) <=> (o.x * o.x + o.y * o.y) }
    function _tostring() { return "(" + x + "," + y + ")" }
    function _typeof() { return "Vec" }
}
local v = Vec(1, 2) + Vec(3, 4)
print(v + " " + (v - Vec(1, 1)) + " " + (v * 2) + " " + (-v) + " " + typeof v + "\n")
print((Vec(1, 1) < Vec(2, 2)) + " " + (Vec(3, 3) > Vec(1, 1)) + "\n")
print(v.tostring() + "\n")
class Dyn {
    store = null
    constructor() { store = {} }
    function _get(k) { if (k in store) return store[k]; throw null }
    function _set(k, val) { store[k] <- val }
}
local d = Dyn()
d.foo = 5
print(d.foo + "\n")
try { local q = d.bar } catch (e) { print(e + "\n") }
class WithAttrs </ version = 2 /> {
    </ kind = "field" /> value = 1
    function get() { return value }
}
print(WithAttrs.getattributes(null).version + " " + WithAttrs.getattributes("value").kind + "\n")
local inst = WithAttrs()
local copy = clone inst
copy.value = 9
print(inst.value + " " + copy.value + "\n")
class Cloner {
    tag = "orig"
    function _cloned(o) { tag = "copy of " + o.tag }
}
print((clone Cloner()).tag + "\n")
local Anon = class { function hi() { return "anon" } }
print(Anon().hi() + "\n")
class Counter {
    n = 0
    function _call(other, step) { n += step; return n }
}
local cnt = Counter()
cnt(2)
print(cnt(3) + "\n")
local members = []
foreach (k, val in Vec) members.append(k)
print(members.len() + "\n")
class Outer { static Inner = class { function f() { return "inner" } } }
print(Outer.Inner().f() + "\n")
// _newmember takes over declaring the members after it; _inherited hears of each subclass
::declared <- []
class Recorder {
    function _newmember(key, value, attrs, isStatic) { ::declared.append(key + (isStatic ? " static" : "")) }
    x = 1
    static y = 2
    function f() {}
}
print(::declared.len() + ": " + ::declared[0] + ", " + ::declared[1] + ", " + ::declared[2] + " " + ("x" in Recorder) + "\n")
class Parent { function _inherited(attrs) { ::heir <- this } }
class Heir extends Parent { z = 3 }
class Plain { w = 4 }
print((::heir == Heir) + " " + Heir.z + " " + Plain.w + "\n")
Animal.newmember("extra", 1)
