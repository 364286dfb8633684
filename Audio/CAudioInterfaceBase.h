#pragma once

#include "Audio/CParamInterfaceBase.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioInterfaceDataProvider;
class CAudioVizCollector;
class CAudioVizEntry;

// "audio:interface-base": the audio side of the exchange between engine and editor. Beyond the
// parameter interface it tells editors the instance's channel counts and sample rate, registers
// them as listeners of visualisation streams and export slots, answers their requests for
// visualisation data and turns their undo steps into host edit gestures of the engine.
class CAudioInterfaceBase : public CParamInterfaceBase
{
public:
	CAudioInterfaceBase();
	~CAudioInterfaceBase() override;

	// The parameter interface's init, then "viz-collector" (required) and the slot name listener.
	[[nodiscard]] CErrorChain* init() override;
	// Releases every visualisation registration once, then the parameter interface's deinit.
	[[nodiscard]] CErrorChain* deinit() override;

	// Host gestures of the data provider (nothing without one).
	void onBeginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override;
	std::int32_t getGroupCountInUse() override;
	void onEndParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override;

	// Command handlers (main thread, interface mutex held).
	[[nodiscard]] virtual CErrorChain* onListenViz();
	[[nodiscard]] virtual CErrorChain* onUnlistenViz();
	[[nodiscard]] virtual CErrorChain* onRequestVizData();
	[[nodiscard]] virtual CErrorChain* onRequestExportSlotNames();
	[[nodiscard]] virtual CErrorChain* onRequestInternalChannelCount();
	[[nodiscard]] virtual CErrorChain* onRequestGroupCount();
	[[nodiscard]] virtual CErrorChain* onRequestIoChannelCounts();
	[[nodiscard]] virtual CErrorChain* onRequestSampleRate();
	[[nodiscard]] virtual CErrorChain* onImportChannelLabels();

	// Main thread: also the channel counts the audio thread marked as changed.
	void runPendingUpdates() override;

	// The engine, when it connects the interface (main thread). Not owned.
	void setDataProvider(CAudioInterfaceDataProvider* provider) { m_provider = provider; }

	// Notifications to one client or to every client (-1). Host threads; none waits for an
	// editor. On the audio thread updateIoChannelCounts only marks the change: the message
	// ("update-io-channel-counts" to every client) is built at the next main-thread poll.
	void clearClient();
	void startViz(std::int32_t clientId);
	void stopViz(std::int32_t clientId);
	void updateInternalChannelCount(std::int32_t clientId);
	void updateGroupCount(std::int32_t clientId);
	void updateIoChannelCounts(std::int32_t clientId);
	// Numbered 1, 2... across answers and broadcasts; the number is drawn and the message queued
	// under the interface mutex, so clients see the numbers in order.
	void updateSampleRate(std::int32_t clientId);
	void exportSlotNames(std::int32_t clientId);

	int vizRegistrationCount() const { return m_vizRegistrations.count(); }

private:
	class CExportSlotNameListener;

	// One accepted "listen-viz": a stream of the instance (slot -1, its entry) or an export slot.
	struct CVizRegistration
	{
		std::int32_t slot = -1;
		CAudioVizEntry* entry = nullptr;
		CString name;
	};

	void sendEmpty(std::int32_t clientId, const char* command);
	void sendCount(std::int32_t clientId, const char* command, std::int32_t count);
	void sendIoChannelCounts(std::int32_t clientId);
	// The collector's side of a registration (undo mutex held).
	void registerViz(CVizRegistration& registration);
	void releaseViz(CVizRegistration& registration);

	CAudioInterfaceDataProvider* m_provider = nullptr;
	CAudioVizCollector* m_vizCollector = nullptr;
	CTreeMap<std::int32_t, CVizRegistration> m_vizRegistrations;
	CExportSlotNameListener* m_slotNameListener = nullptr;
	// Raised on the audio thread, taken by runPendingUpdates.
	std::atomic<bool> m_ioCountsChanged{false};
};

} // namespace zem
