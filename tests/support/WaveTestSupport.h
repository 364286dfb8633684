#pragma once

#include "Core/CErrorChain.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem::test {

// Positioned input stream over bytes in memory. Reads beyond the end fail, as a file's do;
// a read limit makes every read fail once it would pass that offset (a failing disk).
class CTestMemoryStream : public CPosInputStream
{
public:
	explicit CTestMemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override;
	[[nodiscard]] CErrorChain* getPosition(std::int64_t* position) override;
	[[nodiscard]] CErrorChain* setPosition(std::int64_t position) override;
	[[nodiscard]] CErrorChain* getSize(std::int64_t* size) override;

	void setReadLimit(std::int64_t limit) { m_readLimit = limit; }
	int readCalls() const { return m_readCalls; }
	std::int64_t lastReadBytes() const { return m_lastReadBytes; }

private:
	std::vector<std::uint8_t> m_bytes;
	std::int64_t m_position = 0;
	std::int64_t m_readLimit = INT64_MAX;
	int m_readCalls = 0;
	std::int64_t m_lastReadBytes = 0;
};

// Little- and big-endian building blocks for hand-made audio files.
class CByteBuilder
{
public:
	CByteBuilder& tag(const char* fourChars);
	CByteBuilder& u8(std::uint32_t value);
	CByteBuilder& le16(std::uint32_t value);
	CByteBuilder& le32(std::uint32_t value);
	CByteBuilder& le64(std::uint64_t value);
	CByteBuilder& be16(std::uint32_t value);
	CByteBuilder& be32(std::uint32_t value);
	// 80-bit extended, as AIFF stores its sample rate.
	CByteBuilder& extended(double value);
	CByteBuilder& guid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3, const std::uint8_t (&data4)[8]);
	CByteBuilder& bytes(const std::vector<std::uint8_t>& more);
	CByteBuilder& zeros(std::size_t count);
	std::size_t size() const { return m_bytes.size(); }
	const std::vector<std::uint8_t>& data() const { return m_bytes; }

private:
	std::vector<std::uint8_t> m_bytes;
};

// The text of an error chain (empty for success); releases the chain.
std::string takeErrorText(CErrorChain* chain);

// A fresh directory for the files of one test, removed with everything in it at the end.
class CTempDir
{
public:
	CTempDir();
	~CTempDir();
	CTempDir(const CTempDir&) = delete;
	CTempDir& operator=(const CTempDir&) = delete;
	std::string path(const std::string& name) const { return m_path + "/" + name; }

private:
	std::string m_path;
};

// A file as libsndfile reads it: sf_readf_double with its default normalisation.
struct CSndfileContents
{
	bool ok = false;
	int channels = 0;
	int sampleRate = 0;
	std::int64_t frames = 0;
	std::vector<double> interleaved;
};

// Writes frames of seeded random samples that include both extremes of the range: integers
// through sf_writef_int, floats through sf_writef_double. False when libsndfile refuses.
bool writeWithSndfile(const std::string& path, int format, int channels, int sampleRate, std::int64_t frames,
	std::uint32_t seed);
CSndfileContents readWithSndfile(const std::string& path);

// The sox program on the search path, or empty when none is installed.
std::string findSox();
// Runs sox with the arguments (already quoted as the shell needs); true on exit code 0.
bool runSox(const std::string& sox, const std::string& arguments);

} // namespace zem::test
