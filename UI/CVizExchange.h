#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioVizData;
class CVizListener;

// "ui:viz-exchange": the editor's one hub for visualisation data. A timer child asks the audio
// side for fresh data on every tick, at a request rate that follows the rate at which ticks
// really arrive; the answers' packets go to the views registered for their stream, those
// stamped after the audio side's current time once a later answer reaches them. Registered views
// hear when their stream has gone quiet. Keeps the export slot names. Main thread throughout,
// without locks.
class CVizExchange : public CObject, public CAudioInterfaceVizProcessor
{
public:
	CVizExchange();
	~CVizExchange() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// "fps": the tick rate (at least 1), the timeout in ticks, and the timer made or retuned.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	// "on-timer", on the timer's "tick": timeouts, request rate, one request.
	[[nodiscard]] virtual CErrorChain* onTimer();

	void onStartViz() override;
	void onStopViz() override;
	void onClearClient() override;
	[[nodiscard]] CErrorChain* onVizData(CInputStream& stream) override;
	[[nodiscard]] CErrorChain* onExportSlotNames(CInputStream& stream) override;

	// Registers a view for a stream (export slot -1: the instance's own data; group and source
	// index -1: any). A listener registered for the stream already changes nothing.
	void addListener(CVizListener* listener, const CString& streamName, std::int32_t exportSlot, std::int32_t group,
		std::int32_t sourceIndex);
	void removeListener(CVizListener* listener, const CString& streamName);

	const CTreeMap<std::int32_t, CString>& getExportSlotNames() const { return exportSlotNames; }
	double getFps() const { return fps; }
	double getRequestRate() const { return requestRate; }
	std::int32_t getTimeoutTicks() const { return timeoutTicks; }
	bool getIsActive() const { return isActive; }
	std::int32_t pendingPacketCount() const;

private:
	struct CRegistration
	{
		std::int32_t vizListenerId = 0;
		std::int32_t exportSlot = -1;
		std::int32_t group = -1;
		std::int32_t sourceIndex = -1;
		std::int32_t idleTicks = 0;
		bool isTimedOut = true;
	};
	using CStream = CTreeMap<CVizListener*, CRegistration>;
	struct CPendingPacket
	{
		CString name;
		CAudioVizData* packet = nullptr;
		~CPendingPacket();
	};

	// The client when it resolves; a missing one is logged once and the hub stays inert.
	CAudioInterfaceClient* client();
	std::int64_t nowNs() const;
	// On a tick (onlyIdle): counts idle ticks and tells registrations idle for the timeout, once;
	// otherwise tells every registration.
	void tellTimeouts(bool onlyIdle);
	bool isRegistered(CVizListener* listener, const CString& name) const;
	void adaptRequestRate();
	void dispatch(const CString& name, CAudioVizData* packet);
	void releaseDuePackets(double time);
	void dropPendingPackets();
	[[nodiscard]] CErrorChain* readStreamRecords(CInputStream& stream, double time);

	bool isActive = false;
	CTarget<CAudioInterfaceClient*> interfaceClient;
	double fps = 1.0;
	double tickInterval = 1.0;
	double tickIntervalSmooth = 1.0;
	double requestRate = 1.0;
	std::int64_t lastTickTime = 0;
	CObject* timer = nullptr;
	CTreeMap<std::int32_t, CString> exportSlotNames;
	CTreeMap<CString, CStream> streams;
	std::int32_t timeoutTicks = 15;
	CTreeMap<double, CPtrList<CPendingPacket>> pendingPackets;
	// Time of the previous "viz-data": a lower one means the audio side's clock restarted.
	double lastVizTime = 0.0;
	bool hasVizTime = false;
	bool isClientMissingLogged = false;
	bool isProcessor = false;
};

} // namespace zem
