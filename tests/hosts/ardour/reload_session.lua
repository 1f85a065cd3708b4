-- Loads the session saved by create_session.lua and checks that both plug-ins came back with the
-- value that was saved. Arguments: common.lua, session folder, session name, the saved normalised
-- value.

local common = dofile (assert (arg[1], "usage: reload_session.lua COMMON.lua FOLDER NAME VALUE"))
local check, savedParameter = common.check, common.savedParameter
local sessionFolder, sessionName, savedValue = common.arguments ("reload_session.lua")

common.useDummyBackend ()

local session = load_session (sessionFolder, sessionName)
check (session ~= nil, "the saved session loads")

local track = Session:route_by_name ("Equalised")
check (not track:isnil (), "the track with the plug-ins is back")

local found = {}
local index = 0
while not track:nth_plugin (index):isnil () do
	local processor = track:nth_plugin (index)
	local plugin = processor:to_insert ():plugin (0)
	local kind = plugin:get_info ().type
	check (plugin:name () == "Zelvar EQ", "plug-in " .. index .. " is Zelvar EQ, got " .. plugin:name ())

	local value, ok = ARDOUR.LuaAPI.get_processor_param (processor, savedParameter)
	check (ok and math.abs (value - savedValue) < 1e-3,
	       "plug-in " .. index .. " restores Band Frequency0 as " .. savedValue .. ", got " .. tostring (value))

	found[kind] = true
	index = index + 1
end

check (index == 2, "two plug-ins on the track, got " .. index)
check (found[ARDOUR.PluginType.VST3], "the VST3 instance is back")
check (found[ARDOUR.PluginType.LXVST], "the VST2 instance is back")

ARDOUR.LuaAPI.usleep (250000)
close_session ()
print ("ZELVAR-ARDOUR-RELOADED")
