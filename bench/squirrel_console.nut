// A console script of the kind users write: per agent, look values up in a store, do
// vector maths, and draw. `store`, `Draw` and `activeAgent` come from the host.

class Vec3 {
    x = 0.0; y = 0.0; z = 0.0
    constructor(ax = 0.0, ay = 0.0, az = 0.0) { x = ax; y = ay; z = az }
    function _add(o) { return Vec3(x + o.x, y + o.y, z + o.z) }
    function _sub(o) { return Vec3(x - o.x, y - o.y, z - o.z) }
    function _mul(s) { return Vec3(x * s, y * s, z * s) }
    function dot(o) { return x * o.x + y * o.y + z * o.z }
    function cross(o) { return Vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x) }
    function length() { return sqrt(dot(this)) }
    function normalized() {
        local l = length()
        return l > 0.0001 ? this * (1.0 / l) : Vec3()
    }
    function _tostring() { return "(" + x + ", " + y + ", " + z + ")" }
}

class Frame34 {
    ax = null; ay = null; az = null; t = null
    constructor() {
        ax = Vec3(1, 0, 0); ay = Vec3(0, 1, 0); az = Vec3(0, 0, 1); t = Vec3()
    }
    function transform(p) {
        return Vec3(ax.x * p.x + ay.x * p.y + az.x * p.z + t.x,
                    ax.y * p.x + ay.y * p.y + az.y * p.z + t.y,
                    ax.z * p.x + ay.z * p.y + az.z * p.z + t.z)
    }
}

const BONES = 12
enum Mode { Off, Lines, Full }

if (!("history" in getroottable())) {
    ::history <- {}
    ::frameCount <- 0
}
::frameCount++

function lookupVec(agent, key) {
    local v = store.Lookup(agent, key)
    if (v == null) return Vec3()
    return Vec3(v[0], v[1], v[2])
}

function lookupFloat(agent, key, fallback) {
    local v = store.Lookup(agent, key)
    return v == null ? fallback : v
}

function colourFor(speed) {
    if (speed > 3.0) return Colours.Red
    if (speed > 1.0) return Colours.Yellow
    return Colours.Green
}

function drawSkeleton(agent, frame, mode) {
    local prev = null
    local total = 0.0
    for (local b = 0; b < BONES; b++) {
        local local_ = lookupVec(agent, "bone" + b)
        local world = frame.transform(local_)
        if (prev != null) {
            local seg = world - prev
            total += seg.length()
            if (mode == Mode.Full) Draw.Line(prev, world, Colours.White)
        }
        if (mode != Mode.Off) Draw.Point(world, 0.02, Colours.Blue)
        prev = world
    }
    return total
}

function smooth(agent, value) {
    local h = ::history
    if (!(agent in h)) h[agent] <- []
    local list = h[agent]
    list.append(value)
    if (list.len() > 8) list.remove(0)
    local sum = 0.0
    foreach (x in list) sum += x
    return sum / list.len()
}

function stats(values) {
    local lo = values[0], hi = values[0], sum = 0.0
    foreach (v in values) {
        if (v < lo) lo = v
        if (v > hi) hi = v
        sum += v
    }
    return { lo = lo, hi = hi, mean = sum / values.len() }
}

function perAgent(agent) {
    local pos = lookupVec(agent, "position")
    local vel = lookupVec(agent, "velocity")
    local fwd = lookupVec(agent, "forward").normalized()
    local up = Vec3(0, 1, 0)
    local side = fwd.cross(up).normalized()
    local frame = Frame34()
    frame.ax = side; frame.ay = up; frame.az = fwd; frame.t = pos
    local speed = vel.length()
    local smoothed = smooth(agent, speed)
    local mode = lookupFloat(agent, "mode", Mode.Full)
    local length = drawSkeleton(agent, frame, mode)
    Draw.Line(pos, pos + vel * 0.5, colourFor(smoothed))
    Draw.Circle(pos, 0.5, up, colourFor(speed))
    local contacts = store.Query(agent, "contacts")
    local n = 0
    if (contacts != null) {
        foreach (c in contacts) {
            local p = Vec3(c[0], c[1], c[2])
            if ((p - pos).dot(up) < 0.1) {
                Draw.Sphere(p, 0.05, Colours.Red)
                n++
            }
        }
    }
    local label = format("%s v=%.2f len=%.2f c=%d", agent, smoothed, length, n)
    return { speed = speed, label = label, contacts = n }
}

local speeds = []
local labels = []
local contactTotal = 0
try {
    foreach (agent in agents) {
        activeAgent = agent
        local r = perAgent(agent)
        speeds.append(r.speed)
        labels.append(r.label)
        contactTotal += r.contacts
    }
} catch (e) {
    print("error: " + e + "\n")
}

local s = stats(speeds)
local text = "agents " + agents.len() + " contacts " + contactTotal
text += format(" speed %.2f..%.2f mean %.2f", s.lo, s.hi, s.mean)
setOnScreenText(text)
if (::frameCount % 1000 == 0) {
    foreach (l in labels) print(l + "\n")
}
