-- Creates a session with one track holding the plug-in, saves it and prints the ids of the track
-- and of the plug-in's processor. Arguments: folder, class id.
local folder, class_id = arg[1], arg[2]

local session = create_session (folder, "kesp", 48000)
assert (session, "no session")
local track = Session:new_audio_track (1, 2, nil, 1, "T", -1, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, class_id, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "no plug-in " .. class_id)
track:add_processor_by_index (plugin, 0, nil, true)
print ("IDS " .. track:to_stateful ():id ():to_s () .. " " .. plugin:to_stateful ():id ():to_s ())
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION-DONE")
quit ()
