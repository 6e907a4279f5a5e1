// Built-ins of tables, functions, threads and classes
local t = { a = 1, b = 2, c = 3 }
local keys = t.keys(); keys.sort()
local values = t.values(); values.sort()
print(keys.len() + " " + keys[0] + keys[1] + keys[2] + " " + values[0] + values[1] + values[2] + "\n")
local odd = t.filter(@(k, v) v % 2 == 1)
print(odd.len() + " " + ("a" in odd) + " " + ("b" in odd) + " " + ("c" in odd) + "\n")
print({}.keys().len() + " " + {}.values().len() + "\n")

function who() { return ::name }
local env = { name = "mine" }
::name <- "root's"
print(who() + " " + (who.getroot() == getroottable()) + "\n")
who.setroot(env)
print(who() + " " + (who.getroot() == env) + "\n")

function va(a, ...) { return vargv.len() }
local p = va.getinfos().parameters
foreach (i, n in p) print(i + ":" + n + " ")
print(va.getinfos().varargs + "\n")

class K { x = 1 }
K.rawnewmember("y", 5)
K.rawnewmember("s", 7, null, true)
print(K().y + " " + K.s + "\n")

local worker = newthread(function(start) {
    local got = suspend("first")
    try {
        suspend("second")
    } catch (e) {
        return "caught " + e
    }
    return "no error"
})
print(worker.call(1) + "\n")
print(worker.getstackinfos(0).src + " " + worker.getstatus() + "\n")
print(worker.wakeup("go") + "\n")
print(worker.wakeupthrow("stop") + " " + worker.getstatus() + "\n")
local failing = newthread(function() { suspend(1); return 2 })
failing.call()
try { failing.wakeupthrow("bad") } catch (e) { print("propagated " + e + "\n") }
local quiet = newthread(function() { suspend(1); return 2 })
quiet.call()
print(quiet.wakeupthrow("hush", false) + " " + quiet.getstatus() + "\n")

collectgarbage()
print(resurrectunreachable() + "\n")
local ring = {}
ring.self <- ring
ring = null
local found = resurrectunreachable()
print(typeof found + " " + found.len() + " " + typeof found[0] + "\n")
found = null
collectgarbage()

local b = blob(2)
print(b.eos() + " " + typeof b.eos() + " ")
b.seek(0, 'e')
print(b.eos() + " " + typeof b.eos() + " " + b.flush() + "\n")
