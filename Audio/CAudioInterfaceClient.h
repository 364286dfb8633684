#pragma once

#include "Audio/CAudioParamStorage.h"
#include "Audio/CParamInterfaceClient.h"
#include "Audio/CParamInterfaceParamListener.h"

#include <cstdint>

namespace zem {

class CAudioInterfaceVizProcessor;
class CAudioParamInfo;

// "audio:interface-client": the editor's end of the exchange with the instance. Beyond the
// parameter interface it keeps the instance's channel counts and sample rate as last reported
// (raising an event of the same name on each change), carries the visualisation requests and
// hands their answers to the editor's visualisation hub, and names channel groups from the
// group-names parameter ("group-names-param"). Main thread throughout.
class CAudioInterfaceClient : public CParamInterfaceClient
{
public:
	CAudioInterfaceClient();
	~CAudioInterfaceClient() override;

	// The parameter interface's init, then the defaults (2, 2, 2, 2, 0, 44100 Hz until the
	// answers arrive), the four requests and the group-names listener.
	[[nodiscard]] CErrorChain* init() override;
	// "unlisten-viz" for every visualisation listener, then the parameter interface's deinit.
	[[nodiscard]] CErrorChain* deinit() override;

	// Handlers of the audio side's messages. The counts and the rate are stored only when every
	// argument was read.
	[[nodiscard]] virtual CErrorChain* onClearClient();
	[[nodiscard]] virtual CErrorChain* onStartViz();
	[[nodiscard]] virtual CErrorChain* onStopViz();
	[[nodiscard]] virtual CErrorChain* onUpdateInternalChannelCount();
	[[nodiscard]] virtual CErrorChain* onUpdateGroupCount();
	[[nodiscard]] virtual CErrorChain* onUpdateIoChannelCounts();
	// A number below the last accepted one is an older message overtaken: ignored.
	[[nodiscard]] virtual CErrorChain* onUpdateSampleRate();
	[[nodiscard]] virtual CErrorChain* onVizData();
	[[nodiscard]] virtual CErrorChain* onExportSlotNames();
	// Raised by an editor object: asks the audio side to import the host's channel labels.
	[[nodiscard]] virtual CErrorChain* onImportChannelLabels();

	void requestInternalChannelCount();
	void requestGroupCount();
	void requestIoChannelCounts();
	void requestSampleRate();
	// Returns the listener id.
	std::int32_t listenViz(std::int32_t slot, const CString& streamName);
	// Unknown ids send nothing.
	void unlistenViz(std::int32_t listenerId);
	void requestVizData(double frameRate);
	void requestExportSlotNames();

	// The hub attaches itself (null detaches). Not owned.
	void setVizProcessor(CAudioInterfaceVizProcessor* processor) { m_vizProcessor = processor; }
	// "1" for group 0 without a group-names description, else the group's name.
	CString getGroupName(std::int32_t group) const;

	std::int32_t getInternalChannelCount() const { return m_internalChannelCount; }
	std::int32_t getGroupCount() const { return m_groupCount; }
	std::int32_t getInputChannelCount() const { return m_inputChannelCount; }
	std::int32_t getOutputChannelCount() const { return m_outputChannelCount; }
	std::int32_t getSidechainChannelCount() const { return m_sidechainChannelCount; }
	double getSampleRate() const { return m_sampleRate; }
	std::int32_t getSampleRateNumber() const { return m_sampleRateNumber; }
	int vizListenerCount() const { return m_vizListeners.count(); }

private:
	// Keeps the group names from the group-names parameter.
	class CGroupNamesParamListener : public CParamInterfaceParamListener
	{
	public:
		[[nodiscard]] CErrorChain* onParamInfo(CInputStream& stream) override;
		[[nodiscard]] CErrorChain* onParamUpdate(const CAudioParamValueBlock& block) override;

		CAudioInterfaceClient* owner = nullptr;
	};
	struct CVizListener
	{
		std::int32_t slot = -1;
		CString streamName;
	};

	void sendClientRequest(const char* command);
	[[nodiscard]] CErrorChain* readCount(std::int32_t& target, const char* event);
	void clearGroupNames();

	std::int32_t m_vizListenerCounter = 0;
	CTreeMap<std::int32_t, CVizListener> m_vizListeners;
	CAudioInterfaceVizProcessor* m_vizProcessor = nullptr;
	std::int32_t m_internalChannelCount = 2;
	std::int32_t m_groupCount = 2;
	std::int32_t m_inputChannelCount = 2;
	std::int32_t m_outputChannelCount = 2;
	std::int32_t m_sidechainChannelCount = 0;
	double m_sampleRate = 44100.0;
	CAudioParamInfo* m_groupNamesInfo = nullptr;
	CAudioParamStorage m_groupNames;
	CGroupNamesParamListener m_groupNamesListener;
};

} // namespace zem
