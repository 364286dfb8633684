/*
 * Owns a chain of child processes that follows two parameters, an index and a count. An update
 * compares the wanted pair with the built one and, on a difference, tears the old chain down and
 * builds a new one. Building asks the definition for the choice, instantiates the children and
 * wires input routes, series links and the output source; teardown undoes the same wiring before
 * deleting them. The choice can also come from a held index or from a snapshot taken before the
 * first update.
 */
#include "Audio/Processes/CModProcessSwitch.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/Processes/CModProcessSwitchDef.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

namespace {

std::int32_t readInteger(const CAudioParamStorage* storage, std::int32_t group)
{
	// Storage that is absent or has no format yet counts as 0.
	if (storage == nullptr || !storage->isFormatSet)
		return 0;
	return roundToInt32(CAudioProcessStack::leadingValue(*storage, group));
}

} // namespace

CModProcessSwitch::CModProcessSwitch()
{
	hasOwnOutputs = false;
	m_children.ensureCapacity(kReservedChildren);
	m_routedPorts.ensureCapacity(CAudioProcessPort::kMaxChannels);
}

CModProcessSwitch::~CModProcessSwitch()
{
	destroyChildren();
}

void CModProcessSwitch::destroyChildren()
{
	while (!m_children.isEmpty())
	{
		CAudioProcessBase* child = m_children.last();
		m_children.removeAt(m_children.count() - 1);
		zemDelete(child);
	}
}

void CModProcessSwitch::bindParams()
{
	bindParamByIndex(0, &m_indexValues, &m_indexMask);
	bindParamByIndex(1, &m_countValues, &m_countMask);
}

void CModProcessSwitch::holdParamMarks(bool isHeld)
{
	CAudioProcessBase::holdParamMarks(isHeld);
	m_areMarksLetGo = !isHeld;
	for (CAudioProcessBase* child : m_children)
		child->holdParamMarks(isHeld);
}

void CModProcessSwitch::takeChoiceSnapshot()
{
	// A held index of 0 or more overrides the parameter in the first build, so only the count
	// needs reading then.
	if (!m_isChoiceHeld || m_heldIndex < 0)
		m_snapshotIndex = userInteger(m_indexValues, &m_indexMask);
	m_snapshotCount = userInteger(m_countValues, &m_countMask);
	m_hasSnapshot = true;
}

// A read-only lock: the thread that primes must not deliver host edits.
std::int32_t CModProcessSwitch::userInteger(const CAudioParamStorage* storage, const std::uint32_t* mask) const
{
	// The change mask's address identifies the binding: each parameter was bound with its own mask
	// member, so a match finds the parameter behind this storage.
	for (const CAudioParamBinding* binding = bindings; binding != nullptr; binding = binding->link)
		if (binding->changeMask == mask)
		{
			CAudioParamLock lock(binding->param, nullptr, true);
			return readInteger(&binding->param->currentValues, group);
		}
	return readInteger(storage, group);
}

void CModProcessSwitch::reset()
{
	CAudioProcessBase::reset();
	for (CAudioProcessBase* child : m_children)
		child->reset();
}

void CModProcessSwitch::process()
{
	gatherInputs();
	releaseBuffers();
	// Children run in series: only the last one's output goes where the switch's goes.
	for (std::int32_t i = 0; i < m_children.count(); ++i)
	{
		// With three children, only child 2 can take the decimated-output flag and only child 0
		// the zero-stuffed-input flag; the links between them run at the normal rate.
		m_children[i]->isOutputDecimated = isOutputDecimated && i + 1 == m_children.count();
		m_children[i]->isInputZeroStuffed = isInputZeroStuffed && i == 0;
		m_children[i]->process();
	}
}

void CModProcessSwitch::detach()
{
	for (CAudioProcessBase* child : m_children)
		child->detach();
	CAudioProcessBase::detach();
}

std::int32_t CModProcessSwitch::wantedIndex() const
{
	return readInteger(m_indexValues, group);
}

void CModProcessSwitch::update()
{
	if (relinked && !m_children.isEmpty())
		syncPassThroughPorts();
	// The count starts at -1, so the first update goes on to build even when neither change mask
	// has a bit set.
	const bool isFirst = m_count < 0;
	if (!isFirst && m_indexMask == 0 && m_countMask == 0)
		return;
	if (m_isChoiceHeld && !isFirst)
		return;
	// A snapshot stands for the parameters in the first build only.
	const bool isSnapshot = isFirst && m_hasSnapshot;
	// The snapshot is used up here, so later updates read the bound parameters.
	m_hasSnapshot = false;
	std::int32_t index = m_heldIndex;
	// A hold with a negative index still reads the choice once, from the snapshot or the
	// parameter; the return above then blocks later changes.
	if (!m_isChoiceHeld || m_heldIndex < 0)
		index = isSnapshot ? m_snapshotIndex : wantedIndex();
	const std::int32_t count = isSnapshot ? m_snapshotCount : readInteger(m_countValues, group);
	// A change mark alone does not cause a rebuild: values that round to the same pair keep the
	// children and their state.
	if (index == m_index && count == m_count)
		return;
	m_index = index;
	m_count = count;
	tearDown();
	build();
}

// Ports above 0 follow the switch's own ports: gone ones lose their route, new ones gain one.
void CModProcessSwitch::syncPassThroughPorts()
{
	CAudioProcessBase* first = m_children[0];
	// Walking backwards keeps the remaining indices valid when an entry is removed.
	for (std::int32_t i = m_routedPorts.count() - 1; i >= 0; --i)
		if (findInputPort(m_routedPorts[i]) == nullptr)
		{
			removePassThrough(m_routedPorts[i], first, m_routedPorts[i]);
			m_routedPorts.removeAt(i);
		}
	for (CAudioProcessPort* port : ports)
	{
		// Port 0 counts as already routed because building and teardown handle its route
		// themselves.
		bool isRouted = port->number <= 0;
		for (std::int32_t routed : m_routedPorts)
			isRouted = isRouted || routed == port->number;
		if (isRouted)
			continue;
		addPassThrough(port->number, first, port->number);
		m_routedPorts.add(port->number);
	}
}

void CModProcessSwitch::tearDown()
{
	if (m_children.isEmpty())
		return;
	// The routes and links name the children by pointer, so all of them are undone before the
	// children are deleted.
	CAudioProcessBase* first = m_children[0];
	removePassThrough(0, first, 0);
	for (std::int32_t port : m_routedPorts)
		removePassThrough(port, first, port);
	// The next build records its routes from scratch; entries left here would stand for routes
	// that no longer exist.
	m_routedPorts.clear();
	for (std::int32_t i = 0; i + 1 < m_children.count(); ++i)
		m_children[i]->disconnectOutput(m_children[i + 1], 0, 0);
	removeOutputSource(m_children.last());
	for (CAudioProcessBase* child : m_children)
		child->detach();
	destroyChildren();
}

void CModProcessSwitch::build()
{
	const auto* switchDef = dynamic_cast<const CModProcessSwitchDef*>(definition);
	const CModProcessSwitchDef::CChoice* choice = switchDef != nullptr ? switchDef->choose(m_index) : nullptr;
	if (choice == nullptr || choice->definition == nullptr)
		return;
	const bool isBank = switchDef->isAllpassBank;
	// A bank's size shrinks with the switch's own element: a count of 4 gives element 0 three
	// copies, built as elements 1, 2 and 3, and element 2 one copy, built as element 3. Element 3
	// gets none, so the loop is skipped and no child is wired.
	const std::int32_t copies = isBank ? m_count - element - 1 : 1;
	m_childName = name();
	if (!choice->childName.isEmpty())
		m_childName = m_childName + "." + choice->childName;
	for (std::int32_t i = 0; i < copies; ++i)
	{
		CAudioProcessBase* child = nullptr;
		CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(choice->definition, child, &m_childName, context,
			group, element + i + (isBank ? 1 : 0), bufferCache, i > 0, false));
		// A copy that cannot be built is left out; the chain closes over it.
		if (child == nullptr)
			continue;
		if (m_areMarksLetGo)
			child->holdParamMarks(false);
		m_children.add(child);
	}
	if (m_children.isEmpty())
		return;
	// Extra input ports go to the first child only; later children are fed through port 0 by their
	// predecessor.
	addPassThrough(0, m_children[0], 0);
	for (CAudioProcessPort* port : ports)
		if (port->number > 0)
		{
			addPassThrough(port->number, m_children[0], port->number);
			m_routedPorts.add(port->number);
		}
	for (std::int32_t i = 0; i + 1 < m_children.count(); ++i)
		m_children[i]->connectOutput(m_children[i + 1], 0, 0);
	addOutputSource(m_children.last());
}

} // namespace zem
