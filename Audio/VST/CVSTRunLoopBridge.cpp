#include "Audio/VST/CVSTRunLoopBridge.h"

#include "Platform/CMainLoop.h"

namespace zem {

using namespace vst;

namespace {

CVSTRunLoopBridge* bridge = nullptr;

} // namespace

CVSTRunLoopBridge::CVSTRunLoopBridge(IRunLoop* runLoop, CMainLoop* loop) : m_runLoop(runLoop), m_loop(loop)
{
	m_runLoop->addRef();
}

CVSTRunLoopBridge::~CVSTRunLoopBridge()
{
	m_runLoop->release();
}

bool CVSTRunLoopBridge::attach(FUnknown* source)
{
	if (bridge != nullptr)
	{
		++bridge->m_attachments;
		return true;
	}
	CMainLoop* loop = CMainLoop::main();
	if (source == nullptr || loop == nullptr || loop->wakeDescriptor() < 0)
		return false;
	void* found = nullptr;
	if (source->queryInterface(IRunLoop::iid.data(), &found) != kResultOk || found == nullptr)
		return false;
	auto* runLoop = static_cast<IRunLoop*>(found);
	auto* created = new CVSTRunLoopBridge(runLoop, loop);
	runLoop->release();
	bool registered = runLoop->registerEventHandler(created, loop->wakeDescriptor()) == kResultOk;
	if (registered && loop->timerDescriptor() >= 0)
		registered = runLoop->registerEventHandler(created, loop->timerDescriptor()) == kResultOk;
	if (!registered)
	{
		runLoop->unregisterEventHandler(created);
		created->release();
		return false;
	}
	bridge = created;
	// Work posted before the host watched the descriptors runs now.
	loop->processReady();
	return true;
}

void CVSTRunLoopBridge::detach()
{
	if (bridge == nullptr || --bridge->m_attachments > 0)
		return;
	CVSTRunLoopBridge* last = bridge;
	bridge = nullptr;
	last->m_runLoop->unregisterEventHandler(last);
	last->release();
}

bool CVSTRunLoopBridge::isAttached()
{
	return bridge != nullptr;
}

tresult CVSTRunLoopBridge::queryInterface(const char* iidBytes, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	if (FUnknown::iid.matches(iidBytes) || IEventHandler::iid.matches(iidBytes))
	{
		*obj = static_cast<IEventHandler*>(this);
		addReference();
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

void CVSTRunLoopBridge::onFDIsSet(int)
{
	m_loop->processReady();
}

} // namespace zem
