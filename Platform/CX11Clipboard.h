#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zem {

// The X11 CLIPBOARD selection on a connection of our own. A service thread owns the
// connection: it answers other clients' requests while we own the selection and collects
// the replies to our own requests, so callers never wait longer than their timeout.
class CX11Clipboard
{
public:
	static constexpr int kDefaultTimeoutMs = 300;

	// Null display name: the DISPLAY environment variable. Waits at most timeoutMs for the
	// connection; a server that answers later is used from then on. Another selection than
	// CLIPBOARD keeps tests apart from each other and from the desktop.
	explicit CX11Clipboard(const char* displayName, int timeoutMs = kDefaultTimeoutMs,
		const char* selectionName = "CLIPBOARD");
	~CX11Clipboard();

	CX11Clipboard(const CX11Clipboard&) = delete;
	CX11Clipboard& operator=(const CX11Clipboard&) = delete;

	bool isConnected();
	// Takes ownership of the selection and serves utf8 from then on. False when not connected
	// or when the server has not confirmed the ownership within timeoutMs.
	bool setText(const std::string& utf8, int timeoutMs = kDefaultTimeoutMs);
	// The selection's text as UTF-8 (UTF8_STRING, else Latin-1 STRING converted).
	// False when not connected, nobody owns the selection, the owner refuses or is too slow.
	bool getText(std::string& utf8, int timeoutMs = kDefaultTimeoutMs);

private:
	enum class EState : uint8_t
	{
		Connecting,
		Connected,
		Failed
	};
	enum class ECommand : uint8_t
	{
		Idle,
		Own,
		Request
	};

	struct SConnection;

	void run(std::string displayName, std::string selectionName);
	bool openConnection(const std::string& displayName, const std::string& selectionName);
	void closeConnection();
	void serve();
	void runCommand();
	void handleEvent(const void* event);
	void answerRequest(const void* event);
	void acceptReply(const void* event);
	void finishRequest(bool ok, std::string text);
	void wake();

	std::mutex mMutex;
	std::condition_variable mChanged;
	EState mState = EState::Connecting;
	bool mStopping = false;

	// Guarded by mMutex: what the callers hand to the service thread and what it hands back.
	ECommand mCommand = ECommand::Idle;
	std::string mOwnedText;
	bool mOwned = false;
	uint64_t mRequestSerial = 0;
	uint64_t mAnsweredSerial = 0;
	bool mReplyOk = false;
	std::string mReplyText;

	// Service thread only.
	SConnection* mConnection = nullptr;
	int mWakePipe[2] = {-1, -1};
	std::thread mThread;
};

} // namespace zem
