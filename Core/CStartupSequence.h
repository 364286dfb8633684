#pragma once

namespace zem {

// An ordered list of process-wide set-up steps: run creates them first to last, unwind destroys
// the ones that were created, last to first. The library's start-up is one such list; tests run
// their own lists, or the library's with an observer, without touching the process-wide one.
class CStartupSequence
{
public:
	using FStep = void (*)();

	// Either step may be null: the row is then created empty, or needs nothing at unload.
	struct CRow
	{
		const char* name;
		FStep create;
		FStep destroy;
	};

	enum class EPhase
	{
		Created,
		Destroyed
	};
	using FObserver = void (*)(void* context, int row, const CRow& entry, EPhase phase);

	constexpr CStartupSequence(const CRow* rows, int count) : m_rows(rows), m_count(count) {}
	CStartupSequence(const CStartupSequence&) = delete;
	CStartupSequence& operator=(const CStartupSequence&) = delete;

	// Told after each row's creation and after each row's destruction.
	void setObserver(FObserver observer, void* context);

	// Runs every row not yet created; a sequence that already ran does nothing.
	void run();
	// Destroys the created rows in reverse order; afterwards run may start again.
	void unwind();

	bool isRunning() const { return m_created > 0; }
	int createdCount() const { return m_created; }
	int count() const { return m_count; }
	const CRow& row(int index) const { return m_rows[index]; }

private:
	void report(int row, EPhase phase) const;

	const CRow* m_rows;
	int m_count;
	int m_created = 0;
	FObserver m_observer = nullptr;
	void* m_observerContext = nullptr;
};

} // namespace zem
