/*
 * Walks the children depth first and flattens their text into list entries, each call gathering
 * into its own buffer.
 */
#include "UI/ContentItems.h"

#include "Core/CObject.h"
#include "Core/CStringList.h"

namespace zem {

void collectContentItems(const CObject& owner, CStringList& items)
{
	CString pending;
	for (int i = 0; i < owner.getChildCount(); ++i)
	{
		const CObject& child = *owner.getChild(i);
		const CString& tag = child.getTag();
		if (tag.equals("content"))
			pending += child.getAttrString("value");
		else if (tag.equals("ui:textview-br"))
			pending += "[BR]";
		else if (tag.equals("ui:textview-p"))
		{
			// Children "a", a break, "b" and a paragraph with content "c" give one entry,
			// "a[BR]bc".
			pending += child.getAttrString("content");
			if (!pending.isEmpty())
			{
				items.add(pending);
				pending = CString();
			}
			// The loader bounds the nesting, so the recursion stays shallow.
			collectContentItems(child, items);
		}
	}
	if (!pending.isEmpty())
		items.add(pending);
}

} // namespace zem
