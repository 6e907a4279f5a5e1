// functions, closures, free variables, defaults, varargs, lambdas, environments
function add(a, b = 10, c = 100) { return a + b + c }
print(add(1) + " " + add(1, 2) + " " + add(1, 2, 3) + "\n")
function count(...) {
    local s = vargv.len() + ":"
    foreach (v in vargv) s += v
    return s
}
print(count() + " " + count(1, 2, 3) + "\n")
function first(a, ...) { return a + vargv.len() }
print(first(5, 6, 7) + "\n")
local fact = null
fact = function(n) { return n <= 1 ? 1 : n * fact(n - 1) }
print(fact(10) + "\n")
function makeCounter() {
    local n = 0
    return function() { return ++n }
}
local c1 = makeCounter(), c2 = makeCounter()
c1(); c1()
print(c1() + " " + c2() + "\n")
// closures share the captured variable
function pair() {
    local x = 1
    local get = function() { return x }
    local set = function(v) { x = v }
    return [get, set]
}
local p = pair()
p[1](42)
print(p[0]() + "\n")
// closures in a loop capture each iteration's local
local fns = []
for (local i = 0; i < 3; i++) {
    local j = i
    fns.append(function() { return j })
}
print(fns[0]() + "" + fns[1]() + fns[2]() + "\n")
local sq = @(x) x * x
print(sq(9) + "\n")
print([1, 2, 3].map(@(x) x * 10)[2] + "\n")
// this propagation and bound environments
local obj = { name = "obj", who = function() { return this.name } }
print(obj.who() + "\n")
local other = { name = "other" }
local bound = obj.who.bindenv(other)
print(bound() + "\n")
print(obj.who.call(other) + "\n")
name <- "root"
function whoami() { return name }
print(whoami() + "\n")
print(obj.who.acall([other]) + "\n")
function nested() {
    local a = 1
    function inner() { return a + 1 }
    return inner()
}
print(nested() + "\n")
try { add() } catch (e) { print(e + "\n") }
try { (function(a) {})(1, 2) } catch (e) { print(e + "\n") }
local info = add.getinfos()
print(info.name + " " + info.parameters.len() + " " + info.defparams.len() + "\n")
function ::globalfn() { return "global" }
print(globalfn() + "\n")
local t = { x = 1 }
function t::method() { return x + 1 }
print(t.method() + "\n")
