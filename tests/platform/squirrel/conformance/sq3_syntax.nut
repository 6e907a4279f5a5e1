// Statements and literals as Squirrel 3 programs write them
local c = true
if (c) print("then\n"); else print("else\n");
if (!c) print("then\n");
else print("else\n");
if (c) print("one;\n"); // a comment before the else
else print("never\n");
local x = 0
if (c) x = 1; print("after " + x + "\n")
print('\x41' + " " + '\n' + " " + '\\' + " " + '\'' + " " + '\u00e9' + "\n")
try { compilestring("local q = '\\q'") } catch (e) { print(e + "\n") }
enum E { Red, Green = 10, Blue }
enum F { A = 5, B }
enum G { P = "p", Q, R = 2.5, S }
print(E.Red + " " + E.Green + " " + E.Blue + " " + F.A + " " + F.B + "\n")
print(G.P + " " + G.Q + " " + G.R + " " + G.S + "\n")
