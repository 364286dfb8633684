-- Creates a session with one track holding the test sine and the plug-in, saves it and prints the
-- ids of the track and of the plug-in's processor. Arguments: folder, class id.
local folder, class_id = arg[1], arg[2]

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
ARDOUR.LuaAPI.set_processor_param (plugin, 3, 14 / 54)
print ("IDS " .. track:to_stateful ():id ():to_s () .. " " .. plugin:to_stateful ():id ():to_s ())
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION-DONE")
quit ()
