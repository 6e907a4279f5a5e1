-- Eye offsets of the simulated game's bodies, by body id, in each head part's own frame
-- (Y up, facing +Z): the eyes sit at (x, y, z) and (-x, y, z).
KvHvEyeOffsetsTable = {
    [1] = { 0.035, 0.03, 0.095 }, -- Biped01, head radius 0.11
    [2] = { 0.045, 0.03, 0.105 }, -- Quad02, head radius 0.12
}
