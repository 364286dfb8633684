/*
 * Requests neighbouring programs from an audio interface client and mirrors the reported one in a
 * text readout. init binds the two targets, initChilds subscribes, and onRegistryUpdate then fills
 * the cached names and program. The step and rename handlers only read that cache, so the display
 * changes when an update arrives, not when a request goes out. listenerId identifies the
 * subscription in the client calls, and -1 means not listening.
 */
#include "UI/Controls/CInstancePresetSelector.h"

#include "Audio/CAudioParamRegistry.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CInstancePresetSelector");

CInstancePresetSelector::~CInstancePresetSelector()
{
	presetNameReadout.reset();
	interfaceClient.reset();
}

CErrorChain* CInstancePresetSelector::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	presetNameReadout.bind(this, CString(), CString(), nullptr, CString("preset-name-readout"));
	presetNameReadout.setRequired(true);
	presetNameReadout.listenEvent(CString("text-changed"), CString("text-changed"));
	return nullptr;
}

CErrorChain* CInstancePresetSelector::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& registryPath = getAttrString("param-registry");
	// Without a registry path listenerId stays -1, which turns stepping and renaming into no-ops.
	if (registryPath.isEmpty())
		return nullptr;
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		client->listenRegistry(registryPath, this, listenerId);
	return nullptr;
}

CErrorChain* CInstancePresetSelector::deinit()
{
	if (listenerId != -1)
		if (CAudioInterfaceClient* client = interfaceClient.get())
			client->unlistenRegistry(listenerId);
	// Cleared even when the client is already gone, so a second deinit does not unlisten again.
	listenerId = -1;
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

void CInstancePresetSelector::onRegistryUpdate(bool fromFactory, const CString& registryId, const CStringList& names,
	std::int32_t program)
{
	if (fromFactory)
		return;
	lastRegistryId = registryId;
	instanceBankNames = names;
	currentProgram = program;
	updatePresetNameReadout();
}

void CInstancePresetSelector::updatePresetNameReadout()
{
	CReadOut* readout = presetNameReadout.getChecked();
	if (readout == nullptr)
		return;
	// An index outside the names leaves text empty, which blanks the readout instead of keeping a
	// stale name. The id part of the split name is dropped.
	CString idPart;
	CString text;
	if (currentProgram >= 0 && currentProgram < instanceBankNames.count())
		CAudioParamRegistry::splitPresetName(*instanceBankNames[currentProgram], idPart, text);
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(readout->setAttr(CString("title"), text, true), getFullName()));
}

std::int32_t CInstancePresetSelector::nextProgram(std::int32_t current, std::int32_t count)
{
	// With 3 programs, 1 gives 2, 2 wraps to 0 and -1 gives 0; anything below -1 gives the last,
	// 2.
	const std::int32_t next = current >= -1 ? current + 1 : count - 1;
	return next >= count ? 0 : next;
}

std::int32_t CInstancePresetSelector::previousProgram(std::int32_t current, std::int32_t count)
{
	// With 3 programs, 2 gives 1, while 0 and -1 are first moved to 3 and give 2. A current of 5
	// exceeds the count and gives 0.
	const std::int32_t from = current <= 0 ? count : current;
	return from <= count ? from - 1 : 0;
}

CAudioInterfaceClient* CInstancePresetSelector::steppingClient()
{
	// Guarantees the step functions a count of at least 1.
	if (listenerId == -1 || instanceBankNames.count() == 0)
		return nullptr;
	return interfaceClient.getChecked();
}

CErrorChain* CInstancePresetSelector::onNextPreset()
{
	if (CAudioInterfaceClient* client = steppingClient())
		client->setCurrentProgram(listenerId, nextProgram(currentProgram, instanceBankNames.count()));
	return nullptr;
}

CErrorChain* CInstancePresetSelector::onPrevPreset()
{
	if (CAudioInterfaceClient* client = steppingClient())
		client->setCurrentProgram(listenerId, previousProgram(currentProgram, instanceBankNames.count()));
	return nullptr;
}

CErrorChain* CInstancePresetSelector::onTextChanged()
{
	CReadOut* readout = presetNameReadout.get();
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (readout == nullptr || client == nullptr || listenerId == -1 || currentProgram < 0)
		return nullptr;
	// The new name is not cached here.
	client->renamePreset(listenerId, currentProgram, readout->getAttrString("title"));
	return nullptr;
}

} // namespace zem
