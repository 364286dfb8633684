#include "Audio/ParamFilters/CAudioParamFilter.h"

#include "Audio/ParamFilters/CAudioParamFilterACompDef.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSoloDef.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassMSDef.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassOSDef.h"
#include "Audio/ParamFilters/CAudioParamFilterMultDef.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamNetwork.h"
#include "Core/CUpdateListener.h"
#include "support/AllocationHook.h"
#include "support/ParamCollectorFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Values = std::vector<double>;
using zem_test::realBlock;

namespace {

struct CFilterDeleter
{
	void operator()(CAudioParamFilter* filter) const { zemDelete(filter); }
};
using CFilterPtr = std::unique_ptr<CAudioParamFilter, CFilterDeleter>;

CStringList namesOf(std::initializer_list<const char*> names)
{
	CStringList list;
	for (const char* name : names)
		list.add(name);
	return list;
}

class CAudioParamFilterTest : public zem_test::CParamCollectorFixture
{
protected:
	// A filter of the definition's kind over parameters of those names, attached; null with the error in error.
	CFilterPtr make(const CAudioParamFilterDef& def, std::initializer_list<const char*> sources,
		std::initializer_list<const char*> destinations, std::string* error = nullptr)
	{
		CFilterPtr filter(def.createFilter());
		const std::string text = zem_test::takeFirstLine(filter->init(const_cast<CAudioParamFilterDef*>(&def), collector,
			namesOf(sources), namesOf(destinations)));
		if (error != nullptr)
			*error = text;
		if (!text.empty())
			return nullptr;
		filter->attach();
		return filter;
	}

	// Threshold -20 dB, ratio 4:1, knee 0, attack 0.01 s, release 0.15 s, and the make-up gain.
	void addCompressorParams()
	{
		realParam("t", "-20", "-60", "0");
		realParam("r", "0.25", "0", "20");
		realParam("k", "0", "0", "24");
		realParam("at", "0.01", "0", "1");
		realParam("re", "0.15", "0", "5");
		realParam("compgain", "1", "0", "10");
	}

	double valueOf(const char* name, int group = 0)
	{
		const CAudioParam* p = collector->getParam(CString(name));
		return CAudioParamFilter::readValue(*p, group, 0, NAN);
	}

	void set(const char* name, const Values& values, int group = 0)
	{
		collector->getParam(CString(name))->setValues(realBlock(group, 0, values, true), nullptr, {});
	}
};

} // namespace

TEST(CAudioParamFilterAComp, MakeUpGainFollowsTheCompressorCurve)
{
	struct Case
	{
		double threshold, ratio, knee, attack, release, gain;
	};
	const Case cases[] = {
		{-20, 0.25, 0, 0.01, 0.15, 1.40378},
		{-20, 4, 0, 0.01, 0.15, 0.71236},
		{-15, 0.571429, 6, 0.02, 0.15, 1.11973},
		{0, 0.25, 0, 0.01, 0.15, 1.0},
		{0, 0.25, 6, 0.01, 0.15, 1.00596},
		{-20, 1, 6, 0.01, 0.15, 1.00007},
		{-20, 0.25, 0, 0.05, 0.15, 1.0},
		{-20, 0.25, 0, 0.01, 0.005, 1.20189},
	};
	for (const Case& c : cases)
		EXPECT_NEAR(CAudioParamFilterAComp::makeUpGain(c.threshold, c.ratio, c.knee, c.attack, c.release), c.gain, 1e-5)
			<< c.threshold << " " << c.ratio << " " << c.knee << " " << c.attack << " " << c.release;
	EXPECT_EQ(CAudioParamFilterAComp::makeUpGain(0, 0.25, 0, 0.01, 0.15), 1.0);
	EXPECT_EQ(CAudioParamFilterAComp::makeUpGain(-20, 0.25, 0, 0.05, 0.15), 1.0);
}

TEST_F(CAudioParamFilterTest, SetUpChecksAndAttachComputes)
{
	CAudioParamFilterACompDef acomp;
	std::string error;
	EXPECT_EQ(make(acomp, {"a", "b", "c", "d"}, {"g"}, &error), nullptr);
	EXPECT_EQ(error, "Not enough source parameters 4 defined in the param filter (required 5).");
	EXPECT_EQ(make(acomp, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {"g"}, &error), nullptr);
	EXPECT_EQ(error, "Too many source parameters 10 defined in the param filter.");
	EXPECT_EQ(make(acomp, {"a", "b", "c", "d", "e"}, {}, &error), nullptr);
	EXPECT_EQ(error, "Not enough destination parameters 0 defined in the param filter (required 1).");
	auto* emptySrc = tree.create<CAudioParamFilterDef>("audio:param-filter-mult", {{"src", ","}, {"dst", "x"}}, &error);
	EXPECT_EQ(emptySrc, nullptr);
	EXPECT_EQ(error, "No source parameters defined.");

	addCompressorParams();
	realParam("outgain", "2", "0", "10");
	realParam("resgain", "1", "0", "100");
	CFilterPtr makeUp = make(acomp, {"t", "r", "k", "at", "re"}, {"compgain"});
	ASSERT_NE(makeUp, nullptr);
	EXPECT_NEAR(valueOf("compgain"), 1.40378, 1e-5);
	CAudioParamFilterMultDef mult;
	CFilterPtr product = make(mult, {"outgain", "compgain"}, {"resgain"});
	ASSERT_NE(product, nullptr);
	EXPECT_NEAR(valueOf("resgain"), 2 * 1.40378, 1e-5);

	// A source change runs the chain: threshold → make-up gain → product.
	set("t", {0});
	EXPECT_EQ(valueOf("compgain"), 1.0);
	EXPECT_EQ(valueOf("resgain"), 2.0);
	// All groups are read from group 0 and written to all groups.
	collector->getParam(CString("at"))->setValues(realBlock(ALL_GROUPS, 0, Values{0.05}, false), nullptr, {});
	EXPECT_EQ(valueOf("compgain", 3), 1.0);

	// A divisor of 0 keeps the destination's value.
	realParam("num", "3", "0", "10");
	realParam("den", "0", "0", "10");
	realParam("quot", "7", "0", "10");
	auto* division = tree.create<CAudioParamFilterMultDef>("audio:param-filter-mult", {{"src", "num,den"}, {"dst", "quot"}, {"is-division", "true"}});
	ASSERT_NE(division, nullptr);
	CFilterPtr quotient = make(*division, {"num", "den"}, {"quot"});
	EXPECT_EQ(valueOf("quot"), 7.0);
	set("den", {2});
	EXPECT_EQ(valueOf("quot"), 1.5);
	product.reset();
	set("outgain", {4});
	EXPECT_EQ(valueOf("resgain"), 2.0); // detached: no longer follows
}

TEST_F(CAudioParamFilterTest, BypassSwitches)
{
	realParam("pairs", "0", "0", "8");
	realParam("ms-bypass", "0", "0", "1");
	CAudioParamFilterBypassMSDef ms;
	CFilterPtr msFilter = make(ms, {"pairs"}, {"ms-bypass"});
	struct Pairs
	{
		Values pairs;
		double bypass;
	};
	for (const Pairs& c : {Pairs{{1, 1, 0, 0, 0, 0, 0, 0}, 0.0}, Pairs{{1, 2, 0, 0, 0, 0, 0, 0}, 1.0}, Pairs{{1, 1, 2, 2}, 0.0}})
	{
		set("pairs", c.pairs);
		EXPECT_EQ(valueOf("ms-bypass"), c.bypass);
	}

	realParam("solo", "0", "0", "1");
	realParam("solo-bypass", "0", "0", "1");
	CAudioParamFilterBypassGroupSoloDef solo;
	CFilterPtr soloFilter = make(solo, {"solo"}, {"solo-bypass"});
	set("solo", {0}, 2);
	EXPECT_EQ(valueOf("solo-bypass"), 1.0);
	set("solo", {1}, 1);
	EXPECT_EQ(valueOf("solo-bypass"), 0.0);

	realParam("os", "1", "0", "3");
	realParam("host-mode", "0", "-2", "2");
	realParam("os-bypass", "0", "0", "1");
	CAudioParamFilterBypassOSDef os;
	CFilterPtr osFilter = make(os, {"os", "host-mode"}, {"os-bypass"});
	struct Mode
	{
		double oversampling, hostMode, bypass;
	};
	for (const Mode& c : {Mode{0, 0, 1}, Mode{0, 1, 0}, Mode{1, 0, 1}, Mode{1, 2, 1}, Mode{1, -1, 0}, Mode{2, 0, 0}})
	{
		set("os", {c.oversampling});
		set("host-mode", {c.hostMode});
		EXPECT_EQ(valueOf("os-bypass"), c.bypass) << c.oversampling << " " << c.hostMode;
	}
	set("os", {0}, 1); // a group above 0 is ignored
	EXPECT_EQ(valueOf("os-bypass"), 0.0);
}

// Threshold automated on one thread while the ratio is dragged on another: both changes lock
// the filter's other parameters, so without one network mutex they would lock in opposite orders.
ZEM_THREAD_TEST_F(CAudioParamFilterTest, ConcurrentSourceWritesOfOneFilterEnd)
{
	addCompressorParams();
	CAudioParamFilterACompDef acomp;
	CFilterPtr makeUp = make(acomp, {"t", "r", "k", "at", "re"}, {"compgain"});
	ASSERT_NE(makeUp, nullptr);
	CAudioParam* threshold = collector->getParam(CString("t"));
	CAudioParam* ratio = collector->getParam(CString("r"));
	constexpr int kWrites = 100000;
	std::thread automation([&] {
		for (int i = 0; i < kWrites; ++i)
			threshold->setValue(0, nullptr, nullptr, -40.0 + (i % 40));
	});
	std::thread drag([&] {
		for (int i = 0; i < kWrites; ++i)
			ratio->setValue(0, nullptr, nullptr, 0.1 + (i % 50) * 0.01);
	});
	automation.join();
	drag.join();
	const double expected = CAudioParamFilterAComp::makeUpGain(valueOf("t"), valueOf("r"), 0, 0.01, 0.15);
	EXPECT_EQ(valueOf("compgain"), expected);
	EXPECT_EQ(valueOf("t"), -40.0 + (kWrites - 1) % 40);
}

namespace {

// Holds the first change of one parameter inside its notification, under its locks, until the
// test lets it go.
class CChangeGate : public CUpdateListener
{
public:
	void onUpdate(const CUpdateInfo*) override
	{
		if (m_passed.exchange(true))
			return;
		inside.store(true);
		while (!go.load())
			std::this_thread::yield();
	}
	std::atomic<bool> inside{false};
	std::atomic<bool> go{false};

private:
	std::atomic<bool> m_passed{false};
};

// Waits, for seconds at most, until the condition holds.
template <typename Condition>
bool waitFor(Condition condition)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::yield();
	}
	return true;
}

} // namespace

// A network merged while a thread is inside a change of one of its members: the merge waits for
// that change, so a member is never held under its old network's mutex while others take the
// new one (which deadlocked: the changing thread wanted the new mutex for a destination, a
// later locker held it and wanted the member).
ZEM_THREAD_TEST_F(CAudioParamFilterTest, ConcurrentChangeFinishesBeforeItsNetworkIsMerged)
{
	for (const char* name : {"a", "a2", "b", "c", "c2", "d"})
		realParam(name, "1", "0", "100");
	CAudioParamFilterMultDef mult;
	CFilterPtr first = make(mult, {"a", "a2"}, {"b"});
	CFilterPtr second = make(mult, {"c", "c2"}, {"d"});
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	CAudioParam* a = collector->getParam(CString("a"));
	CAudioParam* c = collector->getParam(CString("c"));
	ASSERT_NE(a->network.load(), c->network.load());
	CChangeGate gate;
	gate.setNotifier(collector, c);

	const bool hooked = zem_test::allocationHookActive();
	std::atomic<bool> changed{false};
	std::atomic<bool> merged{false};
	std::atomic<bool> relocked{false};
	std::thread changer([&] {
		c->setValue(0, nullptr, nullptr, 3.0);
		changed = true;
	});
	ASSERT_TRUE(waitFor([&] { return gate.inside.load(); }));
	std::uint64_t waits = zem_test::trackedMutexWaits();
	std::thread merger([&] {
		zem_test::CAllocationScope tracked;
		CAudioParam* pair[2] = {a, c};
		collector->joinNetwork(pair, 2);
		merged = true;
	});
	// The merge either waits for the change or (without that) is done at once.
	if (hooked)
	{
		ASSERT_TRUE(waitFor([&] { return merged.load() || zem_test::trackedMutexWaits() > waits; }));
	}
	waits = zem_test::trackedMutexWaits();
	std::thread locker([&] {
		zem_test::CAllocationScope tracked;
		CAudioParamLock lock(c, nullptr);
		relocked = true;
	});
	if (hooked)
	{
		ASSERT_TRUE(waitFor([&] { return relocked.load() || zem_test::trackedMutexWaits() > waits; }));
	}
	gate.go = true;
	const bool ended = waitFor([&] { return changed.load() && merged.load() && relocked.load(); });
	if (!ended)
	{
		std::fprintf(stderr, "The change, the merge and the locker wait for each other.\n");
		std::abort();
	}
	changer.join();
	merger.join();
	locker.join();
	gate.setNotifier(nullptr);
	EXPECT_EQ(a->network.load(), c->network.load());
	EXPECT_EQ(collector->getParam(CString("d"))->network.load(), a->network.load());
	EXPECT_EQ(valueOf("d"), 3.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
