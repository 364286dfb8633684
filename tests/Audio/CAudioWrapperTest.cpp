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
#include "Audio/CAudioWrapper.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/LogCapture.h"
#include "support/ParamRegistryFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
			"<core:object><template name=\"test-plugin\"><core:object>"
			"<audio:audio-env name=\"audio-env\"/>"
			"<audio:param-collector name=\"param-collector\" env=\"^audio-env\"/>"
			"<audio:viz-collector name=\"viz-collector\" env=\"^audio-env\" param-collector=\"^param-collector\"/>"
			"<audio:cctable name=\"cctable\"/>"
			"<other:param-interface-base-connector-uni name=\"interface-base-connector\"/>"
			"<audio:interface-base name=\"interface-base\" base-connector=\"^interface-base-connector\" undo-count-max=\"32\" "
			"param-collector=\"^param-collector\" viz-collector=\"^viz-collector\"/>"
			"<audio:param-registry name=\"param-registry\" id=\"zz99\" is-master=\"true\" hierarchy=\"plugin.modMain\" "
			"param-undo=\"^interface-base\" param-collector=\"^param-collector\" def-name-remap=\"plugin=audio\"/>"
			"<audio:ext-param-list name=\"ext-param-list\">"
			"<audio:ext-param name=\"e0\" "
				+ ext + "ext-name=\"Bypass\" param-name=\"plugin.modMain.bypass-enable\" group=\"0\"/>"
				+ "<audio:ext-param name=\"e1\" " + ext + "ext-name=\"1Gain\" param-name=\"plugin.modMain.gain\" group=\"0\"/>"
				+ "<audio:ext-param name=\"e2\" " + ext + "ext-name=\"2Gain\" param-name=\"plugin.modMain.gain\" group=\"1\"/>"
				+ "</audio:ext-param-list></core:object></template>"
				  "<template name=\"bare-plugin\"><core:object><audio:audio-env name=\"audio-env\"/></core:object></template>"
				  "</core:object>");
		ASSERT_EQ(takeFirstLine(tree.root->loadXMLData(CString(instanceName.c_str()), false)), "");
		const std::string graphName = "WrapperGraph" + std::to_string(made) + ".xml";
		registerXml(graphName, "<core:object plugin-tag=\"test-plugin\"><audio:modNode name=\"modMain\">" + paramDefinitions() + "</audio:modNode><audio:" + outputTag()
				+ " name=\"modOutput\"/></core:object>");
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
		return "<audio:param name=\"gain\" element-size=\"1\" is-storable=\"true\" converter=\"shared::audio.paramcvt.real\" "
			   "min-values=\"0\" max-values=\"100\" def-values=\"10\"/>"
			   "<audio:param name=\"preset-name\" element-size=\"1\" data-type=\"string\" is-single-group=\"true\" "
			   "is-single-element=\"true\" is-storable=\"true\" converter=\"shared::audio.paramcvt.text\" def-values=\"Default\"/>"
			   + hostParam("host-oversampling-mode", "-3", "3") + hostParam("host-offline", "0", "1")
			   + hostParam("host-latency-change", "0", "1");
	}
	static std::string hostParam(const char* name, const char* min, const char* max)
	{
		return std::string("<audio:param name=\"") + name + "\" element-size=\"1\" is-single-group=\"true\" is-single-element=\"true\" "
			   "converter=\"shared::audio.paramcvt.real\" min-values=\"" + min + "\" max-values=\"" + max + "\" def-values=\"0\"/>";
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
