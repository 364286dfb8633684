#pragma once

#include <cstdint>

typedef struct _XDisplay Display;
typedef struct _XImage XImage;
typedef struct _XGC* GC;

namespace zem {

// A 32-bit image whose pixel memory is an MIT-SHM segment shared with the X server, so a
// present sends no pixel data over the connection. Main thread.
class CX11ShmImage
{
public:
	// Null when the server offers no shared memory (a remote display), the segment cannot be
	// made, or the visual does not store 32-bit pixels of width × 4 bytes per row.
	static CX11ShmImage* create(Display* display, void* visual, int depth, int width, int height);
	CX11ShmImage() = default;
	~CX11ShmImage();
	CX11ShmImage(const CX11ShmImage&) = delete;
	CX11ShmImage& operator=(const CX11ShmImage&) = delete;

	std::uint8_t* data() const;
	// Queues the copy; the caller syncs before it changes the pixels again.
	void put(unsigned long drawable, GC gc, int sourceX, int sourceY, int x, int y, int width, int height);

private:
	bool attach(Display* display, void* visual, int depth, int width, int height);

	Display* m_display = nullptr;
	XImage* m_image = nullptr;
	struct CSegment;
	CSegment* m_segment = nullptr;
};

} // namespace zem
