/*
 * Holds one image set loaded from a named resource and looks up single images in such sets by
 * object path and range name.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Other/CImageSet.h"

ZEM_ERROR_SOURCE("UI/Resources/CImageSetObject");

namespace zem {

CImageSetObject::~CImageSetObject()
{
	zemDelete(imageSet);
}

CErrorChain* CImageSetObject::attrFile(CAttrValue& value)
{
	if (isReadOnly())
		return nullptr;
	const CString& name = value.getString();
	if (name.isEmpty())
		return nullptr;
	// Loading goes into a separate set that replaces the current one only on success.
	CImageSet* loaded = zemNew<CImageSet>();
	if (CErrorChain* error = loaded->load(name))
	{
		zemDelete(loaded);
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	zemDelete(imageSet);
	imageSet = loaded;
	return nullptr;
}

CImage* findImageSetImage(const CString& path, const CString& name, bool fallbackToFirst)
{
	const CObject* shared = CObject::sharedObject();
	// The cast yields null both for an unknown path and for an object of another class, so one
	// check covers both.
	const auto* object = shared != nullptr ? dynamic_cast<const CImageSetObject*>(shared->findObject(path)) : nullptr;
	if (object == nullptr || object->imageSet == nullptr)
		return nullptr;
	const CImageSet& set = *object->imageSet;
	if (CImage* image = set.imageAt(set.findRange(name)))
		return image;
	// Reached only when the lookup gave no image; the count check keeps an empty set from being
	// indexed.
	return fallbackToFirst && set.images.count() > 0 ? set.images[0] : nullptr;
}

} // namespace zem
