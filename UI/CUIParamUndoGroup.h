#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioInterfaceClient;
class CUIParam;

// Joins the changes that one user action makes through several UI parameters (of several
// parameters and groups) into one named undo step. A plain member of the controls that change
// many values at once: the owner attaches the UI parameters it is about to change, changes them
// through their usual setters (their bridges send into this group's step) and commits. A step is
// always open between init and the owner's end; one that received no change is removed, so an
// empty action leaves no entry in the undo history.
//
// Labels: the first changed group's parameter name followed by " change" when it names one
// parameter (or several and no name is given), else the given name; then " (group)" for each
// changed group unless every attached parameter has a single group. Main thread only.
class CUIParamUndoGroup
{
public:
	// Must run before anything else: every other call sends through the client. Opens an
	// unnamed, not mergeable step.
	void init(CAudioInterfaceClient* client);
	// Opens an unnamed step; only while none is open.
	void open(bool isMergeable);
	// Attaches the UI parameter's bridge to the open step. Ignored without a bridge with a
	// description, or when attached already.
	void addUIParam(CUIParam* uiParam);
	// Submits the step under the built label (removes it when nothing changed), detaches every
	// UI parameter and opens the next step.
	void commit(const CString& name);
	// As commit without a name; the next step may merge with the one just closed.
	void restart();
	// Drops the step (what changed stays applied, without an undo entry) and opens the next.
	void reset();
	// Detaches every UI parameter; the step stays open.
	void detachAll();

	// The label commit gives from the changed names gathered last.
	CString buildUndoName(const CString& name) const;

	std::int32_t getUndoId() const { return undoId; }
	int getUIParamCount() const { return uiParams.count(); }
	bool getIsAllSingleGroup() const { return isAllSingleGroup; }

private:
	void closeStep(const CString& name);
	void gatherChangedNames();
	void detachAndOpen(bool isMergeable);

	CArray<CUIParam*> uiParams;
	CAudioInterfaceClient* interfaceClient = nullptr;
	// Group name to the visual names of the parameters changed in it, in character order.
	CTreeMap<CString, CStringList> changedNames;
	bool isAllSingleGroup = true;
	std::int32_t undoId = -1;
};

} // namespace zem
