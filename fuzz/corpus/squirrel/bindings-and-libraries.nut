local v = Vector3(); v.x = 2.5; local b = blob(8); b.writen(7, ('i').tointeger()); print(format("%g %d", v.x, abs(-3)) + "a,b".split(",").len())
