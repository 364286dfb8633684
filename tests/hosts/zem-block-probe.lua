ardour {
	["type"]    = "dsp",
	name        = "Zem Block Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Kesp Compressor tests",
	description = [[Placed after the plug-in, behind "Zem Test Sine" at the level of its "Level" control: counts the periods and notes the ones whose first channel is the test sine itself, sample for sample (the plug-in's input passed on unprocessed). Shared memory: [0] periods, [1] unprocessed periods, then for each of the first 64 unprocessed periods its number and the monotonic time in whole milliseconds.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Level", min = 0, max = 1, default = 0.25 } }
end

local step = 2 * math.pi / 64
local expected = {}

function dsp_init (rate)
	self:shmem ():allocate (2 + 2 * 64)
	self:shmem ():clear ()
	for s = 1, 64 do
		expected[s] = math.sin ((s - 1) * step)
	end
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local level = ctrl[1]
	local shm = self:shmem ():to_int (0):array ()
	shm[1] = shm[1] + 1
	local first = ins[1]:array ()
	local unprocessed = n_samples > 0
	for s = 1, n_samples do
		if math.abs (first[s] - level * expected[(s - 1) % 64 + 1]) > 1e-6 then
			unprocessed = false
			break
		end
	end
	if unprocessed then
		local n = shm[2]
		shm[2] = n + 1
		if n < 64 then
			shm[3 + 2 * n] = shm[1]
			shm[4 + 2 * n] = math.floor (ARDOUR.LuaAPI.monotonic_time () / 1000) % 1000000000
		end
	end
	for c = 1, #outs do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
end
