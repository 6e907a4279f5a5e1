// cooperative threads: call, suspend, wakeup, status
function worker(a, b) {
    print("start " + a + " " + b + "\n")
    local got = suspend(a + b)
    print("woke with " + got + "\n")
    local again = suspend("second")
    return "done " + again
}
local t = newthread(worker)
print(typeof t + " " + t.getstatus() + "\n")
print(t.call(1, 2) + " " + t.getstatus() + "\n")
print(t.wakeup("x") + "\n")
print(t.wakeup("y") + " " + t.getstatus() + "\n")
try { t.wakeup(1) } catch (e) { print(e + "\n") }
function gen() { for (local i = 0; i < 3; i++) suspend(i) }
local g = newthread(gen)
local seen = "" + g.call()
while (g.getstatus() == "suspended") {
    local r = g.wakeup()
    if (r != null) seen += r
}
print(seen + "\n")
try { suspend(1) } catch (e) { print(e + "\n") }
local bad = newthread(function() { throw "in thread" })
try { bad.call() } catch (e) { print(e + "\n") }
