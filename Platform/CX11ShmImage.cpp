/*
 * Builds an XImage whose pixels lie in a System V shared memory segment that the X server maps
 * too. attach works in a fixed order: image layout, segment, local mapping, server attach. It
 * returns at the first failure without cleaning up; create then deletes the object, and the
 * destructor releases only what was really made.
 */
#include "Platform/CX11ShmImage.h"

#include "Core/CZemMemAllocator.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <atomic>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace zem {

// Allocated apart from the image and kept until its end, because the XImage refers to this info
// for each put.
struct CX11ShmImage::CSegment
{
	XShmSegmentInfo info{};
	bool attached = false;
};

namespace {

// XShmAttach fails asynchronously (BadAccess from a server on another machine); the handler
// notes it while the attach is synced.
std::atomic<bool> attachFailed{false};

// Stands in for Xlib's default handler, which would end the process on this error.
int noteAttachError(Display*, XErrorEvent*)
{
	attachFailed = true;
	return 0;
}

} // namespace

CX11ShmImage* CX11ShmImage::create(Display* display, void* visual, int depth, int width, int height)
{
	if (display == nullptr || width <= 0 || height <= 0 || !XShmQueryExtension(display))
		return nullptr;
	auto* image = zemNew<CX11ShmImage>();
	if (!image->attach(display, visual, depth, width, height))
	{
		zemDelete(image);
		return nullptr;
	}
	return image;
}

bool CX11ShmImage::attach(Display* display, void* visual, int depth, int width, int height)
{
	m_display = display;
	m_segment = zemNew<CSegment>();
	XShmSegmentInfo& info = m_segment->info;
	info.shmid = -1;
	m_image = XShmCreateImage(display, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, nullptr, &info,
		static_cast<unsigned>(width), static_cast<unsigned>(height));
	// A width of 100 must give rows of exactly 400 bytes; padded rows are refused.
	if (m_image == nullptr || m_image->bits_per_pixel != 32 || m_image->bytes_per_line != width * 4)
		return false;
	const std::size_t bytes = static_cast<std::size_t>(m_image->bytes_per_line) * static_cast<std::size_t>(height);
	info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
	if (info.shmid < 0)
		return false;
	info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
	// Marked for removal at once: the segment goes away with the last detach, even after a crash.
	shmctl(info.shmid, IPC_RMID, nullptr);
	if (info.shmaddr == reinterpret_cast<char*>(-1))
	{
		// Cleared so that the destructor does not detach a mapping that was never made.
		info.shmaddr = nullptr;
		return false;
	}
	m_image->data = info.shmaddr;
	info.readOnly = False;

	// Errors of earlier requests reach the previous handler here; the second sync brings in the
	// attach's own before that handler returns.
	XSync(display, False);
	attachFailed = false;
	XErrorHandler previous = XSetErrorHandler(noteAttachError);
	const Bool sent = XShmAttach(display, &info);
	XSync(display, False);
	XSetErrorHandler(previous);
	m_segment->attached = sent && !attachFailed;
	return m_segment->attached;
}

CX11ShmImage::~CX11ShmImage()
{
	if (m_segment != nullptr)
	{
		XShmSegmentInfo& info = m_segment->info;
		if (m_segment->attached)
		{
			XShmDetach(m_display, &info);
			XSync(m_display, False);
		}
		if (info.shmaddr != nullptr)
			shmdt(info.shmaddr);
		zemDelete(m_segment);
	}
	if (m_image != nullptr)
	{
		// The pixels came from shmat and are unmapped by now, so XDestroyImage must not find them.
		m_image->data = nullptr;
		XDestroyImage(m_image);
	}
}

std::uint8_t* CX11ShmImage::data() const
{
	return reinterpret_cast<std::uint8_t*>(m_image->data);
}

void CX11ShmImage::put(unsigned long drawable, GC gc, int sourceX, int sourceY, int x, int y, int width, int height)
{
	// The final False asks for no completion event, which leaves syncing to the caller.
	XShmPutImage(m_display, drawable, gc, m_image, sourceX, sourceY, x, y, static_cast<unsigned>(width),
		static_cast<unsigned>(height), False);
}

} // namespace zem
