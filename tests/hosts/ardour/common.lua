-- What the session scripts share: their arguments, the check that reports each step, and the
-- dummy backend they run the engine on. A script loads this file with dofile from the path the
-- runner passes as its first argument, ahead of the session folder, session name and saved value.

local common = {}

-- "Band Frequency0": moving a band whose gain is 0 dB leaves the sound alone, so the level check
-- of the running session still holds with the saved value applied.
common.savedParameter = 12

function common.check (condition, message)
	if not condition then
		error ("FAILED: " .. message, 2)
	end
	print ("ok: " .. message)
end

-- Session folder, session name and the normalised value the parameter is saved with.
function common.arguments (scriptName)
	local sessionFolder, sessionName, savedValue = arg[2], arg[3], tonumber (arg[4])
	assert (sessionFolder and sessionName and savedValue, "usage: " .. scriptName .. " COMMON.lua FOLDER NAME VALUE")
	return sessionFolder, sessionName, savedValue
end

function common.useDummyBackend ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	common.check (backend ~= nil, "the dummy backend is available")
	return backend
end

return common
