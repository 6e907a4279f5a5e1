// Instructions whose slow path calls back into script while the value stack grows under them:
// each case runs on a new thread (a small stack), and each of its metamethods and callbacks
// recurses twice as deep as the one before, so every one of them moves the stack before the
// instruction that called it finishes.

function deep(n) { return n == 0 ? 0 : 1 + ::deep(n - 1) }
// 0, after growing the stack.
function grow() { ::level *= 2; return ::deep(::level) - ::level }
function onNewStack(name, f) {
    ::level <- 150
    print(name + ": " + newthread(f).call() + "\n")
}

local meta = {
    _get = function(k) { return k + ::grow() }
    _set = function(k, v) { ::lastSet <- k + "=" + (v + ::grow()) }
    _newslot = function(k, v) { ::lastSet <- k + "<-" + (v + ::grow()) }
}
function proxy() { local t = {}; t.setdelegate(meta); return t }

function valueOf(o) { return o instanceof ::Num ? o.v : o }
class Num {
    v = 0
    constructor(x) { v = x + ::grow() }
    function _add(o) { return Num(v + ::valueOf(o) + ::grow()) }
    function _unm() { return Num(-v + ::grow()) }
    function _cmp(o) { return (v + ::grow()) <=> ::valueOf(o) }
    function _cloned(o) { v = o.v * 10 + ::grow() }
    function _typeof() { return "num" + ::grow() }
    function _call(self, x) { return v * x + ::grow() }
    function _tostring() { return "Num(" + v + ")" }
}

onNewStack("field of a local", function() { local t = proxy(); return t.a })
onNewStack("field of a result", function() { return proxy().b })
onNewStack("index of a local", function() { local t = proxy(), k = "c"; return t[k] })
onNewStack("index of a result", function() { local k = "d"; return proxy()[k] })
onNewStack("set", function() { local t = proxy(); local r = (t.e = 5); return r + " " + ::lastSet })
onNewStack("new slot", function() { local t = proxy(); t.f <- 6; return ::lastSet })
onNewStack("compound", function() { local t = proxy(); t.g += "!"; return ::lastSet })
onNewStack("increment", function() { local t = proxy(); t.h++; return ::lastSet })
onNewStack("delete", function() {
    local t = { x = 1 }
    t.setdelegate({ _delslot = function(k) { ::grow(); rawdelete(k) } })
    delete t.x
    return ("x" in t) + " " + t.len()
})
onNewStack("compound free name", function() {
    local t = { run = function() { local r = (missing += 1); return r } }
    t.setdelegate({ _get = function(k) { return 10 + ::grow() }, _set = function(k, v) { ::grow() } })
    return t.run()
})
onNewStack("method through _get", function() {
    local m = { _get = function(k) { ::grow(); return function() { return "called " + k } } }
    local t = {}.setdelegate(m)
    return t.hello()
})
onNewStack("method of an index", function() {
    local t = {}.setdelegate({ _get = function(k) { ::grow(); return @() "called " + k } })
    local k = "there"
    return t[k]()
})
onNewStack("increment an instance", function() { local a = Num(5); a++; return a.v })
onNewStack("add an element", function() { local a = Num(1), list = [Num(2)], i = 0; local s = a + list[i]; return s.v })
onNewStack("clone", function() { local a = Num(4); return (clone a).v })
onNewStack("less than a constant", function() { local a = Num(3), s = ""; if (a < 5) s += "y"; if (a > 5) s += "n"; return s })
onNewStack("less than a result", function() { local b = Num(2), s = ""; if (Num(1) < b) s += "y"; return s })
onNewStack("generator with a large frame", function() {
    local names = []
    for (local i = 0; i < 1200; i++) names.append("l" + i + " = " + i)
    local make = compilestring("return function() { local " + names.reduce(@(a, b) a + ", " + b) + "; yield l1199 }")()
    local g = make()
    return resume g
})
onNewStack("add", function() { local a = Num(1), b = Num(2); return (a + b).v })
onNewStack("add to a field", function() { local o = { n = Num(3) }; o.n += Num(4); return o.n.v })
onNewStack("increment a local", function() { local a = Num(5); a += Num(1); return a.v })
onNewStack("negate", function() { local a = Num(7); return (-a).v })
onNewStack("less", function() { local a = Num(1), b = Num(2); return (a < b) + " " + (b < a) })
onNewStack("branch", function() { local a = Num(1), b = Num(2), s = ""; if (a < b) s += "y"; if (b < a) s += "n"; return s })
onNewStack("loop bound", function() {
    local i = Num(0), end = Num(1), n = 0
    while (i < end) { n++; i = end }
    return n
})
onNewStack("three-way", function() { local a = Num(3), b = Num(1); return a <=> b })
onNewStack("typeof", function() { local a = Num(1); return typeof a })
onNewStack("call an instance", function() { local a = Num(6); return a(7) })
onNewStack("construct", function() { return Num(8).v })
onNewStack("native callback", function() {
    return [3, 1, 2].map(function(x) { return x * 10 + ::grow() }).reduce(@(a, b) a + b)
})
onNewStack("sort callback", function() {
    local a = [3, 1, 2]
    a.sort(function(x, y) { ::grow(); return x <=> y })
    return a[0] + "" + a[1] + a[2]
})
onNewStack("foreach _nexti", function() {
    class Seq {
        function _nexti(i) { ::grow(); return i == null ? 0 : (i < 2 ? i + 1 : null) }
        function _get(i) { return i * 100 }
    }
    local s = ""
    foreach (k, v in Seq()) s += k + ":" + v + " "
    return s
})
onNewStack("generator", function() {
    local g = (function() { yield ::grow(); yield ::grow() })()
    local a = resume g
    return a + " " + resume g
})
onNewStack("free name through this", function() {
    local t = { run = function() { return missing } }
    t.setdelegate({ _get = function(k) { return k + ::grow() } })
    return t.run()
})
onNewStack("call of a free name", function() {
    local t = { run = function() { return greet("x") } }
    t.setdelegate({ _get = function(k) { ::grow(); return @(s) k + s } })
    return t.run()
})
