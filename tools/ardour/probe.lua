ardour {
    ["type"]    = "dsp",
    name        = "Dromlith3 Check Probe",
    category    = "Utility",
    license     = "GPL-3.0-or-later",
    author      = "Brenvik",
    description = [[Passes audio unchanged and, while Measure is set, measures it for tools/ardour-check.sh:
samples seen, non-finite samples (all channels), and of the first channel the peak, the rms, the
amplitude of its 440 Hz part and the share (rms) of the rest.]]
}

function dsp_ioconfig ()
    return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
    return {
        { ["type"] = "input", name = "Measure", min = 0, max = 1, default = 0, toggled = true },
        { ["type"] = "output", name = "Samples", min = 0, max = 1e9 },
        { ["type"] = "output", name = "Non-finite", min = 0, max = 1e9 },
        { ["type"] = "output", name = "Peak", min = 0, max = 1e9 },
        { ["type"] = "output", name = "RMS", min = 0, max = 1e9 },
        { ["type"] = "output", name = "Fundamental", min = 0, max = 1e9 },
        { ["type"] = "output", name = "Rest", min = 0, max = 1e9 },
    }
end

local rate, frequency, n = 48000, 440, 0
local count, bad, peak, squares = 0, 0, 0, 0
-- Least-squares fit of a sine and a cosine at the frequency: sums of their products.
local ss, cc, sc, sx, cx = 0, 0, 0, 0, 0

function dsp_init (r)
    rate = r
end

function dsp_run (ins, outs, n_samples)
    for c = 1, #ins do
        if ins[c] ~= outs[c] then
            ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
        end
    end
    local ctrl = CtrlPorts:array ()
    if ctrl[1] < 0.5 then
        n, count, bad, peak, squares = 0, 0, 0, 0, 0
        ss, cc, sc, sx, cx = 0, 0, 0, 0, 0
        return
    end
    for c = 2, #ins do
        local y = ins[c]:array ()
        for s = 1, n_samples do
            local v = y[s]
            if v ~= v or v == math.huge or v == -math.huge then
                bad = bad + 1
            end
        end
    end
    local x = ins[1]:array ()
    for s = 1, n_samples do
        local v = x[s]
        local w = 2 * math.pi * frequency * (n + s) / rate
        if v ~= v or v == math.huge or v == -math.huge then
            bad = bad + 1
        else
            count = count + 1
            squares = squares + v * v
            peak = math.max (peak, math.abs (v))
            local a, b = math.sin (w), math.cos (w)
            ss, cc, sc = ss + a * a, cc + b * b, sc + a * b
            sx, cx = sx + a * v, cx + b * v
        end
    end
    n = n + n_samples
    -- Fit a sin + b cos; what it leaves, sum of squares minus a sx + b cx, is the rest.
    local det = ss * cc - sc * sc
    local a, b = 0, 0
    if det > 0 then
        a, b = (sx * cc - cx * sc) / det, (cx * ss - sx * sc) / det
    end
    local rest = math.max (0, squares - a * sx - b * cx)
    ctrl[2] = n
    ctrl[3] = bad
    ctrl[4] = peak
    ctrl[5] = count > 0 and math.sqrt (squares / count) or 0
    ctrl[6] = math.sqrt (a * a + b * b)
    ctrl[7] = squares > 0 and math.sqrt (rest / squares) or 0
end
