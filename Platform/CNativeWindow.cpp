#include "Platform/CNativeWindow.h"

#include "Platform/CKeyOwner.h"
#include "Platform/CNativeEventSink.h"

namespace zem {

CNativeWindow::~CNativeWindow()
{
	CKeyOwner::release(this);
}

void CNativeWindow::takeKeyFocus()
{
	CKeyOwner::set(this);
}

void CNativeWindow::releaseKeyFocus()
{
	CKeyOwner::release(this);
}

bool CNativeWindow::ownsKeys() const
{
	return CKeyOwner::get() == this;
}

void CNativeWindow::raise(const char* name, CAttrMap* params)
{
	if (m_sink != nullptr)
		m_sink->runNativeEvent(name, params);
}

void CNativeWindow::raiseCloseOnce()
{
	if (!m_needsCloseEvent || m_isCloseRaised)
		return;
	m_isCloseRaised = true;
	raise("close-window", nullptr);
}

void CNativeWindow::translate(const union _XEvent& event)
{
	if (m_sink != nullptr)
		m_translator.translate(event, *m_sink);
}

void CNativeWindow::translateKey(unsigned long keysym, unsigned int state)
{
	if (m_sink != nullptr)
		m_translator.translateKey(keysym, state, ownsKeys(), *m_sink);
}

} // namespace zem
