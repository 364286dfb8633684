/*
 * Pins the parts of the VST interface declarations that a host built elsewhere depends on: vtable
 * slots, id bytes, result codes and speaker bits. Slots are read at run time out of pointers to
 * virtual methods and compared with literal numbers, so a method added, removed or moved in an
 * interface shows up as a wrong row. The other tests compare ids, codes and speaker tables with
 * literal values too. No plug-in is loaded and no interface object is made; the tests share no
 * state and can run in any order.
 */
#include "Audio/VST/VSTInterfaces.h"
#include "Audio/VST/VSTSpeakers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::vst;

namespace {

// The vtable slot a virtual method occupies (Itanium C++ ABI: a pointer to a virtual member
// holds 1 + its byte offset in the vtable).
template<typename Member>
int slotOf(Member member)
{
	// Mirrors the two words of such a pointer so that they can be read by name.
	struct CMemberPointer
	{
		std::ptrdiff_t pointer;
		// Not used for the slot; it is there to make the size match.
		std::ptrdiff_t adjustment;
	};
	// Stops the build where a member pointer has another layout, since the copy below would then
	// read the wrong bytes.
	static_assert(sizeof(Member) == sizeof(CMemberPointer));
	CMemberPointer raw;
	// The language has no cast from a member pointer to an integer, so the bytes are copied. With
	// 8-byte pointers slot 4 is held as 33, and (33 - 1) / 8 gives 4 again.
	std::memcpy(&raw, &member, sizeof(raw));
	return static_cast<int>((raw.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

struct CSlotRow
{
	const char* method;
	int slot;
	// Counted from the start of the vtable, so inherited methods are included.
	int expected;
};

} // namespace

// Hosts call by slot number: every method must sit where hosts were compiled to look for it.
TEST(VSTInterfaces, MethodsSitInTheirSlots)
{
	// FUnknown fills slots 0 to 2, so a method declared first in an interface derived straight
	// from it has slot 3, as setBusArrangements does. Derived factories go on counting:
	// createInstance is 6, getClassInfo2 is 7, getClassInfoUnicode is 8. A virtual destructor in a
	// base would shift all later methods by two slots under this ABI.
	const CSlotRow rows[] = {
		{"FUnknown::queryInterface", slotOf(&FUnknown::queryInterface), 0},
		{"FUnknown::release", slotOf(&FUnknown::release), 2},
		{"IPluginBase::terminate", slotOf(&IPluginBase::terminate), 4},
		{"IPluginFactory::createInstance", slotOf(&IPluginFactory::createInstance), 6},
		{"IPluginFactory2::getClassInfo2", slotOf(&IPluginFactory2::getClassInfo2), 7},
		{"IPluginFactory3::getClassInfoUnicode", slotOf(&IPluginFactory3::getClassInfoUnicode), 8},
		{"IPluginFactory3::setHostContext", slotOf(&IPluginFactory3::setHostContext), 9},
		{"IComponent::getControllerClassId", slotOf(&IComponent::getControllerClassId), 5},
		{"IComponent::activateBus", slotOf(&IComponent::activateBus), 10},
		{"IComponent::setState", slotOf(&IComponent::setState), 12},
		{"IComponent::getState", slotOf(&IComponent::getState), 13},
		{"IAudioProcessor::setBusArrangements", slotOf(&IAudioProcessor::setBusArrangements), 3},
		{"IAudioProcessor::process", slotOf(&IAudioProcessor::process), 9},
		{"IAudioProcessor::getTailSamples", slotOf(&IAudioProcessor::getTailSamples), 10},
		{"IEditController::setComponentState", slotOf(&IEditController::setComponentState), 5},
		{"IEditController::setState", slotOf(&IEditController::setState), 6},
		{"IEditController::getState", slotOf(&IEditController::getState), 7},
		{"IEditController::normalizedParamToPlain", slotOf(&IEditController::normalizedParamToPlain), 12},
		{"IEditController::setComponentHandler", slotOf(&IEditController::setComponentHandler), 16},
		{"IEditController::createView", slotOf(&IEditController::createView), 17},
		{"IEditController2::openAboutBox", slotOf(&IEditController2::openAboutBox), 5},
		{"IConnectionPoint::notify", slotOf(&IConnectionPoint::notify), 5},
		{"IUnitInfo::getProgramName", slotOf(&IUnitInfo::getProgramName), 7},
		{"IUnitInfo::getSelectedUnit", slotOf(&IUnitInfo::getSelectedUnit), 11},
		{"IUnitInfo::setUnitProgramData", slotOf(&IUnitInfo::setUnitProgramData), 14},
		{"IInfoListener::setChannelContextInfos", slotOf(&IInfoListener::setChannelContextInfos), 3},
		{"IPlugView::attached", slotOf(&IPlugView::attached), 4},
		{"IPlugView::setFrame", slotOf(&IPlugView::setFrame), 12},
		{"IPlugView::checkSizeConstraint", slotOf(&IPlugView::checkSizeConstraint), 14},
		{"IBStream::tell", slotOf(&IBStream::tell), 6},
		{"IParameterChanges::addParameterData", slotOf(&IParameterChanges::addParameterData), 5},
		{"IParamValueQueue::getPoint", slotOf(&IParamValueQueue::getPoint), 5},
		{"IEventList::addEvent", slotOf(&IEventList::addEvent), 5},
		{"IComponentHandler::restartComponent", slotOf(&IComponentHandler::restartComponent), 6},
		{"IAttributeList::getBinary", slotOf(&IAttributeList::getBinary), 10},
		{"IUnitHandler::notifyProgramListChange", slotOf(&IUnitHandler::notifyProgramListChange), 4},
		{"IRunLoop::unregisterTimer", slotOf(&IRunLoop::unregisterTimer), 6},
	};
	// EXPECT rather than ASSERT, so that one run names all rows that moved.
	for (const CSlotRow& row : rows)
		EXPECT_EQ(row.slot, row.expected) << row.method;
}

// Ids are four words, each most significant byte first.
TEST(VSTInterfaces, IdsKeepTheirByteOrder)
{
	// The third word 0xC0000000 is stored as C0 00 00 00 and the fourth, 0x00000046, as 00 00 00
	// 46.
	const std::uint8_t funknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
	EXPECT_TRUE(FUnknown::iid.matches(funknown));
	// This id has no zero byte, so swapped bytes in the first two words show here, while
	// FUnknown's zeros would hide them.
	const std::uint8_t component[16] = {
		0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
	EXPECT_TRUE(IComponent::iid.matches(component));
	// A null id is answered with no match instead of being read.
	EXPECT_FALSE(IComponent::iid.matches(nullptr));
	EXPECT_EQ(kResultOk, kResultTrue);
	EXPECT_EQ(kResultFalse, 1);
	EXPECT_EQ(kNoInterface, -1);
}

// Each arrangement has one bit per speaker, and the limit is the most channels it may use. Limit 9
// still gives the eight bits of 0x63F; limit 4 gives 0x10B, which is bits 0, 1, 3 and 8.
TEST(VSTInterfaces, SpeakerArrangementsByChannelLimit)
{
	const struct
	{
		int limit;
		SpeakerArrangement arrangement;
	} rows[] = {{9, 0x63F}, {8, 0x63F}, {7, 0x63B}, {6, 0x3F}, {5, 0x3B}, {4, 0x10B}, {3, 0x103}, {2, 0x3},
		{1, 0x80000}, {0, 0}};
	for (const auto& row : rows)
		EXPECT_EQ(defaultSpeakerArrangement(row.limit), row.arrangement) << row.limit;
	// Names go by bit number: the one-channel arrangement 0x80000 is bit 19, named "M".
	EXPECT_STREQ(speakerShortName(3), "Lfe");
	EXPECT_STREQ(speakerShortName(19), "M");
	EXPECT_STREQ(speakerShortName(27), "Rcs");
	// Past the last name the result is an empty string, not null, which EXPECT_STREQ would tell
	// apart.
	EXPECT_STREQ(speakerShortName(28), "");
	// 0x3F gives six bits and 0x600 two more.
	EXPECT_EQ(channelCount(0x63F), 8);
}

} // namespace
} // namespace ZEM_UNITY_ID
