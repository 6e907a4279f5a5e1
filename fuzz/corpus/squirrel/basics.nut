// expressions, locals, integer/float promotion
local a = 7, b = 2
print(a / b + "\n")
print(a % b + "\n")
print(a / 2.0 + "\n")
print((a * b - 3) + "\n")
print(1 + 2 * 3 + "\n")
print(-a + "\n")
print((0x1F + 010 + 'a') + "\n")
print(1.5e2 + "\n")
print((5 & 3) + " " + (5 | 3) + " " + (5 ^ 3) + " " + (~5) + "\n")
print((1 << 4) + " " + (-16 >> 2) + " " + (-16 >>> 60) + "\n")
print((3 <=> 5) + " " + (5 <=> 5) + " " + ("b" <=> "a") + "\n")
print((1 < 2) + " " + (2 <= 1) + " " + (1 == 1.0) + " " + ("x" != "y") + "\n")
print((null || "d") + " " + (0 && 1) + " " + !0 + "\n")
print((a > 3 ? "big" : "small") + "\n")
local s = "x"
s += 1
s += 2.5
print(s + "\n")
local i = 0
i++
++i
i += 10
i -= 1
i *= 3
i /= 2
print(i + " " + i++ + " " + i + " " + --i + "\n")
print(typeof 1 + " " + typeof 1.0 + " " + typeof "s" + " " + typeof null + " " + typeof true + "\n")
print(typeof {} + " " + typeof [] + " " + typeof print + " " + typeof function(){} + "\n")
print("tab\there\\ \"q\" \x41" + @" verbatim ""q"" \n" + "\n")
/* block
   comment */ # hash comment
print(__LINE__ + "\n")
print(9223372036854775807 + 1 + "\n")
print(7 / -2 + " " + -7 % 3 + "\n")
print(10.0 / 4 + " " + 0.1 + " " + 1e-5 + " " + 123456789.0 + "\n")
