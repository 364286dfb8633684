-- Creates a session with one track: the test sine, then the plug-in with parameters set; bounces,
-- saves, closes, reopens and bounces again. Arguments: folder, class id, and the parameters as
-- "index=value" pairs joined by commas. A plug-in with an "Oversmp" parameter is then driven as a
-- user would without ever opening its editor: "Oversmp" set to 1X and to 8X, each rendered 100 ms
-- later (the 8X render twice), and a program chosen from the host's presets ("Bright Limiter",
-- 4X) rendered once the host reads the program's 4X, then again with "Oversmp" set to the
-- program's 4X by hand. Before the first save a second track's plug-in takes the program "Drum
-- Slam" from the host's presets: within 5 s the host reads its values, the same as after the
-- session is reopened.
--
-- Ardour 7.3 learns of a program's values through the plug-in's restartComponent, which the
-- plug-in calls from a thread of its own after the host's call (inside it the host holds a lock
-- that restartComponent takes). Two ways of the host's own are kept out of the way, so that the
-- script checks what the plug-in does:
-- - a value the host set itself stays marked in the host until its next read of it, and that read
--   hands the host's copy to the plug-in again: read after the program but before the plug-in
--   told the host, it would set the old value over the program's. Every value is read once before
--   the program, so that no such copy is pending;
-- - the host updates its copies one by one inside restartComponent, holding a lock that its
--   processing only tries: a block that meets the call is left unprocessed. Once the host reads
--   one of the program's values, the script chooses the program once more before it reads on or
--   renders: the host takes the same lock for that, so restartComponent has ended by then, and
--   the program in effect chosen again changes nothing in the plug-in. The values the host read
--   there reach the plug-in's processing in the engine's next period: before the program's render
--   the engine runs a few periods, as it does in the 100 ms before the render of a setting made
--   by hand.
local folder, class_id, params = arg[1], arg[2], arg[3]
local length = 96000

local function bounce (track, label)
	track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, label)
end

local function plugin_of (route)
	for i = 0, 8 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then
			return nil
		end
		if string.upper (proc:to_insert ():plugin (0):unique_id ()) == string.upper (class_id) then
			return proc
		end
	end
	return nil
end

-- Waits until the host reads `value` for parameter `index` (5 s at most); returns the value it
-- reads then and the milliseconds it took.
local function wait_for_value (proc, index, value)
	local started = ARDOUR.LuaAPI.monotonic_time ()
	local elapsed = 0
	while math.abs (ARDOUR.LuaAPI.get_processor_param (proc, index) - value) > 1e-4 and elapsed < 5000000 do
		ARDOUR.LuaAPI.usleep (5000)
		elapsed = ARDOUR.LuaAPI.monotonic_time () - started
	end
	return ARDOUR.LuaAPI.get_processor_param (proc, index), elapsed // 1000
end

-- Waits until the engine has run 4 more periods (10 s at most).
local function wait_for_periods ()
	local period = Session:get_block_size ()
	local from = AudioEngine:processed_samples ()
	local started = ARDOUR.LuaAPI.monotonic_time ()
	while AudioEngine:processed_samples () - from < 4 * period and ARDOUR.LuaAPI.monotonic_time () - started < 10000000 do
		ARDOUR.LuaAPI.usleep (5000)
	end
	assert (AudioEngine:processed_samples () - from >= 4 * period, "the engine ran no periods in 10 s")
end

local function param_index (proc, label)
	local p = proc:to_insert ():plugin (0)
	for i = 0, p:parameter_count () - 1 do
		if p:parameter_label (i) == label then
			return i
		end
	end
	return -1
end

local session = create_session (folder, "kesp", 48000)
assert (session, "no session")
local track = Session:new_audio_track (1, 2, nil, 1, "T", -1, ARDOUR.TrackMode.Normal, true):front ()
local sine = ARDOUR.LuaAPI.new_luaproc (Session, "Zem Test Sine")
assert (not sine:isnil (), "no test sine")
track:add_processor_by_index (sine, 0, nil, true)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "no plug-in " .. class_id)
track:add_processor_by_index (plugin, 1, nil, true)
for index, value in string.gmatch (params, "(%d+)=([%d%.eE+-]+)") do
	ARDOUR.LuaAPI.set_processor_param (plugin, tonumber (index), tonumber (value))
end
bounce (track, "first")
-- A second track whose plug-in takes the program "Drum Slam" from the host's presets, with no
-- editor ever opened: within 5 s the host's own copies of the values are the program's
-- (1Thresh -30 dB: 0.4444), the same as it reads after the session is saved and reopened.
local program_values = nil
local listed = plugin:to_insert ():plugin (0):preset_by_label ("Drum Slam")
if listed and listed.valid then
	local other = Session:new_audio_track (1, 2, nil, 1, "P", -1, ARDOUR.TrackMode.Normal, true):front ()
	local slammed = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
	other:add_processor_by_index (slammed, 0, nil, true)
	local p = slammed:to_insert ():plugin (0)
	-- The host's record of a preset belongs to the instance that listed it.
	local slam = p:preset_by_label ("Drum Slam")
	assert (slam and slam.valid, "no program Drum Slam")
	local thresh = param_index (slammed, "1Thresh")
	assert (thresh >= 0, "no 1Thresh")
	p:load_preset (slam)
	local _, elapsed = wait_for_value (slammed, thresh, 0.4444)
	p:load_preset (slam)
	program_values = {}
	for i = 0, p:parameter_count () - 1 do
		program_values[i] = ARDOUR.LuaAPI.get_processor_param (slammed, i)
	end
	print (string.format ("PROGRAM 1Thresh %.4f within %d ms", program_values[thresh], elapsed))
	assert (math.abs (program_values[thresh] - 0.4444) <= 1e-4,
		"the host still reads 1Thresh " .. program_values[thresh] .. " 5 s after the program")
end
Session:save_state ("", false, false, false, false, false)
close_session ()

load_session (folder, "kesp")
local again = Session:route_by_name ("T"):to_track ()
assert (not again:isnil (), "track lost")
bounce (again, "second")
if program_values then
	local reopened = plugin_of (Session:route_by_name ("P"))
	assert (reopened, "plug-in with the program lost")
	local p = reopened:to_insert ():plugin (0)
	for i = 0, p:parameter_count () - 1 do
		local stored = ARDOUR.LuaAPI.get_processor_param (reopened, i)
		assert (math.abs (stored - program_values[i]) <= 1e-6, string.format ("%s read %.6f after the program, %.6f reopened",
			p:parameter_label (i), program_values[i], stored))
	end
	print ("PROGRAM-VALUES-DONE")
end

-- Normalised values of the "Oversmp" choices: Auto, 1X, 2X, 4X, 8X.
local function oversampling (choice)
	return choice / 4
end

local proc = plugin_of (again)
assert (proc, "plug-in lost")
local oversmp = param_index (proc, "Oversmp")
if oversmp >= 0 then
	local function set_and_wait (value)
		ARDOUR.LuaAPI.set_processor_param (proc, oversmp, value)
		ARDOUR.LuaAPI.usleep (100000)
	end
	set_and_wait (oversampling (1))
	bounce (again, "os1x")
	set_and_wait (oversampling (4))
	bounce (again, "os8x")
	bounce (again, "os8x-again")
	local p = proc:to_insert ():plugin (0)
	local preset = p:preset_by_label ("Bright Limiter")
	assert (preset and preset.valid, "no program Bright Limiter")
	for i = 0, p:parameter_count () - 1 do
		ARDOUR.LuaAPI.get_processor_param (proc, i)
	end
	p:load_preset (preset)
	local read, elapsed = wait_for_value (proc, oversmp, oversampling (3))
	print (string.format ("PROGRAM Oversmp %.4f within %d ms", read, elapsed))
	assert (math.abs (read - oversampling (3)) <= 1e-4,
		"the host still reads Oversmp " .. read .. " 5 s after the program Bright Limiter")
	p:load_preset (preset)
	wait_for_periods ()
	bounce (again, "program")
	set_and_wait (oversampling (3))
	bounce (again, "program-4x")
	print ("OVERSAMPLING-DONE")
end
close_session ()
print ("SESSION-DONE")
quit ()
