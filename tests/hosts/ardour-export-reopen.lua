-- Exports a session, saves it, reopens it and exports it again, as a user does with Ardour's
-- export dialogue: one stereo track plays a test signal (bounced once from the generator "Zem
-- Test Tone" into a region, so that it plays the same samples whatever the host's blocks) through
-- the plug-in, whose "Oversmp" is automated in the track's automation (play mode, steps). Before
-- each export the engine runs in real time with the transport stopped at the playhead given
-- (the plug-in plays the automation's value there), and may roll from there for a while.
-- Arguments: the steps ("first": make the session, export, save; "second": reopen and export;
-- "both": all in one process), the session folder, class id, the export folder (its "first" and
-- "second" folders take the two exports), the signal ("sine" or "drums"), the values as
-- "label=normalised value" pairs joined by commas, the automation of "Oversmp" as
-- "sample=normalised value" pairs joined by commas, the length in samples, the milliseconds the
-- engine runs before each export, the playhead's sample then, and the milliseconds the transport
-- rolls from it.
local steps, folder, class_id, exports, signal, params, points = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], arg[7]
local length, idle_ms, playhead, roll_ms = tonumber (arg[8]), tonumber (arg[9]), tonumber (arg[10]), tonumber (arg[11])
-- Ardour's BWAV 32-bit float format in a preset of the test's own (in the home's export folder).
local preset = "b1ff6b1e-4c2a-4b8e-9e21-5a7c0de1e5e1"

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

local function param_index (proc, label)
	local p = proc:to_insert ():plugin (0)
	for i = 0, p:parameter_count () - 1 do
		if p:parameter_label (i) == label then
			return i
		end
	end
	error ("no parameter " .. label)
end

-- Lets the engine run in real time as between a user's clicks: the transport stopped at the
-- playhead, rolling from it for a while when asked.
local function idle ()
	Session:request_locate (playhead, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (idle_ms * 1000)
	if roll_ms > 0 then
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		ARDOUR.LuaAPI.usleep (roll_ms * 1000)
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		ARDOUR.LuaAPI.usleep (200000)
	end
	print (string.format ("IDLE playhead %d, rolling %s", Session:transport_sample (), tostring (Session:transport_rolling ())))
end

-- The session's range through Ardour's own export: offline (freewheeling), into a 32-bit float
-- file of the master bus in exports/LABEL.
local function export (label)
	local e = Session:simple_export ()
	assert (e:set_preset (preset), "no export preset " .. preset)
	e:set_folder (exports .. "/" .. label)
	e:set_name (label)
	e:set_range (0, length)
	local started = ARDOUR.LuaAPI.monotonic_time ()
	assert (e:run_export (), "the export " .. label .. " failed")
	print (string.format ("EXPORT %s in %d ms", label, (ARDOUR.LuaAPI.monotonic_time () - started) // 1000))
end

if steps ~= "second" then
	local session = create_session (folder, "kesp", 48000)
	assert (session, "no session")
	local track = Session:new_audio_track (2, 2, nil, 1, "T", -1, ARDOUR.TrackMode.Normal, true):front ()

	-- The signal: the generator bounced from the session's start into a region of the track's.
	local tone = ARDOUR.LuaAPI.new_luaproc (Session, "Zem Test Tone")
	assert (not tone:isnil (), "no test tone")
	track:add_processor_by_index (tone, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (tone, 0, signal == "drums" and 1 or 0)
	local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), tone, true, "signal")
	assert (not region:isnil (), "the signal was not bounced")
	track:remove_processor (tone, nil, true)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)

	local plugin = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
	assert (not plugin:isnil (), "no plug-in " .. class_id)
	track:add_processor_by_index (plugin, 0, nil, true)
	for label, value in string.gmatch (params, "([^,=]+)=([%d%.eE+-]+)") do
		ARDOUR.LuaAPI.set_processor_param (plugin, param_index (plugin, label), tonumber (value))
	end

	-- "Oversmp" automated in steps: each point's value holds up to the next point.
	local oversmp = param_index (plugin, "Oversmp")
	local al, cl = ARDOUR.LuaAPI.plugin_automation (plugin, oversmp)
	assert (not al:isnil (), "Oversmp cannot be automated")
	cl:set_interpolation (Evoral.InterpolationStyle.Discrete)
	for at, value in string.gmatch (points, "(%d+)=([%d%.]+)") do
		cl:add (Temporal.timepos_t (tonumber (at)), tonumber (value), false, false)
	end
	local control = plugin:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, oversmp), false)
	assert (not control:isnil (), "no control of Oversmp")
	control:set_automation_state (ARDOUR.AutoState.Play)
	print (string.format ("AUTOMATION Oversmp (index %d): %d points", oversmp, al:size ()))

	idle ()
	export ("first")
	Session:save_state ("", false, false, false, false, false)
	close_session ()
end

if steps ~= "first" then
	load_session (folder, "kesp")
	local again = Session:route_by_name ("T"):to_track ()
	assert (not again:isnil (), "track lost")
	assert (plugin_of (again), "plug-in lost")
	idle ()
	export ("second")
	close_session ()
end
print ("STEPS-DONE")
quit ()
