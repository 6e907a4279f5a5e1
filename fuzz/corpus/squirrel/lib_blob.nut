local b = blob(4)
print(b.len() + " " + b.tell() + " " + typeof b + "\n")
b[0] = 1; b[1] = 2; b[2] = 3; b[3] = 4
print(b[0] + b[1] + b[2] + b[3] + "\n")
b.seek(0, 'e')
b.writen(258, 'i')
b.writen(-1, 'c')
b.writen(1.5, 'f')
print(b.len() + " " + b.tell() + " " + b.eos() + "\n")
b.seek(4)
print(b.readn('i') + " " + b.readn('c') + " " + b.readn('f') + " " + b.eos() + "\n")
b.seek(-9, 'c')
print(b.readn('s') + " " + b.readn('w') + "\n")
b.seek(0)
local part = b.readblob(4)
print(part.len() + " " + part[3] + "\n")
local sum = 0
foreach (i, v in part) sum += i * v
print(sum + "\n")
part.swap2()
print(part[0] + " " + part[1] + "\n")
part.resize(2)
print(part.len() + "\n")
local c = clone part
c[0] = 99
print(part[0] + " " + c[0] + "\n")
local w = blob()
w.writeblob(part)
print(w.len() + "\n")
print(castf2i(1.0) + " " + casti2f(1065353216) + " " + swap2(0x0102) + " " + swap4(0x01020304) + "\n")
try { b[100] } catch (e) { print(e + "\n") }
try { b.readn('z') } catch (e) { print(e + "\n") }
