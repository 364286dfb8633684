/*
 * Hands the base the vendor folder alone; category plays no part.
 */
#include "Core/CAppDataGlobal.h"

namespace zem {

CAppDataGlobal::CAppDataGlobal(const CString& vendor, const CString& /*category*/)
	: CAppData(vendor + "/", CString(), kGlobalKeyPrefix)
{
}

} // namespace zem
