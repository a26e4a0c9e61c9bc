-- Session steps for tools/ardour-check.sh, run by ardour7-lua: one step a process, since luasession
-- hangs closing a second session that it opened in the same process.
--
--   ardour7-lua session.lua create   SESSION_DIR NAME PARAMS_FILE
--   ardour7-lua session.lua reload   SESSION_DIR NAME PARAMS_FILE
--   ardour7-lua session.lua damaged  SESSION_DIR NAME
--   ardour7-lua session.lua play     SESSION_DIR NAME
--
-- Each step prints "RESULT <check> PASS|FAIL <detail>" lines; the shell script judges a step whose
-- line is missing by the process's exit status (crash, hang).

local mode, session_dir, session_name = arg[1], arg[2], arg[3]
local plugin_name = "Dromlith3"
local expected_count = 15 -- 14 of the plug-in's own and the wrapper's Bypass

-- Non-default values: a drive and mix, the EF86 model instead of the triode, and the Ultra mode.
local settings = {
    { "Drive", 0.8 }, { "Dry Mix", 0.25 }, { "Low Pass", 0.6 },
    { "TypeT", 0 }, { "TypeP1", 1 }, { "Ultra Mode", 1 },
}

local function result (check, ok, detail)
    print (string.format ("RESULT %s %s %s", check, ok and "PASS" or "FAIL", detail))
end

local function first_track ()
    for t in Session:get_tracks ():iter () do
        return t
    end
    return nil
end

local function find_plugin (route)
    for i = 0, 16 do
        local proc = route:nth_plugin (i)
        if proc:isnil () then
            break
        end
        if proc:display_name () == plugin_name then
            return proc
        end
    end
    return nil
end

-- Names of the control inputs in the order that set/get_processor_param number them.
local function parameter_names (proc)
    local plug = proc:to_insert ():plugin (0)
    local names = {}
    for j = 0, plug:parameter_count () - 1 do
        if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
            names[#names + 1] = plug:parameter_label (j)
        end
    end
    return names
end

local function index_of (names, name)
    for i, n in ipairs (names) do
        if n == name then
            return i - 1
        end
    end
    return nil
end

local function get_param (proc, index)
    return (ARDOUR.LuaAPI.get_processor_param (proc, index, true))
end

local function format_values (proc, names)
    local parts = {}
    for i, n in ipairs (names) do
        parts[#parts + 1] = string.format ("%s=%.4g", n, get_param (proc, i - 1))
    end
    return table.concat (parts, ", ")
end

local function open_session ()
    local s = load_session (session_dir, session_name)
    if s == nil then
        return nil
    end
    local track = first_track ()
    if track == nil then
        return nil
    end
    return track, find_plugin (track)
end

local function create (params_file)
    if create_session (session_dir, session_name, 48000) == nil then
        result ("instantiate", false, "create_session failed")
        return
    end
    Session:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    local track = first_track ()
    local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, ARDOUR.PluginType.VST3, "")
    if proc:isnil () then
        result ("instantiate", false, "new_plugin found no VST3 plug-in \"" .. plugin_name .. "\"")
        return
    end
    if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then
        result ("instantiate", false, "the track refused the plug-in")
        return
    end
    local insert = proc:to_insert ()
    local ins, outs = insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()
    local names = parameter_names (proc)
    local ok = #names == expected_count and names[#names] == "Bypass" and ins == 2 and outs == 2
    for _, s in ipairs (settings) do
        ok = ok and index_of (names, s[1]) ~= nil
    end
    result ("instantiate", ok, string.format ("%d in / %d out, %d parameters: %s", ins, outs, #names,
                                              table.concat (names, ", ")))
    if not ok then
        return
    end

    local off = {}
    for _, s in ipairs (settings) do
        local i = index_of (names, s[1])
        ARDOUR.LuaAPI.set_processor_param (proc, i, s[2])
        local v = get_param (proc, i)
        if math.abs (v - s[2]) > 0.01 then
            off[#off + 1] = string.format ("%s=%.4g (set %.4g)", s[1], v, s[2])
        end
    end
    result ("set", #off == 0, #off == 0 and string.format ("%d values taken", #settings)
                                      or "values not taken: " .. table.concat (off, ", "))
    if #off > 0 then
        return
    end

    local f = io.open (params_file, "w")
    for i, n in ipairs (names) do
        f:write (string.format ("%d %.9g %s\n", i - 1, get_param (proc, i - 1), n))
    end
    f:close ()
    local rv = Session:save_state ("", false, false, false, false, false)
    result ("saved", rv == 0, format_values (proc, names))
end

local function reload (params_file)
    local track, proc = open_session ()
    if proc == nil then
        result ("reload", false, "session or plug-in missing after load")
        return
    end
    local diffs, n = {}, 0
    for line in io.lines (params_file) do
        local i, v, name = line:match ("^(%d+) (%S+) (.*)$")
        local got = get_param (proc, tonumber (i))
        n = n + 1
        if math.abs (got - tonumber (v)) > 1e-4 then
            diffs[#diffs + 1] = string.format ("%s=%.6g (saved %.6g)", name, got, tonumber (v))
        end
    end
    if #diffs > 0 then
        result ("reload", false, "changed: " .. table.concat (diffs, ", "))
    else
        result ("reload", n == expected_count, string.format ("%d parameters read back the same", n))
    end
end

local sine_amplitude = 10 ^ (-12 / 20)

-- Plays a 440 Hz sine at -12 dBFS (Ardour's SinGen) through the plug-in, with the engine running
-- and the transport stopped as when a user plays live input, and measures it before and after the
-- plug-in with tools/ardour/probe.lua. Returns the two probes' figures, or nil and why.
local function measure (track, seconds)
    local sine = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
    local before = ARDOUR.LuaAPI.new_luaproc (Session, "Dromlith3 Check Probe")
    local after = ARDOUR.LuaAPI.new_luaproc (Session, "Dromlith3 Check Probe")
    if sine:isnil () or before:isnil () or after:isnil () then
        return nil, "SinGen or the probe script is missing"
    end
    -- Processor indices count the visible ones: SinGen, probe, Dromlith3, probe, then the fader.
    if track:add_processor_by_index (sine, 0, nil, true) ~= 0
        or track:add_processor_by_index (before, 1, nil, true) ~= 0
        or track:add_processor_by_index (after, 3, nil, true) ~= 0
        or track:nth_plugin (2):display_name () ~= plugin_name then
        return nil, "could not put the sine and the probes around the plug-in"
    end
    ARDOUR.LuaAPI.set_processor_param (sine, 0, 440)
    ARDOUR.LuaAPI.set_processor_param (sine, 1, -12)
    sleep (1.5) -- SinGen fades its level in
    ARDOUR.LuaAPI.set_processor_param (before, 0, 1)
    ARDOUR.LuaAPI.set_processor_param (after, 0, 1)
    sleep (seconds)
    local figures = {}
    for _, probe in ipairs ({ before, after }) do
        local f = {}
        for i, key in ipairs ({ "samples", "bad", "peak", "rms", "fundamental", "rest" }) do
            f[key] = ARDOUR.LuaAPI.get_processor_param (probe, i, true)
        end
        figures[#figures + 1] = f
    end
    return figures[1], figures[2]
end

local function describe (f)
    return string.format ("%d samples, %d non-finite, peak %.4f, rms %.4f, 440 Hz at %.4f, rest %.2f%%",
                          f.samples, f.bad, f.peak, f.rms, f.fundamental, 100 * f.rest)
end

local function damaged ()
    local track, proc = open_session ()
    if track == nil then
        result ("damaged", false, "the session did not load")
        return
    elseif proc == nil then
        result ("damaged", false, "session loaded without the plug-in")
        return
    end
    local values = format_values (proc, parameter_names (proc))
    local input, output = measure (track, 1)
    if input == nil then
        result ("damaged", false, output)
    else
        result ("damaged", output.samples > 0 and output.bad == 0,
                "session loaded with the plug-in: " .. values .. "; its output: " .. describe (output))
    end
end

-- The sine must reach the plug-in clean, and come out finite, not silent and changed: a valve stage
-- adds harmonics or changes the level.
local function play ()
    local track, proc = open_session ()
    if proc == nil then
        result ("audio", false, "session or plug-in missing after load")
        return
    end
    local input, output = measure (track, 2)
    if input == nil then
        result ("audio", false, output)
        return
    end
    local problems = {}
    if math.abs (input.fundamental - sine_amplitude) > 0.05 * sine_amplitude or input.rest > 1e-3 then
        problems[#problems + 1] = "the sine did not reach the plug-in clean"
    end
    if output.samples == 0 then
        problems[#problems + 1] = "no audio came through"
    elseif output.bad > 0 then
        problems[#problems + 1] = "non-finite output"
    elseif output.rms < 1e-3 then
        problems[#problems + 1] = "silent output"
    elseif output.rest < 1e-3 and math.abs (output.fundamental - input.fundamental) < 0.01 * input.fundamental then
        problems[#problems + 1] = "the output is the unchanged input"
    end
    problems[#problems + 1] = "in: " .. describe (input) .. "; out: " .. describe (output)
    result ("audio", #problems == 1, table.concat (problems, "; ")) -- the figures alone: all well
end

if mode == "create" then
    create (arg[4])
elseif mode == "reload" then
    reload (arg[4])
elseif mode == "damaged" then
    damaged ()
elseif mode == "play" then
    play ()
else
    print ("unknown step: " .. tostring (mode))
end
if Session ~= nil then
    close_session ()
end
