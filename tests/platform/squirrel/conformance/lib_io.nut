local dir = getenv("TMPDIR")
local path = dir + "/io_test.bin"
local f = file(path, "wb")
f.writen(12345, 'i')
f.writen(2.5, 'd')
local b = blob()
b.writen('Z', 'b')
f.writeblob(b)
print(f.len() + " " + typeof f + "\n")
f.close()
local r = file(path, "rb")
print(r.readn('i') + " " + r.readn('d') + " " + r.readn('b') + " " + r.eos() + "\n")
r.seek(0)
print(r.readblob(100).len() + "\n")
r.close()
try { r.len() } catch (e) { print(e + "\n") }
local src = dir + "/script.nut"
local s = file(src, "w")
local text = "return \"loaded \" + vargv.len()"
foreach (c in text) s.writen(c, 'b')
s.close()
print(loadfile(src)(1, 2) + "\n")
print(dofile(src) + "\n")
try { file(dir + "/missing/none", "r") } catch (e) { print(e + "\n") }
try { writeclosuretofile(src, print) } catch (e) { print(e + "\n") }
remove(src)
try { loadfile(src) } catch (e) { print(e + "\n") }
print((typeof stdout) + " " + (stdout instanceof file) + "\n")
