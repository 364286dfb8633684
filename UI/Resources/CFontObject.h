#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zem {

class CFont;

// The fonts of one typeface (tag "font"), declared by children whose "is-font-style" is true:
// a child's short name is the style, its "file" the font file. Text views find the object by
// path and read `styles`. Main thread.
class CFontObject : public CObject
{
public:
	enum EStyle : int
	{
		kBold = 0,
		kBoldItalic = 1,
		kItalic = 2,
		kRegular = 3,
		kSuperscript = 4,
		kStyleCount = 5
	};

	CFontObject() = default;
	~CFontObject() override;

	// Loads every style file once the children exist; an unknown style name or an unreadable
	// file stops here, keeping the styles loaded so far.
	[[nodiscard]] CErrorChain* initChilds() override;

	// The index of a style name, -1 for none (case matters).
	static int styleIndex(const CString& name);
	CFont* style(int index) const { return index >= 0 && index < styles.count() ? styles[index] : nullptr; }

	// Exactly kStyleCount entries after initialisation; null where the typeface has no file.
	CArray<CFont*> styles;

private:
	void makeStyleEntries();
};

} // namespace zem
