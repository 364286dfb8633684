-- Two modes. "create": a session with two stereo tracks, "Music" (the test sine at 0.05, then the
-- plug-in) and "Voice" (the test sine at 0.7), saved; prints the ids of the Music track and of
-- the plug-in's processor. "measure": the saved session loaded, a
-- second of the engine's periods run (the transport stopped: the tracks' generators and the
-- plug-in run all the same), then each track's output peak printed as "LEVEL name dBFS".
-- Arguments: mode, session folder, class id (create only).
local mode, folder, class_id = arg[1], arg[2], arg[3]

if mode == "create" then
	assert (create_session (folder, "sidechain", 48000), "no session")
	local function track_with_sine (name, level)
		local track = Session:new_audio_track (2, 2, nil, 1, name, -1, ARDOUR.TrackMode.Normal, true):front ()
		local sine = ARDOUR.LuaAPI.new_luaproc (Session, "Zem Test Sine")
		assert (not sine:isnil (), "no test sine")
		track:add_processor_by_index (sine, 0, nil, true)
		ARDOUR.LuaAPI.set_processor_param (sine, 0, level)
		return track
	end
	local music = track_with_sine ("Music", 0.05)
	track_with_sine ("Voice", 0.7)
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
	assert (not plugin:isnil (), "no plug-in " .. class_id)
	music:add_processor_by_index (plugin, 1, nil, true)
	print ("IDS " .. music:to_stateful ():id ():to_s () .. " " .. plugin:to_stateful ():id ():to_s ())
	Session:save_state ("", false, false, false, false, false)
	print ("CREATE-DONE")
else
	assert (load_session (folder, "sidechain"), "no session")
	local from = AudioEngine:processed_samples ()
	local started = ARDOUR.LuaAPI.monotonic_time ()
	while AudioEngine:processed_samples () - from < 48000 and ARDOUR.LuaAPI.monotonic_time () - started < 20000000 do
		ARDOUR.LuaAPI.usleep (20000)
	end
	for track in Session:get_tracks ():iter () do
		print ("LEVEL", track:name (), track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak))
	end
	print ("MEASURE-DONE")
end
close_session ()
quit ()
