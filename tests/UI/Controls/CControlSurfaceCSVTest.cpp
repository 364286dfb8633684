// CSV files of the curve surface over a headless tree with a recording interface client: the two
// layouts loaded into the current layer as one undo step, saving through the replacing writer,
// the error commands, the file dialogs (a fake that starts no panel) and the loader under
// mutated files.
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CReplacingFileWriter.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CMainLoop.h"
#include "Platform/CProcessSpawner.h"
#include "UI/CFileDialog.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurface.h"
#include "support/ControlSurfaceCSVFuzzCheck.h"
#include "support/ControlSurfaceTree.h"
#include "support/EditorTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using Pairs = std::vector<std::vector<double>>;

// Starts no panel: records each panel's arguments; the test delivers the chosen file.
class CFakeCSVDialog : public zem::CFileDialog
{
public:
	// Joins the arguments into one line, with a space after each, so a test can search it for an
	// option. The number is kept at the same index, because deliverResult needs it to match a
	// chosen file to its panel.
	pid_t startPanel(std::int32_t number, const zem::CStringList& argv) override
	{
		std::string joined;
		for (const zem::CString* argument : argv)
			joined += zem::CProcessSpawner::utf8Of(*argument) + " ";
		panels.push_back(joined);
		numbers.push_back(number);
		// A made-up process id. No process is started for it, and stopPanel does nothing, so no
		// real process can be hit through it.
		return 4242;
	}
	void stopPanel(pid_t) override {}

	std::vector<std::string> panels;
	std::vector<std::int32_t> numbers;
};

// Records the messages the error commands show: "title / message".
class CMessageLog : public zem::CObject
{
public:
	std::vector<std::string> shown;
};

// Makes the log available as a tag, so that the tree's XML can create it and a view command can
// reach it by name. Its "show" event appends one line per message and reports no error.
void registerMessageLog()
{
	zem_test::registerTag("test:csv-message-log", &zem_test::createObject<CMessageLog>, [](zem::CClassDescriptor& descriptor) {
		descriptor.bindEventParams("show", [](zem::CObject* object, zem::CAttrMap& params) -> zem::CErrorChain* {
			// A parameter that did not arrive is logged as empty text. Broken wiring then shows up
			// as " / " in the comparison instead of as a null access.
			zem::CAttrValue* title = params.findValueCStr("title");
			zem::CAttrValue* message = params.findValueCStr("title-message");
			static_cast<CMessageLog*>(object)->shown.push_back(zem_test::text(title != nullptr ? title->getString() : zem::CString())
				+ " / " + zem_test::text(message != nullptr ? message->getString() : zem::CString()));
			return nullptr;
		});
	});
}

// Builds a command that answers the surface's event by running "show" on the log, with the title
// and message as parameters. The target is an absolute path, so it works only for a log named
// "messages" directly under main.plot.cs. The texts are pasted in unescaped and must hold no
// single quote.
std::string errorCommandXml(const char* event, const char* title, const char* message)
{
	return std::string("<ui:view-command on-event='") + event +
		"' run-event='show' run-event-target='main.plot.cs.messages' run-event-params='.params'>"
		"<core:object name='params'><ui:param-data attr='title' value='" +
		title + "'/><ui:param-data attr='title-message' value='" + message + "'/></core:object></ui:view-command>";
}

// The editor's messages for the two error commands, told to a log.
std::string messageXml()
{
	// The tag has to be known before the tree is built from this XML, so it is registered while
	// the text is being made.
	registerMessageLog();
	return "<test:csv-message-log name='messages'/>" + errorCommandXml("error-csv-load", "Loading CSV file", "File open error.") +
		errorCommandXml("error-csv-save", "Saving CSV file", "File write error.");
}

// Band parameters in display units: frequency 20..20000 Hz, gain -15..15 dB, bandwidth
// 0.05..4, dynamics -1..1 (default 0.25), filter types Off, Peaking, "Lo;shelf".
zem_test::CSurfaceTreeExtras bandExtras()
{
	zem_test::CSurfaceTreeExtras extras;
	extras.describe = [](zem_test::CRecordingConnector& connector) {
		// Makes the description of a parameter with one value per element: one minimum, one
		// maximum and one default.
		auto param = [](const char* name, double min, double max, double def) {
			zem_test::CParamSpec made{name};
			made.minValues = {min};
			made.maxValues = {max};
			made.defaults = {def};
			return made;
		};
		// Each band parameter is given three values here, so a file with one row must also take
		// bands away, not just overwrite the first.
		connector.describe("x", param("Freq", 20.0, 20000.0, 1000.0), {{100.0, 200.0, 300.0}});
		connector.describe("y", param("Gain", -15.0, 15.0, 0.0), {{1.0, 2.0, 3.0}});
		connector.describe("bw", param("Bw", 0.05, 4.0, 1.0), {{1.0, 1.5, 2.0}});
		connector.describe("dyn", param("Dyn", -1.0, 1.0, 0.25), {{0.0, 0.5, -0.5}});
		zem_test::CParamSpec mode{"Type"};
		// The cell's text is matched with a state name and stored as its index: Off is 0, Peaking
		// 1, "Lo;shelf" 2, which is why the maximum is 2. The semicolon inside the last name
		// forces the writer to quote that cell.
		mode.converter = "shared::audio.paramcvt.enum";
		mode.maxValues = {2.0};
		mode.stateNames = {"Off", "Peaking", "Lo;shelf"};
		connector.describe("mode", mode, {{1.0, 1.0, 2.0}});
	};
	return extras;
}

// Makes an editable layer with one parameter for each role, all bound to element 0 of their
// bridges.
std::string bandLayerXml()
{
	std::string params;
	for (const char* role : {"count", "x", "y", "bw", "dyn", "mode"})
	{
		// The bridge is called "mode" but the layer's parameter "filter-mode". Tests therefore
		// describe "mode" to the connector and read "filter-mode" from the tree.
		const std::string name = std::string(role) == "mode" ? "filter-mode" : role;
		params += "<ui:ui-param name='ui-param-" + name + "' bridge='ui." + role + "-bridge' element='0' group-selector='0'/>";
	}
	return "<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys' is-editable='true'>" + params +
		"</ui:control-surface-layer>";
}

// xy pairs in display units: frequency 20..20000 Hz and a value -15..15.
zem_test::CSurfaceTreeExtras xyExtras()
{
	zem_test::CSurfaceTreeExtras extras;
	extras.describe = [](zem_test::CRecordingConnector& connector) {
		zem_test::CParamSpec xy{"XY"};
		// Each element holds two numbers, x at value index 0 and y at 1, so the flat list below is
		// the pairs (100, 1) and (200, 2). The minimum, maximum and default lists have one entry
		// per value index for the same reason.
		xy.elementSize = 2;
		xy.minValues = {20.0, -15.0};
		xy.maxValues = {20000.0, 15.0};
		xy.defaults = {20.0, 0.0};
		connector.describe("xy", xy, {{100.0, 1.0, 200.0, 2.0}});
	};
	return extras;
}

// One surface with its own folder, fake dialog and message log. The tests use format 1 with an xy
// layer, 2 with a band layer and 0 for the feature switched off.
class CCSVSurface
{
public:
	CCSVSurface(std::int32_t format, bool isXY)
		: tree("csv-table-format='" + std::to_string(format) + "'" + (isXY ? " is-simple-xy-param-mode='true'" : ""),
			  (isXY ? zem_test::simpleXYLayerXml() : bandLayerXml()) + messageXml(), zem_test::CBandRows{},
			  isXY ? xyExtras() : bandExtras())
	{
		// A tree that failed to build may have no surface. The constructor leaves that to the
		// test, which reads tree.error().
		if (tree.surface != nullptr)
			tree.surface->setFileDialog(&dialog);
	}

	zem::CUIParam* param(const char* role) const
	{
		return tree.tree->param(("main.plot.cs.main.ui-param-" + std::string(role)).c_str());
	}
	// The parameter's plain values (value index) of every element.
	std::vector<double> values(const char* role, int valueIndex = 0) const
	{
		// Values are rounded to six decimals, since converting to display units and back can leave
		// a tiny error. 3.4999999998 becomes 3.5, and the tests can compare whole vectors with ==.
		std::vector<double> made;
		zem::CUIParam* uiParam = param(role);
		for (std::int32_t e = 0; e < uiParam->getElementCount(); ++e)
			made.push_back(std::round(uiParam->getValue(e)[valueIndex] * 1e6) / 1e6);
		return made;
	}
	// Joins the two value indexes of the xy parameter into {x, y} rows; both lists have one entry
	// per element, so one index serves both.
	Pairs pairs() const
	{
		Pairs made;
		const std::vector<double> xs = values("xy", 0);
		const std::vector<double> ys = values("xy", 1);
		for (std::size_t i = 0; i < xs.size(); ++i)
			made.push_back({xs[i], ys[i]});
		return made;
	}
	// Overwrites in.csv on each call, so a surface can load many files in turn.
	std::string load(const std::string& content)
	{
		files.write("in.csv", content);
		return perform("perform-csv-load", "in.csv");
	}
	std::string perform(const char* event, const std::string& name)
	{
		// Folder and name travel as two parameters, as the event carries them. A name such as
		// "missing/out.csv" therefore points into a subfolder of the temporary folder.
		zem::CAttrMap params;
		params.findOrInsertCStr("path")->value.setFromString(zem::CString(files.path().c_str()));
		params.findOrInsertCStr("filename")->value.setFromString(zem::CString(name.c_str()));
		// Calls the handler directly and returns the first line of its error, or "" for none. A
		// file that can't be opened or written also gives "": that failure is seen only in
		// messages().
		zem::CErrorChain* error = std::string(event) == "perform-csv-load" ? tree.surface->onPerformCSVLoad(params)
																			 : tree.surface->onPerformCSVSave(params);
		return zem_test::takeFirstLine(error);
	}
	std::vector<std::string> undoLabels() const { return zem_test::sentUndoLabels(tree); }
	// Counts the parameter changes sent since the tree was made. Building the tree may send some
	// too, so tests compare the count before and after an action.
	std::size_t changeCount() const
	{
		std::size_t n = 0;
		for (const zem_test::CSentCommand& sent : tree.tree->connector->sent)
			n += sent.command == "change-param" ? 1 : 0;
		return n;
	}
	std::vector<std::string> messages() const { return tree.tree->get<CMessageLog>("main.plot.cs.messages")->shown; }

	// Declared before the tree and so destroyed after it: the surface holds a pointer to this
	// dialog for as long as the tree lives.
	CFakeCSVDialog dialog;
	zem_test::TempFolder files;
	CControlSurfaceTree tree;
};

TEST(CControlSurfaceEvents, XYTablesAreCompletedAtTheEndsOfTheRange)
{
	struct CCase
	{
		const char* name;
		const char* file;
		Pairs pairs;
	};
	// The table must span 20 to 20000 Hz, so a row with value 0 is added at an end that has none:
	// "1000;-3.0" alone gives three pairs. A row that nearly meets an end takes its place or gives
	// way: 20.005 turns into the 20 Hz row and keeps its 2, while 19.95 loses to the added 0. Rows
	// at 5 or 30000 Hz are dropped, not clamped.
	const CCase cases[] = {
		{"one row", "1000;-3.0\r\n", {{20, 0}, {1000, -3}, {20000, 0}}},
		{"a row at 20.005 Hz is the 20 Hz row", "20.005;2\n1000;-3\n", {{20, 2}, {1000, -3}, {20000, 0}}},
		{"a row at 19.95 Hz loses to the completion row", "19.95;2\n1000;-3\n", {{20, 0}, {1000, -3}, {20000, 0}}},
		{"a row above 20000 Hz wins over the completion row", "1000;-3\n20000.05;4\n", {{20, 0}, {1000, -3}, {20000, 4}}},
		{"the later of two near rows wins", "500;1\n500.05;2\n", {{20, 0}, {500.05, 2}, {20000, 0}}},
		{"rows out of range, comments and text", "# head\n\n5;1\n30000;1\nabc;1\n1000\n1000;-3\n", {{20, 0}, {1000, -3}, {20000, 0}}},
		{"quoted cells and a decimal comma", "\"1000\";\"-3,5\"\n", {{20, 0}, {1000, -3.5}, {20000, 0}}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A new surface for each case keeps the undo list down to the one load being tested.
		CCSVSurface s(1, true);
		ASSERT_EQ(s.tree.error(), "");
		ASSERT_EQ(s.load(c.file), "");
		// The xy parameter holds exactly the pairs written.
		EXPECT_EQ(s.pairs(), c.pairs);
		// The layer's record must follow the parameter, or the surface would go on drawing the old
		// number of points.
		EXPECT_EQ(s.tree.record()->pointCount, static_cast<std::int32_t>(c.pairs.size()));
		// One step; it changed one parameter, which names it.
		EXPECT_EQ(s.undoLabels(), std::vector<std::string>{"XY change (1)"});
	}
}

TEST(CControlSurfaceEvents, BandTablesBecomeBands)
{
	struct CCase
	{
		const char* name;
		std::string file;
		double count;
		// Band 0: frequency, gain, bandwidth, dynamics, filter type.
		std::vector<double> first;
	};
	// Forty rows at 100, 110 and so on up to 490 Hz, eight more than the band count allows.
	std::string forty;
	for (int i = 0; i < 40; ++i)
		forty += std::to_string(100 + 10 * i) + ",1,1\n";
	// A missing cell and a bad one differ. Without a dynamics cell the band takes the parameter's
	// default 0.25, but the unreadable "x" gives 0. Without a type cell the band is Peaking (1),
	// while the unknown "Notch" is Off (0). Frequency has two limits as well: 97000 Hz drops the
	// row, 50000 Hz passes and is then clamped to the parameter's 20000.
	const CCase cases[] = {
		{"three cells", "1000,3.5,1.2\n", 1, {1000, 3.5, 1.2, 0.25, 1}},
		{"five cells", "1000;3.5;1.2;0.5;\"Lo;shelf\"\n", 1, {1000, 3.5, 1.2, 0.5, 2}},
		{"a dynamics cell that is no number", "1000,3.5,1.2,x\n", 1, {1000, 3.5, 1.2, 0, 1}},
		{"an unknown type is Off", "1000,3.5,1.2,0,Notch\n", 1, {1000, 3.5, 1.2, 0, 0}},
		{"97000 Hz is skipped", "97000,1,1\n1000,3.5,1.2\n", 1, {1000, 3.5, 1.2, 0.25, 1}},
		{"50000 Hz is clamped by the range", "50000,1,1\n", 1, {20000, 1, 1, 0.25, 1}},
		{"gain out of range is clamped", "1000,99,1\n", 1, {1000, 15, 1, 0.25, 1}},
		{"comment and empty lines", "# bands\n\n  \n1000,3.5,1.2 # the one\n", 1, {1000, 3.5, 1.2, 0.25, 1}},
		{"rows without numbers", "1000,x,1\n1000,1\nNaN,1,1\n1e999,1,1\n", 0, {}},
		{"sorted by frequency", "2000,1,1\n1000,3.5,1.2\n", 2, {1000, 3.5, 1.2, 0.25, 1}},
		// No more bands than the count may hold: the first 32.
		{"40 rows", forty, 32, {100, 1, 1, 0.25, 1}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CCSVSurface s(2, false);
		ASSERT_EQ(s.tree.error(), "");
		ASSERT_EQ(s.load(c.file), "");
		EXPECT_EQ(s.param("count")->getValue(0)[0], c.count);
		const auto n = static_cast<std::size_t>(c.count);
		// Each parameter must have been resized to the same number of elements, or a band would
		// lack some of its values.
		for (const char* role : {"x", "y", "bw", "dyn", "filter-mode"})
			EXPECT_EQ(s.values(role).size(), n) << role;
		// The case with no bands has an empty list here; reading element 0 of the parameters would
		// go past their end.
		if (!c.first.empty())
		{
			const std::vector<double> first = {s.values("x")[0], s.values("y")[0], s.values("bw")[0], s.values("dyn")[0],
				s.values("filter-mode")[0]};
			EXPECT_EQ(first, c.first);
		}
		// Holds for the file without usable rows too: it empties the layer in one undo step and is
		// not reported as an error.
		EXPECT_EQ(s.undoLabels(), std::vector<std::string>{"CSV file load (1)"});
		EXPECT_TRUE(s.messages().empty());
	}
	CCSVSurface s(2, false);
	ASSERT_EQ(s.load(forty), "");
	// Of the forty rows the first 32 are kept, so the last band is at 100 + 10 * 31 = 410 Hz.
	EXPECT_EQ(s.values("x").back(), 410.0);
}

// Saved files are ";" separated, CRLF ended and sorted; a cell with ";" is quoted and reads back.
TEST(CControlSurfaceEvents, SavedBandsReadBack)
{
	CCSVSurface s(2, false);
	ASSERT_EQ(s.tree.error(), "");
	// The rows are out of order, mixed in type and separated by commas, so the order and the
	// separators of the saved file can't simply be those of the input.
	ASSERT_EQ(s.load("300,3,2,-0.5,\"Lo;shelf\"\n100,1,1,0,Peaking\n200,2,1.5,0.5,Off\n"), "");
	ASSERT_EQ(s.perform("perform-csv-save", "out.csv"), "");
	const std::string saved = s.files.read("out.csv");
	std::vector<std::string> lines;
	// Cuts at each CRLF and ignores what follows the last one. Lines ended by a bare LF would run
	// together and fail the count of three.
	for (std::size_t at = 0, end = 0; (end = saved.find("\r\n", at)) != std::string::npos; at = end + 2)
		lines.push_back(saved.substr(at, end - at));
	ASSERT_EQ(lines.size(), 3u) << saved;
	EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
	for (std::size_t i = 0; i < lines.size(); ++i)
	{
		// stod stops at the first semicolon and so reads the frequency cell alone: 100, 200 and
		// 300 show that the rows were sorted.
		EXPECT_EQ(std::stod(lines[i]), 100.0 * static_cast<double>(i + 1)) << lines[i];
		EXPECT_NE(lines[i].find(';'), std::string::npos) << lines[i];
	}
	// After sorting, the 300 Hz shelf is the last line. Its name must be quoted, or its semicolon
	// would split it into two cells.
	EXPECT_NE(lines[2].find(";\"Lo;shelf\""), std::string::npos) << lines[2];
	// No comma may appear, neither as separator nor as decimal mark in -0.5 or the other numbers.
	EXPECT_EQ(lines[2].find(','), std::string::npos) << lines[2];

	// A second surface reads the saved bytes, so nothing left in the first one can make the
	// comparison pass.
	CCSVSurface back(2, false);
	ASSERT_EQ(back.tree.error(), "");
	back.files.write("in.csv", saved);
	ASSERT_EQ(back.perform("perform-csv-load", "in.csv"), "");
	for (const char* role : {"x", "y", "bw", "dyn", "filter-mode"})
		EXPECT_EQ(back.values(role), s.values(role)) << role;
	// In order of frequency the types are Peaking, Off and "Lo;shelf". This also rules out that
	// both surfaces agree on a wrong list.
	EXPECT_EQ(back.values("filter-mode"), (std::vector<double>{1, 0, 2}));
}

// The loaded table already has its rows at 20 and 20000 Hz when it is saved. Loading it again must
// give four pairs, not a second pair of end rows.
TEST(CControlSurfaceEvents, SavedPairsReadBack)
{
	CCSVSurface s(1, true);
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(s.load("1000;-3\n500;2.5\n"), "");
	ASSERT_EQ(s.perform("perform-csv-save", "out.csv"), "");
	CCSVSurface back(1, true);
	back.files.write("in.csv", s.files.read("out.csv"));
	ASSERT_EQ(back.perform("perform-csv-load", "in.csv"), "");
	EXPECT_EQ(back.pairs(), (Pairs{{20, 0}, {500, 2.5}, {1000, -3}, {20000, 0}}));
}

// Takes the place of the rename that puts the new file over the old one; false reports that it
// failed.
bool failRename(const zem::CString&, const zem::CString&)
{
	return false;
}

TEST(CControlSurfaceEvents, AFailedSaveKeepsTheOldFile)
{
	CCSVSurface s(2, false);
	ASSERT_EQ(s.tree.error(), "");
	const std::string old = "1000;1;1;0;Peaking\r\nsomething the user kept\r\n";
	s.files.write("out.csv", old);
	// The rename function is shared by all writers. It is put back right after the save, before
	// the checks, so that neither the second save below nor another test runs into it.
	zem::CReplacingFileWriter::setRenameFunction(&failRename);
	const std::string error = s.perform("perform-csv-save", "out.csv");
	zem::CReplacingFileWriter::setRenameFunction(nullptr);
	EXPECT_EQ(error, "");
	EXPECT_EQ(s.files.read("out.csv"), old);
	EXPECT_EQ(s.messages(), std::vector<std::string>{"Saving CSV file / File write error."});
	// The old file must be the only entry: a failed save may leave no temporary file beside it.
	EXPECT_EQ(zem_test::folderEntries(s.files.path()), std::vector<std::string>{"out.csv"});

	// A folder that does not exist: nothing is made.
	EXPECT_EQ(s.perform("perform-csv-save", "missing/out.csv"), "");
	// The real rename is back by now, so this second message comes from the missing folder alone.
	EXPECT_EQ(s.messages().size(), 2u);
}

TEST(CControlSurfaceEvents, AnUnreadableFileChangesNothing)
{
	CCSVSurface s(2, false);
	ASSERT_EQ(s.tree.error(), "");
	const std::vector<double> before = s.values("x");
	// Taken after start-up, so the comparison below covers only what the failed load sends.
	const std::size_t changes = s.changeCount();
	EXPECT_EQ(s.perform("perform-csv-load", "missing.csv"), "");
	EXPECT_EQ(s.messages(), std::vector<std::string>{"Loading CSV file / File open error."});
	EXPECT_EQ(s.values("x"), before);
	EXPECT_EQ(s.changeCount(), changes);
	EXPECT_TRUE(s.undoLabels().empty());
}

// The editor's setting: the feature is off.
TEST(CControlSurfaceEvents, FormatZeroChangesNothing)
{
	CCSVSurface s(0, false);
	ASSERT_EQ(s.tree.error(), "");
	s.files.write("in.csv", "1000,3.5,1.2\n");
	// All four ways in are tried next: the two that open a dialog and the two that take a chosen
	// file. Each must return without error, panel, file, message or parameter change.
	const std::size_t changes = s.changeCount();
	EXPECT_EQ(zem_test::takeFirstLine(s.tree.surface->onCSVLoad()), "");
	EXPECT_EQ(zem_test::takeFirstLine(s.tree.surface->onCSVSave()), "");
	EXPECT_EQ(s.perform("perform-csv-load", "in.csv"), "");
	EXPECT_EQ(s.perform("perform-csv-save", "out.csv"), "");
	EXPECT_TRUE(s.dialog.panels.empty());
	EXPECT_EQ(s.changeCount(), changes);
	EXPECT_EQ(zem_test::folderEntries(s.files.path()), std::vector<std::string>{"in.csv"});
	EXPECT_TRUE(s.messages().empty());
}

// The dialogs ask for one "csv" file; the chosen file arrives as "perform-csv-load".
TEST(CControlSurfaceEvents, TheDialogsChosenFileIsLoaded)
{
	// The chosen file reaches the surface through the main loop, so one has to be in place before
	// the dialogs are used.
	zem::CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	zem::CMainLoop::setMain(&loop);
	struct CLoopScope
	{
		// Runs after the surface is destroyed and before the loop is, because locals go in reverse
		// order. The main pointer is thus cleared while the loop still exists.
		~CLoopScope() { zem::CMainLoop::setMain(nullptr); }
	} scope;
	CCSVSurface s(2, false);
	ASSERT_EQ(s.tree.error(), "");
	// Save comes first and load second, so panel 0 is the save panel and panel 1 the load panel in
	// the checks below.
	ASSERT_EQ(zem_test::takeFirstLine(s.tree.surface->onCSVSave()), "");
	ASSERT_EQ(zem_test::takeFirstLine(s.tree.surface->onCSVLoad()), "");
	ASSERT_EQ(s.dialog.panels.size(), 2u);
	EXPECT_NE(s.dialog.panels[0].find("--save"), std::string::npos) << s.dialog.panels[0];
	EXPECT_NE(s.dialog.panels[1].find("*.csv"), std::string::npos) << s.dialog.panels[1];
	EXPECT_NE(s.dialog.panels[1].find("Comma-separated values file"), std::string::npos) << s.dialog.panels[1];
	s.files.write("in.csv", "1000,3.5,1.2\n2000,1,1\n");
	zem::CStringList chosen;
	chosen.add(zem::CString(s.files.file("in.csv").c_str()));
	// The number of the second panel ties the result to the load request; the save request stays
	// unanswered.
	s.dialog.deliverResult(s.dialog.numbers[1], chosen);
	// Runs the loop until nothing is ready. The limit of 100 rounds keeps the test from hanging if
	// a handler goes on posting work.
	for (int i = 0; i < 100 && zem::CMainLoop::main()->processReady() > 0; ++i)
	{
	}
	EXPECT_EQ(s.param("count")->getValue(0)[0], 2.0);
	EXPECT_EQ(s.values("x"), (std::vector<double>{1000, 2000}));
}

// CSV-specific damage: quotes, separators, comments, huge numbers, NaN, very long lines.
void mutateCSV(std::string& text, std::mt19937& random)
{
	// The number of pieces is taken with sizeof where one is picked, so a piece can be added here
	// without another change.
	static const char* const pieces[] = {"\"", "\"\"", ";", ",", "#", "\n", "\r\n", "1e308", "-1e999", "NaN", "inf",
		"20000.05", "19.99", "96000", "0x10", "Peaking", "\xff\xfe", "\xef\xbb\xbf", "", "-", "1,5e3"};
	// The position may equal the length. Insert then appends, and erase is still valid and removes
	// nothing.
	const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
	// One of four changes: insert a piece, erase up to 7 characters, insert a run of 1 to 70000
	// equal characters, or overwrite one byte with a random one.
	switch (random() % 4)
	{
	case 0: text.insert(at, pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]); break;
	case 1: text.erase(at, random() % 8); break;
	case 2: text.insert(at, std::string(1 + random() % 70000, static_cast<char>("9;\",a "[random() % 6]))); break;
	default:
		// At the very end there is no character to overwrite, and the text stays as it is.
		if (at < text.size())
			text[at] = static_cast<char>(random());
		break;
	}
}

TEST(CControlSurfaceEvents, MutatedFilesLoadWithinTheCapsOrFailCleanly)
{
	zem_test::TempFolder folder;
	// A fixed start value makes each run produce the same files, so the round number in a failure
	// is enough to get that file again.
	std::mt19937 random(20261214);
	// Forty rows from 20 to 19520 Hz, more than the 32 bands allowed. Gains use a decimal comma,
	// from "-3,5" to "3,5", and each type cell has a quoted semicolon, so most damage lands near
	// something the reader must treat with care.
	std::string seed;
	for (int i = 0; i < 40; ++i)
		seed += std::to_string(20 + 500 * i) + ";" + std::to_string(i % 7 - 3) + ",5;1.5;0;\"Lo;shelf\"\r\n";
	seed += "# end\n\"quoted \"\"text\"\"\";1\n";
	for (int round = 0; round < 400; ++round)
	{
		// Each round starts from the undamaged text and takes one to six changes; the damage does
		// not build up over the rounds.
		std::string text = seed;
		const int changes = 1 + static_cast<int>(random() % 6);
		for (int i = 0; i < changes; ++i)
			mutateCSV(text, random);
		ASSERT_TRUE(zem_test::checkControlSurfaceCSVBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), folder.path()))
			<< "round " << round;
	}
	// Through the surface: the count never passes its maximum, and the layer follows.
	for (std::int32_t format : {1, 2})
	{
		// One surface takes all twenty files, so each load also has to replace whatever number of
		// points the one before left.
		CCSVSurface s(format, format == 1);
		ASSERT_EQ(s.tree.error(), "");
		for (int round = 0; round < 20; ++round)
		{
			std::string text = seed;
			mutateCSV(text, random);
			ASSERT_EQ(s.load(text), "") << "round " << round;
			const std::int32_t points = s.tree.record()->pointCount;
			// The most points a layer may hold: 999 xy pairs or 32 bands. The text before damage
			// has 40 rows, so the band case meets its limit.
			EXPECT_LE(points, format == 1 ? 999 : 32);
			EXPECT_EQ(static_cast<std::size_t>(points), s.values(format == 1 ? "xy" : "x").size());
		}
	}
}

// Every message popup in the tree.
void collectMessages(zem::CObject* object, std::vector<zem::CObject*>& shown)
{
	// Anything with a non-empty "title-message" counts as a popup. The search goes on below a
	// match, and a parent is listed before its children.
	if (!object->getAttrString("title-message").isEmpty())
		shown.push_back(object);
	for (int i = 0; i < object->getChildCount(); ++i)
		collectMessages(object->getChild(i), shown);
}

// The editor keeps the feature off, but its surface shows the two errors as message popups.
TEST(CControlSurfaceEvents, TheEditorsSurfaceKeepsCSVOffAndNamesItsErrors)
{
	zem::staticInit();
	// The guards here and below undo the set-up in reverse order, also when an assertion leaves
	// the test early: the tree is released first, then the preferences folder goes, and the
	// framework shuts down last.
	struct CShutdown
	{
		~CShutdown() { zem::staticShutdown(); }
	} shutdown;
	zem_test::TempFolder preferences;
	// Must come before the editor is loaded, so that it uses the temporary folder for its
	// preferences.
	zem_test::keepPreferencesIn(preferences);
	zem::CObject* root = nullptr;
	ASSERT_EQ("", zem_test::loadEditorTree(root));
	struct CRelease
	{
		zem::CObject* root;
		~CRelease() { root->release(); }
	} release{root};
	// The result is null both when the path leads nowhere and when the object there is of another
	// class, so the assertion covers both.
	auto* surface = dynamic_cast<zem::CControlSurface*>(root->findObject(zem::CString("ui.main-window.c.body.keyfilter.plot.control-surface")));
	ASSERT_NE(surface, nullptr);
	EXPECT_EQ(zem_test::text(surface->getAttrString("csv-table-format")), "0");
	CFakeCSVDialog dialog;
	surface->setFileDialog(&dialog);
	EXPECT_EQ(zem_test::takeFirstLine(surface->onCSVLoad()), "");
	EXPECT_TRUE(dialog.panels.empty());
	std::vector<std::string> messages;
	// Each command opens its popup, closed before the next.
	for (const char* event : {"error-csv-load", "error-csv-save"})
	{
		// Runs the surface's own command by name, which needs no file that fails to open or write.
		ASSERT_EQ(zem_test::takeFirstLine(surface->runCommand(zem::CString(event))), "");
		std::vector<zem::CObject*> shown;
		// Popups are gathered before any is released, since a release during the walk would change
		// the child lists being walked.
		collectMessages(root, shown);
		for (zem::CObject* popup : shown)
		{
			messages.push_back(zem_test::text(popup->getAttrString("title")) + " / " + zem_test::text(popup->getAttrString("title-message")));
			// Takes the popup out of the tree. Otherwise the second round would find the first
			// message again and list it twice.
			popup->release();
		}
	}
	EXPECT_EQ(messages, (std::vector<std::string>{"Loading CSV file / File open error.", "Saving CSV file / File write error."}));
}

} // namespace
} // namespace ZEM_UNITY_ID
