-- Asks Ardour for both plug-ins by name and prints whether it knows each one. Ardour knows a
-- scanned plug-in only while its module lies in one of its plug-in folders, so this tells which
-- folders it reads. Arguments: session folder, session name.

local sessionFolder, sessionName = arg[1], arg[2]
assert (sessionFolder and sessionName, "usage: find_plugins.lua FOLDER NAME")

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (sessionFolder, sessionName, 48000)
assert (session ~= nil, "no session in " .. sessionFolder)

for _, format in ipairs ({ { type = ARDOUR.PluginType.VST3, label = "VST3" }, { type = ARDOUR.PluginType.LXVST, label = "VST2" } }) do
	local processor = ARDOUR.LuaAPI.new_plugin (Session, "Zelvar EQ", format.type, "")
	print ("ZELVAR-FOUND " .. format.label .. " " .. (processor:isnil () and "no" or "yes"))
end

close_session ()
