/*
 * Runs a graph of child processes as one process. The definition supplies the children, links and
 * states; update watches the parameters behind the states and rebuilds the graph when one has
 * changed. A rebuild recounts the edges, connects and disconnects only what differs from the last
 * graph, and then sorts the referenced children so that sources run before their readers. A
 * child's process is created when a first edge needs it and parked, not deleted, when the last
 * edge goes. Junction children only forward edges and get no process.
 */
#include "Audio/CAudioProcess.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"

#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcess");

namespace {

bool isJunctionDef(const CAudioProcessDefBase* def)
{
	return def != nullptr && def->getTag().equals("audio:modNode");
}

} // namespace

// State records ---------------------------------------------------------------------------------

bool CAudioProcess::CLinkState::update()
{
	// The value is polled on each update and compared, so writing the same state again does not
	// cause a rebuild.
	const std::int32_t state =
		values != nullptr ? CAudioProcessLinkStateDef::stateOf(*values, group) : CAudioProcessLinkStateDef::kNoState;
	if (state == currentState)
		return false;
	currentState = state;
	return true;
}

// A parameter without values reads 0.0, so an inverted state is active until one arrives.
bool CAudioProcess::CBypassState::isActive(std::int32_t element) const
{
	const double v = values != nullptr ? CAudioProcessLinkStateDef::readValue(*values, group, element, 0.0) : 0.0;
	const double w = andValues != nullptr ? CAudioProcessLinkStateDef::readValue(*andValues, group, element, 0.0) : 0.0;
	return def->isActiveFor(v, w);
}

// Set-up ----------------------------------------------------------------------------------------

CAudioProcess::CAudioProcess()
{
	hasOwnOutputs = false;
}

CAudioProcess::~CAudioProcess()
{
	// The sequence and the maps hold plain pointers to children and states, so they are emptied
	// before what they point to is deleted.
	sequence.clear();
	bypassStatesById.clear();
	linkStates.clear();
	bypassStates.clear();
	childrenByName.clear();
	for (CChild* child : children)
		destroyChild(child);
	children.clear();
}

void CAudioProcess::destroyChild(CChild* child)
{
	// At most one of the two is set: acquireChild and releaseChild move the process between them.
	zemDelete(child->process);
	zemDelete(child->parked);
	zemDelete(child);
}

const CAudioProcessDef* CAudioProcess::processDef() const
{
	return dynamic_cast<const CAudioProcessDef*>(definition);
}

CErrorChain* CAudioProcess::init()
{
	const CAudioProcessDef* def = processDef();
	if (def == nullptr)
		return ZEM_ERROR_OBJ(
			nullptr, name(), "@zemstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
	for (const CAudioProcessDefBase* childDef : def->childDefs)
	{
		if (childDef->isPrototype)
			continue;
		if (CErrorChain* error = addProcess(childDef, childDef->getShortName()))
			return ZEM_PASS_UP_OBJ(error, name());
	}
	for (const CAudioProcessLinkStateDef* stateDef : def->linkStateDefs)
		addLinkState(stateDef);
	for (const CAudioProcessBypassStateDef* stateDef : def->bypassStateDefs)
		addBypassState(stateDef);
	// Room the rebuilds on the audio thread fill without allocating.
	sequence.ensureCapacity(children.count());
	m_chain.ensureCapacity(children.count());
	return nullptr;
}

CErrorChain* CAudioProcess::addProcess(const CAudioProcessDefBase* childDef, const CString& shortName)
{
	if (childrenByName.findValue(shortName) != nullptr)
		return ZEM_ERROR_OBJ(
			nullptr, name(), "@zemstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", shortName);
	// Only the record is made here. The process itself is built by acquireChild when the first
	// edge to or from the child is connected.
	CChild* child = zemNew<CChild>();
	child->fullName = name() + "." + shortName;
	child->isNode = isJunctionDef(childDef);
	child->def = childDef;
	child->position = children.count();
	childrenByName[shortName] = child;
	children.add(child);
	sequenceDirty = true;
	return nullptr;
}

// The child is only marked: edges and the run sequence may still point at it, so the next rebuild
// disconnects it and then deletes it. Testing isAlive keeps a repeated call from counting the
// removal twice.
void CAudioProcess::removeProcess(const CString& shortName)
{
	CChild* const* found = childrenByName.findValue(shortName);
	if (found == nullptr || !(*found)->isAlive)
		return;
	(*found)->isAlive = false;
	++pendingRemovals;
	sequenceDirty = true;
	updatePending = 1;
}

void CAudioProcess::addLinkState(const CAudioProcessLinkStateDef* stateDef)
{
	CLinkState* state = linkStates.addNew();
	state->group = group;
	state->def = stateDef;
	bindParamByName(stateDef->param, &state->values, &state->changeMask, false, false);
	sequenceDirty = true;
}

void CAudioProcess::addBypassState(const CAudioProcessBypassStateDef* stateDef)
{
	CBypassState* state = bypassStates.addNew();
	state->group = group;
	state->def = stateDef;
	bindParamByName(resolveParamName(stateDef->param), &state->values, &state->changeMask, false, false);
	if (!stateDef->andParam.isEmpty())
		bindParamByName(resolveParamName(stateDef->andParam), &state->andValues, &state->andChangeMask, false, false);
	bypassStatesById[stateDef->id] = state;
	sequenceDirty = true;
}

CString CAudioProcess::resolveParamName(const CString& relative) const
{
	return CAudioProcessDefBaseInit::resolveParamName(relative, name());
}

CAudioProcess::CChild* CAudioProcess::findChild(const CString& shortName) const
{
	CChild* const* found = childrenByName.findValue(shortName);
	return found != nullptr ? *found : nullptr;
}

// Per block -------------------------------------------------------------------------------------

void CAudioProcess::reset()
{
	CAudioProcessBase::reset();
	// Children outside the sequence are not reset here; a parked one is reset when acquireChild
	// brings it back.
	for (CAudioProcessBase* child : sequence)
		child->reset();
}

void CAudioProcess::update()
{
	bool isDirty = sequenceDirty;
	// The call stands left of the || so that every state is updated; the other way round, a dirty
	// flag would skip the rest and leave them with an old currentState.
	for (CLinkState* state : linkStates)
		isDirty = state->update() || isDirty;
	for (const CBypassState* state : bypassStates)
		isDirty = isDirty || state->changeMask != 0 || state->andChangeMask != 0;
	if (isDirty)
	{
		sequenceDirty = false;
		buildSequence();
	}
	// Runs after the rebuild because that is what creates the child processes receiving the state.
	if (carryDonor != nullptr)
		handCarryToChildren();
}

void CAudioProcess::carryStatesFrom(CAudioProcessBase* donor)
{
	// A donor of another class or definition counts as none, and the children are told so at once.
	// A fitting donor is only remembered: it must stay alive until the next update hands its
	// children on.
	carryDonor = dynamic_cast<CAudioProcess*>(donor);
	if (carryDonor != nullptr && carryDonor->definition != definition)
		carryDonor = nullptr;
	if (carryDonor != nullptr)
	{
		updatePending = 1;
		return;
	}
	for (CChild* child : children)
		if (child->process != nullptr)
			child->process->carryStatesFrom(nullptr);
}

// The donor is built from the same definition: its children stand in the same order.
void CAudioProcess::handCarryToChildren()
{
	const CAudioProcess& donor = *carryDonor;
	carryDonor = nullptr;
	for (std::int32_t i = 0; i < children.count() && i < donor.children.count(); ++i)
	{
		const CChild* child = children[i];
		const CChild* donorChild = donor.children[i];
		// Position alone is not enough once a child has been removed from one of the two, so the
		// definitions must match as well.
		if (child->process != nullptr && donorChild->process != nullptr && child->def == donorChild->def)
			child->process->carryStatesFrom(donorChild->process);
	}
}

// The container computes nothing: its input reaches the children through pass-through routes.
void CAudioProcess::process()
{
	gatherInputs();
	releaseBuffers();
	for (CAudioProcessBase* child : sequence)
		child->process();
}

void CAudioProcess::detach()
{
	for (CChild* child : children)
		if (child->references > 0 && child->process != nullptr)
			child->process->detach();
	CAudioProcessBase::detach();
}

// Rebuild ---------------------------------------------------------------------------------------

void CAudioProcess::buildSequence()
{
	// The last build's counts are kept beside the new ones. An edge going from 1 to 0 is
	// disconnected, from 0 to 1 connected, and from 1 to 2 left alone.
	for (CChild* child : children)
		for (CEdge& edge : child->inputs)
		{
			edge.previousCount = edge.count;
			edge.count = 0;
		}
	for (CEdge& edge : outputEdges)
	{
		edge.previousCount = edge.count;
		edge.count = 0;
	}
	collectEdges();
	// Must come before any edge is applied, so that a child no input reaches does not get
	// connected inputs.
	markUnreachable();
	for (const auto& entry : childrenByName)
	{
		CChild* child = entry.value;
		if (!child->isNode)
		{
			applyEdges(child, child->inputs);
			continue;
		}
		// Junction edges are only forwarded: nothing to connect.
		std::int32_t kept = 0;
		for (const CEdge& edge : child->inputs)
			if (edge.count > 0)
				child->inputs[kept++] = edge;
		child->inputs.setCount(kept);
	}
	applyEdges(nullptr, outputEdges);
	// Dead children take no part in collecting, so their edges have been disconnected by now and
	// nothing in the edge lists points at them.
	if (pendingRemovals > 0)
		removeDeadChildren();
	computeRunOrder();
}

void CAudioProcess::collectEdges()
{
	const CAudioProcessDef* def = processDef();
	if (def == nullptr)
		return;
	if (def->isAutoLinks)
		collectChain();
	for (const auto& entry : def->linksByState)
	{
		if (!isStateActive(entry.key))
			continue;
		// Links into junctions go first, because the second pass copies a junction's inputs to
		// whatever it feeds.
		collectLinks(entry.value, true);
		collectLinks(entry.value, false);
	}
}

bool CAudioProcess::isStateActive(std::int32_t id) const
{
	if (id == -1)
		return true;
	for (const CLinkState* state : linkStates)
		if (state->currentState == id)
			return true;
	return false;
}

bool CAudioProcess::isBypassed(const CChild& child) const
{
	CBypassState* const* state = bypassStatesById.findValue(child.def->bypassStateId);
	// A child whose bypass id matches no state is never bypassed.
	return state != nullptr && (*state)->isActive(element);
}

// Junctions first, so a junction forwards along the chain the edge the chain brought into it.
void CAudioProcess::collectChain()
{
	m_chain.clear();
	// For children A, J, B with J a junction: J gets the edge from A, A the one from the
	// container, then B takes over J's edge and reads A directly, and B feeds the output. With A
	// bypassed the chain is J, B, and B reads the container's input.
	for (CChild* child : children)
		if (child->isAlive && !child->def->isOutOfOrder && !isBypassed(*child))
			m_chain.add(child);
	const std::int32_t n = m_chain.count();
	if (n == 0)
		return;
	if (m_chain[0]->isNode)
		addEdge(m_chain[0], nullptr, 0, 0);
	for (std::int32_t i = 1; i < n; ++i)
		if (m_chain[i]->isNode)
			addEdge(m_chain[i], m_chain[i - 1], 0, 0);
	if (!m_chain[0]->isNode)
		addEdge(m_chain[0], nullptr, 0, 0);
	for (std::int32_t i = 1; i < n; ++i)
	{
		if (m_chain[i]->isNode)
			continue;
		if (m_chain[i - 1]->isNode)
			expandNodeEdges(m_chain[i - 1], m_chain[i], 0, 0);
		else
			addEdge(m_chain[i], m_chain[i - 1], 0, 0);
	}
	if (m_chain[n - 1]->isNode)
		expandNodeEdges(m_chain[n - 1], nullptr, 0, 0);
	else
		addEdge(nullptr, m_chain[n - 1], 0, 0);
}

void CAudioProcess::collectLinks(const CArray<CAudioProcessLinkDef*>& links, bool junctionPass)
{
	for (const CAudioProcessLinkDef* link : links)
		applyLink(*link, junctionPass);
}

// "*" is the container; a child that is missing, removed or bypassed makes the link void.
CAudioProcess::CChild* CAudioProcess::resolveEnd(const CString& endName, bool& isContainer) const
{
	// The flag tells the two null results apart: null with isContainer set is the container, null
	// without it means the link is dropped.
	isContainer = endName.equals("*");
	if (isContainer)
		return nullptr;
	CChild* child = findChild(endName);
	if (child == nullptr || !child->isAlive || isBypassed(*child))
		return nullptr;
	return child;
}

void CAudioProcess::applyLink(const CAudioProcessLinkDef& link, bool junctionPass)
{
	for (const std::int32_t id : link.bypassStateIds)
	{
		CBypassState* const* state = bypassStatesById.findValue(id);
		if (state != nullptr && (*state)->isActive(element))
			return;
	}
	bool isSourceContainer = false;
	bool isDestinationContainer = false;
	CChild* source = resolveEnd(link.srcName, isSourceContainer);
	CChild* destination = resolveEnd(link.dstName, isDestinationContainer);
	if ((source == nullptr && !isSourceContainer) || (destination == nullptr && !isDestinationContainer))
		return;
	if (isSourceContainer && isDestinationContainer)
		return;
	const bool isIntoJunction = destination != nullptr && destination->isNode;
	if (junctionPass)
	{
		if (isIntoJunction)
			addEdge(destination, source, link.srcPort, link.dstPort);
		return;
	}
	if (isIntoJunction)
		return;
	if (source != nullptr && source->isNode)
		expandNodeEdges(source, destination, link.dstPort, 0);
	else
		addEdge(destination, source, link.srcPort, link.dstPort);
}

// Forwarded edges take output 0 of their source. Junctions feeding each other in a ring end
// after one round.
void CAudioProcess::expandNodeEdges(const CChild* junction, CChild* destination, std::int32_t port, std::int32_t depth)
{
	// A path through distinct junctions cannot be longer than the number of children, so going
	// deeper means a ring.
	if (depth > children.count())
		return;
	for (std::int32_t i = 0; i < junction->inputs.count(); ++i)
	{
		const CEdge edge = junction->inputs[i];
		// An input left from the last build that was not collected this time is still in the list
		// with count 0.
		if (edge.count == 0)
			continue;
		if (edge.source != nullptr && edge.source->isNode)
			expandNodeEdges(edge.source, destination, port, depth + 1);
		else if (edge.source != nullptr)
			addEdge(destination, edge.source, 0, port);
		else if (destination != nullptr)
			addEdge(destination, nullptr, 0, port);
	}
}

void CAudioProcess::addEdge(CChild* destination, CChild* source, std::int32_t output, std::int32_t port)
{
	CArray<CEdge>& edges = destination != nullptr ? destination->inputs : outputEdges;
	// An edge from the last build is found here with count 0 and previousCount set; raising the
	// count keeps its connection. A new edge starts with previousCount 0, which makes applyEdges
	// connect it.
	for (CEdge& edge : edges)
	{
		if (edge.source == source && edge.sourceOutput == output && edge.destinationPort == port)
		{
			++edge.count;
			return;
		}
	}
	*edges.add() = CEdge{source, output, port, 1, 0};
}

// A child whose main input does not lead back to the container's input loses its input edges.
void CAudioProcess::markUnreachable()
{
	// Only the inputs are cleared. Edges leaving the child stay, so it may still be built as a
	// source, but it does not run without inputs.
	for (CChild* child : children)
	{
		if (!child->isAlive || child->isNode || isReachable(child))
			continue;
		for (CEdge& edge : child->inputs)
			edge.count = 0;
	}
}

// Follows the first live port-0 edge upstream; a walk that comes back to a child it passed is a
// port-0 cycle, which no input reaches.
bool CAudioProcess::isReachable(CChild* start)
{
	// A fresh stamp per walk makes the marks of earlier walks stale without clearing them.
	++m_walkStamp;
	for (CChild* node = start;;)
	{
		if (node->walkMark == m_walkStamp)
			return false;
		node->walkMark = m_walkStamp;
		const CEdge* main = nullptr;
		for (const CEdge& edge : node->inputs)
		{
			if (edge.destinationPort == 0 && edge.count > 0)
			{
				main = &edge;
				break;
			}
		}
		if (main == nullptr)
			return false;
		if (main->source == nullptr)
			return true;
		node = main->source;
	}
}

void CAudioProcess::applyEdges(CChild* destination, CArray<CEdge>& edges)
{
	std::int32_t kept = 0;
	for (std::int32_t i = 0; i < edges.count(); ++i)
	{
		// Dropped edges are disconnected before new ones are connected. A child that loses its
		// last reference in the first loop and gains one in the second is therefore parked,
		// brought back and reset.
		const CEdge edge = edges[i];
		if (edge.count > 0)
			edges[kept++] = edge;
		else if (edge.previousCount != 0)
			disconnectEdge(destination, edge);
	}
	edges.setCount(kept);
	for (std::int32_t i = 0; i < edges.count(); ++i)
		if (edges[i].previousCount <= 0)
			connectEdge(destination, edges[i]);
}

void CAudioProcess::disconnectEdge(CChild* destination, const CEdge& edge)
{
	if (edge.source != nullptr)
	{
		// Looked up before the references are released, since releasing the last one moves the
		// process to parked.
		CAudioProcessBase* source = processOf(*edge.source);
		if (destination == nullptr)
		{
			if (source != nullptr)
				removeOutputSource(source);
		}
		else if (CAudioProcessBase* target = processOf(*destination); source != nullptr && target != nullptr)
			source->disconnectOutput(target, edge.destinationPort, edge.sourceOutput);
		releaseChild(edge.source);
	}
	else if (destination != nullptr)
	{
		if (CAudioProcessBase* target = processOf(*destination))
			removePassThrough(edge.sourceOutput, target, edge.destinationPort);
	}
	releaseChild(destination);
}

void CAudioProcess::connectEdge(CChild* destination, const CEdge& edge)
{
	// Ends are acquired even when a process turns out to be missing, so that disconnectEdge can
	// release the same references without asking.
	acquireChild(destination);
	if (edge.source == nullptr)
	{
		if (destination != nullptr)
			if (CAudioProcessBase* target = processOf(*destination))
				addPassThrough(edge.sourceOutput, target, edge.destinationPort);
		return;
	}
	acquireChild(edge.source);
	CAudioProcessBase* source = processOf(*edge.source);
	if (source == nullptr)
		return;
	if (destination == nullptr)
		addOutputSource(source);
	else if (CAudioProcessBase* target = processOf(*destination))
		source->connectOutput(target, edge.destinationPort, edge.sourceOutput);
}

// A child that returns finds its parked process: reset, it relinks and updates as a new one.
void CAudioProcess::acquireChild(CChild* child)
{
	if (child == nullptr)
	{
		// Null stands for the container's output side, which has a count of its own.
		++outputReferences;
		return;
	}
	if (child->references++ > 0)
		return;
	if (child->parked != nullptr)
	{
		child->process = child->parked;
		child->parked = nullptr;
		child->process->reset();
		child->process->requestRelink();
		return;
	}
	// A failed build is logged and not passed up, so users of the process must allow for null.
	CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(
		child->def, child->process, &child->fullName, context, group, element, bufferCache, false, false));
}

// The child's connections are all gone when its count reaches 0; its process is parked as it
// is, inner connections included, for its return.
void CAudioProcess::releaseChild(CChild* child)
{
	if (child == nullptr)
	{
		--outputReferences;
		return;
	}
	if (--child->references > 0)
		return;
	child->parked = child->process;
	child->process = nullptr;
}

CAudioProcessBase* CAudioProcess::processOf(CChild& child)
{
	if (child.process == nullptr && !child.isMissingLogged)
	{
		child.isMissingLogged = true;
		writeLog((CString("Audio process '") + child.fullName + "' was not built; its connections are skipped.")
					 .toNarrow()
					 .c_str());
	}
	return child.process;
}

void CAudioProcess::removeDeadChildren()
{
	std::int32_t kept = 0;
	for (CChild* child : children)
	{
		if (child->isAlive)
		{
			// Compacts in place and keeps the order: with B removed from A, B, C, the child C
			// moves from 2 to 1.
			child->position = kept;
			children[kept++] = child;
			continue;
		}
		childrenByName.erase(child->def->getShortName());
		destroyChild(child);
	}
	children.setCount(kept);
	pendingRemovals = 0;
}

// Passes over the members in a fixed order (the container, then the children by position); a
// member runs once every source it reads is placed. A child without an input link is placed but
// not run: it has nothing to process.
void CAudioProcess::computeRunOrder()
{
	sequence.clear();
	std::int32_t members = 0;
	std::int32_t placed = 0;
	bool isOutputPlaced = false;
	const auto isReady = [](const CArray<CEdge>& edges) {
		for (const CEdge& edge : edges)
			if (edge.source != nullptr && !edge.source->isPlaced)
				return false;
		return true;
	};
	if (outputReferences > 0)
		++members;
	for (CChild* child : children)
	{
		child->isPlaced = false;
		if (child->references > 0)
			++members;
	}
	// Suppose B at position 0 reads A at position 1 and feeds the output. The first pass places A,
	// the second B, the third the output, and the fourth finds nothing and ends the loop.
	for (bool isProgress = true; isProgress;)
	{
		isProgress = false;
		if (outputReferences > 0 && !isOutputPlaced && isReady(outputEdges))
		{
			isOutputPlaced = true;
			++placed;
			isProgress = true;
		}
		for (CChild* child : children)
		{
			if (child->references <= 0 || child->isPlaced || !isReady(child->inputs))
				continue;
			child->isPlaced = true;
			++placed;
			isProgress = true;
			if (child->process != nullptr && !child->process->inputLinks.isEmpty())
				sequence.add(child->process);
		}
	}
	// Leftover members are in a ring or read from one. They are missing from the sequence and do
	// not run, and this is only logged.
	if (placed == members)
		return;
	char line[1280];
	if (!name().isEmpty())
		std::snprintf(line, sizeof(line), "%s // %s", "process seq err", name().toNarrow().c_str());
	else
		std::snprintf(line, sizeof(line), "%s", "process seq err");
	writeLog(line);
}

} // namespace zem
