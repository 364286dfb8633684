#include "UI/CPresetManager.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVSTEngine.h"
#include "CStrictHost.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CMainLoop.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/VST/VSTStrings.h"
#include "UI/Controls/CButton.h"
#include "UI/CDynListPresets.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/ParamControllerTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;

// The product behind the VST3 adapter with a handler that records what the plug-in tells the
// host, and the editor's tree over its engine with the preset manager open.
class CPresetManagerHost : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		zem_test::freshPreferencesIn(tmp);
		previousFactory = vstEngineFactory();
		setVSTEngineFactory(&CAudioWrapperVSTEngine::create);
		unknown = CAudioWrapperVST3::create();
		wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
		host = new zem::vst3host::CHostApplication();
		handler = new zem::vst3host::CComponentHandler();
		ASSERT_EQ(component()->initialize(host), kResultOk);
		ASSERT_EQ(controller()->setComponentHandler(handler), kResultOk);
		zem_test::registerControlTags();
		ASSERT_EQ("", zem_test::loadEditorTreeOver(root, engine().getInstanceRoot()));
		connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
		ASSERT_NE(connector, nullptr);
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
		if (unknown != nullptr)
		{
			component()->terminate();
			EXPECT_EQ(component()->release(), 0u);
		}
		if (handler != nullptr)
			handler->release();
		if (host != nullptr)
			host->release();
		setVSTEngineFactory(previousFactory);
	}

	IComponent* component() const { return static_cast<IComponent*>(static_cast<CVSTComponentPart*>(wrapper)); }
	IEditController* controller() const { return static_cast<IEditController*>(static_cast<CVSTControllerPart*>(wrapper)); }
	CAudioWrapperVSTEngine& engine() const { return *static_cast<CAudioWrapperVSTEngine*>(wrapper->engine()); }

	zem_test::TempFolder tmp;
	CVSTEngineFactory previousFactory = nullptr;
	FUnknown* unknown = nullptr;
	CAudioWrapperVST3* wrapper = nullptr;
	zem::vst3host::CHostApplication* host = nullptr;
	zem::vst3host::CComponentHandler* handler = nullptr;
	CObject* root = nullptr;
	CParamInterfaceClientConnector* connector = nullptr;
};

// Activating program 3 in "Session Bank" makes it the instance's current program, and the host
// hears the program parameter (id 999) change through its component handler.
TEST_F(CPresetManagerHost, ActivatingAProgramReachesTheHost)
{
	CObject* mainWindow = root->findObject(CString("ui.main-window"));
	CPresetManager* window = nullptr;
	ASSERT_EQ("", zem_test::takeText(mainWindow->createChild(window, CString("ui:win-preset-manager"), CString("popup-1"), true)));
	connector->pollBaseData();
	ASSERT_GT(engine().programCount(), 3);
	ASSERT_NE(engine().currentProgram(), 3);
	CTextView* bankList = window->getBankList();
	bankList->wrapper->setSelectedParagraph(0);
	ASSERT_EQ("", zem_test::takeText(bankList->raiseEvent(CString("selected-paragraph-changed"), false)));
	window->getPresetList()->wrapper->setSelectedParagraph(3);
	handler->clearCalls();

	ASSERT_EQ("", zem_test::takeText(window->runEvent(CString("preset-activate"))));
	const double expected = 3.0 / double(engine().programCount() - 1);
	char perform[64];
	std::snprintf(perform, sizeof perform, "perform 999 %.4f", expected);
	const auto heard = [&] { return handler->count(perform) > 0; };
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!heard() && std::chrono::steady_clock::now() < deadline)
		CMainLoop::main()->pump(20'000'000);
	EXPECT_EQ(engine().currentProgram(), 3);
	const std::vector<std::string> calls = handler->calls();
	EXPECT_TRUE(heard()) << ::testing::PrintToString(calls);
	const auto begin = std::find(calls.begin(), calls.end(), "begin 999");
	ASSERT_NE(begin, calls.end());
	ASSERT_LE(begin + 3, calls.end());
	EXPECT_EQ(*(begin + 1), perform);
	EXPECT_EQ(*(begin + 2), "end 999");
	connector->pollBaseData();
	EXPECT_EQ(window->getPresetList()->wrapper->getActiveParagraph(), 3) << "the arrow follows";
}

// A host reads the program parameter when the plug-in tells it of a change (Ardour reads it in
// notifyProgramListChange and labels that index from the names it read when it made the
// instance): picks of factory presets in the editor's preset list read there as the program just
// picked, by index and by name, pick after pick.
TEST_F(CPresetManagerHost, TheHostReadsTheProgramJustPickedWhenItIsTold)
{
	auto* button = dynamic_cast<CButton*>(zem_test::findViewEndingWith(root, "buttons.preset.list"));
	ASSERT_NE(button, nullptr);
	auto* list = dynamic_cast<CDynListPresets*>(button->findObject(CString(".presets")));
	ASSERT_NE(list, nullptr);
	connector->pollBaseData();
	IUnitInfo* units = nullptr;
	ASSERT_EQ(wrapper->queryInterface(IUnitInfo::iid.data(), reinterpret_cast<void**>(&units)), kResultOk);
	// The program the program parameter names now, by its name in the program list.
	const auto programRead = [&] {
		const ParamValue value = controller()->getParamNormalized(CAudioWrapperVST3::kProgramParamId);
		ProgramListInfo info{};
		units->getProgramListInfo(0, info);
		const auto program = static_cast<int32>(std::floor(value * double(std::max(info.programCount - 1, 1)) + 0.5));
		String128 name{};
		units->getProgramName(info.id, program, name);
		return std::string(stringFromText16(name, 128).toNarrow().c_str());
	};
	std::vector<std::string> readWhenTold;
	handler->onPerformEdit = [&](ParamID id, ParamValue) {
		if (id == CAudioWrapperVST3::kProgramParamId)
			readWhenTold.push_back("perform " + programRead());
	};
	handler->onProgramListChange = [&](ProgramListID, int32) { readWhenTold.push_back("programs " + programRead()); };

	for (const char* pick : {"Drum Slam", "Electric Guitar"})
	{
		readWhenTold.clear();
		int32 index = -1;
		const CAudioPresetBank* factory = engine().getMasterRegistry()->getFactoryBank();
		for (int32 i = 0; i < factory->presets.count(); ++i)
		{
			CString id, name;
			CAudioParamRegistry::splitPresetName(factory->presets[i]->name, id, name);
			if (name.equals(CString(pick)))
				index = i;
		}
		ASSERT_GE(index, 0) << pick;
		CAttrMap result;
		result.findOrInsertCStr("list-id")->value.setInt(2);
		result.findOrInsertCStr("index")->value.setInt(index);
		result.findOrInsertCStr("text")->value.setFromString(CString(pick));
		ASSERT_EQ("", zem_test::takeText(button->runEvent(CString("popup-result"), result)));
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		const std::string picked(pick);
		const auto told = [&] { return std::count(readWhenTold.begin(), readWhenTold.end(), "programs " + picked) > 0; };
		while (!told() && std::chrono::steady_clock::now() < deadline)
			CMainLoop::main()->pump(20'000'000);
		EXPECT_TRUE(told());
		// However often the host hears of it, it reads the pick each time.
		for (const std::string& read : readWhenTold)
			EXPECT_TRUE(read == "perform " + picked || read == "programs " + picked) << read;
		EXPECT_EQ(programRead(), picked);
	}
	units->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
