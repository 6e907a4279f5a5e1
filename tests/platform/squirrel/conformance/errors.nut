// try/catch/throw, runtime error texts, nested handlers
try { throw "plain" } catch (e) { print(e + "\n") }
try { throw { code = 42 } } catch (e) { print(e.code + "\n") }
function fails() { local x = null; return x.field }
try { fails() } catch (e) { print(e + "\n") }
try { local a = 1 + null } catch (e) { print(e + "\n") }
try { local a = 1 / 0 } catch (e) { print(e + "\n") }
try { local a = 1 % 0 } catch (e) { print(e + "\n") }
try { local f = 5; f() } catch (e) { print(e + "\n") }
try { local c = 1 < "a" } catch (e) { print(e + "\n") }
try { foreach (x in 5) {} } catch (e) { print(e + "\n") }
try { local b = [] + 1 } catch (e) { print(e + "\n") }
try { assert(false) } catch (e) { print(e + "\n") }
try { assert(1 == 2, "custom") } catch (e) { print(e + "\n") }
try { "abc".slice(5) } catch (e) { print(e + "\n") }
try { [].pop() } catch (e) { print(e + "\n") }
try { delete [1].x } catch (e) { print(e + "\n") }
try { local q = -{} } catch (e) { print(e + "\n") }
local depth = 0
try {
    try { throw "inner" } catch (e) { depth++; throw e + " rethrown" }
} catch (e) { print(e + " " + depth + "\n") }
function finallyLike() {
    local log = ""
    for (local i = 0; i < 3; i++) {
        try {
            if (i == 1) throw "skip"
            log += i
        } catch (e) { log += "!" ; continue }
    }
    return log
}
print(finallyLike() + "\n")
function deep(n) { return 1 + deep(n + 1) }
try { deep(0) } catch (e) { print(e + "\n") }
print("still running\n")
local r = compilestring("return 6 * 7")()
print(r + "\n")
try { compilestring("local = 1") } catch (e) { print(e + "\n") }
try { compilestring("x = \"open") } catch (e) { print(e + "\n") }
try { compilestring("if (1) {") } catch (e) { print(e + "\n") }
try { compilestring("a b") } catch (e) { print(e + "\n") }
try { throw null } catch (e) { print(e + "\n") }
print(typeof getstackinfos(1) + " " + getstackinfos(1).line + " " + getstackinfos(99) + "\n")
undefinedFunction()
print("not reached\n")
