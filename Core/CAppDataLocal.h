#pragma once

#include "Core/CAppData.h"

namespace zem {

// Items of this product only: "<vendor>/<category>/<product>/", and "<product>/" beside the
// bundle as a last folder to read from.
class CAppDataLocal : public CAppData
{
public:
	CAppDataLocal(const CString& vendor, const CString& category, const CString& product);
};

} // namespace zem
