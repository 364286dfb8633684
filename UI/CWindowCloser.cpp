/*
 * Takes a vote among windows before they close. createQueue and addWindow fill a queue, startQueue
 * puts the question to its views, and the answers come back as events that markAnswer records and
 * checkQueue evaluates. An entry in m_queues means the vote is still open; a denial or the last
 * agreement removes it, so a late answer finds no queue and changes nothing.
 */
#include "UI/CWindowCloser.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CView.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowCloser");

namespace {

// Without a "queue-id" the result is 0, which createQueue does not give out.
void readAnswer(CAttrMap& params, std::int32_t& queueId, CString& window)
{
	CAttrValue* id = params.findValueCStr("queue-id");
	queueId = id != nullptr ? id->getInt() : 0;
	CAttrValue* name = params.findValueCStr("window");
	window = name != nullptr ? name->getString() : CString();
}

} // namespace

std::int32_t CWindowCloser::createQueue(const CString& requester)
{
	const std::int32_t id = m_nextQueueId++;
	m_queues[id].requester = requester;
	return id;
}

void CWindowCloser::addWindow(std::int32_t queueId, const CString& windowPath)
{
	CCloseQueue& queue = m_queues[queueId];
	// The three lists grow together: index i means the same window in each of them.
	queue.windows.add(windowPath);
	queue.answered.add(0);
	queue.confirmed.add(0);
}

CErrorChain* CWindowCloser::startQueue(std::int32_t queueId)
{
	const CCloseQueue* queue = m_queues.findValue(queueId);
	if (queue == nullptr)
		return nullptr;
	// The answers may complete or drop the queue inside the question's event, so the list
	// asked is a copy.
	const CStringList windows = queue->windows;
	CAttrMap question;
	question.findOrInsertCStr("queue-id")->value.setInt(queueId);
	question.findOrInsertCStr("window-closer")->value.setFromString(getFullName());
	for (const CString* path : windows)
	{
		CView* view = nullptr;
		if (CErrorChain* error = findObjectChecked(*path, view))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// Each view gets its own copy, so what one handler writes into it does not reach the next.
		CAttrMap params = question;
		if (CErrorChain* refused = view->runEvent(CString("pre-close-window"), params))
		{
			CErrorChain::release(refused);
			m_queues.erase(queueId);
			return nullptr;
		}
		// A denial given inside the event has erased the queue, so the remaining windows are not
		// asked.
		if (!m_queues.contains(queueId))
			return nullptr;
	}
	// With answers still missing this does nothing and a later confirmation completes the queue; a
	// queue without windows completes right here.
	return ZEM_PASS_UP_OBJ(checkQueue(queueId), getFullName());
}

CErrorChain* CWindowCloser::onConfirmCloseWindow(CAttrMap& params)
{
	std::int32_t queueId = 0;
	CString window;
	readAnswer(params, queueId, window);
	markAnswer(queueId, window, true);
	return ZEM_PASS_UP_OBJ(checkQueue(queueId), getFullName());
}

CErrorChain* CWindowCloser::onDenyCloseWindow(CAttrMap& params)
{
	std::int32_t queueId = 0;
	CString window;
	readAnswer(params, queueId, window);
	// Any denial drops the close: waiting for the windows before it to answer first could
	// leave the queue waiting for good.
	if (markAnswer(queueId, window, false))
		m_queues.erase(queueId);
	return nullptr;
}

bool CWindowCloser::markAnswer(std::int32_t queueId, const CString& windowPath, bool confirmed)
{
	CCloseQueue* queue = m_queues.findValue(queueId);
	if (queue == nullptr)
		return false;
	for (int i = 0; i < queue->windows.count(); ++i)
		if (*queue->windows[i] == windowPath)
		{
			queue->answered[i] = 1;
			queue->confirmed[i] = confirmed ? 1 : 0;
			return true;
		}
	return false;
}

CErrorChain* CWindowCloser::checkQueue(std::int32_t queueId)
{
	const CCloseQueue* queue = m_queues.findValue(queueId);
	if (queue == nullptr)
		return nullptr;
	for (int i = 0; i < queue->windows.count(); ++i)
		if (queue->answered[i] == 0 || queue->confirmed[i] == 0)
			return nullptr;
	CObject* requester = nullptr;
	if (CErrorChain* error = findObjectChecked(queue->requester, requester))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Erased before the event, so the requester's handler finds the vote already over; queue must
	// not be used from here on.
	m_queues.erase(queueId);
	return ZEM_PASS_UP_OBJ(requester->runEvent(CString("perform-close-window")), getFullName());
}

} // namespace zem
