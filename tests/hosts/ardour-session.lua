-- Creates a session with one track: the test sine, then the plug-in with parameters set; bounces,
-- saves, closes, reopens and bounces again. Arguments: folder, class id, and the parameters as
-- "index=value" pairs joined by commas.
local folder, class_id, params = arg[1], arg[2], arg[3]
local length = 96000

local function bounce (track, label)
	track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, label)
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
Session:save_state ("", false, false, false, false, false)
close_session ()

load_session (folder, "kesp")
local again = Session:route_by_name ("T"):to_track ()
assert (not again:isnil (), "track lost")
bounce (again, "second")
close_session ()
print ("SESSION-DONE")
quit ()
