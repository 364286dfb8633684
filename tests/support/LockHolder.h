#pragma once

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zem_test {

// A child process that holds the whole-file lock until released (a process-owned lock, which
// conflicts with the product's open-file locks like any other holder).
class LockHolder
{
public:
	explicit LockHolder(const std::string& path)
	{
		int ready[2];
		int release[2];
		if (pipe(ready) != 0 || pipe(release) != 0)
			return;
		mPid = fork();
		if (mPid == 0)
		{
			int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
			char status = file >= 0 && lockf(file, F_LOCK, 0) == 0 ? 'L' : 'E';
			(void)!write(ready[1], &status, 1);
			char unused;
			(void)!read(release[0], &unused, 1);
			_exit(0);
		}
		close(ready[1]);
		close(release[0]);
		mRelease = release[1];
		char status = 0;
		mLocked = read(ready[0], &status, 1) == 1 && status == 'L';
		close(ready[0]);
	}
	~LockHolder() { release(); }
	LockHolder(const LockHolder&) = delete;
	LockHolder& operator=(const LockHolder&) = delete;

	bool locked() const { return mLocked; }
	void release()
	{
		if (mRelease >= 0)
		{
			(void)!write(mRelease, "r", 1);
			close(mRelease);
			mRelease = -1;
		}
		if (mPid > 0)
		{
			waitpid(mPid, nullptr, 0);
			mPid = -1;
		}
	}

private:
	pid_t mPid = -1;
	int mRelease = -1;
	bool mLocked = false;
};

} // namespace zem_test
