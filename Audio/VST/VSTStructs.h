/*
 * Defines the records that host and plug-in fill and read in each other's memory, so the layout
 * itself is the contract. Host and plug-in agree on byte offsets only; nothing at run time tells a
 * reader which version of a struct it was given. Members therefore keep their order and width, and
 * the padding the compiler adds counts as part of the layout. The assertions at the end pin sizes
 * and offsets, so a change that moves a pinned member stops the build instead of corrupting data
 * in a host.
 */
#pragma once

// The structs the VST3 interfaces pass, with the sizes and offsets hosts were compiled with
// (natural alignment on Linux x86_64). Every size and offset is checked at compile time.
#include "Audio/VST/VSTTypes.h"

#include <cstddef>

namespace zem::vst {

class IParameterChanges;
class IEventList;

struct PFactoryInfo
{
	char8 vendor[64];
	char8 url[256];
	char8 email[128];
	int32 flags;
};

struct PClassInfo
{
	// 16 raw id bytes without a terminator, so they are to be copied with memcpy and not as text.
	char8 cid[16];
	int32 cardinality;
	char8 category[32];
	char8 name[64];
};

// Begins with the same members at the same offsets as PClassInfo; its own start at 116, where that
// struct ends.
struct PClassInfo2
{
	char8 cid[16];
	int32 cardinality;
	char8 category[32];
	char8 name[64];
	uint32 classFlags;
	char8 subCategories[128];
	char8 vendor[64];
	char8 version[64];
	char8 sdkVersion[64];
};

struct PClassInfoW
{
	char8 cid[16];
	int32 cardinality;
	char8 category[32];
	// Two bytes per character make this 128 bytes long, so classFlags lies at 52 + 128 = 180
	// instead of 116. The category and subCategories stay 8-bit.
	char16 name[64];
	uint32 classFlags;
	char8 subCategories[128];
	char16 vendor[64];
	char16 version[64];
	char16 sdkVersion[64];
};

struct ProcessSetup
{
	int32 processMode;
	int32 symbolicSampleSize;
	int32 maxSamplesPerBlock;
	// The three int32 members end at 12, and four bytes of padding bring this double to 16.
	SampleRate sampleRate;
};

struct AudioBusBuffers
{
	int32 numChannels;
	// One bit per channel, bit 0 for the first; a set bit marks that channel as silent.
	uint64 silenceFlags;
	// Both members share offset 16. Which one is valid is not recorded here but follows from
	// symbolicSampleSize: kSample32 means the first, kSample64 the second.
	union
	{
		Sample32** channelBuffers32;
		Sample64** channelBuffers64;
	};
};

struct Chord
{
	uint8 keyNote;
	uint8 rootNote;
	int16 chordMask;
};

struct FrameRate
{
	uint32 framesPerSecond;
	uint32 flags;
};

struct ProcessContext
{
	// A bit field that tells which of the optional members below hold valid values, so it has to
	// be tested before they are read.
	uint32 state;
	double sampleRate;
	TSamples projectTimeSamples;
	int64 systemTime;
	TSamples continousTimeSamples;
	double projectTimeMusic;
	double barPositionMusic;
	double cycleStartMusic;
	double cycleEndMusic;
	double tempo;
	int32 timeSigNumerator;
	int32 timeSigDenominator;
	// The chord takes 4 bytes at 88, which lets smpteOffsetSubframes follow at 92 without padding.
	Chord chord;
	int32 smpteOffsetSubframes;
	FrameRate frameRate;
	int32 samplesToNextClock;
};

struct ProcessData
{
	int32 processMode;
	int32 symbolicSampleSize;
	// May be 0 when a host only delivers parameter changes; the buffers are then not to be relied
	// on.
	int32 numSamples;
	int32 numInputs;
	int32 numOutputs;
	// Points to numInputs consecutive entries of 24 bytes each. The five counters before it end at
	// 20, so four bytes of padding precede it.
	AudioBusBuffers* inputs;
	AudioBusBuffers* outputs;
	IParameterChanges* inputParameterChanges;
	IParameterChanges* outputParameterChanges;
	IEventList* inputEvents;
	IEventList* outputEvents;
	// May be null, as a host need not supply a context.
	ProcessContext* processContext;
};

struct BusInfo
{
	MediaType mediaType;
	BusDirection direction;
	int32 channelCount;
	// 128 code units are 256 bytes, which puts busType at 12 + 256 = 268.
	String128 name;
	BusType busType;
	uint32 flags;
};

struct RoutingInfo
{
	MediaType mediaType;
	int32 busIndex;
	int32 channel;
};

struct ParameterInfo
{
	ParamID id;
	String128 title;
	String128 shortTitle;
	String128 units;
	// Counts steps and not values: 0 is continuous, 1 a switch with two values, 3 a choice of
	// four.
	int32 stepCount;
	// 4 + 3 * 256 + 4 = 780 would be the offset if id, texts and stepCount were followed by
	// another int32; as stepCount starts at 772 and ends at 776, this double is aligned without
	// padding.
	ParamValue defaultNormalizedValue;
	UnitID unitId;
	int32 flags;
};

struct UnitInfo
{
	UnitID id;
	UnitID parentUnitId;
	String128 name;
	// kNoProgramListId (-1) stands for a unit without programs, since 0 can be a real id.
	ProgramListID programListId;
};

struct ProgramListInfo
{
	ProgramListID id;
	String128 name;
	int32 programCount;
};

struct ViewRect
{
	int32 left;
	int32 top;
	// Right and bottom are edges, not extents: the width is right - left and the height bottom -
	// top.
	int32 right;
	int32 bottom;
};

// Enough of an event to walk or skip it: the payload is not read by this plug-in.
struct Event
{
	int32 busIndex;
	int32 sampleOffset;
	double ppqPosition;
	uint16 flags;
	uint16 type;
	// The alignment moves this from 20 to 24, where a payload with 8-byte members would start. The
	// 24 bytes bring the size to 48, the step from one event to the next in an array.
	alignas(8) uint8 payload[24];
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
			  offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
			  offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cardinality) == 16 && offsetof(PClassInfo2, category) == 20 &&
			  offsetof(PClassInfo2, name) == 52 && offsetof(PClassInfo2, classFlags) == 116 &&
			  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
			  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cardinality) == 16 && offsetof(PClassInfoW, category) == 20 &&
			  offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
			  offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
			  offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
			  offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
// Checks both union members, so neither can drift out of the shared slot unnoticed.
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
			  offsetof(AudioBusBuffers, channelBuffers64) == 16);
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4 && offsetof(ProcessData, numSamples) == 8 &&
			  offsetof(ProcessData, numInputs) == 12 && offsetof(ProcessData, numOutputs) == 16 &&
			  offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
			  offsetof(ProcessData, inputParameterChanges) == 40 &&
			  offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
			  offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeSamples) == 16 &&
			  offsetof(ProcessContext, systemTime) == 24 && offsetof(ProcessContext, continousTimeSamples) == 32 &&
			  offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, barPositionMusic) == 48 &&
			  offsetof(ProcessContext, cycleStartMusic) == 56 && offsetof(ProcessContext, cycleEndMusic) == 64 &&
			  offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
			  offsetof(ProcessContext, timeSigDenominator) == 84 && offsetof(ProcessContext, chord) == 88 &&
			  offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
			  offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, direction) == 4 && offsetof(BusInfo, channelCount) == 8 &&
			  offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, busIndex) == 4 && offsetof(RoutingInfo, channel) == 8);
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
			  offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
			  offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
			  offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, parentUnitId) == 4 && offsetof(UnitInfo, name) == 8 &&
			  offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, name) == 4 &&
			  offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, top) == 4 && offsetof(ViewRect, right) == 8 &&
			  offsetof(ViewRect, bottom) == 12);
// The size matters even though the payload is not read: a caller passes an Event by reference, and
// one that is too small would be written past its end.
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
			  offsetof(Event, type) == 18 && offsetof(Event, payload) == 24);

} // namespace zem::vst
