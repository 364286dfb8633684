#include "Core/CReplacingFileWriter.h"

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CSystem.h"

#include <atomic>
#include <string>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

ZEM_ERROR_SOURCE("Core/CReplacingFileWriter");

namespace {

std::atomic<CReplacingFileWriter::CRenameFunction> renameFunction{nullptr};
std::atomic<std::uint32_t> temporaryCounter{0};

// Folder part of a path with its '/', or empty for a bare name.
CString folderOf(const CString& path)
{
	const int slash = path.findLast("/");
	return slash >= 0 ? path.substring(0, slash + 1) : CString();
}

// The rename itself is only durable once the folder's entry is on the device too.
void syncFolder(const CString& folder)
{
	CBuffer<std::uint8_t> utf8;
	(folder.isEmpty() ? CString(".") : folder).toUTF8(utf8);
	const int descriptor = ::open(reinterpret_cast<const char*>(utf8.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (descriptor < 0)
		return;
	::fsync(descriptor);
	::close(descriptor);
}

std::string bytesOf(const CString& path)
{
	CBuffer<std::uint8_t> utf8;
	path.toUTF8(utf8);
	return std::string(reinterpret_cast<const char*>(utf8.data()));
}

// The file a path finally names: symbolic links are followed, also dangling ones (the new
// file is then created where the link points). A user who keeps a settings file as a link
// among their dotfiles keeps the link. False for a loop of links.
bool followLinks(const CString& path, CString& target)
{
	constexpr int kMaxLinks = 40; // the kernel's own limit
	target = path;
	for (int step = 0; step < kMaxLinks; ++step)
	{
		const std::string bytes = bytesOf(target);
		struct stat status{};
		if (::lstat(bytes.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
			return true;
		char linkText[4096];
		const ssize_t length = ::readlink(bytes.c_str(), linkText, sizeof(linkText) - 1);
		if (length <= 0)
			return true; // the rename then reports what is wrong with it
		linkText[length] = 0;
		CString next;
		next.assignUTF8(linkText);
		target = linkText[0] == '/' ? next : folderOf(target) + next;
	}
	return false;
}

// The new file takes over the mode of the one it replaces, and its owner where the system
// permits (not for an ordinary user writing someone else's file: the user then owns it).
void keepModeAndOwner(const CString& replaced, int descriptor)
{
	struct stat status{};
	if (::stat(bytesOf(replaced).c_str(), &status) != 0)
		return;
	::fchmod(descriptor, status.st_mode & 07777);
	if (::fchown(descriptor, status.st_uid, status.st_gid) != 0)
		(void)!::fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
}

} // namespace

CReplacingFileWriter::~CReplacingFileWriter() { discard(); }

void CReplacingFileWriter::setRenameFunction(CRenameFunction function)
{
	renameFunction.store(function, std::memory_order_release);
}

// Hidden, and unique per process and per writer, so two writers never share one.
CString CReplacingFileWriter::makeTemporaryPath() const
{
	const int slash = m_targetPath.findLast("/");
	const CString name = m_targetPath.substring(slash + 1);
	return folderOf(m_targetPath) + "." + name + ".tmp-" + CString::fromInt(static_cast<std::int32_t>(::getpid())) + "-" +
		CString::fromInt64(temporaryCounter.fetch_add(1, std::memory_order_relaxed));
}

CErrorChain* CReplacingFileWriter::open(const CString& path)
{
	discard();
	m_path = path.replaceChar('\\', '/');
	if (!followLinks(m_path, m_targetPath))
		return ZEM_ERROR(nullptr, "@zemstr_CReplacingFileWriter_open_LinkLoopError Unable to replace file '%1' (error %2).",
			m_path, CString::fromInt(ELOOP));
	m_temporaryPath = makeTemporaryPath();
	if (CErrorChain* error = m_file.open(m_temporaryPath))
	{
		m_temporaryPath = CString();
		return ZEM_PASS_UP(error);
	}
	keepModeAndOwner(m_targetPath, m_file.descriptor());
	return nullptr;
}

CErrorChain* CReplacingFileWriter::write(const void* source, std::int32_t count)
{
	if (!m_file.isOpen())
		return ZEM_ERROR(nullptr, "@zemstr_CReplacingFileWriter_write_NotOpen File '%1' is not open for writing.", m_path);
	if (CErrorChain* error = m_file.write(source, count))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CReplacingFileWriter::commit()
{
	if (!m_file.isOpen())
		return ZEM_ERROR(nullptr, "@zemstr_CReplacingFileWriter_write_NotOpen File '%1' is not open for writing.", m_path);
	CErrorChain* error = m_file.flush();
	if (error == nullptr)
		error = m_file.close();
	if (error != nullptr)
	{
		discard();
		return ZEM_PASS_UP(error);
	}
	CRenameFunction rename = renameFunction.load(std::memory_order_acquire);
	const bool renamed = rename != nullptr ? rename(m_temporaryPath, m_targetPath) : CSystem::renameFile(m_temporaryPath, m_targetPath);
	if (!renamed)
	{
		const int code = errno;
		discard();
		return ZEM_ERROR(nullptr, "@zemstr_CReplacingFileWriter_commit_RenameError Unable to replace file '%1' (error %2).",
			m_path, CString::fromInt(code));
	}
	syncFolder(folderOf(m_targetPath));
	m_temporaryPath = CString();
	return nullptr;
}

void CReplacingFileWriter::discard()
{
	CErrorChain::release(m_file.close());
	if (!m_temporaryPath.isEmpty())
		CSystem::deleteFile(m_temporaryPath);
	m_temporaryPath = CString();
}

} // namespace zem
