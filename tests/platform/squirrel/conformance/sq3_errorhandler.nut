// with the standard error handlers
function inner(a) { local x = 1.5; local s = "txt"; throw "inside call " + a }
function outer() { local t = {}; inner.call(this, 3) }
try { outer() } catch (e) { print("caught " + e + "\n") }
local th = newthread(function(n) { local q = n * 2; throw "in the thread" })
try { th.call(4) } catch (e) { print("thread: " + e + "\n") }
function viaAcall(n) { local flag = true; throw "in acall" }
try { viaAcall.acall([this, 7]) } catch (e) { print("acall: " + e + "\n") }
function locals() { local i = 42; local n = null; local b = false; local arr = [1]; return getstackinfos(1).locals }
local l = locals()
print(l.i + " " + l.n + " " + l.b + " " + typeof l.arr + " " + typeof l["this"] + "\n")
outer()
