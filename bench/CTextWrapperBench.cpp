// Text layout of a long list in the plug-in's "font.base": 1,000 entries of 20 characters laid
// out from nothing (goal: under 5 ms), and the cost of changing one entry afterwards, which
// parses that paragraph alone and places the lines again (goal: under 0.2 ms).
// Editing a long text: pasting 1,000 and 10,000 lines into an empty text, deleting a selection
// over the first half of such a text, undoing a paste into it, and typing a character into the middle
// of 10,000 lines. Each grows with the text's length, not its square
// (goals: a paste of 10,000 lines under 100 ms, a typed character under 5 ms).
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CPlatformClipboard.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextWrapper.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/Resources/CFontObject.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

constexpr int kEntries = 1000;

class CBenchOwner final : public zem::CTextWrapperOwner
{
public:
	double textWindowScale() const override { return 1.0; }
	void repaintTextRect(const zem::CAreaRect& /*rect*/) override {}
	void repaintTextView() override {}
	void queueTextAreaUpdate() override {}
};

// Twenty characters, different per entry, some with markup as list entries have.
zem::CString entryText(int index, int variant)
{
	zem::CString text(index % 10 == 0 ? "[B]Preset[/B] " : "Preset number ");
	text.append(zem::CString::fromInt(index * 7 + variant, 6));
	return text;
}

const zem::CFontObject* baseFont()
{
	zem::staticInit();
	const zem::CObject* shared = zem::CObject::sharedObject();
	return shared != nullptr ? dynamic_cast<const zem::CFontObject*>(shared->findObject(zem::CString("font.base"))) : nullptr;
}

bool setUp(benchmark::State& state, zem::CTextWrapper& wrapper)
{
	const zem::CFontObject* fonts = baseFont();
	zem::CErrorChain* error = wrapper.setFontObject(fonts);
	if (fonts == nullptr || error != nullptr)
	{
		zem::CErrorChain::release(error);
		state.SkipWithError("font.base is missing");
		return false;
	}
	wrapper.setWidth(240.0);
	wrapper.setWrapped(true);
	wrapper.setAlignment(zem::CTextWrapper::kAlignLeft);
	return true;
}

void BM_TextWrapperLayoutThousandEntries(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	for (auto _ : state)
	{
		wrapper.clearParagraphs();
		for (int i = 0; i < kEntries; ++i)
			wrapper.addParagraph(entryText(i, 0));
		wrapper.updateLayout();
	}
	double width = 0.0;
	double height = 0.0;
	wrapper.getTextSize(width, height);
	state.counters["text_height"] = height;
}
BENCHMARK(BM_TextWrapperLayoutThousandEntries)->Unit(benchmark::kMillisecond);

void BM_TextWrapperChangeOneEntry(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	for (int i = 0; i < kEntries; ++i)
		wrapper.addParagraph(entryText(i, 0));
	wrapper.updateLayout();
	const std::int64_t parsedBefore = wrapper.parseCount;
	int variant = 0;
	for (auto _ : state)
	{
		variant = 1 - variant;
		wrapper.setParagraphText(kEntries / 2, entryText(kEntries / 2, variant));
		wrapper.updateLayout();
	}
	state.counters["parses_per_change"] =
		static_cast<double>(wrapper.parseCount - parsedBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextWrapperChangeOneEntry)->Unit(benchmark::kMicrosecond);

// One paragraph that is a single word of 2,000 and 20,000 characters in wrapped layout: the word
// cannot break, and finding that out costs each glyph no more than its own look
// (goal: grows with the word's length; 20,000 characters under 20 ms).
void BM_TextWrapperLayoutLongWord(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	zem::CString word;
	for (std::int64_t i = 0; i < state.range(0); ++i)
		word.append(i % 2 == 0 ? "x" : "y");
	for (auto _ : state)
	{
		wrapper.clearParagraphs();
		wrapper.addParagraph(word);
		wrapper.updateLayout();
	}
}
BENCHMARK(BM_TextWrapperLayoutLongWord)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A line of a pasted text, about 30 characters, different per line.
zem::CString pastedLine(int index)
{
	zem::CString text("Line ");
	text.append(zem::CString::fromInt(index, 6));
	text.append(" of the pasted text");
	return text;
}

// The text of `lines` lines as a copy of them puts it on the clipboard. The process keeps its
// clipboard to itself: nothing goes out to an X server.
void putLinesOnClipboard(int lines)
{
	zem::CPlatformClipboard::shared().setMode(zem::CPlatformClipboard::EMode::InProcess);
	zem::CString text;
	for (int i = 0; i < lines; ++i)
	{
		if (i > 0)
			text.append("\r\n");
		text.append(pastedLine(i));
	}
	zem::setClipboardText(text);
}

// The wrapper holds the paragraphs given, laid out, with the caret shown at the start.
void resetText(zem::CTextWrapper& wrapper, int lines)
{
	wrapper.clearParagraphs();
	if (lines == 0)
		wrapper.addParagraph(zem::CString());
	for (int i = 0; i < lines; ++i)
		wrapper.addParagraph(pastedLine(i));
	wrapper.updateLayout();
	wrapper.showCaret(false, false);
	wrapper.setCursorToOffset(0, 0, wrapper.caret, false, true, false);
	wrapper.collapseSelection(false);
}

void BM_TextWrapperPasteLines(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	const int lines = static_cast<int>(state.range(0));
	putLinesOnClipboard(lines);
	std::int64_t layouts = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		resetText(wrapper, 0);
		const std::int64_t before = wrapper.layoutCount;
		state.ResumeTiming();
		wrapper.paste();
		layouts += wrapper.layoutCount - before;
	}
	state.counters["paragraphs"] = wrapper.getParagraphCount();
	state.counters["layouts_per_edit"] = static_cast<double>(layouts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextWrapperPasteLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TextWrapperDeleteHalfOfLines(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	const int lines = static_cast<int>(state.range(0));
	std::int64_t layouts = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		resetText(wrapper, lines);
		zem::CTextCursor end;
		wrapper.setCursorToOffset(lines / 2, 0, end, false, false, false);
		wrapper.setSelectionEnd(end);
		const std::int64_t before = wrapper.layoutCount;
		state.ResumeTiming();
		wrapper.deleteSelection(false);
		layouts += wrapper.layoutCount - before;
	}
	state.counters["paragraphs"] = wrapper.getParagraphCount();
	state.counters["layouts_per_edit"] = static_cast<double>(layouts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextWrapperDeleteHalfOfLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TextWrapperUndoPaste(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	const int lines = static_cast<int>(state.range(0));
	putLinesOnClipboard(lines);
	std::int64_t layouts = 0;
	bool handled = false;
	for (auto _ : state)
	{
		state.PauseTiming();
		resetText(wrapper, lines);
		wrapper.setCursorToOffset(lines / 2, 4, wrapper.caret, false, true, false);
		wrapper.collapseSelection(false);
		wrapper.onKey(zem::kKeyPaste, false, false, handled);
		const std::int64_t before = wrapper.layoutCount;
		state.ResumeTiming();
		wrapper.onKey(zem::kKeyUndo, false, false, handled);
		layouts += wrapper.layoutCount - before;
	}
	state.counters["paragraphs"] = wrapper.getParagraphCount();
	state.counters["layouts_per_edit"] = static_cast<double>(layouts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextWrapperUndoPaste)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TextWrapperTypeIntoLongText(benchmark::State& state)
{
	CBenchOwner owner;
	zem::CTextWrapper wrapper(&owner);
	if (!setUp(state, wrapper))
		return;
	const int lines = static_cast<int>(state.range(0));
	const int middle = lines / 2;
	resetText(wrapper, lines);
	std::int64_t layouts = 0;
	int typed = 0;
	bool handled = false;
	for (auto _ : state)
	{
		// The typed paragraph is given its text back now and then, so that its length stays
		// that of a line.
		if (typed % 32 == 0)
		{
			state.PauseTiming();
			wrapper.setParagraphText(middle, pastedLine(middle));
			wrapper.setCursorToOffset(middle, 4, wrapper.caret, false, true, false);
			wrapper.collapseSelection(false);
			state.ResumeTiming();
		}
		const std::int64_t before = wrapper.layoutCount;
		wrapper.onKey('x', false, false, handled);
		layouts += wrapper.layoutCount - before;
		++typed;
	}
	state.counters["layouts_per_edit"] = static_cast<double>(layouts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextWrapperTypeIntoLongText)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
