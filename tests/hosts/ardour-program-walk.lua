-- Plays a -3 dBFS test sine through the plug-in on a stereo track, rolling in real time, and walks
-- through every program of the host's preset list `rounds` times, one program every `dwell_ms`.
-- "Zem Block Probe" after the plug-in notes each period whose output is the plug-in's input
-- unprocessed. Prints one "CHANGE" line per program change (its time and the unprocessed periods
-- that followed it up to the next change) and a "WALK" summary. Arguments: folder, class id,
-- rounds, dwell in milliseconds, host debug options ("" for none), the program names joined by "|"
-- (7.3's Lua cannot list a plug-in's presets; each name is looked up in the host's list).
local folder, class_id = arg[1], arg[2]
local rounds, dwell_ms, debug_options = tonumber (arg[3] or "4"), tonumber (arg[4] or "500"), arg[5] or ""
local program_names = arg[6] or ""
local level = 10 ^ (-3 / 20)

local function now_ms ()
	return math.floor (ARDOUR.LuaAPI.monotonic_time () / 1000) % 1000000000
end

if debug_options ~= "" then
	set_debug_options (debug_options)
end
local session = create_session (folder, "walk", 48000)
assert (session, "no session")
local track = Session:new_audio_track (2, 2, nil, 1, "T", -1, ARDOUR.TrackMode.Normal, true):front ()
local sine = ARDOUR.LuaAPI.new_luaproc (Session, "Zem Test Sine")
assert (not sine:isnil (), "no test sine")
track:add_processor_by_index (sine, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (sine, 0, level)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "no plug-in " .. class_id)
track:add_processor_by_index (plugin, 1, nil, true)
local probe = ARDOUR.LuaAPI.new_luaproc (Session, "Zem Block Probe")
assert (not probe:isnil (), "no block probe")
track:add_processor_by_index (probe, 2, nil, true)
ARDOUR.LuaAPI.set_processor_param (probe, 0, level)
local shm = probe:to_insert ():plugin (0):to_luaproc ():shmem ()

local p = plugin:to_insert ():plugin (0)
local names = {}
for name in string.gmatch (program_names, "[^|]+") do
	local preset = p:preset_by_label (name)
	assert (preset and preset.valid, "no program " .. name .. " in the host's preset list")
	names[#names + 1] = name
end
print (string.format ("PRESETS %d: %s", #names, table.concat (names, ", ")))
assert (#names > 0, "no factory programs in the host's preset list")

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
assert (Session:transport_rolling (), "the session does not roll")

local function unprocessed ()
	return shm:atomic_get_int (1)
end

local changes, hit = 0, 0
local before = unprocessed ()
print (string.format ("START t=%d periods=%d unprocessed=%d", now_ms (), shm:atomic_get_int (0), before))
local previous = nil
for round = 1, rounds do
	for _, name in ipairs (names) do
		local preset = p:preset_by_label (name)
		local t = now_ms ()
		p:load_preset (preset)
		ARDOUR.LuaAPI.usleep (dwell_ms * 1000)
		local after = unprocessed ()
		changes = changes + 1
		if after > before then
			hit = hit + 1
		end
		print (string.format ("CHANGE %d t=%d %s -> %s unprocessed=%d", changes, t, previous or "-", name, after - before))
		before = after
		previous = name
	end
end
local n = unprocessed ()
for i = 0, math.min (n, 64) - 1 do
	print (string.format ("UNPROCESSED period=%d t=%d", shm:atomic_get_int (2 + 2 * i), shm:atomic_get_int (3 + 2 * i)))
end
print (string.format ("WALK changes=%d with-unprocessed=%d unprocessed-periods=%d periods=%d", changes, hit, n, shm:atomic_get_int (0)))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)
close_session ()
print ("WALK-DONE")
quit ()
