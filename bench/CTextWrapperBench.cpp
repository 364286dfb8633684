// Text layout of a long list in the plug-in's "font.base": 1,000 entries of 20 characters laid
// out from nothing (goal: under 5 ms), and the cost of changing one entry afterwards, which
// parses that paragraph alone and places the lines again (goal: under 0.2 ms).
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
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

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
