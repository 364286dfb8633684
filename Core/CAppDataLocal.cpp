/*
 * Gives the base a three-level folder and a product subfolder, both slash-terminated.
 */
#include "Core/CAppDataLocal.h"

namespace zem {

CAppDataLocal::CAppDataLocal(const CString& vendor, const CString& category, const CString& product)
	: CAppData(vendor + "/" + category + "/" + product + "/", product + "/", kLocalKeyPrefix)
{
}

} // namespace zem
