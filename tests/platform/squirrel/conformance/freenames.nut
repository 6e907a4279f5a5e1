// Free names: calls and assignments where `this` is a table, an instance or a class, and
// method calls on arrays.

function who() { return "root who" }
function helper(x) { return "root helper " + x }

local env = {
    who = function() { return "env who" }
}
function callsWho() { return who() }
print(callsWho() + "\n")
print(callsWho.call(env) + "\n")
print(callsWho.call({}) + "\n")   // not in this: the root's

// A delegate of `this` answers before the root.
local parent = {who = function() { return "delegate who" }}
local child = {}
child.setdelegate(parent)
print(callsWho.call(child) + "\n")

// One call site meeting different `this` values in turn.
local thisValues = [env, {}, child, getroottable(), env]
foreach (o in thisValues)
    print(callsWho.call(o) + " ")
print("\n")

// A field holding a function, a weak reference to a function, and a non-function.
local withField = {who = null}
try {
    print(callsWho.call(withField) + "\n")
} catch (e) {
    print("error: " + e + "\n")
}
local weakHolder = {}
local target = function() { return "weak who" }
weakHolder.who <- target.weakref()
print(callsWho.call(weakHolder) + "\n")

class Thing {
    count = 0
    label = "thing"
    who = null
    constructor() { who = function() { return "field who" } }
    function viaFree() { return helper(label) }
    function setBoth(c, l) { count = c; label = l; return count + " " + label }
    function bump() { count = count + 1; return count }
    function callsField() { return who() }
    function setsGlobal() { global = "set by thing"; return global }
    function setsMethod() { viaFree = function() { return "replaced" }; return "ok" }
}
::global <- "start"
local th = Thing()
print(th.viaFree() + "\n")
print(th.setBoth(5, "five") + "\n")
print(th.bump() + " " + th.bump() + "\n")
print(th.callsField() + "\n")
print(th.setsGlobal() + " " + ::global + "\n")
try { th.setsMethod() } catch (e) { print(e + ": " + th.viaFree() + "\n") }

// A derived class has the fields at other slots; one method runs on both.
class Base {
    a = 1
    function setA(v) { a = v; return a }
}
class Derived extends Base {
    b = 2
    c = 3
    function setB(v) { b = v; a = v * 10; return a + b }
}
local objs = [Base(), Derived(), Base(), Derived()]
foreach (i, o in objs)
    print(o.setA(i) + " ")
print(objs[1].setB(4) + " " + objs[1].a + "\n")

// Assigning a name `this` lacks: the root's, else an error.
class Lacks {
    function setRoot() { global = "from lacks"; return global }
    function setMissing() { nowhere = 1 }
}
print(Lacks().setRoot() + "\n")
try {
    Lacks().setMissing()
} catch (e) {
    print("error: " + e + "\n")
}

// A class as `this`: a static call setting and reading its members.
class Statics {
    static total = 0
    function add(n) { return helper(n) }
}
print(Statics.add(3) + "\n")

// Array methods: the default ones, a name arrays lack, an integer key, and a non-array.
local arr = [3, 1, 2]
arr.append(4)
arr.sort()
print(arr.len() + " " + arr.top() + " " + arr.find(2) + "\n")
try {
    arr.nosuch()
} catch (e) {
    print("error: " + e + "\n")
}
local fns = [function() { return "first" }]
print(fns[0]() + "\n")
local mixed = [[1, 2], "ab", {len = function() { return "table len" }}]
foreach (m in mixed)
    print(m.len() + " ")
print("\n")

// A method added to the class after a free call missed it: the next call finds it.
class Late {
    function run() { return helper("late") }
}
local late = Late()
print(late.run() + "\n")
Late.helper <- function(x) { return "class helper " + x }
print(late.run() + "\n")
