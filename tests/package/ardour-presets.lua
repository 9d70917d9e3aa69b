-- Run by ardour7-lua with SESSION set first: a headless session on the Dummy
-- backend with ZRV4 (VST3) on a track; prints each preset Ardour lists for it.
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(SESSION, "presets", 44100)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "amp", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(s, "ZRV4", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "ZRV4 not found")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0)
for p in plugin:to_insert():plugin(0):get_info():get_presets(false):iter() do
  print(string.format("preset '%s' %s", p.label, p.uri))
end
close_session()
