-- Runs the VST3 and VST 2.4 plug-ins on every kind of audio track Ardour makes: mono and stereo,
-- with strict I/O (how the GUI makes tracks) and without, with and without a sidechain input
-- added to the plug-in. Ardour asks for a bus arrangement from the pins it connects (a mono
-- strict track asks for a mono output, with a sidechain also a mono input) yet hands the plug-in
-- buffers for every channel of its default layout; each track must still pass the test tone at
-- the level a track without the plug-in meters.
-- Arguments: common.lua, session folder, session name.

local common = dofile (assert (arg[1], "usage: track_layouts.lua COMMON.lua FOLDER NAME"))
local check = common.check
local sessionFolder, sessionName = arg[2], arg[3]
assert (sessionFolder and sessionName, "usage: track_layouts.lua COMMON.lua FOLDER NAME")

-- At the plug-in's defaults every band is at 0 dB: the tone keeps its level.
local tolerance = 0.1

local backend = common.useDummyBackend ()
backend:set_device_name ("Sine Wave")

local session = create_session (sessionFolder, sessionName, 48000)
check (session ~= nil, "a session is created in " .. sessionFolder)

local function newTrack (name, channels, strict)
	local tracks = Session:new_audio_track (channels, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	check (tracks:size () == 1, "track " .. name .. " is added")
	local track = tracks:front ()
	track:set_strict_io (strict)
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	return track
end

local references = { [1] = newTrack ("Reference mono", 1, true), [2] = newTrack ("Reference stereo", 2, true) }

local formats = { { type = ARDOUR.PluginType.VST3, label = "VST3" }, { type = ARDOUR.PluginType.LXVST, label = "VST2" } }
local cases = {}

for _, format in ipairs (formats) do
	for _, channels in ipairs ({ 1, 2 }) do
		for _, strict in ipairs ({ true, false }) do
			for _, sidechain in ipairs ({ false, true }) do
				local name = string.format ("%s %s %s%s", format.label, channels == 1 and "mono" or "stereo",
				                            strict and "strict" or "loose", sidechain and " sidechain" or "")
				local track = newTrack (name, channels, strict)
				local processor = ARDOUR.LuaAPI.new_plugin (Session, "Zelvar EQ", format.type, "")
				check (not processor:isnil (), name .. ": Ardour creates the plug-in")
				check (track:add_processor_by_index (processor, 0, nil, true) == 0, name .. ": the plug-in is added")

				if sidechain then
					check (track:add_sidechain (processor), name .. ": the plug-in gets a sidechain input")
				end

				check (track:strict_io () == strict, name .. ": strict I/O is " .. tostring (strict))
				cases[#cases + 1] = { name = name, track = track, channels = channels, strict = strict, processor = processor }
			end
		end
	end
end

-- Long enough for every insert to be configured and for the meters to settle on the tone.
ARDOUR.LuaAPI.usleep (1500000)

local function peak (track, channel)
	return track:peak_meter ():meter_level (channel, ARDOUR.MeterType.MeterPeak)
end

for _, reference in pairs (references) do
	check (peak (reference, 0) > -40, "the test tone reaches the " .. reference:name () .. " track, " .. peak (reference, 0) .. " dBFS")
end

-- Every track is measured before the run fails, so one run names every layout that went wrong.
local failures = 0
local function expect (condition, message)
	if condition then
		print ("ok: " .. message)
	else
		print ("FAILED: " .. message)
		failures = failures + 1
	end
end

for _, case in ipairs (cases) do
	local insert = case.processor:to_insert ()
	local expectedOutputs = case.strict and case.channels or 2
	expect (insert:input_streams ():n_audio () == case.channels and insert:output_streams ():n_audio () == expectedOutputs,
	       case.name .. ": the insert runs " .. case.channels .. " in, " .. expectedOutputs .. " out, got "
	           .. insert:input_streams ():n_audio () .. " in, " .. insert:output_streams ():n_audio () .. " out")

	-- A loose mono track leaves the plug-in's second output on, so both channels carry the tone.
	for channel = 0, expectedOutputs - 1 do
		local expected = peak (references[case.channels], math.min (channel, case.channels - 1))
		local level = peak (case.track, channel)
		expect (math.abs (level - expected) <= tolerance,
		       string.format ("%s: channel %d after the plug-in at %.2f dBFS, the tone at %.2f dBFS", case.name, channel + 1, level, expected))
	end
end

check (failures == 0, "every track passes the tone at its level (" .. failures .. " failures)")
close_session ()
print ("ZELVAR-ARDOUR-LAYOUTS")
