#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// The container process of "audio:modProcessSwitch": builds the child its "index" parameter
// chooses (an allpass bank builds "count" copies in series) and rebuilds it within one block
// when the choice changes; the new child starts from its initial state. Without a child the
// input passes through unchanged. Audio thread, except init and destruction.
class CModProcessSwitch final : public CAudioProcessBase
{
public:
	static constexpr std::int32_t kReservedChildren = 8;

	CModProcessSwitch();
	~CModProcessSwitch() override;

	void reset() override;
	void update() override;
	void process() override;
	void detach() override;
	void bindParams() override;
	// The children follow the switch: those it builds while it lets its marks go let theirs go
	// too (they start held when the switch was built aside).
	void holdParamMarks(bool isHeld) override;

	std::int32_t currentIndex() const { return m_index; }
	// Audio thread: the index the parameter asks for now.
	std::int32_t wantedIndex() const;
	// Set-up, by an owner that replaces the whole switch when the choice changes (an oversampling
	// chain built off the audio thread): the first build takes `index` (the parameter's choice
	// when negative) and later changes of the choice leave the child as it is.
	void holdChoice(std::int32_t index)
	{
		m_isChoiceHeld = true;
		m_heldIndex = index;
	}
	// The thread that primes a switch built aside, before it runs it there (the main or task
	// thread): the first build takes the index (unless held) and count the user's values choose
	// now, read under each parameter's lock, instead of the processing values it is bound to,
	// which the audio thread writes, and may reallocate, meanwhile.
	void takeChoiceSnapshot();
	std::int32_t childCount() const { return m_children.count(); }
	CAudioProcessBase* childAt(std::int32_t i) const { return m_children[i]; }
	const CString& childName() const { return m_childName; }

private:
	void syncPassThroughPorts();
	void tearDown();
	void build();
	void destroyChildren();
	// A bound parameter's leading value as the user set it (the one whose binding writes `mask`);
	// an unbound one's from the storage it was left with, its definition's, which nothing writes.
	std::int32_t userInteger(const CAudioParamStorage* storage, const std::uint32_t* mask) const;

	const CAudioParamStorage* m_indexValues = nullptr;
	std::uint32_t m_indexMask = 0;
	const CAudioParamStorage* m_countValues = nullptr;
	std::uint32_t m_countMask = 0;
	std::int32_t m_index = -99999;
	bool m_isChoiceHeld = false;
	std::int32_t m_heldIndex = -1;
	std::int32_t m_count = -1;
	bool m_hasSnapshot = false;
	std::int32_t m_snapshotIndex = 0;
	std::int32_t m_snapshotCount = 0;
	bool m_areMarksLetGo = false;
	CString m_childName;
	CArray<CAudioProcessBase*> m_children;
	// Input ports above 0 routed to the first child.
	CArray<std::int32_t> m_routedPorts;
};

} // namespace zem
