/*
 * Shows the current interface scale on a drop-down button and stores a newly chosen one. A choice
 * runs from onSelectScale into applyScale, which wraps the store in two window notifications
 * unless the host supplies a scale. The button is not touched on that path; it is refreshed by
 * updateButton when "scale" or "scale2" is set. The flag isSecondScale decides which attribute is
 * shown and which shared attribute is written, so both uses have to agree.
 */
#include "UI/Controls/CSelectorScale.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CValueList.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelectorScale");

CSelectorScale::~CSelectorScale()
{
	scaleAttribute2.reset();
	scaleAttribute.reset();
	dropdownButton.reset();
}

CErrorChain* CSelectorScale::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isSecondScale = false;
	return nullptr;
}

CErrorChain* CSelectorScale::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	dropdownButton.bind(this, CString(), CString(), nullptr, CString("dropdown-button-path"));
	scaleAttribute.bind(this, CString(), CString(), nullptr, CString("shared-attribute"));
	scaleAttribute2.bind(this, CString(), CString(), nullptr, CString("shared-attribute2"));
	return ZEM_PASS_UP_OBJ(updateButton(), getFullName());
}

CString CSelectorScale::formatTitle(double scale)
{
	return CString::fromInt(roundToInt32(scale * 100.0)) + "%";
}

CString CSelectorScale::formatScale(double scale)
{
	// The scale becomes a whole number of ten-thousandths first: 4/3 gives 13333 and then
	// "1.3333".
	return CString::fromFixed(roundToInt64(scale * 10000.0), 4);
}

// Finds the list item by its shown text, not by its factor, so a stored 1.3333 is rounded to
// "133%" and matches an item "133%;1.3333". When no item matches, the title is still updated and
// "selected-item" keeps its earlier value.
CErrorChain* CSelectorScale::updateButton()
{
	CButton* button = dropdownButton.get();
	if (button == nullptr)
		return nullptr;
	const CString title = formatTitle(getAttrDouble(isSecondScale ? "scale2" : "scale"));
	if (CErrorChain* error = button->setAttr(CString("title"), title, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	auto* titles = dynamic_cast<CValueList*>(findObject(CString(".ui-scale-titles")));
	if (titles == nullptr)
		return nullptr;
	const CStringList& values = titles->getValues();
	for (int i = 0; i < values.count(); ++i)
	{
		// Cutting at the last ";" leaves earlier ones in the shown part. An item without a
		// separator is passed over.
		const int at = values[i]->findLast(";");
		if (at >= 0 && values[i]->substring(0, at).equals(title))
			return ZEM_PASS_UP_OBJ(button->setAttrInt(CString("selected-item"), i, true), getFullName());
	}
	return nullptr;
}

bool CSelectorScale::hasHostScale() const
{
	const CObject* root = this;
	// "VisualScale" is read from the topmost object, so the parent chain is climbed to its end.
	while (root->getParent() != nullptr)
		root = root->getParent();
	const double host = root->getAttrDouble("VisualScale");
	// A relative test against zero: 0 > 0 is false, while a finite host scale such as 1.5 far
	// exceeds its own tiny fraction and passes.
	return std::fabs(host) > 2.2204461e-16 * std::fabs(host);
}

// Sends the mode to the open windows in turn and stops at the first one that fails; windows about
// to close are left out.
CErrorChain* CSelectorScale::updateWindowScales(std::int32_t mode)
{
	CWindowSharedData* shared = getSharedData();
	if (shared == nullptr)
		return nullptr;
	for (int i = 0; i < shared->windowCount(); ++i)
	{
		CWindowRenderer* window = shared->getWindow(i);
		if (window == nullptr || window->isClosePending)
			continue;
		CAttrMap params;
		params.findOrInsertCStr("mode")->value.setInt(mode);
		if (CErrorChain* error = window->runEvent(CString("update-window-scale"), params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CSelectorScale::applyScale(double scale)
{
	if (!std::isfinite(scale) || scale <= 0.0)
		return nullptr;
	CSharedAttribute* first = scaleAttribute.get();
	CSharedAttribute* second = scaleAttribute2.get();
	if (first == nullptr || second == nullptr)
		return nullptr;
	// Decided once, so that the notifications before and after the store depend on the same
	// answer.
	const bool isWindowsScaled = !hasHostScale();
	if (isWindowsScaled)
		if (CErrorChain* error = updateWindowScales(1))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	CSharedAttribute* active = isSecondScale ? second : first;
	if (CErrorChain* error = active->storeValue(formatScale(scale)))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return isWindowsScaled ? ZEM_PASS_UP_OBJ(updateWindowScales(2), getFullName()) : nullptr;
}

CErrorChain* CSelectorScale::onSelectScale(CAttrMap& params)
{
	CAttrValue* text = params.findValueCStr("text");
	if (text == nullptr)
		return nullptr;
	CStringList pieces;
	// "150%;1.5" splits into "150%" and "1.5"; the second piece is the factor, which applyScale
	// stores as "1.5000".
	text->getString().split(pieces, U';', true, true);
	if (pieces.count() != 2)
		return nullptr;
	bool ok = false;
	const double scale = pieces[1]->toDouble(&ok);
	// A factor that is no number would be stored as 0, which the window layout divides by.
	if (!ok)
		return nullptr;
	return ZEM_PASS_UP_OBJ(applyScale(scale), getFullName());
}

CErrorChain* CSelectorScale::attrScale(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateButton(), getFullName());
}

CErrorChain* CSelectorScale::attrScale2(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateButton(), getFullName());
}

CErrorChain* CSelectorScale::attrScaleUsesr(CAttrValue& /*value*/)
{
	// The flag is cleared first because both updateButton and applyScale choose their attribute by
	// it; "scale" is then shown and stored, not "scale2".
	isSecondScale = false;
	if (CErrorChain* error = updateButton())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(applyScale(getAttrDouble("scale")), getFullName());
}

} // namespace zem
