// `local function f` is `local f = function`: inside its body `f` is still the outer name
function f(n) { return "root f(" + n + ")" }
local function f(n) { return n > 0 ? "local f -> " + f(n - 1) : "local end" }
print(f(1) + "\n")
local function g(n) { return n > 0 ? g(n - 1) : "g end" }
try { print(g(1) + "\n") } catch (e) { print(e + "\n") }

// A call ending a lambda's body and one returned by a thread's function are tail calls
function viaLambda(n) {
    if (n == 0) return "bottom"
    local l = @() viaLambda(n - 1)
    return l()
}
print(viaLambda(100000) + "\n")
function depth() { local d = 0; while (getstackinfos(d + 1)) d++; return d }
local lambdaDepth = @() depth()
print((lambdaDepth() - depth()) + "\n")
function inThread() { return ::threadDepth() }
::threadDepth <- function() { local d = 0; while (getstackinfos(d + 1)) d++; return d }
print(newthread(function() { return inThread() }).call() + " " + newthread(inThread).call() + "\n")
// the tail-called function can suspend in the thread's stead
::pauser <- function(n) { local s = suspend("paused"); return s + n }
local chain = newthread(function(n) { return ::pauser(n) })
print(chain.call(5) + " " + chain.wakeup(10) + " " + chain.getstatus() + "\n")

// A NaN is a key like any other float: stored, found again by the same NaN, deleted
local nan = (0.0 / 0.0), t = {}
t[nan] <- "first"
t.rawset(nan, "second")
print(t[nan] + " " + t.rawget(nan) + " " + (nan in t) + " " + t.len() + "\n")
local many = {}
for (local i = 0; i < 20; i++) many[i.tofloat()] <- i
many[nan] <- "nan"
print(many[nan] + " " + many[19.0] + " " + delete many[nan] + " " + (nan in many) + "\n")
