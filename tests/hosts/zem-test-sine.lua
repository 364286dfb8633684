ardour {
	["type"]    = "dsp",
	name        = "Zem Test Sine",
	category    = "Utility",
	license     = "MIT",
	author      = "Kesp Compressor tests",
	description = [[A sine of 1/64 of the sample rate at the level of its "Level" control (a quarter of full scale unless set) on every channel, for the plug-in's host tests. Each block starts at phase 0: with blocks that are multiples of 64 samples the sine runs on unbroken, and a render never depends on how long the engine ran before it.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Level", min = 0, max = 1, default = 0.25 } }
end

local step = 2 * math.pi / 64

function dsp_init (rate)
end

function dsp_run (ins, outs, n_samples)
	local level = CtrlPorts:array ()[1]
	for c = 1, #outs do
		local out = outs[c]:array ()
		for s = 1, n_samples do
			out[s] = level * math.sin ((s - 1) % 64 * step)
		end
	end
end
