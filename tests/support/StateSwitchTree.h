#pragma once

// State switches in a small editor-like tree over a recording connector, for the state switch's
// tests and its condition fuzzing: bridges "ui.b-bridge", "ui.c-bridge" and "ui.d-bridge" on
// real parameters of three elements (range -100..100, all 0), and below "c" the objects a switch
// changes: "t" and "u" ("test:attr-log": every "mark" written is appended, as "<name>=<value>;",
// to the "log" of their sibling "journal"), "view" and the run-time templates "tag-a" and "tag-b"
// (an attribute log marked "built-a" / "built-b"). The switches come from the test. No test
// framework here.
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "UI/CStateSwitch.h"
#include "support/ErrorText.h"
#include "support/RecordingConnector.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem_test {

inline void registerStateSwitchTestTags()
{
	registerUIParamTestTags();
	registerTag("test:attr-log", &createObject<zem::CObject>, [](zem::CClassDescriptor& descriptor) {
		descriptor.bindAttr("mark", [](zem::CObject* object, zem::CAttrValue& value) -> zem::CErrorChain* {
			zem::CObject* journal = object->findObject(zem::CString("^journal"));
			if (journal == nullptr)
				return nullptr;
			zem::CString log = journal->getAttrString("log");
			log += object->getShortName() + "=" + value.getString() + ";";
			return journal->setAttrLiteral(zem::CString("log"), log, true);
		});
	});
}

inline void describeSwitchParams(CRecordingConnector& connector)
{
	for (const char* name : {"b", "c", "d"})
	{
		CParamSpec spec{std::string("Param ") + name};
		spec.minValues = {-100.0};
		spec.maxValues = {100.0};
		connector.describe(name, spec, {{0.0, 0.0, 0.0}});
	}
}

class CStateSwitchTree : public CUIParamTree
{
public:
	// switches: the switch elements, placed in "c" after the objects they change.
	explicit CStateSwitchTree(const std::string& switches)
		: CUIParamTree("StateSwitch" + std::to_string(registered()) + ".xml",
			  bridgeXml("b-bridge", "b") + bridgeXml("c-bridge", "c") + bridgeXml("d-bridge", "d"),
			  "<core:object name='c'><core:object name='journal' log=''/>"
			  "<template name='tag-a'><test:attr-log mark='built-a'/></template>"
			  "<template name='tag-b'><test:attr-log mark='built-b'/></template>"
			  "<test:attr-log name='t'/><test:attr-log name='u'/><test:attr-log name='view'/>" +
				  switches + "</core:object>",
			  describeSwitchParams)
	{
	}

	zem::CStateSwitch* sw(const char* name = "switch") const
	{
		return dynamic_cast<zem::CStateSwitch*>(find((std::string("c.") + name).c_str()));
	}
	std::string journal() const
	{
		const zem::CObject* object = find("c.journal");
		return object != nullptr ? text(object->getAttrString("log")) : "no journal";
	}
	void clearJournal() const
	{
		zem::CErrorChain::release(find("c.journal")->setAttrLiteral(zem::CString("log"), zem::CString(), true));
	}
	// Element values from element 0 of one of "b", "c", "d", as the audio side sends them.
	std::string set(const char* param, std::vector<double> values) const
	{
		return connector->sendValues(param, 0, 0, std::move(values));
	}

private:
	static int registered()
	{
		registerStateSwitchTestTags();
		static int made = 0;
		return ++made;
	}
};

// One "if" text parsed by a switch with a default bridge ("switch") and one without ("bare") of
// a CStateSwitchTree, each into a fresh state that is then evaluated: "" when every outcome is a
// parse or one of the listed errors, else what went wrong.
class CStateSwitchFuzzCheck
{
public:
	explicit CStateSwitchFuzzCheck(const CStateSwitchTree& tree) : m_tree(tree) {}

	std::string run(const std::string& text) const
	{
		for (const char* name : {"switch", "bare"})
		{
			zem::CStateSwitch* sw = m_tree.sw(name);
			if (sw == nullptr)
				return std::string("no switch ") + name;
			zem::CStateSwitch::CState state;
			zem::CErrorChain* error = sw->buildExpression(zem::CString(text.c_str()), state);
			if (error == nullptr)
			{
				sw->evaluateCondition(state);
				continue;
			}
			const std::string line = error->lineCount() > 0 ? zem_test::text(error->line(0)) : "";
			zem::CErrorChain::release(error);
			if (!isListed(line))
				return std::string(name) + ": " + line;
		}
		return "";
	}

private:
	static bool isListed(const std::string& line)
	{
		for (const char* prefix : {"Condition group list cannot be empty: '", "Condition list cannot be empty: '",
				 "Default bridge name is not set.", "Invalid 'if' attribute syntax.", "Value list cannot be empty: '",
				 "The '!' sign is only allowed before the list of values: '", "Invalid integer value '",
				 "Unable to find object '", "Incompatible type of object '"})
			if (line.rfind(prefix, 0) == 0)
				return true;
		return false;
	}

	const CStateSwitchTree& m_tree;
};

} // namespace zem_test
