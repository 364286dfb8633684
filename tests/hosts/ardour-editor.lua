-- Without a third argument: creates a session with one track holding the test sine and the
-- plug-in, saves it and prints the ids of the track and of the plug-in's processor and the host's
-- value of "1Thresh". With "read": opens the saved session and prints the host's value of
-- "1Thresh" only. Arguments: folder, class id[, read].
local folder, class_id, mode = arg[1], arg[2], arg[3]

local function param_index (proc, label)
	local p = proc:to_insert ():plugin (0)
	for i = 0, p:parameter_count () - 1 do
		if p:parameter_label (i) == label then
			return i
		end
	end
	return -1
end

local function print_threshold (proc)
	local index = param_index (proc, "1Thresh")
	assert (index >= 0, "no parameter 1Thresh")
	print (string.format ("THRESH %.6f", ARDOUR.LuaAPI.get_processor_param (proc, index, true)))
end

if mode == "read" then
	assert (load_session (folder, "kesp"), "no session")
	local route = Session:route_by_name ("T")
	assert (not route:isnil (), "no track")
	local proc = route:nth_plugin (1)
	assert (not proc:isnil (), "no plug-in")
	print_threshold (proc)
	close_session ()
	print ("SESSION-DONE")
	quit ()
end

local session = create_session (folder, "kesp", 48000)
assert (session, "no session")
local track = Session:new_audio_track (1, 2, nil, 1, "T", -1, ARDOUR.TrackMode.Normal, true):front ()
-- The test sine feeds the plug-in, whose threshold of -40 dB (14/54 of its range) makes the
-- gain-reduction meter move while the host runs the track.
local sine = ARDOUR.LuaAPI.new_luaproc (Session, "Zem Test Sine")
assert (not sine:isnil (), "no test sine")
track:add_processor_by_index (sine, 0, nil, true)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "no plug-in " .. class_id)
track:add_processor_by_index (plugin, 1, nil, true)
ARDOUR.LuaAPI.set_processor_param (plugin, param_index (plugin, "1Thresh"), 14 / 54)
print ("IDS " .. track:to_stateful ():id ():to_s () .. " " .. plugin:to_stateful ():id ():to_s ())
print_threshold (plugin)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION-DONE")
quit ()
