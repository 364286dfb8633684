#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"

namespace zem {

class CImage;
class CImageSet;

// One image set (tag "imageset"), loaded from the resource its "file" names while the shared
// tree is built. Views and the text markup find it by path. Main thread.
class CImageSetObject : public CObject
{
public:
	CImageSetObject() = default;
	~CImageSetObject() override;

	// Loads the set; does nothing once the object is read-only or for an empty name. A failed
	// load keeps the previous set.
	[[nodiscard]] virtual CErrorChain* attrFile(CAttrValue& value); ZEM_HANDLER_LINE(attrFile)

	CImageSet* imageSet = nullptr;
};

// The image of the named range of the image-set object at the path (from the shared object):
// null without object, set or image. With fallbackToFirst, a missing image gives entry 0
// (which may be null). A range name the set lacks is logged and reads as index 0.
CImage* findImageSetImage(const CString& path, const CString& name, bool fallbackToFirst);

} // namespace zem
