#pragma once

#include "Core/CObject.h"
#include "Core/CUpdateListener.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;
struct CAudioParamValueBlock;

// "audio:ext-param": one parameter the host sees, bound to one element ("group",
// "element-index") of an audio parameter ("param-name"), as a normalised value 0..1 with the
// converter's texts. Host automation writes the element; changes made inside the plug-in go to
// the host bridge as edits.
class CAudioExtParam : public CObject, public CUpdateListener
{
public:
	// The longest host title, in characters.
	static constexpr std::int32_t kMaxNameLength = 7;

	CAudioExtParam() = default;
	~CAudioExtParam() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// Any thread, the audio thread included: clamps to 0..1, caches it and writes the element
	// (missing elements before it take their defaults) with this object as the change's source.
	// On the audio thread the write never waits: with a lock held elsewhere the value waits in
	// the collector for the main thread (CAudioParamCollector::replayDeferredValues).
	void setNormalizedValue(double value);
	double getNormalizedValue() const { return m_normalized.load(std::memory_order_relaxed); }
	// Main thread: texts and defaults through the converter (0.5 and empty texts without one).
	double getDefaultNormalizedValue() const;
	CString getLabel() const;
	CString getValueTextOf(double normalized) const;
	// A text that is no value gives the element's default.
	double parseValueText(const CString& text) const;

	// The bound parameter changed (its changing thread, inside its lock): the cached value
	// follows, and a change not made by this object is queued as a host edit.
	void onUpdate(const CUpdateInfo* info) override;

	// The engine, after init (main thread).
	void setHostBridge(CAudioExtParamHostBridge* bridge, std::int32_t index);
	const CString& getExtName() const { return m_extName; }
	CAudioParam* getParam() const { return m_param; }
	// The channel group the host sees this parameter under ("group").
	std::int32_t getGroup() const { return m_group; }
	std::int32_t getElementIndex() const { return m_elementIndex; }
	std::int32_t getHostIndex() const { return m_hostIndex; }

private:
	const CAudioParamConverter* converter() const;
	// The group whose element this parameter writes and follows: group 0 for a single-group
	// parameter, whose one value every channel group shares (the host parameters of all groups
	// are then one setting), else "group".
	std::int32_t boundGroup() const;
	// The element's current value, or its default; with the parameter locked.
	double currentValue() const;
	// Whether a block of the bound parameter changes what this object's element reads.
	bool changesElement(const CAudioParamValueBlock& block) const;
	double defaultValue() const;
	void refreshFromParam();

	CAudioParamCollector* m_collector = nullptr;
	CAudioParam* m_param = nullptr;
	std::int32_t m_group = 0;
	std::int32_t m_elementIndex = 0;
	CString m_extName;
	std::int32_t m_hostIndex = -1;
	CAudioExtParamHostBridge* m_bridge = nullptr;
	std::atomic<double> m_normalized{0.0};
};

} // namespace zem
