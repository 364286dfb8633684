#include "UI/Controls/CLastCheckDate.h"

#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CURLOpener.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CLastCheckDate");

namespace {

constexpr const char* kDatePlaceholder = "%date%";
constexpr int kDatePlaceholderLength = 6;
// ctime's fields: weekday, month, day, time, year.
constexpr int kTimeFields = 5;
// ctime_r writes at most 26 bytes for a four-digit year.
constexpr int kTimeTextBytes = 64;

} // namespace

CLastCheckDate::~CLastCheckDate()
{
	urlOpener.reset();
}

CErrorChain* CLastCheckDate::initChilds()
{
	if (CErrorChain* error = CTextView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	urlOpener.bind(this, CString(".url-opener"), CString(), nullptr, CString());
	urlOpener.setRequired(true);
	titleTemplate = getAttrString("title");
	loadDate();
	if (CErrorChain* error = updateTitle())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CLastCheckDate::checkStoredDate(const CString& text)
{
	if (text.length() > kMaxDateLength)
		return ZEM_ERROR(nullptr, "@zemstr_CLastCheckDate_check_TooLong Stored last-check date of %1 characters is too long.",
			CString::fromInt(text.length()));
	for (int i = 0; i < text.length(); ++i)
	{
		const char32_t c = text.charAt(i);
		if (c < 0x20 || c == 0x7F)
			return ZEM_ERROR(nullptr, "@zemstr_CLastCheckDate_check_Control Stored last-check date holds a control character.");
	}
	return nullptr;
}

void CLastCheckDate::loadDate()
{
	date = CString();
	CAppData* store = CAppData::getLocalScope();
	if (store == nullptr)
		return;
	const CString key(kStoreKey);
	CString stored;
	if (CErrorChain* error = readAppDataString(*store, key, CString(), stored))
	{
		// The store logs it once and goes on as without the item; the file stays until the
		// next check replaces it.
		store->reportDamaged(key, ZEM_PASS_UP_OBJ(error, getFullName()));
		return;
	}
	if (CErrorChain* error = checkStoredDate(stored))
	{
		store->reportDamaged(key, ZEM_PASS_UP_OBJ(error, getFullName()));
		return;
	}
	date = stored;
}

CString CLastCheckDate::fillTemplate(const CString& titleTemplate, const CString& date)
{
	CString title = titleTemplate;
	int at = title.find(kDatePlaceholder, 0);
	while (at >= 0)
	{
		title.replace(at, kDatePlaceholderLength, date);
		// The date itself is not searched again.
		at = title.find(kDatePlaceholder, at + date.length());
	}
	return title;
}

CErrorChain* CLastCheckDate::updateTitle()
{
	const CString title = date.isEmpty() ? CString() : fillTemplate(titleTemplate, date);
	// The date comes from the store: literal text, never an attribute reference.
	if (CErrorChain* error = setAttrLiteral(CString("title"), title, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CString CLastCheckDate::formatDate(std::time_t moment)
{
	// ctime's text has English names whatever the locale: "Sat Dec  5 00:29:46 2026\n".
	char text[kTimeTextBytes] = {};
	if (ctime_r(&moment, text) == nullptr)
		return CString();
	CStringList fields;
	CString(text).split(fields, U' ', true, true);
	if (fields.count() != kTimeFields)
		return CString();
	CString result = *fields[1];
	result += " ";
	result += CString::fromInt(fields[2]->toInt(0));
	result += ", ";
	result += fields[4]->trimmed();
	return result;
}

CErrorChain* CLastCheckDate::onCheck()
{
	// The date says when the page was asked for: a request that never went out stamps none,
	// and the user learns why in the error window; the log keeps it too.
	CURLOpener* opener = urlOpener.getChecked();
	if (opener == nullptr)
		return nullptr;
	if (CErrorChain* error = opener->openUrl())
	{
		error = ZEM_PASS_UP_OBJ(error, getFullName());
		CErrorChain::log(error);
		showError(error, CString(kFailureTitle), true);
		return nullptr;
	}
	const CString today = formatDate(clock());
	if (!today.isEmpty())
	{
		date = today;
		if (CAppData* store = CAppData::getLocalScope())
			saveAppDataString(*store, CString(kStoreKey), date, this);
	}
	if (CErrorChain* error = updateTitle())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

} // namespace zem
