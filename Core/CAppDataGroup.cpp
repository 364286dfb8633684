/*
 * Hands the base a vendor/category folder and no subfolder.
 */
#include "Core/CAppDataGroup.h"

namespace zem {

CAppDataGroup::CAppDataGroup(const CString& vendor, const CString& category)
	: CAppData(vendor + "/" + category + "/", CString(), "AppDataGroup_")
{
}

} // namespace zem
