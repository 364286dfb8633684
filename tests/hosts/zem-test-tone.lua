ardour {
	["type"]    = "dsp",
	name        = "Zem Test Tone",
	category    = "Utility",
	license     = "MIT",
	author      = "Kesp Compressor tests",
	description = [[A test signal that runs on unbroken from the first block the generator plays, whatever the blocks' lengths: a 1 kHz sine at -3 dBFS (Signal 0), or drums (Signal 1): a decaying low tone with a noise burst every 150 ms, other on the right than on the left, at -6 dBFS at most. Bounced once into a region, it gives the host's tests a track that plays the same samples at any block size.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Signal", min = 0, max = 1, default = 0, integer = true } }
end

local rate = 48000
local position = 0

function dsp_init (r)
	rate = r
end

-- The sample at `t` of channel `c` (1 or 2 and on).
local function sine (t)
	return 0.70794578 * math.sin (2 * math.pi * 1000 * (t % rate) / rate)
end

local function drums (t, c)
	local beat = t % math.floor (0.15 * rate)
	local envelope = math.exp (-beat / (c == 1 and 1500 or 900))
	local hash = ((t * 2654435761) ~ ((c - 1) * 40503)) & 0xffffffff
	local noise = (hash >> 8) / (1 << 24) - 0.5
	local tone = math.sin (2 * math.pi * (c == 1 and 60 or 85) * beat / rate)
	return 0.5 * envelope * (0.7 * tone + 0.6 * noise)
end

function dsp_run (ins, outs, n_samples)
	local signal = CtrlPorts:array ()[1]
	for c = 1, #outs do
		local out = outs[c]:array ()
		for s = 1, n_samples do
			local t = position + s - 1
			out[s] = signal >= 0.5 and drums (t, c) or sine (t)
		end
	end
	position = position + n_samples
end
