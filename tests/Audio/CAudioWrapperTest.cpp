#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CDenormalModeGuard.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/EngineInstanceXml.h"
#include "support/EngineStateFuzzCheck.h"
#include "support/GraphTestProcesses.h"
#include "support/LogCapture.h"
#include "support/ParamRegistryFixture.h"
#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <cmath>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

// The engine with the adapter's hooks recorded.
class CTestWrapper : public CAudioWrapper
{
public:
	void performHostEdit(std::int32_t index, double /*normalized*/) override { edits.push_back(index); }
	void updateHostProgram(const CUpdateInfo* /*info*/) override { ++programReports; }
	void beginHostEdit(std::int32_t index) override { gestures.push_back("begin " + std::to_string(index)); }
	void endHostEdit(std::int32_t index) override { gestures.push_back("end " + std::to_string(index)); }

	std::vector<std::int32_t> edits;
	std::vector<std::string> gestures;
	int programReports = 0;
};

int threadCount()
{
	int count = 0;
	if (DIR* tasks = opendir("/proc/self/task"))
	{
		while (const dirent* entry = readdir(tasks))
			count += entry->d_name[0] != '.' ? 1 : 0;
		closedir(tasks);
	}
	return count;
}

// A definition of one single-valued host condition parameter.
std::string hostParam(const char* name, const char* min, const char* max)
{
	return std::string("<audio:param name=\"") + name + "\" element-size=\"1\" is-single-group=\"true\" is-single-element=\"true\" "
		   "converter=\"shared::audio.paramcvt.real\" min-values=\"" + min + "\" max-values=\"" + max + "\" def-values=\"0\"/>";
}

// The plug-in's shared tree with a small instance template ("test-plugin") and a graph of a node
// and the output sink, the project attributes of the plug-in, and an application object.
class CAudioWrapperTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		static int made = 0;
		++made;
		const std::string ext = "param-collector=\"plugin.param-collector\" element-index=\"0\" ";
		const std::string instanceName = "WrapperInstance" + std::to_string(made) + ".xml";
		registerXml(instanceName,
			"<core:object>" + engineInstanceTemplate("test-plugin", std::string()
				+ "<audio:ext-param name=\"e0\" "
				+ ext + "ext-name=\"Bypass\" param-name=\"plugin.modMain.bypass-enable\" group=\"0\"/>"
				+ "<audio:ext-param name=\"e1\" " + ext + "ext-name=\"1Gain\" param-name=\"plugin.modMain.gain\" group=\"0\"/>"
				+ "<audio:ext-param name=\"e2\" " + ext + "ext-name=\"2Gain\" param-name=\"plugin.modMain.gain\" group=\"1\"/>")
				+ "<template name=\"bare-plugin\"><core:object><audio:audio-env name=\"audio-env\"/></core:object></template>"
				  "</core:object>");
		ASSERT_EQ(takeFirstLine(tree.root->loadXMLData(CString(instanceName.c_str()), false)), "");
		const std::string graphName = "WrapperGraph" + std::to_string(made) + ".xml";
		registerXml(graphName, "<core:object plugin-tag=\"test-plugin\"><audio:" + mainTag() + " name=\"modMain\"" + mainAttributes() + ">" + mainBody()
				+ paramDefinitions() + "</audio:" + mainTag() + "><audio:" + outputTag() + " name=\"modOutput\"/></core:object>");
		audio = tree.root->findObject(CString("audio"));
		ASSERT_NE(audio, nullptr);
		// The stand-in graph takes the place of the plug-in's own definitions.
		tree.releasePluginDefinitions();
		ASSERT_EQ(takeFirstLine(audio->loadXMLData(CString(graphName.c_str()), false)), "");
		project = tree.root->findObject(CString("project"));
		ASSERT_NE(project, nullptr);
		for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{{"plugin-intchannel-count", "8"},
				 {"plugin-group-count", "8"}, {"plugin-code", "zz99"}, {"app-version", "1.14"}, {"plugin-tail", "0.4"},
				 {"auto-oversampling-rtmode", "1"}, {"is-viz-always-active", "true"}, {"use-sidechain", "true"},
				 {"use-routing", "true"}, {"use-mid-side", "true"}, {"use-denorm", "true"}})
			setProject(name, value);
		if (theApplication == nullptr)
		{
			theApplication = zemNew<CApplication>();
			ownsApplication = true;
		}
	}
	void TearDown() override
	{
		if (ownsApplication)
		{
			zemDelete(theApplication);
			theApplication = nullptr;
		}
	}
	virtual std::string outputTag() const { return "modOutput"; }
	// The main process: a junction that hands the input to the output, unless a test needs more.
	virtual std::string mainTag() const { return "modNode"; }
	virtual std::string mainAttributes() const { return ""; }
	virtual std::string mainBody() const { return ""; }
	// Definitions of "plugin.modMain.x" the instance's registry stores.
	virtual std::string paramDefinitions() const { return ""; }

	void setProject(const char* name, const char* value) const
	{
		ASSERT_EQ(project->setAttrLiteral(CString(name), CString(value), true), nullptr);
	}
	// A new engine's init: "" or the first line of its error.
	std::string initError(std::unique_ptr<CTestWrapper>& wrapper) const
	{
		wrapper = std::make_unique<CTestWrapper>();
		CLogCapture log;
		return takeFirstLine(wrapper->init());
	}

	CConverterTree tree;
	CObject* audio = nullptr;
	CObject* project = nullptr;
	bool ownsApplication = false;
};

// An initialised engine whose parameters the state tests change and compare.
class CAudioWrapperStateTest : public CAudioWrapperTest
{
protected:
	void SetUp() override
	{
		CAudioWrapperTest::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		wrapper = std::make_unique<CTestWrapper>();
		CLogCapture log;
		ASSERT_EQ(takeFirstLine(wrapper->init()), "");
		wrapper->connectInterface();
	}
	void setGain(std::int32_t group, double v) const
	{
		CAudioParam* target = wrapper->getCollector()->getParam(CString("plugin.modMain.gain"));
		ASSERT_NE(target, nullptr);
		CAudioParamLock lock(target, nullptr);
		CAudioParamValueBlock block;
		target->currentValues.setBlockFormat(block);
		block.group = group;
		block.elementOffset = 0;
		block.elementCount = 1;
		block.isReplacing = true;
		block.values = &v;
		block.dataSet = &target->currentValues.dataSet;
		target->setValues(block, &lock, CAudioParamApplyContext{nullptr, nullptr, false});
	}
	std::string paramDefinitions() const override
	{
		return gainAndPresetNameDefinitions() + hostParam("host-oversampling-mode", "-3", "3") + hostParam("host-offline", "0", "1")
			   + hostParam("host-latency-change", "0", "1");
	}
	double value(const char* shortName) const
	{
		CAudioParam* target = wrapper->getCollector()->findParam(CString("plugin.modMain.") + shortName);
		const double* values = target != nullptr ? target->currentValues.getGroupValues(0) : nullptr;
		return values != nullptr ? values[0] : -100.0;
	}
	double gain(std::int32_t group) const
	{
		const double* values =
			wrapper->getCollector()->getParam(CString("plugin.modMain.gain"))->currentValues.getGroupValues(group);
		return values != nullptr ? values[0] : -1.0;
	}
	// Every stored value of the instance, as the registry's preset record holds them.
	std::vector<std::uint8_t> storedValues() const
	{
		CWriteSeqBuffer writer;
		EXPECT_EQ(takeFirstLine(wrapper->getMasterRegistry()->acquirePreset(false, -1, -1, writer)), "");
		std::vector<std::uint8_t> bytes(static_cast<std::size_t>(writer.getSize()));
		writer.copyTo(bytes.data());
		return bytes;
	}
	std::vector<std::uint8_t> save(bool preset, bool withHeader) const
	{
		CBuffer<std::uint8_t> bytes;
		EXPECT_EQ(takeFirstLine(wrapper->saveState(bytes, preset, withHeader)), "");
		return {bytes.data(), bytes.data() + bytes.size()};
	}
	std::string load(const std::vector<std::uint8_t>& bytes, bool preset, bool withHeader) const
	{
		CLogCapture log;
		return takeFirstLine(
			wrapper->loadState(bytes.data(), static_cast<std::int32_t>(bytes.size()), preset, withHeader));
	}

	std::unique_ptr<CTestWrapper> wrapper;
};

class CAudioWrapperHostTest : public CAudioWrapperStateTest
{
};

class CAudioWrapperWrongOutputTest : public CAudioWrapperTest
{
protected:
	std::string outputTag() const override { return "modNode"; }
};

} // namespace

TEST_F(CAudioWrapperTest, ProjectAttributesAreCheckedByInit)
{
	struct CCase
	{
		const char* name;
		const char* value;
		const char* error;
	};
	const char* channels = "Invalid 'plugin-intchannel-count' attribute value.";
	const char* groups = "Invalid 'plugin-group-count' attribute value.";
	for (const CCase& c : {CCase{"plugin-intchannel-count", "0", channels}, CCase{"plugin-intchannel-count", "17", channels},
			 CCase{"plugin-intchannel-count", "1", ""}, CCase{"plugin-intchannel-count", "16", ""},
			 CCase{"plugin-group-count", "0", groups}, CCase{"plugin-group-count", "9", groups},
			 CCase{"plugin-group-count", "1", ""}, CCase{"plugin-group-count", "8", ""},
			 CCase{"plugin-code", "zz9", "Invalid plug-in code in string 'zz9'."},
			 CCase{"plugin-code", "zz999", "Invalid plug-in code in string 'zz999'."},
			 CCase{"app-version", "1", "Invalid version specification in string '1'."},
			 CCase{"app-version", "1.2.3.4", "Invalid version specification in string '1.2.3.4'."},
			 CCase{"app-version", "1.-2", "Invalid version specification in string '1.-2'."},
			 CCase{"app-name", "", "Plug-in name is empty."}, CCase{"app-vendor", "", "Vendor name is empty."}})
	{
		const CString saved = project->getAttrString(c.name);
		setProject(c.name, c.value);
		std::unique_ptr<CTestWrapper> wrapper;
		EXPECT_EQ(initError(wrapper), c.error) << c.name << " " << c.value;
		wrapper.reset();
		ASSERT_EQ(project->setAttrLiteral(CString(c.name), saved, true), nullptr);
	}
	std::uint32_t code = 0;
	ASSERT_EQ(CAudioWrapper::acquirePluginCode(CString("zz99"), code), nullptr);
	EXPECT_EQ(code, 0x7A7A3939u);
	std::int32_t version[3] = {9, 9, 9};
	ASSERT_EQ(CAudioWrapper::parseVersion(CString("1.14"), version), nullptr);
	EXPECT_EQ(std::vector<std::int32_t>(version, version + 3), (std::vector<std::int32_t>{1, 14, 0}));
	ASSERT_EQ(CAudioWrapper::parseVersion(CString("1..14"), version), nullptr);
	EXPECT_EQ(std::vector<std::int32_t>(version, version + 3), (std::vector<std::int32_t>{1, 14, 0}));
	ASSERT_EQ(CAudioWrapper::parseVersion(CString("2.3.4"), version), nullptr);
	EXPECT_EQ(version[2], 4);
	EXPECT_EQ(CAudioWrapper::parseTail(CString("abc")), 0.4);
	EXPECT_EQ(CAudioWrapper::parseTail(CString()), 0.0);
	EXPECT_EQ(CAudioWrapper::parseTail(CString("1.5")), 1.5);
}

TEST_F(CAudioWrapperTest, InitBuildsTheInstanceAndLogsItsTimeOnce)
{
	auto wrapper = std::make_unique<CTestWrapper>();
	CLogCapture log;
	ASSERT_EQ(takeFirstLine(wrapper->init()), "");
	int lines = 0;
	for (const std::string& line : log.lines)
		lines += line.find("CAudioWrapper init time: ") != std::string::npos ? 1 : 0;
	EXPECT_EQ(lines, 1);
	EXPECT_EQ(text(wrapper->getPluginName()), "Kesp Compressor");
	EXPECT_EQ(wrapper->getPluginCode(), 0x7A7A3939u);
	EXPECT_EQ(wrapper->getTailSeconds(), 0.4);
	EXPECT_EQ(wrapper->getInternalChannelCount(), 8);
	EXPECT_EQ(wrapper->getInputChannelCount(), 1);
	EXPECT_EQ(wrapper->getSidechainChannelCount(), 0);
	ASSERT_NE(wrapper->getMainProcess(), nullptr);
	ASSERT_NE(wrapper->getOutputProcess(), nullptr);
	ASSERT_EQ(wrapper->getExtParamList()->count(), 3);
	EXPECT_EQ(wrapper->getExtParamList()->at(2)->getHostIndex(), 2);
	// Through the interface: the engine answers the counts once connected.
	wrapper->connectInterface();
	EXPECT_TRUE(wrapper->isConnected());
	EXPECT_EQ(wrapper->getInterfaceBase()->getConnector() != nullptr, true);
}

TEST_F(CAudioWrapperWrongOutputTest, AnOutputOfAnotherClassFailsInit)
{
	std::unique_ptr<CTestWrapper> wrapper;
	EXPECT_EQ(initError(wrapper),
		"Output process object 'shared::audio.modOutput' is not of required 'CModOutput' type.");
}

TEST_F(CAudioWrapperTest, EveryPartlyBuiltInstanceIsDestroyedCleanly)
{
	struct CCase
	{
		const char* object;
		const char* name;
		const char* value;
	};
	// Each fails a later step of init; the engine is destroyed right after.
	for (const CCase& c : {CCase{"project", "app-name", ""}, CCase{"project", "plugin-group-count", "0"},
			 CCase{"project", "app-version", "x"}, CCase{"audio", "plugin-tag", "no-template"},
			 CCase{"audio", "plugin-tag", "core:object"}, CCase{"audio", "plugin-tag", "bare-plugin"}})
	{
		CObject* target = std::string(c.object) == "project" ? project : audio;
		const CString saved = target->getAttrString(c.name);
		ASSERT_EQ(target->setAttrLiteral(CString(c.name), CString(c.value), true), nullptr);
		std::unique_ptr<CTestWrapper> wrapper;
		EXPECT_NE(initError(wrapper), "") << c.name << " " << c.value;
		wrapper.reset();
		ASSERT_EQ(target->setAttrLiteral(CString(c.name), saved, true), nullptr);
	}
	// Without the main definition the graph cannot be built: bindings exist, processes do not.
	CObject* mainDefinition = audio->findObject(CString(".modMain"));
	ASSERT_NE(mainDefinition, nullptr);
	mainDefinition->release();
	{
		std::unique_ptr<CTestWrapper> wrapper;
		EXPECT_EQ(initError(wrapper).rfind("Unable to find object 'shared::audio.modMain'", 0), 0u);
	}
	// Without an application no instance is made.
	CApplication* application = theApplication;
	theApplication = nullptr;
	std::unique_ptr<CTestWrapper> wrapper;
	EXPECT_EQ(initError(wrapper), "No application object created.");
	theApplication = application;
}

TEST_F(CAudioWrapperTest, GesturesReachTheHostParameterOfTheirElementOnceConnected)
{
	auto wrapper = std::make_unique<CTestWrapper>();
	{
		CLogCapture log;
		ASSERT_EQ(takeFirstLine(wrapper->init()), "");
	}
	CAudioParam* gain = wrapper->getCollector()->getParam(CString("plugin.modMain.gain"));
	EXPECT_EQ(wrapper->findHostIndex(gain, 1, 0), 2);
	EXPECT_EQ(wrapper->findHostIndex(gain, 2, 0), -1);
	wrapper->beginParamEdit(gain, 1, 0);
	EXPECT_TRUE(wrapper->gestures.empty());
	wrapper->connectInterface();
	wrapper->beginParamEdit(gain, 1, 0);
	wrapper->beginParamEdit(gain, 1, 1);
	wrapper->endParamEdit(gain, 1, 0);
	EXPECT_EQ(wrapper->gestures, (std::vector<std::string>{"begin 2", "end 2"}));

	// Program changes the engine makes itself are not reported back.
	CUpdateInfo own;
	own.sender = static_cast<CAudioExtParamHostBridge*>(wrapper.get());
	wrapper->getMasterRegistry()->notify(&own);
	EXPECT_EQ(wrapper->programReports, 0);
	CUpdateInfo other;
	wrapper->getMasterRegistry()->notify(&other);
	EXPECT_EQ(wrapper->programReports, 1);
}

TEST_F(CAudioWrapperTest, InstancesTakeTheirOwnNoiseAndLeaveNothingBehind)
{
	CTestWrapper first;
	CTestWrapper second;
	EXPECT_NE(first.getNoise().x, second.getNoise().x);
	const int threads = threadCount();
	CLogCapture log;
	for (int i = 0; i < 100; ++i)
	{
		auto wrapper = std::make_unique<CTestWrapper>();
		ASSERT_EQ(takeFirstLine(wrapper->init()), "");
		wrapper->connectInterface();
	}
	EXPECT_EQ(threadCount(), threads);
}

TEST_F(CAudioWrapperTest, TheEditorSizeFollowsScaleAndMinimum)
{
	TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	auto* sizeDefinition = tree.create<CAudioParamDef>("audio:param", {{"element-size", "1"},
		{"converter", "shared::audio.paramcvt.real"}, {"min-values", "10"}, {"max-values", "8192"}, {"def-values", "598,296"}});
	ASSERT_NE(sizeDefinition, nullptr);
	struct CCase
	{
		const char* scale;
		const char* minWidth;
		const char* minHeight;
		std::int32_t width;
		std::int32_t height;
		bool hasMinimum;
	};
	for (const CCase& c : {CCase{"1.5", "", "", 897, 444, false}, CCase{"x", "", "", 598, 296, false},
			 CCase{"1", "700", "200", 700, 296, true}, CCase{"1", "700", "", 598, 296, false}})
	{
		saveAppDataString(*CAppData::getLocalScope(), CString("ui-scale"), CString(c.scale), nullptr);
		setProject("min-window-width", c.minWidth);
		setProject("min-window-height", c.minHeight);
		CTestWrapper wrapper;
		{
			CLogCapture log;
			ASSERT_EQ(takeFirstLine(wrapper.init()), "");
		}
		wrapper.getCollector()
			->getParam(CString("plugin.modMain.main-window-size"))
			->setInfo(&sizeDefinition->getInfo(), nullptr, CAudioParamApplyContext{nullptr, nullptr, true});
		wrapper.readMinWindowSize();
		EXPECT_EQ(wrapper.getWindowWidth(), c.width) << c.scale << " " << c.minWidth;
		EXPECT_EQ(wrapper.getWindowHeight(), c.height) << c.scale << " " << c.minWidth;
		std::int32_t width = -1;
		std::int32_t height = -1;
		EXPECT_EQ(wrapper.getMinWindowSize(width, height), c.hasMinimum);
		if (c.hasMinimum)
		{
			EXPECT_EQ(width, 700);
			EXPECT_EQ(height, 200);
		}
		// Without "use-window-resizing" a host size changes nothing.
		wrapper.setWindowSize(900, 450);
		wrapper.readMinWindowSize();
		EXPECT_EQ(wrapper.getWindowWidth(), c.width);
	}
	CAppData::destroyScopes();
}

TEST_F(CAudioWrapperTest, AResizableEditorStoresHostSizesInUnits)
{
	TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	saveAppDataString(*CAppData::getLocalScope(), CString("ui-scale"), CString("1.5"), nullptr);
	auto* sizeDefinition = tree.create<CAudioParamDef>("audio:param", {{"element-size", "1"},
		{"converter", "shared::audio.paramcvt.real"}, {"min-values", "10"}, {"max-values", "8192"}, {"def-values", "598,296"}});
	ASSERT_NE(sizeDefinition, nullptr);
	setProject("use-window-resizing", "true");
	{
		CTestWrapper wrapper;
		{
			CLogCapture log;
			ASSERT_EQ(takeFirstLine(wrapper.init()), "");
		}
		CAudioParam* size = wrapper.getCollector()->getParam(CString("plugin.modMain.main-window-size"));
		size->setInfo(&sizeDefinition->getInfo(), nullptr, CAudioParamApplyContext{nullptr, nullptr, true});
		wrapper.readMinWindowSize();
		EXPECT_EQ(wrapper.getWindowWidth(), 897);
		wrapper.setWindowSize(900, 450);
		EXPECT_EQ(size->currentValues.getGroupLength(0), 2);
		EXPECT_EQ(size->currentValues.getGroupValues(0)[0], 600.0);
		EXPECT_EQ(size->currentValues.getGroupValues(0)[1], 300.0);
		EXPECT_EQ(wrapper.getWindowWidth(), 900);
		EXPECT_EQ(wrapper.getWindowHeight(), 450);
	}
	CAppData::destroyScopes();
}

TEST(CAudioWrapperDefinition, ThePluginTemplateListsTheHostParametersInHostOrder)
{
	CConverterTree tree;
	CObject* project = tree.root->findObject(CString("project"));
	ASSERT_NE(project, nullptr);
	std::uint32_t code = 0;
	ASSERT_EQ(CAudioWrapper::acquirePluginCode(project->getAttrString("plugin-code"), code), nullptr);
	EXPECT_EQ(code, 0x7A7A3939u);
	EXPECT_EQ(project->getAttrInt("plugin-intchannel-count"), 8);
	EXPECT_EQ(text(tree.root->findObject(CString("audio"))->getAttrString("plugin-tag")), "plugin");

	CObject* root = zemNew<CObject>();
	root->initRoot();
	CObject* plugin = nullptr;
	{
		CLogCapture log;
		ASSERT_EQ(takeFirstLine(root->createChild(plugin, CString("plugin"), CString("plugin"), true)), "");
	}
	auto* list = dynamic_cast<CAudioExtParamList*>(root->findObject(CString("plugin.ext-param-list")));
	ASSERT_NE(list, nullptr);
	std::vector<std::string> names;
	for (int i = 0; i < list->count(); ++i)
		names.push_back(text(list->at(i)->getExtName()));
	ASSERT_EQ(names.size(), 38u);
	const std::vector<std::string> start{"Bypass", "Oversmp", "1Vintag", "1Thresh", "1Ratio", "1Attack", "1Releas", "1OGain",
		"1Punch", "1Fback", "2Vintag"};
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 11), start);
	EXPECT_EQ(names[33], "4Fback");
	EXPECT_EQ(std::vector<std::string>(names.begin() + 34, names.end()),
		(std::vector<std::string>{"1DryMix", "2DryMix", "3DryMix", "4DryMix"}));
	EXPECT_EQ(list->at(37)->getGroup(), 3);
	EXPECT_EQ(text(list->at(3)->getParam()->getName()), "plugin.modMain.modKespCompressor.threshold");
	root->release();
}

TEST_F(CAudioWrapperStateTest, APresetStateRestoresEveryStoredValue)
{
	setGain(0, 42);
	setGain(1, 17);
	CWriteSeqBuffer stream;
	ASSERT_EQ(takeFirstLine(wrapper->savePresetState(stream)), "");
	const std::vector<std::uint8_t> saved = storedValues();
	setGain(0, 5);
	setGain(1, 6);

	CBuffer<std::uint8_t> bytes;
	stream.takeData(bytes);
	CMemoryReader reader(bytes.data(), bytes.size());
	ASSERT_EQ(takeFirstLine(wrapper->loadPresetState(reader)), "");
	EXPECT_EQ(gain(0), 42);
	EXPECT_EQ(gain(1), 17);
	EXPECT_EQ(storedValues(), saved);
}

// Every form the memory state takes: preset or bank, with or without the header.
TEST_F(CAudioWrapperStateTest, MemoryStatesRoundTripInEachForm)
{
	for (const bool preset : {true, false})
		for (const bool withHeader : {false, true})
		{
			SCOPED_TRACE(std::string(preset ? "preset" : "bank") + (withHeader ? " with header" : ""));
			setGain(0, 33);
			const std::vector<std::uint8_t> bytes = save(preset, withHeader);
			const std::size_t start = withHeader ? 16 : 0;
			ASSERT_GT(bytes.size(), start + 12);
			EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start)),
				std::vector<std::uint8_t>(start, 0));
			std::uint32_t id = 0;
			std::memcpy(&id, bytes.data() + start, 4);
			EXPECT_EQ(id, preset ? CAudioPreset::kChunkId : CAudioPresetBank::kChunkId);
			setGain(0, 1);
			ASSERT_EQ(load(bytes, preset, withHeader), "");
			EXPECT_EQ(gain(0), 33);
		}
}

TEST_F(CAudioWrapperStateTest, AnotherBlockOrAHeaderOnlyStateChangesNothing)
{
	setGain(0, 20);
	const std::vector<std::uint8_t> bank = save(false, false);
	setGain(0, 70);
	const std::vector<std::uint8_t> before = storedValues();

	CMemoryReader reader(bank.data(), static_cast<std::int32_t>(bank.size()));
	CLogCapture log;
	EXPECT_EQ(takeFirstLine(wrapper->loadPresetState(reader)),
		"Invalid ID encountered when reading compressed data (expected " + std::to_string(static_cast<std::int32_t>(CAudioPreset::kChunkId))
			+ ", read " + std::to_string(static_cast<std::int32_t>(CAudioPresetBank::kChunkId)) + ").");
	EXPECT_EQ(storedValues(), before);

	// Hosts keep a bare header for an instance that never saved.
	for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{16}})
	{
		EXPECT_EQ(load(std::vector<std::uint8_t>(size, 0xAB), true, true), "") << size;
		EXPECT_EQ(storedValues(), before) << size;
	}
	EXPECT_NE(load(std::vector<std::uint8_t>(8, 0), true, false), "");
	EXPECT_EQ(storedValues(), before);
}

// Whatever byte of a saved state is damaged or cut, loading either fails and leaves every stored
// value as it was, or (a change zlib ignores, such as the level bits of its header or the padding of
// the last byte) restores the saved state whole: never a part of one.
TEST_F(CAudioWrapperStateTest, ADamagedStateFailsAndChangesNothing)
{
	setGain(0, 61);
	setGain(2, 9);
	std::mt19937 random(31);
	for (const bool preset : {true, false})
	{
		SCOPED_TRACE(preset ? "preset" : "bank");
		const std::vector<std::uint8_t> saved = save(preset, true);
		const std::vector<std::uint8_t> savedValues = storedValues();
		setGain(0, 12);
		const std::vector<std::uint8_t> before = storedValues();
		int failures = 0;
		int checks = 0;
		const auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
			++checks;
			if (load(bytes, preset, true).empty())
			{
				ASSERT_EQ(storedValues(), savedValues) << what;
				setGain(0, 12);
			}
			else
				++failures;
			ASSERT_EQ(storedValues(), before) << what;
		};
		for (std::size_t at = 16; at < saved.size(); ++at)
		{
			std::vector<std::uint8_t> damaged = saved;
			damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
			check(damaged, "byte " + std::to_string(at));
			if (at == 16)
				continue; // a bare header restores nothing, successfully
			std::vector<std::uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(at));
			ASSERT_NE(load(cut, preset, true), "") << "cut at " << at;
			ASSERT_EQ(storedValues(), before) << "cut at " << at;
		}
		for (int round = 0; round < 300; ++round)
		{
			std::vector<std::uint8_t> mutated = saved;
			// Past the header: a cut to the bare header is a state that restores nothing.
			mutateAt(mutated, 17 + random() % (saved.size() - 17), random);
			check(mutated, "round " + std::to_string(round));
		}
		// The header fields and the zlib check leave almost no change unnoticed.
		EXPECT_GT(failures, checks * 9 / 10);
	}
}

TEST_F(CAudioWrapperHostTest, OfflineRenderingChoosesTheOversamplingMode)
{
	TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	struct CCase
	{
		const char* level;
		const char* force;
		double rate;
		std::int32_t mode;
	};
	for (const CCase& c : {CCase{"1", "0", 44100, 2}, CCase{"1", "0", 96000, 1}, CCase{"1", "0", 192000, 0},
			 CCase{"1", "true", 44100, -2}, CCase{"1", "true", 96000, -1}, CCase{"1", "1", 192000, 0},
			 CCase{"x", "0", 48000, 2}, CCase{"5", "0", 48000, 3}, CCase{"-4", "0", 192000, 0}})
	{
		SCOPED_TRACE(std::string(c.level) + " " + c.force + " " + std::to_string(c.rate));
		saveAppDataString(*CAppData::getGroupScope(), CString("oversampling-level"), CString(c.level), nullptr);
		saveAppDataString(*CAppData::getLocalScope(), CString("force-auto-oversampling"), CString(c.force), nullptr);
		wrapper->getEnv()->sampleRate = c.rate;
		// Read on the main thread at the processing set-up; the switch itself reads nothing.
		wrapper->refreshOversamplingSettings();
		wrapper->setOffline(true);
		EXPECT_EQ(value("host-offline"), 1.0);
		EXPECT_EQ(wrapper->getHostOversamplingMode(), c.mode);
		EXPECT_EQ(value("host-oversampling-mode"), c.mode);
		// Back in real time: "auto-oversampling-rtmode" 1 gives mode 0.
		wrapper->setOffline(false);
		EXPECT_EQ(value("host-offline"), 0.0);
		EXPECT_EQ(value("host-oversampling-mode"), 0.0);
	}
	CAppData::destroyScopes();
}

// A host switching offline mode between blocks: the audio thread chooses the mode from the
// settings the main thread read at the set-up, and takes nothing from the heap or a file.
ZEM_THREAD_TEST_F(CAudioWrapperHostTest, TheOfflineSwitchOnTheAudioThreadReadsNoSettings)
{
	TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	saveAppDataString(*CAppData::getGroupScope(), CString("oversampling-level"), CString("2"), nullptr);
	wrapper->getEnv()->sampleRate = 48000;
	wrapper->refreshOversamplingSettings();
	saveAppDataString(*CAppData::getGroupScope(), CString("oversampling-level"), CString("0"), nullptr);
	wrapper->setOffline(false);
	CAllocationCounts counts;
	std::thread audio([&] {
		CAudioThread::mark(true);
		CAllocationScope scope;
		wrapper->setOffline(true);
		counts = scope.counts();
	});
	audio.join();
	EXPECT_EQ(wrapper->getHostOversamplingMode(), 3) << "level 2 as read at the set-up, one more below 72 kHz";
	if (allocationHookActive())
	{
		EXPECT_EQ(counts.heapCalls, 0u);
	}
	wrapper->setOffline(false);
	CAppData::destroyScopes();
}

TEST_F(CAudioWrapperHostTest, TheLatencyWarningGoesAtTheFirstQueryOnly)
{
	wrapper->onLatencyChange();
	EXPECT_EQ(value("host-latency-change"), 1.0);
	wrapper->resetLatencyChange();
	EXPECT_EQ(value("host-latency-change"), 0.0);
	// A second query without a new change leaves the parameter to whoever set it.
	wrapper->getCollector()->findParam(CString("plugin.modMain.host-latency-change"))->setValue(0, nullptr, nullptr, 1.0);
	wrapper->resetLatencyChange();
	EXPECT_EQ(value("host-latency-change"), 1.0);
	wrapper->onLatencyChange();
	wrapper->resetLatencyChange();
	EXPECT_EQ(value("host-latency-change"), 0.0);
}

TEST_F(CAudioWrapperHostTest, InitChoosesTheRealTimeOversamplingMode)
{
	setProject("auto-oversampling-rtmode", "3");
	CTestWrapper engine;
	{
		CLogCapture log;
		ASSERT_EQ(takeFirstLine(engine.init()), "");
	}
	EXPECT_EQ(engine.getHostOversamplingMode(), 2);
	// The parameters get their definitions when the instance connects; the mode survives that.
	engine.connectInterface();
	const double* mode =
		engine.getCollector()->findParam(CString("plugin.modMain.host-oversampling-mode"))->currentValues.getGroupValues(0);
	ASSERT_NE(mode, nullptr);
	EXPECT_EQ(mode[0], 2.0);
}

namespace {

// The engine with its parameter events recorded at the block position they were dispatched at;
// runBlock slices a block as block processing does.
class CEventWrapper : public CTestWrapper
{
public:
	struct CSlice
	{
		std::int32_t start;
		std::int32_t length;
		bool dispatched;
		bool operator==(const CSlice&) const = default;
	};
	void processParamEvent(const CAudioBlockEvent& event) override
	{
		applied.push_back({m_blockPosition, event.index});
		CAudioWrapper::processParamEvent(event);
	}
	const std::vector<CSlice>& runBlock(std::int32_t n)
	{
		slices.clear();
		sortEvents();
		for (std::int32_t left = n; left > 0;)
		{
			std::int32_t length = std::min(left, kMaxSliceSamples);
			const bool dispatched = dispatchDueEvents(length);
			slices.push_back({m_blockPosition, length, dispatched});
			m_blockPosition += length;
			left -= length;
		}
		clearEvents();
		return slices;
	}
	std::vector<CSlice> slices;
	std::vector<std::pair<std::int32_t, std::int32_t>> applied;
};

} // namespace

TEST(CAudioWrapperEvents, BlocksAreSlicedAtEventOffsets)
{
	using CSlice = CEventWrapper::CSlice;
	struct CCase
	{
		std::int32_t length;
		std::vector<std::int32_t> offsets;
		std::vector<CSlice> slices;
		std::vector<std::pair<std::int32_t, std::int32_t>> applied; // (position, event number)
	};
	const std::vector<CCase> cases{
		{1000, {}, {{0, 512, false}, {512, 488, false}}, {}},
		{1000, {100, 0, 100}, {{0, 100, true}, {100, 512, true}, {612, 388, false}}, {{0, 1}, {100, 0}, {100, 2}}},
		{512, {600}, {{0, 512, false}}, {}},
		{64, {-5, 3}, {{0, 3, true}, {3, 61, true}}, {{0, 0}, {3, 1}}},
		{3, {0, 1, 2}, {{0, 1, true}, {1, 1, true}, {2, 1, true}}, {{0, 0}, {1, 1}, {2, 2}}},
	};
	for (const CCase& c : cases)
	{
		CEventWrapper engine;
		for (std::size_t i = 0; i < c.offsets.size(); ++i)
			engine.addBlockEvent({c.offsets[i], CAudioBlockEvent::kParamEvent, static_cast<std::int32_t>(i), 0.5});
		EXPECT_EQ(engine.runBlock(c.length), c.slices) << c.length;
		// Equal offsets come in either order.
		std::vector<std::pair<std::int32_t, std::int32_t>> applied = engine.applied;
		std::sort(applied.begin(), applied.end());
		EXPECT_EQ(applied, c.applied) << c.length;
		EXPECT_EQ(engine.getBlockEventCount(), 0);
	}
}

TEST(CAudioWrapperEvents, OtherKindsAndUnknownParametersDoNothing)
{
	CEventWrapper engine;
	engine.addBlockEvent({0, 7, 0, 0.5});
	engine.addBlockEvent({0, CAudioBlockEvent::kHostEvent, 0, 0.5});
	engine.addBlockEvent({0, CAudioBlockEvent::kParamEvent, 1000, 0.5});
	const std::vector<CEventWrapper::CSlice> slices = engine.runBlock(10);
	EXPECT_EQ(slices, (std::vector<CEventWrapper::CSlice>{{0, 10, true}}));
	EXPECT_EQ(engine.applied, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1000}}));
}

// A block with as many events as the array keeps room for, in reverse order, allocates nothing.
TEST(CAudioWrapperEvents, AFullEventBlockAllocatesNothing)
{
	if (!allocationHookActive())
		GTEST_SKIP() << "allocation hook not built in";
	CEventWrapper engine;
	engine.applied.reserve(CAudioWrapper::kReservedEvents);
	engine.slices.reserve(CAudioWrapper::kReservedEvents + 16);
	CAllocationScope scope;
	for (int block = 0; block < 10; ++block)
	{
		for (std::int32_t i = 0; i < CAudioWrapper::kReservedEvents; ++i)
			engine.addBlockEvent({(CAudioWrapper::kReservedEvents - i) % 4096, CAudioBlockEvent::kHostEvent, i, 0.5});
		engine.runBlock(4096);
	}
	EXPECT_EQ(scope.counts().heapCalls, 0u);
}

namespace {

// The engine with what block processing hands it recorded: the floating-point mode its events
// met, the latency changes it reported and, when given a parameter to watch, the first group's
// processing value each event met (before its slice took the changes of other threads).
class CBlockWrapper : public CTestWrapper
{
public:
	void processParamEvent(const CAudioBlockEvent& event) override
	{
		modes.push_back(CDenormalModeGuard::currentMode());
		if (watched != nullptr)
			watchedValues.push_back(*watched->processValues.getElement(0, 0));
		CAudioWrapper::processParamEvent(event);
	}
	void onLatencyChange() override
	{
		++latencyChanges;
		CAudioWrapper::onLatencyChange();
	}
	std::vector<std::uint64_t> modes;
	int latencyChanges = 0;
	CAudioParam* watched = nullptr;
	std::vector<double> watchedValues;
};

// Host buffers of one bus: planar channels or one interleaved buffer, of floats or doubles.
struct CHostBus
{
	CHostBus(std::int32_t channels, std::int32_t frames, bool isDouble, bool isInterleaved)
		: channels(channels), frames(frames), isDouble(isDouble), isInterleaved(isInterleaved),
		  storage(std::size_t(channels) * std::size_t(frames) * (isDouble ? 8 : 4) / 4 + 1, 0.0f)
	{
		doubles.resize(std::size_t(channels) * std::size_t(frames) + 1, 0.0);
		for (std::int32_t c = 0; c < channels; ++c)
			pointers.push_back(isInterleaved ? base(0) : base(c));
	}
	void* base(std::int32_t channel)
	{
		return isDouble ? static_cast<void*>(doubles.data() + std::size_t(channel) * std::size_t(frames))
						: static_cast<void*>(storage.data() + std::size_t(channel) * std::size_t(frames));
	}
	std::size_t index(std::int32_t c, std::int32_t t) const
	{
		return isInterleaved ? std::size_t(t) * std::size_t(channels) + std::size_t(c) : std::size_t(c) * std::size_t(frames) + std::size_t(t);
	}
	void set(std::int32_t c, std::int32_t t, double v)
	{
		if (isDouble)
			doubles[index(c, t)] = v;
		else
			storage[index(c, t)] = static_cast<float>(v);
	}
	double get(std::int32_t c, std::int32_t t) const { return isDouble ? doubles[index(c, t)] : storage[index(c, t)]; }
	void fill(double v)
	{
		for (std::int32_t c = 0; c < channels; ++c)
			for (std::int32_t t = 0; t < frames; ++t)
				set(c, t, v);
	}
	void* const* data() { return pointers.data(); }

	std::int32_t channels;
	std::int32_t frames;
	bool isDouble;
	bool isInterleaved;
	std::vector<float> storage;
	std::vector<double> doubles;
	std::vector<void*> pointers;
};

// An engine over the stand-in graph (the junction hands the input to the output), with the host
// condition and routing parameters of the plug-in, connected and processing at 48 kHz.
class CAudioWrapperBlockTest : public CAudioWrapperTest
{
protected:
	std::string paramDefinitions() const override
	{
		return gainAndPresetNameDefinitions() + "<audio:param name=\"host-track-name\" element-size=\"1\" data-type=\"string\" is-single-group=\"true\" "
			   "is-single-element=\"true\" converter=\"shared::audio.paramcvt.text\" def-values=\"\"/>"
			   + hostParam("host-oversampling-mode", "-3", "3") + hostParam("host-offline", "0", "1")
			   + hostParam("host-latency-change", "0", "1") + hostParam("delay-off", "0", "1") + routingParamDefinitions();
	}
	std::unique_ptr<CBlockWrapper> makeEngine(bool useDenorm = false)
	{
		setProject("use-denorm", useDenorm ? "true" : "false");
		auto engine = std::make_unique<CBlockWrapper>();
		{
			CLogCapture log;
			EXPECT_EQ(takeFirstLine(engine->init()), "");
		}
		engine->connectInterface();
		engine->setSampleRate(48000.0);
		engine->activate();
		return engine;
	}
	static void setFormats(CAudioWrapper& engine, bool isDouble, bool isInterleaved)
	{
		for (const CAudioWrapper::Bus bus : {CAudioWrapper::kMainInputBus, CAudioWrapper::kSidechainBus, CAudioWrapper::kOutputBus})
			engine.setBusFormat(bus, isDouble, isInterleaved);
	}
	static double processValue(CAudioWrapper& engine, const char* shortName, std::int32_t group = 0)
	{
		CAudioParam* param = engine.getCollector()->findParam(CString("plugin.modMain.") + shortName);
		const double* value = param != nullptr ? param->processValues.getElement(group, 0) : nullptr;
		return value != nullptr ? *value : -1.0;
	}
};

} // namespace

// Every sample format and layout: the host's samples pass the stand-in graph unchanged, a NaN or
// an infinity enters as 0, a missing input channel as silence, and an output channel nothing
// writes is zeros.
TEST_F(CAudioWrapperBlockTest, HostSamplesPassInEveryFormat)
{
	auto engine = makeEngine();
	for (const bool isDouble : {false, true})
		for (const bool isInterleaved : {false, true})
		{
			SCOPED_TRACE(std::string(isDouble ? "double" : "float") + (isInterleaved ? " interleaved" : " planar"));
			const std::int32_t frames = 1000;
			CHostBus in(2, frames, isDouble, isInterleaved);
			CHostBus out(3, frames, isDouble, isInterleaved);
			for (std::int32_t c = 0; c < 2; ++c)
				for (std::int32_t t = 0; t < frames; ++t)
					in.set(c, t, (c + 1) * 0.001 * (t % 500) - 0.25);
			in.set(0, 10, std::numeric_limits<double>::quiet_NaN());
			in.set(1, 600, std::numeric_limits<double>::infinity());
			in.set(1, 601, -std::numeric_limits<double>::infinity());
			out.fill(7.0);
			setFormats(*engine, isDouble, isInterleaved);
			engine->setChannelCounts(2, 0, 3);
			engine->processBlock(in.data(), out.data(), frames);
			for (std::int32_t c = 0; c < 2; ++c)
				for (std::int32_t t = 0; t < frames; ++t)
				{
					const bool isBad = (c == 0 && t == 10) || (c == 1 && (t == 600 || t == 601));
					ASSERT_EQ(out.get(c, t), isBad ? 0.0 : in.get(c, t)) << c << " " << t;
				}
			for (std::int32_t t = 0; t < frames; ++t)
				ASSERT_EQ(out.get(2, t), 0.0) << t;
			if (isInterleaved)
				continue;
			// A host channel without a buffer is silence; an output without one is skipped.
			in.pointers[1] = nullptr;
			out.pointers[0] = nullptr;
			out.fill(7.0);
			engine->processBlock(in.data(), out.data(), frames);
			EXPECT_EQ(out.get(0, 5), 7.0);
			for (std::int32_t t = 0; t < frames; ++t)
				ASSERT_EQ(out.get(1, t), 0.0) << t;
		}
}

// "use-denorm": silence becomes noise below 2^-42 that differs from instance to instance and
// from block to block; without it silence stays zeros.
TEST_F(CAudioWrapperBlockTest, SilenceCarriesAntiDenormalNoise)
{
	const auto silentBlock = [](CAudioWrapper& engine) {
		CHostBus out(1, 64, true, false);
		setFormats(engine, true, false);
		engine.setChannelCounts(1, 0, 1);
		engine.processBlock(nullptr, out.data(), 64);
		return std::vector<double>(out.doubles.begin(), out.doubles.begin() + 64);
	};
	auto first = makeEngine(true);
	auto second = makeEngine(true);
	const std::vector<double> a = silentBlock(*first);
	const std::vector<double> b = silentBlock(*first);
	const std::vector<double> c = silentBlock(*second);
	int nonZero = 0;
	for (const double v : a)
	{
		EXPECT_GE(v, -0x1p-42);
		EXPECT_LT(v, 0x1p-42);
		nonZero += v != 0.0 ? 1 : 0;
	}
	EXPECT_GT(nonZero, 32);
	EXPECT_NE(a, b);
	EXPECT_NE(a, c);
	auto plain = makeEngine(false);
	EXPECT_EQ(silentBlock(*plain), std::vector<double>(64, 0.0));
}

// The caller's floating-point mode survives the call; inside it flush-to-zero and
// denormals-are-zero are on. Events land where their offsets say, and are gone after the block.
TEST_F(CAudioWrapperBlockTest, BlocksRunWithDenormalsFlushedAndEventsInPlace)
{
	auto engine = makeEngine();
	const auto callerMode = CDenormalModeGuard::currentMode();
	CHostBus in(2, 1000, false, false);
	CHostBus out(2, 1000, false, false);
	setFormats(*engine, false, false);
	engine->setChannelCounts(2, 0, 2);
	engine->addBlockEvent({100, CAudioBlockEvent::kParamEvent, 1, 0.25});
	engine->addBlockEvent({-5, CAudioBlockEvent::kParamEvent, 2, 0.75});
	engine->addBlockEvent({1200, CAudioBlockEvent::kParamEvent, 1, 1.0});
	engine->processBlock(in.data(), out.data(), 1000);
	EXPECT_EQ(CDenormalModeGuard::currentMode(), callerMode);
	ASSERT_EQ(engine->modes.size(), 2u);
	for (const auto mode : engine->modes)
		EXPECT_EQ(mode, CDenormalModeGuard::kModeBits);
	EXPECT_EQ(engine->getBlockEventCount(), 0);
	EXPECT_EQ(processValue(*engine, "gain", 0), 25.0);
	EXPECT_EQ(processValue(*engine, "gain", 1), 75.0);
}

// A change made on another thread reaches a block's first slice, unless the block carries a
// program: then it waits for the program's sample (the host's controller set the program's values
// that way), and is in effect from there. Events at 100 and 400 look at the processing value;
// the one at 300 is the program's, or a parameter's.
TEST_F(CAudioWrapperBlockTest, ChangesOfOtherThreadsWaitForTheBlocksProgram)
{
	for (const std::int32_t kind : {CAudioBlockEvent::kProgramEvent, CAudioBlockEvent::kParamEvent})
	{
		auto engine = makeEngine();
		CHostBus in(2, 512, false, false);
		CHostBus out(2, 512, false, false);
		setFormats(*engine, false, false);
		engine->setChannelCounts(2, 0, 2);
		engine->watched = engine->getCollector()->findParam(CString("plugin.modMain.gain"));
		ASSERT_NE(engine->watched, nullptr);
		const double before = processValue(*engine, "gain", 0);
		ASSERT_NE(before, 40.0);
		engine->watched->setValue(0, nullptr, nullptr, 40.0);
		engine->addBlockEvent({100, CAudioBlockEvent::kParamEvent, 2, 0.5});
		engine->addBlockEvent({300, kind, kind == CAudioBlockEvent::kProgramEvent ? 999 : 2, 0.5});
		engine->addBlockEvent({400, CAudioBlockEvent::kParamEvent, 2, 0.5});
		engine->processBlock(in.data(), out.data(), 512);
		const std::vector<double> expected = kind == CAudioBlockEvent::kProgramEvent
			? std::vector<double>{before, 40.0}
			: std::vector<double>{40.0, 40.0, 40.0};
		EXPECT_EQ(engine->watchedValues, expected) << kind;
		EXPECT_EQ(processValue(*engine, "gain", 0), 40.0) << kind;
	}
}

namespace {

// The main process is a container with a 64-sample delay that "delay-off" takes out of the graph.
class CAudioWrapperLatencyTest : public CAudioWrapperBlockTest
{
protected:
	void SetUp() override
	{
		registerGraphTestTags();
		CAudioWrapperBlockTest::SetUp();
	}
	std::string mainTag() const override { return "process-def"; }
	std::string mainAttributes() const override { return " is-auto-links=\"true\""; }
	std::string mainBody() const override
	{
		return "<test:delay name=\"d\" bypass-state-id=\"1\"/><audio:process-bypass-state id=\"1\" param=\"delay-off\" value=\"1\"/>";
	}
};

} // namespace

// A graph change that alters the output latency raises the warning at the end of its block; the
// host's next latency query clears it, once.
TEST_F(CAudioWrapperLatencyTest, ALatencyChangeRaisesTheWarningUntilTheHostAsks)
{
	auto engine = makeEngine();
	CHostBus in(1, 256, false, false);
	CHostBus out(1, 256, false, false);
	setFormats(*engine, false, false);
	engine->setChannelCounts(1, 0, 1);
	engine->processBlock(in.data(), out.data(), 256);
	EXPECT_EQ(engine->getEnv()->latency, CDelayModule::kDelay);
	engine->resetLatencyChange();
	engine->runMainThreadTasks();
	CAudioParam* warning = engine->getCollector()->findParam(CString("plugin.modMain.host-latency-change"));
	ASSERT_NE(warning, nullptr);
	EXPECT_EQ(warning->currentValues.getElement(0, 0)[0], 0.0);
	const int before = engine->latencyChanges;

	engine->getCollector()->findParam(CString("plugin.modMain.delay-off"))->setValue(0, nullptr, nullptr, 1.0);
	engine->processBlock(in.data(), out.data(), 256);
	EXPECT_EQ(engine->getEnv()->latency, 0);
	EXPECT_EQ(engine->latencyChanges, before + 1);
	engine->runMainThreadTasks();
	EXPECT_EQ(warning->currentValues.getElement(0, 0)[0], 1.0);
	engine->processBlock(in.data(), out.data(), 256);
	EXPECT_EQ(engine->latencyChanges, before + 1);
	engine->resetLatencyChange();
	EXPECT_EQ(warning->currentValues.getElement(0, 0)[0], 0.0);
	warning->setValue(0, nullptr, nullptr, 1.0);
	engine->resetLatencyChange();
	EXPECT_EQ(warning->currentValues.getElement(0, 0)[0], 1.0);
}

namespace {

// The main process hands its input through a module that notes the largest sample it met.
class CAudioWrapperWarmUpTest : public CAudioWrapperBlockTest
{
protected:
	void SetUp() override
	{
		registerGraphTestTags();
		CAudioWrapperBlockTest::SetUp();
	}
	std::string mainTag() const override { return "process-def"; }
	std::string mainAttributes() const override { return " is-auto-links=\"true\""; }
	std::string mainBody() const override { return "<test:peak name=\"p\"/>"; }
};

} // namespace

// The warm-up at connection runs silent blocks in both sample formats and moves every host
// parameter: whatever the graph writes, what it reads stays silence (with anti-denormal noise
// where the plug-in adds it), never the output of an earlier block or bits of the other format.
TEST_F(CAudioWrapperWarmUpTest, TheWarmUpsInputIsSilence)
{
	for (const bool useDenorm : {false, true})
	{
		SCOPED_TRACE(useDenorm ? "anti-denormal noise" : "no noise");
		g_graphLog = {};
		auto engine = makeEngine(useDenorm);
		EXPECT_GT(g_graphLog.peakBlocks, 100);
		EXPECT_LE(g_graphLog.largestInput, 1e-9);
	}
}

// Switching processing on runs one flush, however often it is asked for; switching it off when
// it is off does nothing.
TEST_F(CAudioWrapperBlockTest, ActivationFlushesOnce)
{
	auto engine = makeEngine();
	engine->deactivate();
	const double start = engine->getEnv()->time;
	engine->deactivate();
	EXPECT_EQ(engine->getEnv()->time, start);
	EXPECT_FALSE(engine->isActive());
	engine->addBlockEvent({0, CAudioBlockEvent::kParamEvent, 1, 0.5});
	engine->activate();
	EXPECT_TRUE(engine->isActive());
	EXPECT_EQ(engine->getEnv()->time, start + 1.0 / 48000.0);
	EXPECT_EQ(engine->modes.size(), 1u);
	EXPECT_EQ(processValue(*engine, "gain", 0), 50.0);
	engine->activate();
	EXPECT_EQ(engine->getEnv()->time, start + 1.0 / 48000.0);
	engine->deactivate();
	EXPECT_EQ(engine->getEnv()->time, start + 2.0 / 48000.0);
}

namespace {

// The routing parameters as the automatic routing leaves them.
class CAudioWrapperRoutingTest : public CAudioWrapperBlockTest
{
protected:
	static CAudioParam* io(CAudioWrapper& engine, const char* name)
	{
		return engine.getCollector()->findParam(CString("plugin.modMain.io-params.") + name);
	}
	static std::vector<int> numbers(CAudioWrapper& engine, const char* name)
	{
		std::vector<int> values;
		CAudioParam* param = io(engine, name);
		for (std::int32_t i = 0; i < 8; ++i)
		{
			const double* value = param->currentValues.getElement(0, i);
			values.push_back(value != nullptr ? static_cast<int>(*value) : -99);
		}
		return values;
	}
	static std::vector<std::string> texts(CAudioWrapper& engine, const char* name, std::int32_t count)
	{
		std::vector<std::string> values;
		CAudioParam* param = io(engine, name);
		for (std::int32_t i = 0; i < count; ++i)
			values.push_back(text(param->getString(0, i)));
		return values;
	}
	static void setNames(CAudioWrapper& engine, const std::vector<const char*>& main, const std::vector<const char*>& side)
	{
		CStringList mainNames;
		CStringList sideNames;
		for (const char* name : main)
			mainNames.add(name);
		for (const char* name : side)
			sideNames.add(name);
		engine.setHostSpeakerNames(mainNames, sideNames);
	}
	static std::vector<std::string> groupNames(const char* first)
	{
		return {first, "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};
	}
};

} // namespace

TEST_F(CAudioWrapperRoutingTest, TheRoutingFollowsTheHostLayout)
{
	using Numbers = std::vector<int>;
	struct CCase
	{
		std::vector<const char*> main;
		std::vector<const char*> side;
		std::vector<std::string> names;
		const char* firstGroup;
		Numbers inRouting;
		Numbers sidechain;
		Numbers mute;
		Numbers outRouting;
		Numbers grouping;
	};
	const std::vector<CCase> cases{
		{{"L", "R"}, {"L", "R"}, {"L", "R", "L", "R"}, "STEREO", {1, 2, 3, 4, 0, 0, 0, 0}, {2, 3, 2, 3, 0, 0, 0, 0},
			{0, 0, 1, 1, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3}},
		{{"L", "R"}, {"M"}, {"L", "R", "M"}, "STEREO", {1, 2, 3, 0, 0, 0, 0, 0}, {2, 2, 2, 0, 0, 0, 0, 0},
			{0, 0, 1, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 2, 3, 3}},
		{{"M"}, {}, {"M"}, "MONO", {1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0},
			{1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
		{{"1", "2", "3", "4", "5", "6", "7", "8"}, {"L", "R"}, {"1", "2", "3", "4", "5", "6", "7", "8"}, "MULTI",
			{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8},
			{0, 0, 0, 0, 0, 0, 0, 0}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.names.size());
		auto engine = makeEngine();
		setNames(*engine, c.main, c.side);
		EXPECT_EQ(texts(*engine, "in-channel-names", std::int32_t(c.names.size())), c.names);
		EXPECT_EQ(texts(*engine, "group-names", 8), groupNames(c.firstGroup));
		EXPECT_EQ(numbers(*engine, "in-routing"), c.inRouting);
		EXPECT_EQ(numbers(*engine, "sidechain"), c.sidechain);
		EXPECT_EQ(numbers(*engine, "sidechain-mute"), c.mute);
		EXPECT_EQ(numbers(*engine, "out-routing"), c.outRouting);
		EXPECT_EQ(numbers(*engine, "grouping"), c.grouping);
		// A layout the update made itself passes its tests again and is written the same.
		const Numbers mute = numbers(*engine, "sidechain-mute");
		setNames(*engine, c.main, c.side);
		EXPECT_EQ(numbers(*engine, "sidechain"), c.sidechain);
		EXPECT_EQ(numbers(*engine, "sidechain-mute"), mute);
		EXPECT_EQ(numbers(*engine, "in-routing"), c.inRouting);
	}
}

// Unforced updates wait for a forced one; a routing the user customised stays as it is.
TEST_F(CAudioWrapperRoutingTest, ACustomisedRoutingIsLeftAlone)
{
	auto engine = makeEngine();
	engine->updateRoutingNames(false, nullptr, nullptr);
	EXPECT_EQ(numbers(*engine, "in-routing"), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));

	// The names are known only through the adapter; the automatic routing runs from then on.
	setNames(*engine, {"L", "R"}, {});
	EXPECT_EQ(texts(*engine, "group-names", 1), (std::vector<std::string>{"STEREO"}));
	io(*engine, "group-names")->setString(0, 2, CString("Drums"), nullptr, nullptr, CAudioParamApplyContext{});
	setNames(*engine, {"M"}, {});
	EXPECT_EQ(numbers(*engine, "in-routing"), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
	EXPECT_EQ(texts(*engine, "group-names", 1), (std::vector<std::string>{"STEREO"}));

	// A mid/side pair is a customisation too.
	io(*engine, "group-names")->setString(0, 2, CString("G-3"), nullptr, nullptr, CAudioParamApplyContext{});
	io(*engine, "ms-pairs")->setElementValue(0, 0, nullptr, nullptr, 1.0);
	setNames(*engine, {"M"}, {});
	EXPECT_EQ(texts(*engine, "group-names", 1), (std::vector<std::string>{"STEREO"}));
	io(*engine, "ms-pairs")->setElementValue(0, 0, nullptr, nullptr, 0.0);
	setNames(*engine, {"M"}, {});
	EXPECT_EQ(texts(*engine, "group-names", 1), (std::vector<std::string>{"MONO"}));
}

// A channel-count change on the audio thread leaves the routing to the main thread, which runs it
// with the names the host gave.
ZEM_THREAD_TEST_F(CAudioWrapperRoutingTest, ACountChangeRoutesOnTheMainThread)
{
	auto engine = makeEngine();
	setNames(*engine, {"L", "R"}, {});
	io(*engine, "in-routing")->setElementValue(0, 1, nullptr, nullptr, 0.0);
	io(*engine, "out-routing")->setElementValue(0, 1, nullptr, nullptr, 0.0);
	std::thread audio([&] { EXPECT_TRUE(engine->setChannelCounts(4, 2, 2)); });
	audio.join();
	EXPECT_EQ(numbers(*engine, "in-routing"), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
	EXPECT_EQ(engine->getInputChannelCount(), 4);
	EXPECT_EQ(engine->getSidechainChannelCount(), 2);
	engine->runMainThreadTasks();
	EXPECT_EQ(numbers(*engine, "in-routing"), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
	EXPECT_FALSE(engine->setChannelCounts(4, 2, 2));
}

// The host's names become the input labels as one undo step, and only when they differ.
TEST_F(CAudioWrapperRoutingTest, LabelImportIsOneUndoStep)
{
	auto engine = makeEngine();
	const auto history = [&] {
		CStringList labels;
		std::int32_t position = 0;
		engine->getInterfaceBase()->getHistory(labels, position);
		std::vector<std::string> names;
		for (std::int32_t i = 0; i < labels.count(); ++i)
			names.push_back(text(*labels[i]));
		return names;
	};
	const std::vector<std::string> start = history();
	engine->importChannelLabels();
	EXPECT_EQ(history(), start);
	setNames(*engine, {"L", "R"}, {"SL", "SR"});
	io(*engine, "in-channel-names")->setString(0, 0, CString("Kick"), nullptr, nullptr, CAudioParamApplyContext{});
	engine->importChannelLabels();
	engine->importChannelLabels();
	std::vector<std::string> expected = start;
	expected.push_back("Channel label import");
	EXPECT_EQ(history(), expected);
	EXPECT_EQ(texts(*engine, "in-channel-names", 4), (std::vector<std::string>{"L", "R", "SL", "SR"}));
}

TEST_F(CAudioWrapperBlockTest, TheTrackNameIsKeptOnce)
{
	auto engine = makeEngine();
	CAudioParam* name = engine->getCollector()->findParam(CString("plugin.modMain.host-track-name"));
	ASSERT_NE(name, nullptr);
	engine->setHostTrackName(CString("Vocals"));
	EXPECT_EQ(text(name->getString(0, 0)), "Vocals");
	engine->setHostTrackName(CString("Vocals"));
	EXPECT_EQ(text(name->getString(0, 0)), "Vocals");
	engine->setHostTrackName(CString());
	EXPECT_EQ(text(name->getString(0, 0)), "");
}

// Ten seconds of stereo at 48 kHz in blocks of 1, 17, 512, 1000 and 4096 samples, with automation
// events, a graph change that alters the latency and a side-chain that comes and goes: the audio
// thread takes nothing from the heap and waits for no lock.
ZEM_THREAD_TEST_F(CAudioWrapperLatencyTest, TenSecondsOfAudioAllocateNothing)
{
	if (!allocationHookActive())
		GTEST_SKIP() << "allocation hook not built in";
	auto engine = makeEngine(true);
	CAudioParam* delayOff = engine->getCollector()->findParam(CString("plugin.modMain.delay-off"));
	ASSERT_NE(delayOff, nullptr);
	CHostBus in(4, 4096, false, false);
	CHostBus out(2, 4096, false, false);
	for (std::int32_t t = 0; t < 4096; ++t)
		for (std::int32_t c = 0; c < 4; ++c)
			in.set(c, t, 0.5 * std::sin(0.01 * t + c));
	engine->modes.reserve(200000);
	std::atomic<bool> changed{false};
	std::atomic<bool> isWaiting{false};
	CAllocationCounts counts;
	std::int64_t processed = 0;
	std::thread audio([&] {
		CAllocationScope scope;
		const std::int32_t sizes[] = {1, 17, 512, 1000, 4096};
		int block = 0;
		while (processed < 480000)
		{
			const std::int32_t frames = sizes[block % 5];
			// The side-chain joins for a while and leaves again.
			const bool withSidechain = block % 40 >= 20;
			engine->setSidechainBuffers(withSidechain ? in.data() + 2 : nullptr);
			engine->setChannelCounts(withSidechain ? 4 : 2, withSidechain ? 2 : 0, 2);
			for (std::int32_t e = 0; e < 8; ++e)
				engine->addBlockEvent({(e * 131) % frames, CAudioBlockEvent::kParamEvent, 1 + e % 2, (block % 10) * 0.1});
			engine->processBlock(in.data(), out.data(), frames);
			processed += frames;
			++block;
			// The delay leaves the graph while the audio runs: the main thread's write is handed
			// over at a slice boundary.
			if (block == 50)
			{
				isWaiting.store(true);
				for (int spins = 0; !changed.load() && spins < 100000000; ++spins)
					std::this_thread::yield();
			}
		}
		counts = scope.counts();
	});
	while (!isWaiting.load())
		std::this_thread::yield();
	delayOff->setValue(0, nullptr, nullptr, 1.0);
	changed.store(true);
	audio.join();
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
	EXPECT_GE(engine->latencyChanges, 1);
	EXPECT_EQ(engine->getEnv()->latency, 0);
}

// A preset state whose current program holds one value and whose program 1 fills the record up
// to its limit (bytes after a value's data, which no reader looks at): the instance then
// captures its whole current program twice (the preset and its place in the bank), so kept as
// it came, program 1 would make it save a record beyond the limit, which it refuses. A program
// larger than the instance writes one is left out with the bank; the state loads, and what the
// instance then saves restores.
TEST(CAudioWrapperStateFuzz, AProgramLargerThanTheInstanceWritesOneIsLeftOut)
{
	CEngineStateFuzzCheck check;
	ASSERT_EQ(check.error, "");
	const std::int32_t programs = check.target->getMasterRegistry()->getProgramCount();
	ASSERT_GT(programs, 1);
	const std::vector<std::uint8_t> saved = check.record(true);
	CMemoryReader reader(saved.data(), std::int32_t(saved.size()));
	CAudioPreset preset;
	ASSERT_EQ(preset.load(reader), nullptr);
	std::int32_t tags[3] = {};
	ASSERT_EQ(reader.read(tags, sizeof(tags)), nullptr);
	CAudioPresetBank bank;
	ASSERT_EQ(bank.load(reader), nullptr);
	const CString gain("gain");
	ASSERT_NE(preset.values.findValue(gain), nullptr);
	for (CAudioPreset* each : {&preset, bank.presets[tags[1]]})
	{
		const CBuffer<std::uint8_t> value = *each->values.findValue(gain);
		each->values.clear();
		each->values[gain] = value;
	}
	const auto recordOf = [&] {
		CWriteSeqBuffer writer;
		EXPECT_EQ(preset.save(writer), nullptr);
		EXPECT_EQ(writer.write(tags, sizeof(tags)), nullptr);
		EXPECT_EQ(bank.save(writer), nullptr);
		std::vector<std::uint8_t> bytes(static_cast<std::size_t>(writer.getSize()));
		writer.copyTo(bytes.data());
		return bytes;
	};
	const std::int32_t limit = CAudioWrapper::kMaxStateRecordBytes * (programs + 1);
	const std::int32_t filled = tags[1] == 1 ? 2 : 1;
	CBuffer<std::uint8_t>& value = bank.presets[filled]->values[gain];
	const std::int32_t size = value.size();
	value.resize(size + limit - 16 - std::int32_t(recordOf().size()));
	std::memset(value.data() + size, 0, static_cast<std::size_t>(value.size() - size));
	std::vector<std::uint8_t> input = recordOf();
	ASSERT_EQ(input.size(), std::size_t(limit - 16));
	input.insert(input.begin(), CEngineStateFuzzCheck::kRecord);
	EXPECT_EQ(check.check(input.data(), input.size()), "");
}

// A program whose values all sit under names no parameter has (a name no definition declares, or
// another spelling of one that exists) holds nothing the instance could restore or save: it is
// refused as an empty one is, in the current program of a preset's record, in the bank after it
// and in a bank's record; one real value beside such names makes it a program that loads. Either
// way what the instance then saves restores to the same values.
TEST(CAudioWrapperStateFuzz, AProgramOfNamesNoParameterHasIsJudgedEmpty)
{
	const CString gain("gain");
	enum class EPlace
	{
		kPresetsOwn,
		kPresetsBank,
		kBank,
	};
	const struct
	{
		const char* what;
		std::vector<const char*> names;
		bool keepsGain;
		EPlace place;
		bool refused;
	} cases[] = {
		{"kfoo in a bank record's program", {"kfoo"}, false, EPlace::kBank, true},
		{"kfoo in the bank after a preset", {"kfoo"}, false, EPlace::kPresetsBank, false},
		{"kfoo as the preset's only value", {"kfoo"}, false, EPlace::kPresetsOwn, true},
		{"spellings of gain in a bank record's program", {".gain", "gain#0", "^modMain.gain"}, false, EPlace::kBank, true},
		{"spellings of gain in the bank after a preset", {".gain", "gain."}, false, EPlace::kPresetsBank, false},
		{"kfoo beside gain in a bank record's program", {"kfoo"}, true, EPlace::kBank, false},
		{"kfoo beside gain in the bank after a preset", {"kfoo"}, true, EPlace::kPresetsBank, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		CEngineStateFuzzCheck check;
		ASSERT_EQ(check.error, "");
		const bool preset = c.place != EPlace::kBank;
		const std::vector<std::uint8_t> saved = check.record(preset);
		CMemoryReader reader(saved.data(), std::int32_t(saved.size()));
		CAudioPreset own;
		std::vector<std::int32_t> tags(preset ? 3 : 0);
		if (preset)
		{
			ASSERT_EQ(own.load(reader), nullptr);
			ASSERT_EQ(reader.read(tags.data(), 3 * sizeof(std::int32_t)), nullptr);
		}
		CAudioPresetBank bank;
		ASSERT_EQ(bank.load(reader), nullptr);
		std::int32_t trailer[2] = {};
		if (!preset)
		{
			ASSERT_EQ(reader.read(trailer, sizeof(trailer)), nullptr);
		}
		const std::int32_t current = preset ? tags[1] : trailer[1];
		CAudioPreset& changed = c.place == EPlace::kPresetsOwn ? own : *bank.presets[current == 1 ? 2 : 1];
		ASSERT_NE(changed.values.findValue(gain), nullptr);
		const CBuffer<std::uint8_t> value = *changed.values.findValue(gain);
		changed.values.clear();
		for (const char* name : c.names)
			changed.values[CString(name)] = value;
		if (c.keepsGain)
			changed.values[gain] = value;
		CWriteSeqBuffer writer;
		if (preset)
		{
			ASSERT_EQ(own.save(writer), nullptr);
			ASSERT_EQ(writer.write(tags.data(), 3 * sizeof(std::int32_t)), nullptr);
		}
		ASSERT_EQ(bank.save(writer), nullptr);
		if (!preset)
		{
			ASSERT_EQ(writer.write(trailer, sizeof(trailer)), nullptr);
		}
		std::vector<std::uint8_t> input(static_cast<std::size_t>(writer.getSize()) + 1);
		writer.copyTo(input.data() + 1);
		input[0] = std::uint8_t(CEngineStateFuzzCheck::kRecord | (preset ? 0 : CEngineStateFuzzCheck::kBank));
		EXPECT_EQ(check.check(input.data(), input.size()), "");
		std::vector<std::uint8_t> state(input.begin() + 1, input.end());
		CWriteSeqBuffer compressed;
		CBuffer<std::uint8_t> record;
		record.resize(std::int32_t(state.size()));
		std::memcpy(record.data(), state.data(), state.size());
		ASSERT_EQ(compressed.writeCompressedData(record, preset ? CAudioPreset::kChunkId : CAudioPresetBank::kChunkId), nullptr);
		std::vector<std::uint8_t> bytes(static_cast<std::size_t>(compressed.getSize()));
		compressed.copyTo(bytes.data());
		CLogCapture log;
		const std::string refusal = takeFirstLine(check.target->loadState(bytes.data(), std::int32_t(bytes.size()), preset, false));
		EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
	}
}

// The fuzz target's check over seeded damage of every state form, compressed as saved or as an
// inflated record the check compresses: each damaged state is refused without a change, or
// restores whole. Damage to a record passes zlib's check and reaches the readers of the record and
// its program bank.
TEST(CAudioWrapperStateFuzz, OutsideStatesAreRefusedOrRestoreWhole)
{
	CEngineStateFuzzCheck check;
	ASSERT_EQ(check.error, "");
	ASSERT_GT(check.target->getMasterRegistry()->getProgramCount(), 1);
	std::mt19937 random(47);
	for (std::uint8_t form = 0; form < 8; ++form)
	{
		const bool preset = (form & CEngineStateFuzzCheck::kBank) == 0;
		std::vector<std::uint8_t> saved = (form & CEngineStateFuzzCheck::kRecord) != 0
											  ? check.record(preset)
											  : check.save(preset, (form & CEngineStateFuzzCheck::kHeader) != 0);
		saved.insert(saved.begin(), form);
		EXPECT_EQ(check.check(saved.data(), saved.size()), "") << int(form);
		for (int round = 0; round < 150; ++round)
		{
			std::vector<std::uint8_t> damaged = saved;
			mutateAt(damaged, 1 + random() % (saved.size() - 1), random);
			ASSERT_EQ(check.check(damaged.data(), damaged.size()), "") << int(form) << " round " << round;
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
