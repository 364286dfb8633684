#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

// The process of an "audio:process-def": holds child processes and runs them once per block in
// an order computed from their connections. The connections are edges counted from the
// automatic chain and the links that the bypass and link states leave active; a rebuild turns
// the differences into connections and disconnections.
//
// A child that drops out of the graph is detached and parked; when it returns it is reset and
// relinked, so it starts from a fresh processing state without being built again. After every
// state has been switched on and off once, switching makes no system-heap call and takes no
// lock. Audio thread, except init and destruction.
class CAudioProcess : public CAudioProcessBase
{
public:
	struct CChild;

	// One connection into a child (or the container's output), kept by value in the
	// destination's list.
	struct CEdge
	{
		// Null: the container's input.
		CChild* source = nullptr;
		// The source's output number, or the container's input port for a null source.
		std::int32_t sourceOutput = 0;
		std::int32_t destinationPort = 0;
		std::int32_t count = 0;
		std::int32_t previousCount = 0;
	};

	struct CChild
	{
		CString fullName;
		bool isAlive = true;
		// A junction: never built; edges into it are forwarded to what it feeds.
		bool isNode = false;
		const CAudioProcessDefBase* def = nullptr;
		CAudioProcessBase* process = nullptr;
		CArray<CEdge> inputs;
		std::int32_t sortIndex = 0;
		// Edges that hold the child built; 0 while it is out of the graph.
		std::int32_t references = 0;
		// The process of a child out of the graph, kept for its return.
		CAudioProcessBase* parked = nullptr;
		// Position in `children`: the fixed order of independent members.
		std::int32_t position = 0;
		bool isPlaced = false;
		bool isMissingLogged = false;
		// The last reachability walk that passed the child.
		std::int32_t walkMark = 0;
	};

	struct CLinkState
	{
		std::int32_t group = 0;
		std::int32_t currentState = -99999;
		const CAudioProcessLinkStateDef* def = nullptr;
		const CAudioParamStorage* values = nullptr;
		std::uint32_t changeMask = 0;

		// Re-reads the state; true when it changed.
		bool update();
	};

	struct CBypassState
	{
		std::int32_t group = 0;
		const CAudioProcessBypassStateDef* def = nullptr;
		const CAudioParamStorage* values = nullptr;
		std::uint32_t changeMask = 0;
		const CAudioParamStorage* andValues = nullptr;
		std::uint32_t andChangeMask = 0;

		bool isActive(std::int32_t element) const;
	};

	CAudioProcess();
	~CAudioProcess() override;

	// Main thread: child records and state records; no child is built yet.
	[[nodiscard]] CErrorChain* init() override;
	void reset() override;
	void update() override;
	void process() override;
	void detach() override;
	// Kept until the next update, which hands it to the children built by then.
	void carryStatesFrom(CAudioProcessBase* donor) override;

	[[nodiscard]] CErrorChain* addProcess(const CAudioProcessDefBase* childDef, const CString& shortName);
	void removeProcess(const CString& shortName);
	void addLinkState(const CAudioProcessLinkStateDef* stateDef);
	void addBypassState(const CAudioProcessBypassStateDef* stateDef);
	// Recounts the edges, applies the differences and computes the run order.
	void buildSequence();

	CChild* findChild(const CString& shortName) const;

	CArray<CEdge> outputEdges;
	CTreeMap<CString, CChild*> childrenByName;
	CArray<CChild*> children;
	CPtrList<CLinkState> linkStates;
	CPtrList<CBypassState> bypassStates;
	CTreeMap<std::int32_t, CBypassState*> bypassStatesById;
	std::int32_t pendingRemovals = 0;
	bool sequenceDirty = true;
	// Edges into the container's output; the container counts as built while positive.
	std::int32_t outputReferences = 0;
	CArray<CAudioProcessBase*> sequence;
	// The container of the same definition whose children the next update's children take
	// their states from.
	CAudioProcess* carryDonor = nullptr;

private:
	void handCarryToChildren();
	const CAudioProcessDef* processDef() const;
	CString resolveParamName(const CString& relative) const;
	void collectEdges();
	void collectChain();
	void collectLinks(const CArray<CAudioProcessLinkDef*>& links, bool junctionPass);
	void applyLink(const CAudioProcessLinkDef& link, bool junctionPass);
	void expandNodeEdges(const CChild* junction, CChild* destination, std::int32_t port, std::int32_t depth);
	void addEdge(CChild* destination, CChild* source, std::int32_t output, std::int32_t port);
	void markUnreachable();
	bool isReachable(CChild* child);
	void applyEdges(CChild* destination, CArray<CEdge>& edges);
	void disconnectEdge(CChild* destination, const CEdge& edge);
	void connectEdge(CChild* destination, const CEdge& edge);
	void acquireChild(CChild* child);
	void releaseChild(CChild* child);
	void removeDeadChildren();
	void computeRunOrder();
	bool isBypassed(const CChild& child) const;
	bool isStateActive(std::int32_t id) const;
	CChild* resolveEnd(const CString& name, bool& isContainer) const;
	// The child's process, or null with a log line the first time.
	CAudioProcessBase* processOf(CChild& child);
	static void destroyChild(CChild* child);

	std::int32_t m_walkStamp = 0;
	// The automatic chain of the rebuild in progress.
	CArray<CChild*> m_chain;
};

} // namespace zem
