// The engine's set-up: project values, instance objects, the graph and the host bindings.
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CBucketTable.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CProcessValues.h"
#include "Core/CStringList.h"

#include <cstdio>

namespace zem {

// Builds a working engine from the project's attributes and the object tree. init drives
// everything: it creates the plug-in instance, reads and validates the project values, looks up
// the instance's shared objects, fills the context that the processes are built with, builds the
// main and output processes, then binds parameters and maps the host's indices. The order matters,
// because later steps dereference pointers that earlier ones set, without testing them again.
// Failures travel up as an error chain, with null meaning success.
ZEM_ERROR_SOURCE("Audio/CAudioWrapper");

namespace {

// Serves both as the main process's instance name and as the prefix bind puts before each short
// name. importChannelLabels spells the same path out literally, so a rename has to reach that
// string too.
const CString kMainProcessName("plugin.modMain");
const CString kOutputProcessName("plugin.modOutput");

} // namespace

// Returns at the first failure and rolls nothing back: members set up to that point keep their
// values.
CErrorChain* CAudioWrapper::init()
{
	const std::uint64_t started = rawMonotonicNs();
	if (theApplication == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_init_NoApp No application object created.");
	if (CErrorChain* error = theApplication->initRootObject(m_root, CString()))
		return ZEM_PASS_UP(error);
	CObject* audio = nullptr;
	if (CErrorChain* error = m_root->findObjectChecked(CString("shared::audio"), audio))
		return ZEM_PASS_UP(error);
	// The tag comes from the shared audio object, while the child is named "plugin", the root of
	// the paths that findInstanceObjects and bind look up.
	const CString tag = audio->getAttrString("plugin-tag");
	if (CErrorChain* error = m_root->createChild(m_plugin, tag, CString("plugin"), true))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin"), m_plugin))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("shared::project"), m_project))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readProject())
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = findInstanceObjects())
		return ZEM_PASS_UP(error);
	// The context has to be filled before buildGraph, which hands its address to both processes.
	m_context.env = m_env;
	m_context.collector = m_collector;
	// A repeated init replaces the table, so the context pointer and the row 0 pointer below must
	// both be taken again from the new one. The stage preparer, by contrast, is kept once it
	// exists.
	zemDelete(m_bucketTable);
	m_bucketTable = zemNew<CBucketTable>();
	m_context.contextData = m_bucketTable;
	if (m_stagePreparer == nullptr)
		m_stagePreparer = zemNew<CModStagePreparer>();
	m_context.stagePreparer = m_stagePreparer;
	m_context.pairRecoding = &m_pairRecoding;
	m_bufferCache = m_bucketTable->getRow(0);
	m_hostOversamplingMode = bind("host-oversampling-mode");
	m_hostOffline = bind("host-offline");
	m_hostLatencyChange = bind("host-latency-change");
	m_hostTrackName = bind("host-track-name");
	m_bypassEnable = bind("bypass-enable");
	// chooseOversamplingMode subtracts 1 from this for realtime use, so an attribute of 1 gives
	// mode 0.
	m_autoOversamplingMode = m_project->getAttrInt("auto-oversampling-rtmode");
	m_isVizAlwaysActive = m_project->getAttrBool("is-viz-always-active");
	m_isSymmetricIo = m_project->getAttrBool("is-symmetric-io");
	m_useHostBpm = m_project->getAttrBool("use-host-bpm");
	if (m_useHostBpm)
	{
		// setHostTempo drops a tempo equal to the last one. Starting from -1 lets the first real
		// tempo, say 120, reach the parameter.
		m_lastHostBpm = -1.0;
		m_hostBpm = bind("host-bpm");
	}
	m_useHostRecording = m_project->getAttrBool("use-host-recording");
	if (m_useHostRecording)
	{
		m_lastHostRecording = false;
		m_hostRecording = bind("host-rec");
	}
	if (CErrorChain* error = buildGraph())
		return ZEM_PASS_UP(error);
	m_windowSizeParam = bind("main-window-size");
	readMinWindowSize();
	m_useWindowResizing = m_project->getAttrBool("use-window-resizing");
	if (m_useWindowResizing)
	{
		updateWindowSizeLimits();
		m_winSizeListener = zemNew<CWinSizeParamListener>();
		// The owner is set before the listener is attached, so a notification finds it in place.
		m_winSizeListener->owner = this;
		m_winSizeListener->setNotifier(m_collector, m_windowSizeParam);
	}
	bindParams();
	// Both processes exist only after buildGraph. The link kept here is the one
	// reconfigureInputLink gives its channel format and sample rate.
	m_inputLink = m_mainProcess->addInputLink(0, 0);
	m_mainProcess->connectOutput(m_outputSlot, 0, 0);
	mapHostParams();
	// Provisional mono layout. A host asking for exactly 1 input, 0 side-chain and 1 output gets
	// false from setChannelCounts, which then marks nothing; the flag set below still makes the
	// first applyChannelCountChange format the link.
	m_inputChannelCount = 1;
	m_outputChannelCount = 1;
	m_sidechainChannelCount = 0;
	m_needsReconfigure = true;
	// Caches the offline settings now, since the audio thread may later have to choose a mode and
	// never reads application data. The realtime choice on the next line does not use them.
	refreshOversamplingSettings();
	updateOversampling(false);
	char line[128];
	std::snprintf(line, sizeof(line), "CAudioWrapper init time: %.4f s @ %.4f s", double(rawMonotonicNs() - started) * 1e-9,
		secondsSinceStart());
	writeLog(line);
	return nullptr;
}

// Checks run in order and stop at the first bad attribute. The tail is the exception: unreadable
// text there gives a marker value, not an error.
CErrorChain* CAudioWrapper::readProject()
{
	m_pluginName = m_project->getAttrString("app-name");
	m_vendorName = m_project->getAttrString("app-vendor");
	if (m_pluginName.isEmpty())
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
	if (m_vendorName.isEmpty())
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
	m_internalChannelCount = m_project->getAttrInt("plugin-intchannel-count");
	if (m_internalChannelCount < 1 || m_internalChannelCount > kMaxInternalChannels)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute value.");
	m_groupCount = m_project->getAttrInt("plugin-group-count");
	if (m_groupCount < 1 || m_groupCount > kMaxGroups)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
	if (CErrorChain* error = acquirePluginCode(m_project->getAttrString("plugin-code"), m_pluginCode))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = parseVersion(m_project->getAttrString("app-version"), m_version))
		return ZEM_PASS_UP(error);
	m_tailSeconds = parseTail(m_project->getAttrString("plugin-tail"));
	return nullptr;
}

// Packs four characters with the first in the highest byte: "ABCD" becomes 0x41424344. Only the
// low 8 bits of a character are kept, and a text of another length leaves code untouched.
CErrorChain* CAudioWrapper::acquirePluginCode(const CString& text, std::uint32_t& code)
{
	if (text.length() != 4)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.", text);
	code = 0;
	for (int i = 0; i < 4; ++i)
		code = code << 8 | (static_cast<std::uint32_t>(text.charAt(i)) & 0xFF);
	return nullptr;
}

// Accepts two or three non-negative numbers; a missing third counts as 0, so "2.5" gives 2, 5, 0.
// Parsing goes to a local array first, which leaves numbers unchanged on failure.
CErrorChain* CAudioWrapper::parseVersion(const CString& text, std::int32_t (&numbers)[3])
{
	CStringList pieces;
	text.split(pieces, U'.', true, true);
	bool valid = pieces.count() == 2 || pieces.count() == 3;
	std::int32_t parsed[3] = {};
	// The count test above also bounds this loop: with four pieces valid is already false, so
	// parsed is never overrun.
	for (int i = 0; valid && i < pieces.count(); ++i)
	{
		bool ok = false;
		parsed[i] = pieces[i]->toInt(0, &ok);
		valid = ok && parsed[i] >= 0;
	}
	if (!valid)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string '%1'.", text);
	for (int i = 0; i < 3; ++i)
		numbers[i] = parsed[i];
	return nullptr;
}

// Empty text means no tail; text that is not a number gives kUnreadableTail, which keeps the two
// cases apart for callers.
double CAudioWrapper::parseTail(const CString& text)
{
	if (text.isEmpty())
		return 0.0;
	bool ok = false;
	const double seconds = text.toDouble(&ok);
	return ok ? seconds : kUnreadableTail;
}

// Must succeed before bind, bindParams or mapHostParams run, as they use the collector, registry
// and parameter list without null tests.
CErrorChain* CAudioWrapper::findInstanceObjects()
{
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin.audio-env"), m_env))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin.param-collector"), m_collector))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin.viz-collector"), m_vizCollector))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin.interface-base"), m_interfaceBase))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin.ext-param-list"), m_extParams))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_root->findObjectChecked(CString("plugin.cctable"), m_ccTable))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(m_root->findObjectChecked(CString("plugin.param-registry"), m_masterRegistry));
}

CErrorChain* CAudioWrapper::buildGraph()
{
	CAudioProcessDefBase* mainDef = nullptr;
	if (CErrorChain* error = m_root->findObjectChecked(CString("shared::audio.modMain"), mainDef))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = CAudioProcessDefBase::instantiate(
			mainDef, m_mainProcess, &kMainProcessName, &m_context, 0, 0, m_bufferCache, false, false))
		return ZEM_PASS_UP(error);
	CAudioProcessDefBase* outputDef = nullptr;
	if (CErrorChain* error = m_root->findObjectChecked(CString("shared::audio.modOutput"), outputDef))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = CAudioProcessDefBase::instantiate(
			outputDef, m_outputSlot, &kOutputProcessName, &m_context, 0, 0, m_bufferCache, false, false))
		return ZEM_PASS_UP(error);
	// A typed second pointer to the object in m_outputSlot, not another object. The cast gives
	// null for any other type, which the check below turns into an error.
	m_outputProcess = dynamic_cast<CModOutput*>(m_outputSlot);
	if (m_mainProcess == nullptr || m_outputProcess == nullptr)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioWrapper_init_InvalidOutProcessType Output process object 'shared::audio.modOutput' is not of required "
			"'CModOutput' type.");
	return nullptr;
}

// Turns "host-bpm" into "plugin.modMain.host-bpm" and asks the collector for it.
CAudioParam* CAudioWrapper::bind(const char* shortName)
{
	return m_collector->getParam(kMainProcessName + "." + shortName);
}

// Parameters are bound only for features the project enables. Mid-side needs routing as well,
// whereas side-chain is bound independently of it.
void CAudioWrapper::bindParams()
{
	m_useSidechain = m_project->getAttrBool("use-sidechain");
	if (m_useSidechain)
	{
		m_sidechain = bind("io-params.sidechain");
		m_sidechainMute = bind("io-params.sidechain-mute");
	}
	m_useRouting = m_project->getAttrBool("use-routing");
	m_useMidSide = m_useRouting && m_project->getAttrBool("use-mid-side");
	if (m_useRouting)
	{
		m_inChannelNames = bind("io-params.in-channel-names");
		m_groupNames = bind("io-params.group-names");
		m_inRouting = bind("io-params.in-routing");
		m_grouping = bind("io-params.grouping");
		m_outRouting = bind("io-params.out-routing");
		if (m_useMidSide)
			m_msPairs = bind("io-params.ms-pairs");
	}
	m_useDenorm = m_project->getAttrBool("use-denorm");
	m_masterRegistry->setRoutingInfoProvider(this);
}

// Links both directions: each external parameter learns its list position, the same index
// processParamEvent uses, and the map leads from parameter, element and group back to it.
void CAudioWrapper::mapHostParams()
{
	for (int i = 0; i < m_extParams->count(); ++i)
	{
		CAudioExtParam* param = m_extParams->at(i);
		param->setHostBridge(this, i);
		// Element 3 of group 2 gets key 3 * 256 + 2 = 770. Keys stay distinct only while groups
		// are below 256; if two entries share a target, the later index wins.
		m_hostIndexMap[param->getParam()][param->getElementIndex() * 256 + param->getGroup()] = i;
	}
}

} // namespace zem
