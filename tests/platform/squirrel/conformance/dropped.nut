// with the standard error handlers
// Statements whose value is dropped (assignments and ++ on free names, declarations, the last
// statement of a block) behave as they do where the value is kept.
class Counter {
    count = 0
    total = 0
    function bump(x) {
        count++
        ++count
        total = x
        return count + " " + total + " " + (total = x * 2) + " " + count++ + " " + ++count
    }
}
local c = Counter()
print(c.bump(5) + " | " + c.count + " " + c.total + "\n")
::g <- 0
function globals() {
    g = 3
    g++
    ++g
    local a = (g = 7), b = g++, d = ++g
    return a + " " + b + " " + d + " " + g
}
print(globals() + "\n")
// declarations, also into a table with a _newslot delegate
function declared() { return "declared" }
local log = ""
local d = {}.setdelegate({ _newslot = function(k, v) { log += k; rawset(k, v) } })
d.f <- function() { return "f" }
d.n <- 1
print(declared() + " " + d.f() + " " + d.n + " " + log + "\n")
// the last statement of a block goes with the block's locals; captured locals stay right
local fns = [], sum = 0
for (local i = 0; i < 3; i++) {
    local x = i * 10
    fns.append(function() { return x })
}
foreach (i, f in fns) {
    local y = f()
    sum += y
}
for (local k = 0; k < 1000; k++) { local q = k; g = q }
local after = "after"
print(fns[0]() + " " + fns[1]() + " " + fns[2]() + " " + sum + " " + g + " " + after + "\n")
if (sum > 0) { local z = sum; g = z } else { local z = 0; g = z }
print(g + "\n")
// a const table's members, read by name
getconsttable().Palette <- { red = 1, green = 2 }
local read = compilestring("return Palette.red + Palette.green")
print(read() + "\n")
getconsttable().Palette.red = 10
print(read() + "\n")
local missing = compilestring("local a = 1\nreturn a +\n  Palette.blue")
missing()
