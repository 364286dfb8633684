#pragma once

// The VST3 binary interface on Linux x86_64, written from its binary facts: basic types, result
// codes, constants and class/interface ids. Everything here must match what hosts compiled
// against; nothing may be reordered or resized.
#include <cstdint>
#include <cstring>

namespace zem::vst {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char8*;
using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using SampleRate = double;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using CtrlNumber = int16;
using KnobMode = int32;

// Result codes without COM compatibility: small integers, and "true" is the same as "ok".
enum : tresult
{
	kNoInterface = -1,
	kResultOk = 0,
	kResultTrue = 0,
	kResultFalse = 1,
	kInvalidArgument = 2,
	kNotImplemented = 3,
	kInternalError = 4,
	kNotInitialized = 5,
	kOutOfMemory = 6,
};

constexpr ParamID kNoParamId = 0xFFFFFFFFu;

enum : int32 { kAudio = 0, kEvent = 1 };
enum : int32 { kInput = 0, kOutput = 1 };
enum : int32 { kMain = 0, kAux = 1 };
enum : uint32 { kDefaultActive = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// IComponentHandler::restartComponent flags.
enum : int32 { kReloadComponent = 1 << 0, kIoChanged = 1 << 1, kParamValuesChanged = 1 << 2, kLatencyChanged = 1 << 3 };
enum : int32 { kSample32 = 0, kSample64 = 1 };

// Speaker arrangements: one bit per speaker, channels in ascending bit order.
namespace speaker {
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kL = 1u << 0;
constexpr SpeakerArrangement kR = 1u << 1;
constexpr SpeakerArrangement kMono = 1u << 19;
constexpr SpeakerArrangement kStereo = 0x3;
constexpr SpeakerArrangement k51 = 0x3F;
constexpr SpeakerArrangement k71Music = 0x63F;
} // namespace speaker

// ParameterInfo flags.
enum : int32
{
	kCanAutomate = 1,
	kIsReadOnly = 2,
	kIsWrapAround = 4,
	kIsList = 8,
	kIsHidden = 16,
	kIsProgramChange = 0x8000,
	kIsBypass = 0x10000,
};

// PFactoryInfo flags and class constants.
enum : int32 { kFactoryNoFlags = 0, kUnicode = 16 };
constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr char kAudioModuleClass[] = "Audio Module Class";
inline constexpr char kEditorViewType[] = "editor";
inline constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";

enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
enum : int32 { kRootUnitId = 0, kNoParentUnitId = -1, kNoProgramListId = -1 };
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// A class or interface id: four 32-bit words, each stored most significant byte first.
struct CUid
{
	std::uint8_t bytes[16];

	// Compares with 16 bytes a host passed (interface ids, class ids).
	bool matches(const void* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
	const char* data() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr CUid makeUid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4)
{
	CUid uid{};
	const std::uint32_t words[4] = {l1, l2, l3, l4};
	for (int w = 0; w < 4; ++w)
		for (int b = 0; b < 4; ++b)
			uid.bytes[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
	return uid;
}

static_assert(sizeof(CUid) == 16);
static_assert(makeUid(0, 0, 0xC0000000, 0x46).bytes[8] == 0xC0 && makeUid(0, 0, 0xC0000000, 0x46).bytes[15] == 0x46);

} // namespace zem::vst
