// benchmark-style programs, small enough for a test
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
print("fib " + fib(20) + "\n")
function ackermann(m, n) {
    if (m == 0) return n + 1
    if (n == 0) return ackermann(m - 1, 1)
    return ackermann(m - 1, ackermann(m, n - 1))
}
print("ack " + ackermann(2, 3) + "\n")
// sieve
local flags = array(1000, true), primes = 0
for (local i = 2; i < 1000; i++) {
    if (!flags[i]) continue
    primes++
    for (local j = i * 2; j < 1000; j += i) flags[j] = false
}
print("primes " + primes + "\n")
// closures
local adders = []
for (local i = 0; i < 100; i++) adders.append((function(k) { return @(x) x + k })(i))
local acc = 0
foreach (f in adders) acc = f(acc)
print("closures " + acc + "\n")
// classes
class Point {
    x = 0; y = 0
    constructor(a, b) { x = a; y = b }
    function len2() { return x * x + y * y }
}
local sum = 0
for (local i = 0; i < 1000; i++) sum += Point(i % 7, i % 5).len2()
print("classes " + sum + "\n")
// generators
function evens(limit) { for (local i = 0; i < limit; i += 2) yield i }
local gs = 0
foreach (e in evens(100)) gs += e
print("generators " + gs + "\n")
// string building
local parts = []
for (local i = 0; i < 200; i++) parts.append(i.tostring())
local joined = ""
foreach (p in parts) joined += p
print("strings " + joined.len() + "\n")
// table churn
local tab = {}
for (local i = 0; i < 2000; i++) tab[i] <- i * 2
for (local i = 0; i < 2000; i += 2) delete tab[i]
local tsum = 0
foreach (k, v in tab) tsum += v
print("tables " + tab.len() + " " + tsum + "\n")
// array churn
local arr = []
for (local i = 0; i < 1000; i++) arr.push(i)
while (arr.len() > 10) arr.pop()
arr.sort(@(a, b) b <=> a)
print("arrays " + arr[0] + " " + arr.len() + "\n")
// matrix multiply
function matmul(a, b, n) {
    local c = array(n)
    for (local i = 0; i < n; i++) {
        c[i] = array(n, 0)
        for (local j = 0; j < n; j++) {
            local s = 0
            for (local k = 0; k < n; k++) s += a[i][k] * b[k][j]
            c[i][j] = s
        }
    }
    return c
}
local m = array(10)
for (local i = 0; i < 10; i++) { m[i] = array(10); for (local j = 0; j < 10; j++) m[i][j] = i + j }
print("matrix " + matmul(m, m, 10)[9][9] + "\n")
