/*
 * Reads the options common to process definitions and builds a live process from a definition. The
 * static instantiate picks the process class, fills in its identity, sets up the names and
 * parameters that exist once per instance, binds, places the process in the caller's slot and
 * initialises it last. The order matters: remaps must reach the collector before parameters are
 * created, because createParams leaves out remapped names, and binding comes after both.
 */
#include "Audio/CAudioProcessDefBase.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessDefBase");

CErrorChain* CAudioProcessDefBase::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	multibandFreqParam = getAttrString("multiband-freq-param");
	multibandCountParam = getAttrString("multiband-count-param");
	stackParam = getAttrString("stack-param");
	isStacked = getAttrBool("is-stacked");
	isSmoothUpdate = getAttrBool("is-smooth-update");
	recodesPairs = getAttrBool("recodes-pairs");
	stackIndexShift = getAttrInt("stack-index-shift");
	isMultiband = getAttrBool("is-multiband");
	isTerminalWhole = getAttrBool("is-terminal-whole");
	isChannelStack = getAttrBool("is-channel-stack");
	isPrototype = getAttrBool("is-prototype");
	isOutOfOrder = getAttrBool("is-outoforder");
	bypassStateId = getAttrInt("bypass-state-id");
	isCompInput = getAttrBool("is-comp-input");
	const CString& combo = getAttrString("input-combo-mode");
	// A missing or unknown mode falls back to summing and raises no error.
	inputComboMode = combo.equals("avg") ? kComboAverage : combo.equals("max") ? kComboMaximum : kComboSum;
	if (stackIndexShift < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' specified.",
			CString::fromInt(stackIndexShift));
	return nullptr;
}

namespace {

void enterRemaps(const CAudioProcessDefBase& definition, CAudioProcessBase& process, CAudioParamCollector* collector)
{
	const CString& name = process.name();
	for (const CAudioParamRemapDef* remap : definition.remaps)
	{
		for (const CAudioParamRemapDef::CPair* pair : remap->remaps)
		{
			const CString from = CAudioProcessDefBaseInit::resolveParamName(pair->origName, name);
			const CString to = CAudioProcessDefBaseInit::resolveParamName(pair->newName, name);
			// The process keeps the source name even when there is no collector to take the remap.
			process.remapNames.add(from);
			if (collector != nullptr)
				collector->addRemap(from, to);
		}
	}
}

} // namespace

CErrorChain* CAudioProcessDefBase::instantiate(const CAudioProcessDefBase* definition, CAudioProcessBase*& slot,
	const CString* fullName, const CAudioProcessContext* context, std::int32_t group, std::int32_t element,
	CAudioBufferCache* cache, bool isCopy, bool isBand)
{
	// Multiband first: a definition marked both is split, and its bands are of its own kind.
	CAudioProcessBase* process = nullptr;
	// For a definition marked both ways, the plain call gives a CAudioProcessMB, a call with
	// isBand gives a CAudioProcessStack, and one with isBand and isCopy reaches createProcess.
	// Without the flags, every call would pick the split again.
	if (definition->isMultiband && !isBand)
		process = zemNew<CAudioProcessMB>();
	else if (definition->isStacked && !isCopy)
		process = zemNew<CAudioProcessStack>();
	else
		process = definition->createProcess();
	// A kind that builds no process is not an error: the slot keeps whatever it held.
	if (process == nullptr)
		return nullptr;
	process->fullName = fullName;
	process->definition = definition;
	process->context = context;
	process->group = group;
	process->isCopy = isCopy;
	process->element = element + definition->stackIndexShift;
	process->contextData = context != nullptr ? context->contextData : nullptr;
	process->bufferCache = cache;
	if (!isCopy && !isBand)
	{
		CAudioParamCollector* collector = context != nullptr ? context->collector : nullptr;
		enterRemaps(*definition, *process, collector);
		if (collector != nullptr)
			definition->createParams(process->name(), collector);
		for (const CNamedParam* filter : definition->paramFilters)
		{
			if (CErrorChain* error =
					process->createParamFilter(*static_cast<const CAudioParamFilterDef*>(filter->definition), filter->name))
			{
				// The process is not in the slot yet, so it must be deleted here; the slot still
				// holds its previous process.
				zemDelete(process);
				return ZEM_PASS_UP_OBJ(error, definition->getFullName());
			}
		}
	}
	process->bindParams();
	zemDelete(slot);
	// The slot is filled before init, so after an init error the new process stays there for the
	// slot's owner, while the old one is already gone.
	slot = process;
	if (CErrorChain* error = process->init())
		return ZEM_PASS_UP_OBJ(error, definition->getFullName());
	return nullptr;
}

} // namespace zem
