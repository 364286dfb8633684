#pragma once

#include "Core/CAppData.h"

namespace zem {

// Items shared by the vendor's products of one category: "<vendor>/<category>/".
class CAppDataGroup : public CAppData
{
public:
	CAppDataGroup(const CString& vendor, const CString& category);
};

} // namespace zem
