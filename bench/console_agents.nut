// A console script of the kind users write, run once per agent: look the agent's parts up,
// do vector and matrix maths on them, and draw.

local partNames = ["Pelvis", "Spine", "Chest", "Neck", "Head",
                   "LeftUpperArm", "LeftForearm", "LeftHand",
                   "RightUpperArm", "RightForearm", "RightHand",
                   "LeftThigh", "LeftShin", "LeftFoot",
                   "RightThigh", "RightShin"]
local parentOf = [-1, 0, 1, 2, 3, 2, 5, 6, 2, 8, 9, 0, 11, 12, 0, 14]

function partPath(name) {
    return "Character/Parts/" + name + "/WorldTM"
}

function lookupPart(agent, name) {
    return qStore.Lookup(agent, partPath(name))
}

function positionOf(value) {
    if (value == null || !value.isValid())
        return null
    return value.getValue().translation()
}

function lerp(a, b, t) {
    return a + (b - a) * t
}

function dot(a, b) {
    return a.x * b.x + a.y * b.y + a.z * b.z
}

function cross(a, b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
}

function clamp(x, lo, hi) {
    if (x < lo) return lo
    if (x > hi) return hi
    return x
}

class Summary {
    count = 0
    centre = null
    lowest = 1000.0
    highest = -1000.0
    reach = 0.0
    constructor() {
        centre = Vector3()
    }
    function add(p) {
        centre = centre + p
        count++
        if (p.y < lowest) lowest = p.y
        if (p.y > highest) highest = p.y
    }
    function mean() {
        return count > 0 ? centre * (1.0 / count) : Vector3()
    }
}

if (!("frames" in getroottable()))
    ::frames <- 0
::frames++

local agent = activeAgent
local summary = Summary()
local positions = []
local transforms = []

foreach (i, name in partNames) {
    local value = lookupPart(agent, name)
    if (value == null) {
        positions.append(null)
        transforms.append(null)
        continue
    }
    local tm = value.getValue()
    transforms.append(tm)
    local p = tm.translation()
    positions.append(p)
    summary.add(p)
}

local mean = summary.mean()
local height = summary.highest - summary.lowest

// The bones between each part and its parent, and how far each reaches from the centre.
foreach (i, p in positions) {
    if (p == null)
        continue
    local offset = p - mean
    local reach = offset.mag()
    if (reach > summary.reach)
        summary.reach = reach
    local parent = parentOf[i]
    if (parent < 0 || positions[parent] == null)
        continue
    local from = positions[parent]
    local axis = transforms[i].yAxis()
    Draw.Bone(from, p, axis, 0.05, Colours.Yellow)
}

// A frame and a small point at every part.
foreach (i, tm in transforms) {
    if (tm == null)
        continue
    Draw.CoordinateFrame(tm, 0.1)
    Draw.Point(positions[i], 0.03, Colours.Cyan)
}

// The pelvis ring and a sphere around the head.
local pelvis = lookupPart(agent, "Pelvis")
if (pelvis != null)
    Draw.Circle(pelvis, 0.4, Colours.Red)
local head = lookupPart(agent, "Head")
if (head != null)
    Draw.Sphere(head, 0.15, Colours.Green)

// The feet: a box under each and a line between them.
local leftFoot = positions[13]
local rightShin = positions[15]
if (leftFoot != null && rightShin != null) {
    local footExtents = Vector3(0.1, 0.05, 0.15)
    Draw.Box(transforms[13], footExtents, Colours.Orange)
    Draw.Line(leftFoot, rightShin, Colours.Purple)
}

// The support direction from the pelvis to the mid point of the feet.
local support = null
if (leftFoot != null && rightShin != null && pelvis != null) {
    local mid = lerp(leftFoot, rightShin, 0.5)
    local down = mid - positions[0]
    local length = down.mag()
    if (length > 0.0001) {
        down.normalize()
        support = down
    }
}

// Balance: how far the centre leans out over the support.
local lean = 0.0
if (support != null) {
    local up = Vector3(0, 1, 0)
    local side = cross(up, support)
    lean = clamp(dot(side, mean - positions[0]), -1.0, 1.0)
    local tip = mean + side * lean
    Draw.Line(mean, tip, lean > 0.2 ? Colours.Red : Colours.Green)
}

// The arms: the angle at each elbow.
function elbowAngle(shoulder, elbow, hand) {
    if (shoulder == null || elbow == null || hand == null)
        return 0.0
    local a = shoulder - elbow
    local b = hand - elbow
    local la = a.mag()
    local lb = b.mag()
    if (la < 0.0001 || lb < 0.0001)
        return 0.0
    return acos(clamp(dot(a, b) / (la * lb), -1.0, 1.0))
}

local leftElbow = elbowAngle(positions[5], positions[6], positions[7])
local rightElbow = elbowAngle(positions[8], positions[9], positions[10])
if (leftElbow > 2.5 && positions[6] != null)
    Draw.Point(positions[6], 0.08, Colours.Red)
if (rightElbow > 2.5 && positions[9] != null)
    Draw.Point(positions[9], 0.08, Colours.Red)

// The spine's bend: its parts transformed into the pelvis frame.
local bend = 0.0
if (transforms[0] != null && positions[2] != null) {
    local local_ = Vector3(0, 0.3, 0)
    transforms[0].transformVector(local_)
    local diff = positions[2] - local_
    bend = diff.mag()
}

// Keep a short history of the centre across frames.
if (!("history" in getroottable()))
    ::history <- {}
if (!(agent in history))
    history[agent] <- []
local trail = history[agent]
trail.append(mean)
if (trail.len() > 8)
    trail.remove(0)
for (local i = 1; i < trail.len(); i++)
    Draw.Line(trail[i - 1], trail[i], Colours.Blue)

if (agent == "Agent-00")
    setOnScreenText(format("agents drawn, frame %d, lean %.2f, bend %.2f", frames, lean, bend))
