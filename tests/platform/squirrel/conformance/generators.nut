// generators: yield, resume, foreach over a generator, status
function range(n) {
    for (local i = 0; i < n; i++) yield i
    return null
}
local s = ""
foreach (v in range(5)) s += v
print(s + "\n")
function fib() {
    local a = 0, b = 1
    while (true) { yield a; local t = a + b; a = b; b = t }
}
local g = fib()
local fs = []
for (local i = 0; i < 10; i++) fs.append(resume g)
print(fs[9] + " " + g.getstatus() + "\n")
function once() { yield 1; return 2 }
local o = once()
print((resume o) + " " + o.getstatus() + " " + (resume o) + " " + o.getstatus() + "\n")
try { resume o } catch (e) { print(e + "\n") }
function withTry() {
    try { yield "in try"; throw "boom" } catch (e) { yield "caught " + e }
    yield "after"
}
foreach (x in withTry()) print(x + "\n")
function args(a, b = 2) { yield a + b; yield a * b }
local ga = args(5)
print((resume ga) + " " + (resume ga) + "\n")
print(typeof ga + "\n")
