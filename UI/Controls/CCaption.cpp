#include "UI/Controls/CCaption.h"

namespace zem {

namespace {

std::int32_t alignment(CAttrValue& value, const char* far)
{
	const CString& text = value.getString();
	if (text == far)
		return 1;
	return text == "center" ? 0 : -1;
}

} // namespace

CErrorChain* CCaption::attrTextAlignment(CAttrValue& value)
{
	m_textAlignment = alignment(value, "right");
	return nullptr;
}

CErrorChain* CCaption::attrTextAlignmentV(CAttrValue& value)
{
	m_textAlignmentV = alignment(value, "bottom");
	return nullptr;
}

} // namespace zem
