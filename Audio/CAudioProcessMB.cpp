/*
 * Splits the input ports into frequency bands and runs one copy of the definition's process on
 * each band; listed pass-through ports skip the filters. init binds the parameters and finds the
 * filter definitions, update brings bands and wiring into line with the ports and the band count
 * and refills runList, and process runs that list in order. With a high-pass definition the bands
 * form a chain in which band n reads the filters of band n-1, so bands are added and removed only
 * at the end.
 */
#include "Audio/CAudioProcessMB.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessStack.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessMB");

namespace {

constexpr std::int32_t kReservedBandRuns = 64;

void connect(CAudioProcessBase* from, CAudioProcessBase* to, std::int32_t port)
{
	if (from != nullptr && to != nullptr)
		from->connectOutput(to, port, 0);
}

void disconnect(CAudioProcessBase* from, CAudioProcessBase* to, std::int32_t port)
{
	if (from != nullptr && to != nullptr)
		from->disconnectOutput(to, port, 0);
}

CAudioProcessBase* at(const CArray<CAudioProcessBase*>& processes, std::int32_t port)
{
	return port >= 0 && port < processes.count() ? processes[port] : nullptr;
}

void destroy(CAudioProcessBase*& process)
{
	if (process == nullptr)
		return;
	// Detach has to come while the process still exists; the slot is nulled so that later loops
	// skip it.
	process->detach();
	zemDelete(process);
	process = nullptr;
}

// Null both for an empty attribute and for a path that leads to no process definition. For the
// high-pass this null also chooses the wiring: without hpDef there is no crossover chain.
const CAudioProcessDefBase* optionalDef(const CAudioProcessDefBase& owner, const char* attribute)
{
	const CString& path = owner.getAttrString(attribute);
	return path.isEmpty() ? nullptr : dynamic_cast<const CAudioProcessDefBase*>(owner.findObject(path));
}

} // namespace

// A band dropped by removeLastBand has its filters destroyed and nulled already, so just the
// module is left; when the whole split is destroyed the filters go here too.
CAudioProcessMB::CBand::~CBand()
{
	zemDelete(module);
	for (CArray<CAudioProcessBase*>* processes : {&highPass, &lowPass, &pre})
		for (CAudioProcessBase* process : *processes)
			zemDelete(process);
}

CAudioProcessMB::CAudioProcessMB()
{
	hasOwnOutputs = false;
}

CAudioProcessMB::~CAudioProcessMB()
{
	passThroughPorts.clear();
	bands.clear();
}

CErrorChain* CAudioProcessMB::init()
{
	if (definition == nullptr || definition->multibandFreqParam.isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, name(), "@zemstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
	if (definition->multibandCountParam.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, name(),
			"@zemstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute defined.");
	bindParamByName(CAudioProcessDefBaseInit::resolveParamName(definition->multibandFreqParam, name()), &freqParamValues,
		&freqParamChangeMask, false, true);
	bindParamByName(CAudioProcessDefBaseInit::resolveParamName(definition->multibandCountParam, name()),
		&countParamValues, &countParamChangeMask, false, false);
	runList.clear();
	runList.ensureCapacity(kReservedBandRuns);
	preDef = optionalDef(*definition, "multiband-pre");
	CAudioProcessDefBase* lowPass = nullptr;
	if (CErrorChain* error =
			const_cast<CAudioProcessDefBase*>(definition)->findObjectByAttr(CString("multiband-lp"), lowPass, true))
		return ZEM_PASS_UP_OBJ(error, name());
	lpDef = lowPass;
	hpDef = optionalDef(*definition, "multiband-hp");
	lpName = name() + ".lp";
	hpName = name() + ".hp";
	preName = name() + ".pre";
	modName = name() + ".mod";
	CStringList pieces;
	definition->getAttrString("multiband-pt-ports").split(pieces, U',', true, true);
	for (const CString* piece : pieces)
	{
		bool ok = false;
		const std::int32_t port = piece->toInt(-1, &ok);
		if (ok && port >= 0)
			passThroughPorts.add(port);
	}
	return nullptr;
}

// Walks the crossover frequencies and adds a band for each usable one, as n bands need n-1
// frequencies. With a count of 4, a rate of 48000 and frequencies 200, 2000 and 30000, the first
// two pass and the third is not below 24000, so the result is 3.
std::int32_t CAudioProcessMB::bandCountFor(
	const CAudioParamStorage* count, const CAudioParamStorage* frequencies, std::int32_t group, double sampleRate)
{
	const std::int32_t wanted =
		count == nullptr || !count->isFormatSet ? 1 : roundToInt32(CAudioProcessStack::leadingValue(*count, group));
	const double* values = nullptr;
	std::int32_t available = 0;
	std::int32_t stride = 1;
	if (frequencies != nullptr && frequencies->isFormatSet && frequencies->elementSize > 0)
	{
		const std::int32_t read = frequencies->isSingleGroup ? 0 : group;
		stride = frequencies->elementSize;
		available = frequencies->getGroupLength(read);
		values = frequencies->getGroupValues(read);
		if (available <= 0 || values == nullptr)
		{
			// A group without values of its own reads the defaults, whose size is divided by the
			// stride to get a number of elements.
			values = frequencies->defaultElements.data();
			available = frequencies->defaultElements.size() / stride;
		}
	}
	std::int32_t n = 1;
	double previous = 0.0;
	while (n < wanted && n - 1 < available)
	{
		const double f = values[(n - 1) * stride];
		// The negated test also stops on NaN. Equal neighbours pass; a falling frequency ends the
		// walk, and later ones are not read.
		if (!(f < sampleRate / 2) || f < previous)
			break;
		previous = f;
		++n;
	}
	return n;
}

// Per block -------------------------------------------------------------------------------------

void CAudioProcessMB::reset()
{
	CAudioProcessBase::reset();
	for (CAudioProcessBase* process : runList)
		process->reset();
}

// Filters run before their band's module and a band's high-pass before the next band's filters.
void CAudioProcessMB::process()
{
	gatherInputs();
	releaseBuffers();
	for (CAudioProcessBase* process : runList)
		process->process();
}

void CAudioProcessMB::detach()
{
	for (CAudioProcessBase* process : runList)
		process->detach();
	CAudioProcessBase::detach();
}

// Update ---------------------------------------------------------------------------------------

// Ports that go are unwired from the last band down, ports that come are wired from the first
// band up: a band's filters read the high-pass outputs of the band before it.
void CAudioProcessMB::update()
{
	if (!relinked && freqParamChangeMask == 0 && countParamChangeMask == 0)
		return;
	const std::int32_t count = bandCountFor(countParamValues, freqParamValues, group, inputSampleRate);
	std::int32_t highest = -1;
	for (const CAudioProcessPort* port : ports)
		highest = std::max(highest, port->number);
	portPresent.setCount(highest + 1);
	std::fill(portPresent.begin(), portPresent.end(), std::uint8_t(0));
	for (const CAudioProcessPort* port : ports)
		portPresent[port->number] = 1;
	const std::int32_t last = bands.count() - 1;
	for (std::int32_t i = last; i >= 0; --i)
		for (std::int32_t p = 0; p < bands[i]->portConnected.count(); ++p)
			if (bands[i]->portConnected[p] != 0 && (p >= portPresent.count() || portPresent[p] == 0))
			{
				unwirePort(*bands[i], p);
				bands[i]->portConnected[p] = 0;
			}
	for (std::int32_t i = 0; i <= last; ++i)
		syncBandPorts(*bands[i], i == last);
	setBandCount(count);
	rebuildRunList();
}

bool CAudioProcessMB::isPassThroughPort(std::int32_t port) const
{
	for (const std::int32_t listed : passThroughPorts)
		if (listed == port)
			return true;
	return false;
}

// The last band may be wired differently, so it can't always stay when the count changes. With a
// high-pass definition, going from 4 to 2 removes bands 3, 2 and 1 and adds a new band 1 as last;
// without one, 4 to 2 just drops two bands. A lone band is fed straight from the input, so
// reaching or leaving a count of 1 rebuilds it in either case.
void CAudioProcessMB::setBandCount(std::int32_t count)
{
	const std::int32_t current = bands.count();
	if (count == current)
		return;
	if (count < current)
	{
		const std::int32_t keep = hpDef != nullptr || count < 2 ? count - 1 : count;
		while (bands.count() > std::max(keep, 0))
			removeLastBand();
		if (count == 1 || hpDef != nullptr)
			addBand(true);
		return;
	}
	if (current == 1 || (hpDef != nullptr && current > 0))
		removeLastBand();
	while (bands.count() < count)
		addBand(bands.count() == count - 1);
}

void CAudioProcessMB::addBand(bool isLast)
{
	CBand* band = bands.addNew();
	// Set before the build and the wiring, which both need it: as the element index of the new
	// processes and to find the previous band.
	band->index = bands.count() - 1;
	band->module = build(definition, modName, band->index);
	syncBandPorts(*band, isLast);
	if (band->module != nullptr)
		addOutputSource(band->module);
}

void CAudioProcessMB::removeLastBand()
{
	CBand& band = *bands[bands.count() - 1];
	for (std::int32_t p = 0; p < band.portConnected.count(); ++p)
		if (band.portConnected[p] != 0)
			unwirePort(band, p);
	if (band.module != nullptr)
	{
		// The module must leave the output sources before the band that owns it is removed.
		removeOutputSource(band.module);
		band.module->detach();
	}
	bands.removeAt(bands.count() - 1);
}

void CAudioProcessMB::syncBandPorts(CBand& band, bool isLast)
{
	const std::int32_t length = std::max(band.portConnected.count(), portPresent.count());
	for (std::int32_t p = 0; p < length; ++p)
	{
		// The four arrays grow and shrink together, so a port number below their length is a valid
		// index into each.
		if (p >= band.portConnected.count())
		{
			*band.portConnected.add() = 0;
			*band.pre.add() = nullptr;
			*band.lowPass.add() = nullptr;
			*band.highPass.add() = nullptr;
		}
		const bool isWanted = p < portPresent.count() && portPresent[p] != 0;
		const bool isWired = band.portConnected[p] != 0;
		if (isWanted && !isWired)
			wirePort(band, p, isLast);
		else if (!isWanted && isWired)
			unwirePort(band, p);
		band.portConnected[p] = isWanted ? 1 : 0;
	}
	// Trims unconnected ports at the end only; gaps lower down stay, because the index is the port
	// number.
	std::int32_t used = band.portConnected.count();
	while (used > 0 && band.portConnected[used - 1] == 0)
		--used;
	for (CArray<CAudioProcessBase*>* processes : {&band.pre, &band.lowPass, &band.highPass})
	{
		for (std::int32_t p = used; p < processes->count(); ++p)
			destroy((*processes)[p]);
		processes->setCount(used);
	}
	band.portConnected.setCount(used);
}

// The wiring tables: a single band or a pass-through port feeds the module straight; with a
// high-pass definition the bands form a chain of crossovers, without one every band low-passes
// the input.
void CAudioProcessMB::wirePort(CBand& band, std::int32_t p, bool isLast)
{
	// Remembered so that unwirePort undoes the same row that is applied here.
	band.isWiredAsLast = isLast;
	CAudioProcessBase* module = band.module;
	// A pass-through port gives every band's module the full input at the module's own port p,
	// whereas filters are entered at port 0.
	if (isPassThroughPort(p) || (isLast && band.index == 0))
	{
		if (module != nullptr)
			addPassThrough(p, module, p);
		return;
	}
	CAudioProcessBase* previousHighPass = band.index > 0 ? at(bands[band.index - 1]->highPass, p) : nullptr;
	if (hpDef == nullptr)
	{
		band.lowPass[p] = build(lpDef, lpName, band.index);
		if (band.lowPass[p] != nullptr)
			addPassThrough(p, band.lowPass[p], 0);
		connect(band.lowPass[p], module, p);
		return;
	}
	// With three bands the input feeds the filters of band 0, high-pass 0 feeds both filters of
	// band 1, and high-pass 1 feeds the last module, which takes the remaining top range and needs
	// no filter of its own.
	if (isLast)
	{
		connect(previousHighPass, module, p);
		return;
	}
	band.lowPass[p] = build(lpDef, lpName, band.index);
	band.highPass[p] = build(hpDef, hpName, band.index);
	band.pre[p] = preDef != nullptr ? build(preDef, preName, band.index) : nullptr;
	for (CAudioProcessBase* filter : {band.lowPass[p], band.highPass[p]})
	{
		if (band.index == 0 && filter != nullptr)
			addPassThrough(p, filter, 0);
		else
			connect(previousHighPass, filter, 0);
	}
	// The pre process sits between low-pass and module, so the last band and the wiring without a
	// high-pass have none.
	if (band.pre[p] != nullptr)
	{
		connect(band.lowPass[p], band.pre[p], 0);
		connect(band.pre[p], module, p);
	}
	else
		connect(band.lowPass[p], module, p);
}

// Mirrors the input side of wirePort. The connections inside the band, from filter to pre to
// module, are not undone one by one: destroy detaches each of those processes at the end.
void CAudioProcessMB::unwirePort(CBand& band, std::int32_t p)
{
	CAudioProcessBase* module = band.module;
	CAudioProcessBase* previousHighPass = band.index > 0 ? at(bands[band.index - 1]->highPass, p) : nullptr;
	if (isPassThroughPort(p) || (band.isWiredAsLast && band.index == 0))
	{
		if (module != nullptr)
			removePassThrough(p, module, p);
	}
	else if (hpDef != nullptr && band.isWiredAsLast)
		disconnect(previousHighPass, module, p);
	else
	{
		for (CAudioProcessBase* filter : {at(band.lowPass, p), at(band.highPass, p)})
		{
			if (filter == nullptr)
				continue;
			if (band.index == 0 || hpDef == nullptr)
				removePassThrough(p, filter, 0);
			else
				disconnect(previousHighPass, filter, 0);
		}
	}
	for (CArray<CAudioProcessBase*>* processes : {&band.pre, &band.highPass, &band.lowPass})
		if (p < processes->count())
			destroy((*processes)[p]);
}

// An error is logged and goes no further, so update carries on and callers must test the result
// for null.
CAudioProcessBase* CAudioProcessMB::build(const CAudioProcessDefBase* def, const CString& processName, std::int32_t index)
{
	CAudioProcessBase* process = nullptr;
	CErrorChain::logAndRelease(
		CAudioProcessDefBase::instantiate(def, process, &processName, context, group, index, bufferCache, true, true));
	return process;
}

// The list holds bare pointers and must be refilled after bands or filters change. Within a band
// the low-passes come before the pre processes that read them, and the module comes last.
void CAudioProcessMB::rebuildRunList()
{
	runList.clear();
	for (const CBand* band : bands)
	{
		for (const CArray<CAudioProcessBase*>* processes : {&band->lowPass, &band->pre, &band->highPass})
			for (CAudioProcessBase* process : *processes)
				if (process != nullptr)
					runList.add(process);
		if (band->module != nullptr)
			runList.add(band->module);
	}
}

} // namespace zem
