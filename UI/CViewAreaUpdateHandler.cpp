#include "UI/CViewAreaUpdateHandler.h"

namespace zem {

CErrorChain* CViewAreaUpdateHandler::handleViewAreaUpdate(const CAreaRect& /*total*/, const CAreaRect& /*clip*/)
{
	return nullptr;
}

} // namespace zem
