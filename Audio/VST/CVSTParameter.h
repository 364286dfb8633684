#pragma once

#include "Audio/VST/VSTStructs.h"

#include <atomic>

namespace zem {

// One host parameter: its description and its normalised value. The value is written by the
// audio thread (automation) and by the main thread (controller calls, edits made inside the
// plug-in), so it is atomic.
class CVSTParameter
{
public:
	explicit CVSTParameter(const vst::ParameterInfo& info) : m_info(info) {}
	virtual ~CVSTParameter() = default;
	CVSTParameter(const CVSTParameter&) = delete;
	CVSTParameter& operator=(const CVSTParameter&) = delete;

	const vst::ParameterInfo& info() const { return m_info; }
	vst::ParamID id() const { return m_info.id; }

	// Any thread.
	double normalized() const { return m_value.load(std::memory_order_relaxed); }
	// Clamps to 0..1 (NaN counts as 0); calls changed when the stored value differs. Returns
	// whether it did.
	bool setNormalized(double value);
	// Stores without calling changed: for values that come from the plug-in's own side.
	void storeNormalized(double value) { m_value.store(clamp(value), std::memory_order_relaxed); }

	// Display text of a normalised value into a 128-unit buffer, always terminated.
	virtual void toString(double normalized, vst::char16* text) const;
	// False when the text cannot be taken.
	virtual bool fromString(const vst::char16* text, double& normalized) const;
	virtual double toPlain(double normalized) const { return normalized; }
	virtual double toNormalized(double plain) const { return plain; }

	static double clamp(double value) { return value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0; }

protected:
	// The thread that called setNormalized; the value is already stored.
	virtual void changed() {}

private:
	vst::ParameterInfo m_info;
	std::atomic<double> m_value{0.0};
};

} // namespace zem
