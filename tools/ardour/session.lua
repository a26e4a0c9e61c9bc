-- Session steps for tools/ardour-check.sh, run by ardour7-lua: one step a process, since luasession
-- hangs closing a second session that it opened in the same process.
--
--   ardour7-lua session.lua create   SESSION_DIR NAME PARAMS_FILE
--   ardour7-lua session.lua reload   SESSION_DIR NAME PARAMS_FILE
--   ardour7-lua session.lua damaged  SESSION_DIR NAME
--   ardour7-lua session.lua render   SESSION_DIR NAME OUT_DIR PRESET_ID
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

local function damaged ()
    local track, proc = open_session ()
    if track == nil then
        result ("damaged", false, "the session did not load")
    elseif proc == nil then
        result ("damaged", false, "session loaded without the plug-in")
    else
        result ("damaged", true, "session loaded with the plug-in: " .. format_values (proc, parameter_names (proc)))
    end
end

local function export (out_dir, file_name, preset_id)
    local e = Session:simple_export ()
    e:set_name (file_name)
    e:set_folder (out_dir)
    e:set_range (0, 2 * 48000)
    return e:set_preset (preset_id) and e:run_export ()
end

-- Renders 2 s of a 440 Hz sine at -12 dBFS through the plug-in, then with its power switch set
-- (audio passed unchanged), so that the caller can tell the plug-in's output from its input.
local function render (out_dir, preset_id)
    local track, proc = open_session ()
    if proc == nil then
        result ("render", false, "session or plug-in missing after load")
        return
    end
    local sine = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
    if sine:isnil () or track:add_processor_by_index (sine, 0, nil, true) ~= 0 then
        result ("render", false, "could not put Ardour's SinGen before the plug-in")
        return
    end
    ARDOUR.LuaAPI.set_processor_param (sine, 0, 440)
    ARDOUR.LuaAPI.set_processor_param (sine, 1, -12)
    local names = parameter_names (proc)
    local ok = export (out_dir, "processed", preset_id)
    ARDOUR.LuaAPI.set_processor_param (proc, index_of (names, "Power Switch"), 1)
    ok = ok and export (out_dir, "passthrough", preset_id)
    result ("render", ok, ok and "exported" or "export failed")
end

if mode == "create" then
    create (arg[4])
elseif mode == "reload" then
    reload (arg[4])
elseif mode == "damaged" then
    damaged ()
elseif mode == "render" then
    render (arg[4], arg[5])
else
    print ("unknown step: " .. tostring (mode))
end
if Session ~= nil then
    close_session ()
end
