-- Creates a session on the dummy backend with a track carrying Zelvar EQ as VST3 and as VST 2.4,
-- checks what Ardour sees of both, runs the engine and saves the session.
-- Arguments: common.lua, session folder, session name, the normalised value "Band Frequency0" is
-- saved with.

local common = dofile (assert (arg[1], "usage: create_session.lua COMMON.lua FOLDER NAME VALUE"))
local check, savedParameter = common.check, common.savedParameter
local sessionFolder, sessionName, savedValue = common.arguments ("create_session.lua")

local expectedParameters = 192
local expectedNames = { [0] = "Bypass", [1] = "Host Bypass", [2] = "Input Gain", [8] = "Power 0",
                        [10] = "Gain 0", [12] = "Band Frequency0", [191] = "Scale Switch" }

local backend = common.useDummyBackend ()
-- The dummy backend's inputs carry a test tone, so the tracks below monitor real audio.
backend:set_device_name ("Sine Wave")

local session = create_session (sessionFolder, sessionName, 48000)
check (session ~= nil, "a session is created in " .. sessionFolder)

local function newTrack (name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	check (tracks:size () == 1, "track " .. name .. " is added")
	local track = tracks:front ()
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	return track
end

local reference = newTrack ("Reference")
local equalised = newTrack ("Equalised")

for _, format in ipairs ({ { type = ARDOUR.PluginType.VST3, label = "VST3" },
                           { type = ARDOUR.PluginType.LXVST, label = "VST2" } }) do
	local processor = ARDOUR.LuaAPI.new_plugin (Session, "Zelvar EQ", format.type, "")
	check (not processor:isnil (), format.label .. ": Ardour creates the plug-in")
	check (equalised:add_processor_by_index (processor, 0, nil, true) == 0, format.label .. ": the plug-in is added to the track")

	local plugin = processor:to_insert ():plugin (0)
	check (plugin:name () == "Zelvar EQ", format.label .. ": the plug-in is named Zelvar EQ, got " .. plugin:name ())
	check (plugin:maker () == "Orvane Audio", format.label .. ": the maker is Orvane Audio, got " .. plugin:maker ())

	local controls = 0
	for index = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (index) and plugin:parameter_is_input (index) then
			controls = controls + 1
		end
	end
	check (controls == expectedParameters, format.label .. ": " .. expectedParameters .. " input controls, got " .. controls)

	for index, name in pairs (expectedNames) do
		local label = plugin:parameter_label (index)
		check (label == name, format.label .. ": parameter " .. index .. " is " .. name .. ", got " .. label)
	end

	ARDOUR.LuaAPI.set_processor_param (processor, savedParameter, savedValue)
	local value, found = ARDOUR.LuaAPI.get_processor_param (processor, savedParameter)
	check (found and math.abs (value - savedValue) < 1e-3,
	       format.label .. ": Band Frequency0 takes " .. savedValue .. ", got " .. tostring (value))
end

-- Let the engine run the plug-ins on the test tone for a while.
ARDOUR.LuaAPI.usleep (750000)

for _, processorIndex in ipairs ({ 0, 1 }) do
	local processor = equalised:nth_plugin (processorIndex)
	check (not processor:isnil () and processor:active (), "plug-in " .. processorIndex .. " is active on the running engine")
end

local referenceLevel = reference:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak)
local equalisedLevel = equalised:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak)
print ("reference peak " .. referenceLevel .. " dBFS, through both plug-ins " .. equalisedLevel .. " dBFS")
check (referenceLevel > -40, "the test tone reaches the reference track")
-- Every band is at 0 dB, so the tone keeps its level through both plug-ins; 0.5 dB leaves room
-- for the meters reading blocks a few samples apart, and a missing or muting plug-in is far off.
check (math.abs (equalisedLevel - referenceLevel) < 0.5, "the tone passes both plug-ins at its level")

check (Session:save_state ("", false, false, false, false, false) == 0, "the session is saved")
close_session ()
print ("ZELVAR-ARDOUR-CREATED")
