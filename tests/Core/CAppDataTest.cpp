/*
 * Exercises the scopes that keep small named items in memory and in files: where items are looked
 * up, how they are written, who is told, and what threads may do meanwhile. AppDataFolders points
 * a scope at a temp folder, text goes in through bytesOf and comes back through readValue, and
 * itemBytes builds the stored form so that files can be planted or compared without the scope.
 * RecordingListener notes the updates. The rename function of CReplacingFileWriter, the working
 * folder, the environment and the bundle folder belong to the whole process, so a test that
 * changes one of them puts it back.
 */
#include "Core/CAppData.h"

#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataListener.h"
#include "Core/CAppDataLocal.h"
#include "Core/CFileReader.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CSystem.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ResourceBlobs.h"
#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::folderEntries;
using zem_test::TempFolder;

namespace {

// Two codes that differ, so that a read can ask for an item under a code it was not stored with.
constexpr std::uint32_t kDstr = typeCode("dstr");
constexpr std::uint32_t kAdat = typeCode("adat");

CBuffer<std::uint8_t> bytesOf(const std::string& text)
{
	CBuffer<std::uint8_t> buffer;
	buffer.resize(static_cast<int>(text.size()));
	// Keeps memcpy away from the pointer of an empty buffer, which need not point at storage.
	if (!text.empty())
		std::memcpy(buffer.data(), text.data(), text.size());
	return buffer;
}

// The length comes from the buffer, so zero bytes inside a value survive the comparison.
std::string textOf(const CBuffer<std::uint8_t>& buffer)
{
	return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(buffer.size()));
}

// Packs a value the way a stored item looks: one compressed block marked with the code. A null
// result from the sink means success.
std::vector<std::uint8_t> itemBytes(const std::string& value, std::uint32_t code)
{
	CWriteSeqBuffer sink;
	EXPECT_EQ(sink.writeCompressedData(bytesOf(value), code), nullptr);
	CBuffer<std::uint8_t> bytes;
	sink.takeData(bytes);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Plants an item behind the scope's back: its cache does not learn of it, so only a reload can
// find it once the key is cached.
void writeItemFile(const std::string& path, const std::string& value, std::uint32_t code = kDstr)
{
	// The folder part ends with the last slash: "a/b/item" gives "a/b/". A failed ASSERT leaves
	// only this helper, and the calling test goes on.
	ASSERT_TRUE(CSystem::createFolders(CString(path.substr(0, path.rfind('/') + 1).c_str())));
	const std::vector<std::uint8_t> bytes = itemBytes(value, code);
	// The stream is a temporary, so the file is flushed and closed at the end of this statement,
	// before the scope reads it.
	std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Without reload the cache may answer; with reload the scope looks at its folders again.
std::string readValue(CAppData& store, const char* key, bool reload = false, std::uint32_t code = kDstr)
{
	// Filled beforehand, so that a read which leaves the buffer alone gives "stale" and is not
	// mistaken for one that found nothing and emptied it.
	CBuffer<std::uint8_t> value = bytesOf("stale");
	store.readData(CString(key), value, code, reload);
	return textOf(value);
}

class RecordingListener : public CAppDataListener<RecordingListener>
{
public:
	RecordingListener() : CAppDataListener<RecordingListener>(this) {}
	// Detaches here, while the lists and the hook still exist; the base destructor runs only after
	// they are gone.
	~RecordingListener() override { detach(); }

	void onUpdate(const CUpdateInfo* info) override
	{
		// Kept as a bare address to compare with, never followed.
		senders.push_back(info->sender);
		keys.push_back(info->key);
		// Runs inside the scope's notification, after the update is recorded, so a test can act at
		// that very moment.
		if (hook)
			hook();
	}

	std::vector<const void*> senders;
	std::vector<std::int64_t> keys;
	std::function<void()> hook;
};

// A scope whose folders lie in a temp folder: "bundle/" holds the plug-in, "prefs/" is the
// user's preferences folder.
class AppDataFolders
{
public:
	// The bundle folder starts empty. A test that wants the settings to live beside the plug-in
	// must create "Tembrix Settings" in it; otherwise the scope uses "prefs/".
	AppDataFolders()
	{
		CSystem::createFolders(tmp.string("bundle/"));
		CSystem::createFolders(tmp.string("prefs/"));
	}
	void use(CAppData& store) const { store.setBaseFolders(tmp.string("bundle/"), tmp.string("prefs/")); }
	std::string bundle(const std::string& rest = "") const { return tmp.file("bundle/" + rest); }
	std::string prefs(const std::string& rest = "") const { return tmp.file("prefs/" + rest); }

	TempFolder tmp;
};

// Reports failure and touches no file, which leaves the new content under its temporary name, as
// if the writer had ended just before the replacement.
bool failingRename(const CString&, const CString&) { return false; }

// A rename that waits until the test lets it go on (10 s at most, so that a fault fails the
// test instead of hanging it): the write is held inside its file work.
struct HeldRename
{
	// Guards both flags below; the condition variable signals a change of either.
	std::mutex mutex;
	std::condition_variable changed;
	bool entered = false;
	bool released = false;

	// The rename function is passed without an object, so the static rename() finds its state
	// through this single instance. The flags outlast a test and have to be reset before use.
	static HeldRename& instance()
	{
		static HeldRename held;
		return held;
	}
	static bool rename(const CString& from, const CString& to)
	{
		HeldRename& held = instance();
		{
			// The lock covers only the flags and the wait. It is dropped before the real rename,
			// so the file work does not run under it.
			std::unique_lock lock(held.mutex);
			held.entered = true;
			held.changed.notify_all();
			// Waiting gives the mutex back, which lets release() set the flag. After a timeout the
			// rename goes ahead all the same.
			held.changed.wait_for(lock, std::chrono::seconds(10), [&] { return held.released; });
		}
		return CSystem::renameFile(from, to);
	}
	// Works also when the rename was entered before this call, because the flag is tested first.
	// False means that no write got that far within the time limit.
	bool waitEntered()
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; });
	}
	void release()
	{
		std::lock_guard lock(mutex);
		released = true;
		changed.notify_all();
	}
};

} // namespace

// The global scope uses only the first name for its folder, the local one all three. Key numbers
// start at 1 in order of first use, and asking again does not use up a number.
TEST(CAppData, ScopesBuildTheirFoldersAndKeyNumbers)
{
	CAppDataGlobal global("Tembrix", "Audio Plug-Ins");
	CAppDataLocal local("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	EXPECT_TRUE(global.getFolder() == "Tembrix/");
	EXPECT_TRUE(global.getSubfolder().isEmpty());
	EXPECT_TRUE(global.getKeyPrefix() == "AppDataGlobal_");
	EXPECT_TRUE(local.getFolder() == "Tembrix/Audio Plug-Ins/Kesp Compressor/");
	EXPECT_TRUE(local.getSubfolder() == "Kesp Compressor/");
	EXPECT_TRUE(local.getKeyPrefix() == "AppDataLocal_");

	EXPECT_EQ(local.getKeyId(CString("a")), 1);
	EXPECT_EQ(local.getKeyId(CString("b")), 2);
	EXPECT_EQ(local.getKeyId(CString("c")), 3);
	EXPECT_EQ(local.getKeyId(CString("a")), 1);
	const CString name("b");
	// Listeners are matched through the same numbering, so the update key of "b" equals its key
	// number.
	EXPECT_EQ(local.getUpdateKey(&name), 2);
	// A key first seen by a read gets the next number too.
	AppDataFolders folders;
	folders.use(local);
	EXPECT_EQ(readValue(local, "d"), "");
	EXPECT_EQ(local.getKeyId(CString("d")), 4);
}

// Plants the item from the weakest place to the strongest, so each new file must win over those
// already there, then takes the files away again to see the weaker ones return.
TEST(CAppData, ReadFallsBackFromPrimaryToSecondaryToTertiaryToDefault)
{
	// Defaults are registered under the key prefix followed by the key, here "AppDataLocal_" and
	// "fallback-item".
	zem_test::registerBlob("AppDataLocal_fallback-item", itemBytes("default", kDstr));
	AppDataFolders folders;
	// These two folders decide the paths: the first makes the bundle the primary place and moves
	// the preferences to second, the other is the tertiary place.
	CSystem::createFolders(CString(folders.bundle("Tembrix Settings").c_str()));
	CSystem::createFolders(CString(folders.bundle("Kesp Compressor").c_str()));
	CAppDataLocal store("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(store);

	EXPECT_EQ(readValue(store, "fallback-item"), "default");
	EXPECT_TRUE(store.getPrimaryPath() == CString(folders.bundle("Tembrix Settings/Audio Plug-Ins/Kesp Compressor/").c_str()));
	EXPECT_TRUE(store.getSecondaryPath() == CString(folders.prefs("Tembrix/Audio Plug-Ins/Kesp Compressor/").c_str()));
	EXPECT_TRUE(store.getTertiaryPath() == CString(folders.bundle("Kesp Compressor/").c_str()));

	const std::string tertiary = folders.bundle("Kesp Compressor/fallback-item");
	const std::string secondary = folders.prefs("Tembrix/Audio Plug-Ins/Kesp Compressor/fallback-item");
	const std::string primary = folders.bundle("Tembrix Settings/Audio Plug-Ins/Kesp Compressor/fallback-item");
	writeItemFile(tertiary, "tertiary");
	EXPECT_EQ(readValue(store, "fallback-item"), "default") << "served from the cache without reload";
	EXPECT_EQ(readValue(store, "fallback-item", true), "tertiary");
	writeItemFile(secondary, "secondary");
	EXPECT_EQ(readValue(store, "fallback-item", true), "secondary");
	writeItemFile(primary, "primary");
	EXPECT_EQ(readValue(store, "fallback-item", true), "primary");

	// Writes go to the primary folder only.
	store.writeData(CString("fallback-item"), bytesOf("written"), nullptr, kDstr);
	EXPECT_EQ(readValue(store, "fallback-item", true), "written");
	// With the primary file gone, "secondary" comes back unchanged, so the write did not touch
	// that file.
	std::remove(primary.c_str());
	EXPECT_EQ(readValue(store, "fallback-item", true), "secondary");
	std::remove(secondary.c_str());
	std::remove(tertiary.c_str());
	EXPECT_EQ(readValue(store, "fallback-item", true), "default");
}

// With no settings folder in the bundle, the preferences folder itself becomes the primary place,
// and the other two paths stay empty.
TEST(CAppData, WithoutSettingsFolderUsesPreferencesFolder)
{
	AppDataFolders folders;
	CAppDataGlobal store("Tembrix", "Audio Plug-Ins");
	folders.use(store);
	store.writeData(CString("colour"), bytesOf("teal"), nullptr, kAdat);
	EXPECT_TRUE(store.isWritable());
	EXPECT_TRUE(store.getSecondaryPath().isEmpty());
	EXPECT_TRUE(store.getTertiaryPath().isEmpty());

	// The file is exactly one zlib block with the caller's code, named as the key.
	const std::string path = folders.prefs("Tembrix/colour");
	// Compared byte for byte, so anything stored before or after the block would fail the test.
	const std::vector<std::uint8_t> expected = itemBytes("teal", kAdat);
	EXPECT_EQ(folders.tmp.read("prefs/Tembrix/colour"), std::string(expected.begin(), expected.end()));
	CFileReader file;
	ASSERT_EQ(file.open(CString(path.c_str())), nullptr);
	CBuffer<std::uint8_t> back;
	ASSERT_EQ(file.readCompressedData(back, kAdat), nullptr);
	EXPECT_EQ(textOf(back), "teal");
	// The writer goes through a temporary file; one left behind would be a second entry here.
	EXPECT_EQ(folderEntries(folders.prefs("Tembrix")), std::vector<std::string>{"colour"}) << "no temporary file left";

	// Another scope object on the same folder finds it on disk.
	CAppDataGlobal other("Tembrix", "Audio Plug-Ins");
	// This scope has an empty cache, so even a read without reload has to go to the file.
	folders.use(other);
	EXPECT_EQ(readValue(other, "colour", false, kAdat), "teal");
}

TEST(CAppData, TypeCodesAndCache)
{
	zem_test::registerBlob("AppDataLocal_coded-item", itemBytes("default", kDstr));
	AppDataFolders folders;
	CAppDataLocal store("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(store);

	// Puts the default into the cache under the first code, which the mismatched reads below then
	// meet.
	EXPECT_EQ(readValue(store, "coded-item"), "default");
	EXPECT_EQ(readValue(store, "coded-item", false, kAdat), "") << "cached item of another code";
	EXPECT_EQ(readValue(store, "coded-item", true, kAdat), "") << "stored item of another code";
	EXPECT_EQ(readValue(store, "coded-item"), "default") << "cache unchanged by the mismatch";

	store.writeData(CString("coded-item"), bytesOf("mine"), nullptr, kDstr);
	EXPECT_EQ(readValue(store, "coded-item"), "mine");
	// A damaged file gives the cached bytes on reload.
	folders.tmp.write("prefs/Tembrix/Audio Plug-Ins/Kesp Compressor/coded-item", "not a block");
	EXPECT_EQ(readValue(store, "coded-item", true), "mine");

	// Reload after the file is gone: the default when there is one, else the cached bytes.
	std::remove(folders.prefs("Tembrix/Audio Plug-Ins/Kesp Compressor/coded-item").c_str());
	// The cache still held "mine" at this point, yet the registered default wins over it.
	EXPECT_EQ(readValue(store, "coded-item", true), "default");
	// No default is registered for this key, so after the file is removed only the cache can
	// supply the value.
	store.writeData(CString("no-default"), bytesOf("kept"), nullptr, kDstr);
	std::remove(folders.prefs("Tembrix/Audio Plug-Ins/Kesp Compressor/no-default").c_str());
	EXPECT_EQ(readValue(store, "no-default", true), "kept");
	EXPECT_EQ(readValue(store, "never-stored", true), "");
}

TEST(CAppData, DefaultsComeFromTheRegistryOnly)
{
	AppDataFolders folders;
	// The working folder is the test's own for the moment: files of the keys' names lie there.
	const std::string savedFolder = zem_test::utf8Of(CSystem::getCurrentFolder());
	// Relative paths now lead into the temp folder. The old folder was noted first, as it cannot
	// be asked for afterwards.
	ASSERT_EQ(::chdir(folders.tmp.path().c_str()), 0);
	CAppData store(CString("Tembrix/"), CString(), CString("AppDataTest_"));
	// No preferences folder: nothing may be read from or written to the working folder.
	store.setBaseFolders(CString(), CString());
	// One file bears the registry name and one the bare key, so a lookup that took either for a
	// relative path would find content and fail the test.
	writeItemFile(folders.tmp.file("AppDataTest_loose"), "from working folder");
	writeItemFile(folders.tmp.file("loose"), "from working folder");
	EXPECT_EQ(readValue(store, "loose"), "");
	// With no base folder the write has nowhere to go: it leaves the scope not writable, and the
	// reload that follows finds nothing cached.
	store.writeData(CString("loose"), bytesOf("x"), nullptr, kDstr);
	EXPECT_FALSE(store.isWritable());
	EXPECT_EQ(readValue(store, "loose", true), "");
	EXPECT_EQ(::chdir(savedFolder.c_str()), 0);
}

ZEM_THREAD_TEST(CAppData, ListenersAreToldAfterTheLockIsReleased)
{
	AppDataFolders folders;
	CAppDataLocal store("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(store);
	RecordingListener writer;
	RecordingListener reader;
	RecordingListener elsewhere;
	writer.attach(&store, CString("scale"));
	reader.attach(&store, CString("scale"));
	elsewhere.attach(&store, CString("other"));

	// Another thread reads the same key from inside the callback: it would wait forever if
	// the scope were still locked by the writing thread.
	// A read that does wait fails the test and ends once the write lets go of the lock.
	bool readInTime = false;
	std::string seen;
	std::thread readerThread;
	// Starts the reader from within the notification and waits only for a limited time, so the
	// callback returns even when the read is blocked.
	reader.hook = [&] {
		std::promise<void> read;
		std::future<void> done = read.get_future();
		// The promise moves into the thread because the hook may time out and return first, which
		// would destroy a promise that stayed local. What is captured by reference lives until the
		// join below.
		readerThread = std::thread([&, read = std::move(read)]() mutable {
			seen = readValue(store, "scale");
			read.set_value();
		});
		readInTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	};
	store.writeData(CString("scale"), bytesOf("1.5"), &writer, kDstr);
	// Joined after the write has returned, not in the hook: there, a reader waiting for the
	// scope's lock would never finish.
	readerThread.join();
	// Removed so that the second write below only records and starts no further thread.
	reader.hook = nullptr;
	EXPECT_TRUE(readInTime);
	EXPECT_EQ(seen, "1.5");
	const std::int64_t key = store.getKeyId(CString("scale"));
	// The sender is passed along as a label and is not left out of the notification.
	EXPECT_EQ(writer.senders, std::vector<const void*>{&writer}) << "the writer's own listener too";
	EXPECT_EQ(reader.keys, std::vector<std::int64_t>{key});
	EXPECT_TRUE(elsewhere.keys.empty());

	// The same value again is written and told again.
	store.writeData(CString("scale"), bytesOf("1.5"), &writer, kDstr);
	EXPECT_EQ(writer.senders.size(), 2u);
}

TEST(CAppData, KilledWriterLeavesTheOldValue)
{
	AppDataFolders folders;
	CAppDataLocal store("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(store);
	RecordingListener listener;
	listener.attach(&store, CString("routing"));
	store.writeData(CString("routing"), bytesOf("old"), nullptr, kDstr);
	// Sets the baseline: one update for the first write, so a count that is still one after the
	// failed write means nothing was told.
	ASSERT_EQ(listener.keys.size(), 1u);

	CReplacingFileWriter::setRenameFunction(failingRename);
	store.writeData(CString("routing"), bytesOf("new"), nullptr, kDstr);
	// Null brings back the usual rename. It is restored at once, so that only the one write fails.
	CReplacingFileWriter::setRenameFunction(nullptr);

	EXPECT_EQ(listener.keys.size(), 1u) << "a failed write notifies nobody";
	EXPECT_EQ(readValue(store, "routing"), "old") << "cache";
	EXPECT_EQ(readValue(store, "routing", true), "old") << "file";
	const std::string folder = folders.prefs("Tembrix/Audio Plug-Ins/Kesp Compressor");
	// The temporary file of the failed write has to be gone as well.
	EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"routing"});

	// A scope with nothing cached shows what a new process would find on disk.
	CAppDataLocal fresh("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(fresh);
	EXPECT_EQ(readValue(fresh, "routing"), "old");
}

// Storing a file syncs it twice (tens of milliseconds on a busy disk): reads of the scope go
// on meanwhile.
ZEM_THREAD_TEST(CAppData, ConcurrentReadsGoOnWhileAFileIsStored)
{
	AppDataFolders folders;
	CAppDataLocal store("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(store);
	// Stored before the rename is replaced, so this write is not held.
	store.writeData(CString("ratio"), bytesOf("4:1"), nullptr, kDstr);

	HeldRename& held = HeldRename::instance();
	// Left over from an earlier run in the same process, these flags would let the write pass
	// unheld.
	held.entered = false;
	held.released = false;
	CReplacingFileWriter::setRenameFunction(HeldRename::rename);
	std::thread writerThread([&] { store.writeData(CString("knee"), bytesOf("6 dB"), nullptr, kDstr); });
	// From here on the writer is known to be inside its file work, so the read that follows truly
	// overlaps it.
	ASSERT_TRUE(held.waitEntered());
	std::promise<std::string> read;
	std::future<std::string> seen = read.get_future();
	// Reload makes the read go to the file; an answer from the cache alone would prove less.
	std::thread readerThread([&] { read.set_value(readValue(store, "ratio", true)); });
	// Noted before the release, since afterwards a blocked read would finish too and look like
	// success.
	const bool readInTime = seen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	held.release();
	writerThread.join();
	readerThread.join();
	// Put back only after the writer has ended, so the function is not swapped under a running
	// write.
	CReplacingFileWriter::setRenameFunction(nullptr);

	EXPECT_TRUE(readInTime);
	EXPECT_EQ(seen.get(), "4:1");
	EXPECT_EQ(readValue(store, "knee"), "6 dB");
}

TEST(CAppData, BadKeysAreRefused)
{
	AppDataFolders folders;
	CAppDataGlobal store("Tembrix", "Audio Plug-Ins");
	folders.use(store);
	// One good item makes the folder exist, so the listings at the end have something to be
	// compared with.
	store.writeData(CString("fine"), bytesOf("ok"), nullptr, kDstr);
	CString withNul("ab");
	// Grows the text to three bytes and then zeroes the second: the key has length 3, but reads as
	// "a" wherever a terminator ends it.
	withNul.setLength(3, true);
	static_cast<std::uint8_t*>(withNul.narrowChars())[1] = 0;
	// Besides empty names and both kinds of slash, two dots in a row are refused even inside a
	// name, as in "x..y".
	const CString badKeys[] = {CString(""), CString("."), CString(".."), CString("../escape"), CString("a/b"),
		CString("/abs"), CString("a\\b"), CString("x..y"), withNul};
	RecordingListener listener;
	for (const CString& key : badKeys)
	{
		EXPECT_FALSE(CAppData::isValidKey(key)) << zem_test::utf8Of(key);
		// Listens under the refused key itself, so an update for the refused write would be
		// recorded.
		listener.attach(&store, key);
		store.writeData(key, bytesOf("bad"), nullptr, kDstr);
		CBuffer<std::uint8_t> value = bytesOf("stale");
		store.readData(key, value, kDstr, true);
		EXPECT_EQ(value.size(), 0);
	}
	EXPECT_TRUE(listener.keys.empty());
	EXPECT_EQ(folderEntries(folders.prefs("Tembrix")), std::vector<std::string>{"fine"});
	// "../escape" from the folder "prefs/Tembrix/" would land in "prefs/", so that folder is
	// listed too.
	EXPECT_EQ(folderEntries(folders.prefs()), std::vector<std::string>{"Tembrix"});
	EXPECT_TRUE(CAppData::isValidKey(CString("uicolor-name")));
	// A single leading dot is allowed; only the names "." and those containing ".." are refused
	// for their dots.
	EXPECT_TRUE(CAppData::isValidKey(CString(".hidden-but-fine")));
}

TEST(CAppData, UncreatableFolderMakesWritesNoOps)
{
	AppDataFolders folders;
	folders.tmp.write("blocker", "a file where the folder should be");
	CAppDataGlobal store("Tembrix", "Audio Plug-Ins");
	// The base path names a plain file, so the folder "blocker/Tembrix/" cannot be made beneath
	// it.
	store.setBaseFolders(CString(), folders.tmp.string("blocker/"));
	RecordingListener listener;
	listener.attach(&store, CString("item"));
	store.writeData(CString("item"), bytesOf("lost"), nullptr, kDstr);
	EXPECT_FALSE(store.isWritable());
	EXPECT_TRUE(listener.keys.empty());
	EXPECT_EQ(readValue(store, "item"), "") << "nothing cached";
}

TEST(CAppData, ProcessScopesUseTheConfigFolder)
{
	TempFolder config;
	const char* old = std::getenv("XDG_CONFIG_HOME");
	// Copied before setenv, which may invalidate the text that getenv pointed to. Later the old
	// pointer is only compared with null.
	const std::string saved = old != nullptr ? old : "";
	setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
	const CString savedBundle = CSystem::bundleFolder;
	// Without a bundle folder the scopes cannot pick settings beside the plug-in and have to use
	// the config folder.
	CSystem::bundleFolder = CString();

	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	ASSERT_NE(CAppData::getLocalScope(), nullptr);
	EXPECT_TRUE(CAppData::getGroupScope()->getFolder() == "Tembrix/Audio Plug-Ins/");
	CAppData::getGlobalScope()->writeData(CString("fps"), bytesOf("40"), nullptr, kDstr);
	EXPECT_TRUE(CSystem::fileExists(config.string("Tembrix/fps")));
	// The scopes go before the environment is put back, and their getters return null from then
	// on.
	CAppData::destroyScopes();
	EXPECT_EQ(CAppData::getGlobalScope(), nullptr);

	CSystem::bundleFolder = savedBundle;
	// A variable that was not set is removed again rather than left empty, as the two can mean
	// different things to a reader.
	if (old != nullptr)
		setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_HOME");
}

// The two values differ in letter and length, so a cut or mixed file equals neither of them.
ZEM_THREAD_TEST(CAppData, ConcurrentWritersLeaveAWholeValue)
{
	AppDataFolders folders;
	CAppDataLocal store("Tembrix", "Audio Plug-Ins", "Kesp Compressor");
	folders.use(store);
	RecordingListener listener;
	listener.attach(&store, CString("shared"));
	const std::string a(3000, 'a');
	const std::string b(5000, 'b');
	auto writeMany = [&](const std::string& value) {
		for (int i = 0; i < 20; ++i)
			store.writeData(CString("shared"), bytesOf(value), nullptr, kDstr);
	};
	std::thread first(writeMany, a);
	std::thread second(writeMany, b);
	for (int i = 0; i < 20; ++i)
	{
		const std::string value = readValue(store, "shared", true);
		// Empty is allowed because a read may come before the first write is stored.
		EXPECT_TRUE(value.empty() || value == a || value == b);
	}
	first.join();
	second.join();
	// Two writers of 20 writes each: an update is told for each write, also when the value is the
	// same as before.
	EXPECT_EQ(listener.keys.size(), 40u);
	// Which writer comes last is left to the scheduler, so either value is right as long as it is
	// whole.
	const std::string last = readValue(store, "shared", true);
	EXPECT_TRUE(last == a || last == b);
	EXPECT_EQ(folderEntries(folders.prefs("Tembrix/Audio Plug-Ins/Kesp Compressor")), std::vector<std::string>{"shared"});
}

} // namespace
} // namespace ZEM_UNITY_ID
