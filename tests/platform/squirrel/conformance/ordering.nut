// Ordering operators on every mix of numbers, NaN (all orders false but <=> gives 0), strings
// and a failing mix, each from locals and from expressions.
local nan = 0.0 / 0.0
local values = [1, 2, 1.5, -0.5, 2.0, nan]
function row(a, b) {
    return (a < b) + " " + (a <= b) + " " + (a > b) + " " + (a >= b) + " " + (a <=> b)
}
foreach (a in values) {
    foreach (b in values)
        print(row(a, b) + " | ")
    print("\n")
}
local one = 1, half = 0.5
print(((one + 0) < (half + 1)) + " " + ((half * 2) >= one) + " " + ((half * 4) > (one * 2)) + "\n")
print(("abc" < "abd") + " " + ("b" >= "a") + " " + ("a" <=> "a") + "\n")
try { print(1 < "2") } catch (e) { print(e + "\n") }
try { print(null >= 1.5) } catch (e) { print(e + "\n") }
local big = 9007199254740993
print((big > 9007199254740992.0) + " " + (big <=> 9007199254740992.0) + "\n")
