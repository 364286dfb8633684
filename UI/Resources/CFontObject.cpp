/*
 * Loads a typeface's font files into a fixed table with one slot per style. Once the children
 * exist, the table is sized, then each child marked as a font style is matched by short name to
 * its slot. The object owns the fonts and deletes them with itself.
 */
#include "UI/Resources/CFontObject.h"

#include "Core/CErrorChain.h"
#include "Other/CFont.h"

ZEM_ERROR_SOURCE("UI/Resources/CFontObject");

namespace zem {

namespace {

// Same order as EStyle, because the position found here is used directly as the slot index.
const char* const kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

} // namespace

CFontObject::~CFontObject()
{
	for (int i = styles.count() - 1; i >= 0; --i)
		zemDelete(styles[i]);
}

int CFontObject::styleIndex(const CString& name)
{
	for (int i = 0; i < kStyleCount; ++i)
		if (name.equals(kStyleNames[i]))
			return i;
	return -1;
}

void CFontObject::makeStyleEntries()
{
	for (int i = styles.count() - 1; i >= kStyleCount; --i)
		zemDelete(styles[i]);
	const int old = styles.count() < kStyleCount ? styles.count() : kStyleCount;
	styles.setCount(kStyleCount);
	// Only new slots are nulled; fonts already in the first five stay, to be replaced later.
	for (int i = old; i < kStyleCount; ++i)
		styles[i] = nullptr;
}

CErrorChain* CFontObject::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	makeStyleEntries();
	for (int i = 0; i < getChildCount(); ++i)
	{
		const CObject* child = getChild(i);
		if (!child->getAttrBool("is-font-style"))
			continue;
		const CString name = child->getShortName();
		const int index = styleIndex(name);
		if (index < 0)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name);
		// With two children of the same style, the later one replaces the earlier font.
		zemDelete(styles[index]);
		// Stored before loading, so the destructor also frees a font whose load failed.
		styles[index] = zemNew<CFont>();
		if (CErrorChain* error = styles[index]->load(child->getAttrString("file")))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

} // namespace zem
