#include "UI/CDynListWhatsNew.h"

#include "Core/CStringList.h"
#include "Core/CSystem.h"
#include "UI/ListItemText.h"

namespace zem {

void CDynListWhatsNew::getItems(std::int32_t /*listId*/, CStringList& items)
{
	items.clear();
	const CObject* shared = CObject::sharedObject();
	if (shared == nullptr)
		return;
	for (int i = 0; i < shared->getChildCount(); ++i)
	{
		const CObject* release = shared->getChild(i);
		if (!matchWildcardWN(release->getShortName(), "whatsnew*", 0))
			continue;
		// The rule goes by the position among all children, not by the releases found so far.
		if (i != 0)
			items.add(kListSeparatorItem);
		items.add(CString("[B]Version ") + release->getAttrString("version") + ", " + release->getAttrString("date") + "[/B]");
		for (int g = 0; g < release->getChildCount(); ++g)
		{
			const CObject* group = release->getChild(g);
			for (int l = 0; l < group->getChildCount(); ++l)
				items.add(CString("[IMG=is.button#DynListCircle:ListItemMarker] ") + group->getChild(l)->getAttrString("value"));
		}
	}
}

} // namespace zem
