/*
 * Provides what wave tests run on: a stream over bytes in memory, a builder that appends fields in
 * either byte order, a temporary directory that removes itself, and libsndfile and sox as outside
 * references. The stream checks a whole request before copying, so a failed read delivers nothing
 * and leaves the position alone, though it still counts as a call. Integer writes of the builder
 * split down to u8 and return the builder for chaining.
 */
#include "support/WaveTestSupport.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

ZEM_ERROR_SOURCE("tests/support/WaveTestSupport");

namespace zem::test {

CErrorChain* CTestMemoryStream::read(void* target, std::int32_t count)
{
	++m_readCalls;
	m_lastReadBytes = count;
	const std::int64_t size = static_cast<std::int64_t>(m_bytes.size());
	// m_readLimit is an absolute position: a read that would end beyond it fails even where bytes
	// exist.
	if (count < 0 || m_position + count > size || m_position + count > m_readLimit)
		return ZEM_ERROR(nullptr, "@zemstr_test_read Unable to read from memory (required %1 bytes).",
			CString::fromInt(count));
	if (count > 0)
		std::memcpy(target, m_bytes.data() + m_position, static_cast<std::size_t>(count));
	m_position += count;
	return nullptr;
}

CErrorChain* CTestMemoryStream::getPosition(std::int64_t* position)
{
	*position = m_position;
	return nullptr;
}

CErrorChain* CTestMemoryStream::setPosition(std::int64_t position)
{
	// Like the product's memory reader: no position outside the bytes.
	if (position < 0 || position > static_cast<std::int64_t>(m_bytes.size()))
		return ZEM_ERROR(nullptr, "@zemstr_test_seek Position %1 outside the bytes.", CString::fromInt64(position));
	// The end itself is a valid position. The read limit is not checked here, so a seek past it
	// succeeds and the next read fails.
	m_position = position;
	return nullptr;
}

CErrorChain* CTestMemoryStream::getSize(std::int64_t* size)
{
	*size = static_cast<std::int64_t>(m_bytes.size());
	return nullptr;
}

CByteBuilder& CByteBuilder::tag(const char* fourChars)
{
	for (int i = 0; i < 4; ++i)
		m_bytes.push_back(static_cast<std::uint8_t>(fourChars[i]));
	return *this;
}

CByteBuilder& CByteBuilder::u8(std::uint32_t value)
{
	// The cast keeps only the low byte, so callers pass shifted values without masking.
	m_bytes.push_back(static_cast<std::uint8_t>(value));
	return *this;
}

CByteBuilder& CByteBuilder::le16(std::uint32_t value)
{
	return u8(value).u8(value >> 8);
}

CByteBuilder& CByteBuilder::le32(std::uint32_t value)
{
	return le16(value).le16(value >> 16);
}

CByteBuilder& CByteBuilder::le64(std::uint64_t value)
{
	return le32(static_cast<std::uint32_t>(value)).le32(static_cast<std::uint32_t>(value >> 32));
}

CByteBuilder& CByteBuilder::be16(std::uint32_t value)
{
	return u8(value >> 8).u8(value);
}

CByteBuilder& CByteBuilder::be32(std::uint32_t value)
{
	return be16(value >> 16).be16(value);
}

CByteBuilder& CByteBuilder::extended(double value)
{
	// frexp yields a mantissa from 0.5 up to 1; scaling it by 2^64 sets the top bit, the explicit
	// integer bit of the 80-bit format. That format counts mantissas from 1 up to 2, hence
	// exponent - 1. For 44100 the exponent is 16, biased to 16398 (0x400E), and the mantissa
	// starts with 0xAC44. Zero has no such bit and needs its own case.
	int exponent = 0;
	const double mantissa = std::frexp(std::fabs(value), &exponent);
	const std::uint64_t bits = value == 0.0 ? 0 : static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
	const std::uint32_t biased = value == 0.0 ? 0 : static_cast<std::uint32_t>(exponent - 1 + 16383);
	be16(biased | (value < 0 ? 0x8000 : 0));
	return be32(static_cast<std::uint32_t>(bits >> 32)).be32(static_cast<std::uint32_t>(bits));
}

CByteBuilder& CByteBuilder::guid(
	std::uint32_t data1, std::uint16_t data2, std::uint16_t data3, const std::uint8_t (&data4)[8])
{
	le32(data1).le16(data2).le16(data3);
	for (std::uint8_t b : data4)
		u8(b);
	return *this;
}

CByteBuilder& CByteBuilder::bytes(const std::vector<std::uint8_t>& more)
{
	m_bytes.insert(m_bytes.end(), more.begin(), more.end());
	return *this;
}

CByteBuilder& CByteBuilder::zeros(std::size_t count)
{
	m_bytes.insert(m_bytes.end(), count, 0);
	return *this;
}

std::string takeErrorText(CErrorChain* chain)
{
	CString text;
	CErrorChain::takeText(chain, text, true);
	return std::string(text.toNarrow().c_str());
}

CTempDir::CTempDir()
{
	const char* base = std::getenv("TMPDIR");
	std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/zemwave-XXXXXX";
	// mkdtemp replaces the X's in place, so it needs a writable buffer. On failure m_path stays
	// empty and the destructor removes nothing.
	if (mkdtemp(pattern.data()) != nullptr)
		m_path = pattern;
}

CTempDir::~CTempDir()
{
	if (!m_path.empty())
	{
		// With an error_code a failed removal does not throw out of the destructor.
		std::error_code ignored;
		std::filesystem::remove_all(m_path, ignored);
	}
}

bool writeWithSndfile(const std::string& path, int format, int channels, int sampleRate, std::int64_t frames,
	std::uint32_t seed)
{
	SF_INFO info{};
	info.samplerate = sampleRate;
	info.channels = channels;
	info.format = format;
	SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
	if (file == nullptr)
		return false;
	std::mt19937 random(seed);
	const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
	const int subtype = format & SF_FORMAT_SUBMASK;
	sf_count_t written = 0;
	if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE)
	{
		std::uniform_real_distribution<double> value(-1.25, 1.25);
		std::vector<double> samples(count);
		for (double& s : samples)
			s = value(random);
		if (count >= 2)
		{
			samples[0] = -1.0;
			samples[1] = 1.0;
		}
		written = sf_writef_double(file, samples.data(), frames);
	}
	else
	{
		// Samples span the full 32-bit range; libsndfile scales them down for narrower formats.
		std::vector<int> samples(count);
		for (int& s : samples)
			s = static_cast<int>(random());
		if (count >= 2)
		{
			samples[0] = INT32_MIN;
			samples[1] = INT32_MAX;
		}
		written = sf_writef_int(file, samples.data(), frames);
	}
	// sf_close stands first so that the file is closed even when too few frames were written.
	return sf_close(file) == 0 && written == frames;
}

CSndfileContents readWithSndfile(const std::string& path)
{
	CSndfileContents contents;
	SF_INFO info{};
	SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
	if (file == nullptr)
		return contents;
	// Integer samples come back scaled to -1..1, so a 16-bit 16384 reads as 0.5.
	sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
	contents.channels = info.channels;
	contents.sampleRate = info.samplerate;
	contents.frames = info.frames;
	contents.interleaved.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
	contents.ok = sf_readf_double(file, contents.interleaved.data(), info.frames) == info.frames;
	sf_close(file);
	return contents;
}

std::string findSox()
{
	const char* pathList = std::getenv("PATH");
	std::string paths = pathList != nullptr ? pathList : "/usr/bin:/bin";
	std::size_t start = 0;
	while (start <= paths.size())
	{
		std::size_t end = paths.find(':', start);
		if (end == std::string::npos)
			end = paths.size();
		const std::string candidate = paths.substr(start, end - start) + "/sox";
		if (end > start && access(candidate.c_str(), X_OK) == 0)
			return candidate;
		// Steps over the colon: for "/a:/b" start goes 0, 3, then 6, which is past the length 5
		// and ends the loop.
		start = end + 1;
	}
	return std::string();
}

bool runSox(const std::string& sox, const std::string& arguments)
{
	// Quotes keep a path with spaces whole. The arguments are left for the shell to split, so the
	// caller quotes any names inside them.
	const std::string command = "'" + sox + "' " + arguments + " >/dev/null 2>&1";
	return std::system(command.c_str()) == 0;
}

} // namespace zem::test
