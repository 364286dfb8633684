#pragma once

#include "Core/CTarget.h"
#include "UI/CTextView.h"
#include "UI/CURLOpener.h"

#include <ctime>

namespace zem {

// The note beside the update-check button: when the user last asked for the maker's
// version-check page ("(last checked on Dec 5, 2026)" from the title template with "%date%").
// "check" opens the page through the child ".url-opener", stamps today's date and keeps it in
// the local application data ("last-check-date"), which every later editor shows; when the
// page cannot be opened, the error window says why and the date stays as it was. Empty until
// the first check. Tag "ui:last-check-date". Main thread.
class CLastCheckDate : public CTextView
{
public:
	// A stored date longer than this is no date of ours.
	static constexpr int kMaxDateLength = 64;
	static constexpr const char* kStoreKey = "last-check-date";
	// The error window's title when the page cannot be opened.
	static constexpr const char* kFailureTitle = "Check for update";

	using CClock = std::time_t (*)();

	CLastCheckDate() = default;
	~CLastCheckDate() override;

	[[nodiscard]] CErrorChain* initChilds() override;
	// Main thread: asks the opener for the page, then stamps and stores the date; a page that
	// could not be asked for shows the error window instead.
	[[nodiscard]] virtual CErrorChain* onCheck(); ZEM_HANDLER_LINE(onCheck)

	// Shows the date in the title template; an empty date empties the title.
	[[nodiscard]] CErrorChain* updateTitle();

	// The template with every "%date%" replaced by the date.
	static CString fillTemplate(const CString& titleTemplate, const CString& date);
	// The C library's fixed local-time text of the moment as "Dec 5, 2026"; empty when the
	// text does not have its five fields.
	static CString formatDate(std::time_t moment);
	// A stored text as a date: printable and short. A failure says why.
	[[nodiscard]] static CErrorChain* checkStoredDate(const CString& text);

	CString date;
	CString titleTemplate;
	CTarget<CURLOpener*> urlOpener;
	// The system clock; tests set their own.
	CClock clock = &systemTime;

private:
	static std::time_t systemTime() { return std::time(nullptr); }
	// The stored date, or empty (logged) when what is stored is not one.
	void loadDate();
};

} // namespace zem
