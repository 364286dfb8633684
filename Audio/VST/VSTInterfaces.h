/*
 * Declares the abstract classes through which host and plug-in call each other, each with the
 * 16-byte id that queryInterface is asked for. A call goes by slot number alone: the three
 * FUnknown methods take slots 0 to 2, a derived interface goes on after its base, and names play
 * no part at run time. Inserting, removing or reordering a virtual method therefore sends a host
 * compiled earlier to the wrong function. The ids are static constants and take no slot. A
 * parameter type that changes breaks calls just as a moved method does.
 */
#pragma once

// The VST3 interfaces this plug-in implements or calls, in their binary slot order. Interfaces
// have no virtual destructor: it would add slots and shift every method; objects are destroyed
// inside release().
#include "Audio/VST/VSTStructs.h"

namespace zem::vst {

class FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
	// iidBytes is 16 raw bytes, not text: this interface's own id begins with eight zero bytes, so
	// a string function would find it empty. By the COM rule, a pointer handed out through obj
	// carries a reference that the caller must release.
	virtual tresult queryInterface(const char* iidBytes, void** obj) = 0;
	virtual uint32 addRef() = 0;
	// The object may be gone once this returns, so a caller must not touch the pointer after
	// giving up its own reference.
	virtual uint32 release() = 0;
};

// Takes slots 3 and 4 for itself, so the first own method of IComponent and IEditController is
// slot 5, while that of an interface directly on FUnknown is slot 3.
class IPluginBase : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
	virtual tresult initialize(FUnknown* context) = 0;
	virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
	virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
	virtual int32 countClasses() = 0;
	virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
	// cid and iidBytes are typed as strings but hold 16 raw bytes each, in which zero bytes may
	// occur; CUid::matches compares them, strcmp would stop early.
	virtual tresult createInstance(FIDString cid, FIDString iidBytes, void** obj) = 0;
};

// Goes on in the same method table: getClassInfo2 is slot 7 and getClassInfoUnicode of
// IPluginFactory3 slot 8. One object can thus answer all three factory ids with the same pointer.
class IPluginFactory2 : public IPluginFactory
{
public:
	static constexpr CUid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
	virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
	static constexpr CUid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
	virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
	virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
	virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
	virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
	// The mode is kIBSeekSet, kIBSeekCur or kIBSeekEnd: pos counts from the start, the current
	// position or the end.
	virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
	virtual tresult tell(int64* pos) = 0;
};

class IComponent : public IPluginBase
{
public:
	static constexpr CUid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
	// Fills 16 raw bytes without a terminator, so classId needs room for exactly a CUid.
	virtual tresult getControllerClassId(char* classId) = 0;
	virtual tresult setIoMode(IoMode mode) = 0;
	virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
	// A bus is named by type, direction and index together; the index runs from 0 to one less than
	// getBusCount for the same type and direction.
	virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
	virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
	virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
	virtual tresult setActive(TBool state) = 0;
	// IEditController has setState and getState with the same signatures: a class deriving from
	// both interfaces overrides each pair with one function, which cannot tell through which
	// interface it was called.
	virtual tresult setState(IBStream* state) = 0;
	virtual tresult getState(IBStream* state) = 0;
};

class IParamValueQueue : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
	virtual ParamID getParameterId() = 0;
	virtual int32 getPointCount() = 0;
	// The offset counts samples from the start of the current block, not from the start of the
	// project.
	virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
	virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
	virtual int32 getParameterCount() = 0;
	virtual IParamValueQueue* getParameterData(int32 index) = 0;
	// The id goes by reference here, which the binary interface passes as an address; taking it by
	// value as elsewhere would change the call.
	virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

class IEventList : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
	virtual int32 getEventCount() = 0;
	virtual tresult getEvent(int32 index, Event& e) = 0;
	virtual tresult addEvent(Event& e) = 0;
};

// Derives from FUnknown and not from IComponent, so an object with both has two method tables. Its
// queryInterface must convert to the interface asked for before storing into the void pointer, or
// the host calls through the wrong table.
class IAudioProcessor : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
	virtual tresult setBusArrangements(
		SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts) = 0;
	virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
	virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
	virtual uint32 getLatencySamples() = 0;
	virtual tresult setupProcessing(ProcessSetup& setup) = 0;
	virtual tresult setProcessing(TBool state) = 0;
	// In realtime use this runs on the audio thread, where an implementation must not wait for
	// locks, files or memory.
	virtual tresult process(ProcessData& data) = 0;
	// kInfiniteTail (0xFFFFFFFF) is a marker and no length: adding 1 to it as a uint32 wraps to 0,
	// which is kNoTail.
	virtual uint32 getTailSamples() = 0;
};

class IComponentHandler : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
	// One gesture is bracketed per parameter: beginEdit, the performEdit calls, then endEdit with
	// the same id.
	virtual tresult beginEdit(ParamID id) = 0;
	virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
	virtual tresult endEdit(ParamID id) = 0;
	// The flags are bits and may be joined: kIoChanged | kLatencyChanged is 2 | 8 = 10.
	virtual tresult restartComponent(int32 flags) = 0;
};

// Declared ahead because the two refer to each other: IPlugView::setFrame takes a frame and
// IPlugFrame::resizeView takes a view.
class IPlugFrame;

class IPlugView : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
	virtual tresult isPlatformTypeSupported(FIDString type) = 0;
	// The type decides how parent is to be read: for kPlatformTypeX11EmbedWindowID it carries an
	// X11 window id and does not point to anything.
	virtual tresult attached(void* parent, FIDString type) = 0;
	virtual tresult removed() = 0;
	virtual tresult onWheel(float distance) = 0;
	virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
	virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
	virtual tresult getSize(ViewRect* size) = 0;
	virtual tresult onSize(ViewRect* newSize) = 0;
	virtual tresult onFocus(TBool state) = 0;
	virtual tresult setFrame(IPlugFrame* frame) = 0;
	// A yes is kResultTrue, which is 0, so testing the result as a bool reads it the wrong way
	// round; compare with the constant.
	virtual tresult canResize() = 0;
	virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
	virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// Not part of IPlugView, so a host has to ask the view for it through queryInterface, and a view
// may refuse.
class IPlugViewContentScaleSupport : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
	virtual tresult setContentScaleFactor(float factor) = 0;
};

class IEditController : public IPluginBase
{
public:
	static constexpr CUid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
	virtual tresult setComponentState(IBStream* state) = 0;
	virtual tresult setState(IBStream* state) = 0;
	virtual tresult getState(IBStream* state) = 0;
	virtual int32 getParameterCount() = 0;
	virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
	// No size is passed: the target is a String128, so at most 127 code units and the terminator
	// fit.
	virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
	virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
	virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
	virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
	virtual ParamValue getParamNormalized(ParamID id) = 0;
	virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
	virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
	// The returned view already carries the reference that the caller has to release.
	virtual IPlugView* createView(FIDString name) = 0;
};

class IEditController2 : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
	virtual tresult setKnobMode(KnobMode mode) = 0;
	virtual tresult openHelp(TBool onlyCheck) = 0;
	virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IMidiMapping : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
	virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number, ParamID& id) = 0;
};

class IAttributeList : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
	using AttrID = const char*;
	virtual tresult setInt(AttrID id, int64 value) = 0;
	virtual tresult getInt(AttrID id, int64& value) = 0;
	virtual tresult setFloat(AttrID id, double value) = 0;
	virtual tresult getFloat(AttrID id, double& value) = 0;
	virtual tresult setString(AttrID id, const TChar* string) = 0;
	// The size is in bytes, not code units: a String128 is 256, and passing 128 would offer only
	// half of it.
	virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
	virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
	// Unlike getString this fills no buffer of the caller: it hands back a pointer and its size.
	virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
	virtual FIDString getMessageID() = 0;
	virtual void setMessageID(FIDString id) = 0;
	virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
	virtual tresult connect(IConnectionPoint* other) = 0;
	virtual tresult disconnect(IConnectionPoint* other) = 0;
	virtual tresult notify(IMessage* message) = 0;
};

class IUnitInfo : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
	virtual int32 getUnitCount() = 0;
	virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
	virtual int32 getProgramListCount() = 0;
	virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
	virtual tresult getProgramName(ProgramListID listId, int32 programIndex, char16* name) = 0;
	virtual tresult getProgramInfo(
		ProgramListID listId, int32 programIndex, const char8* attributeId, char16* attributeValue) = 0;
	virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
	virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, char16* name) = 0;
	virtual UnitID getSelectedUnit() = 0;
	virtual tresult selectUnit(UnitID unitId) = 0;
	virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) = 0;
	virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IUnitHandler : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
	virtual tresult notifyUnitSelection(UnitID unitId) = 0;
	virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

// ChannelContext::IInfoListener: the host's track name, colour and index.
class IInfoListener : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
	virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
};

class IHostApplication : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
	// Like the parameter texts, the target is a String128 whose size is not passed.
	virtual tresult getName(char16* name) = 0;
	virtual tresult createInstance(char* cid, char* iidBytes, void** obj) = 0;
};

// Linux::IEventHandler, Linux::ITimerHandler, Linux::IRunLoop: the host's UI run loop.
class IEventHandler : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
	// Runs on the host's UI loop, so a handler that blocks holds up the host's windows too. The fd
	// tells a handler registered for several descriptors which one is ready.
	virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
	virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown
{
public:
	static constexpr CUid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
	// The handler is the key for removal: unregisterEventHandler takes no descriptor, so the same
	// pointer must be kept until then.
	virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
	virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
	virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
	virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace zem::vst
