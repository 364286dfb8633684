#pragma once

#include "Core/CAppData.h"

namespace zem {

// Items shared by every product of the vendor: "<vendor>/".
class CAppDataGlobal : public CAppData
{
public:
	CAppDataGlobal(const CString& vendor, const CString& category);
};

} // namespace zem
