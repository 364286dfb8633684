/*
 * Fills a preset bank from an authored source and turns it into bytes. make first creates the
 * named presets through bankOf, then checks each value against its parameter definition and stores
 * it as a blob. write then saves the bank either as a list item or as a chunk, depending on the
 * source. writeNames goes straight from bankOf to the list form, without definitions or values.
 * Helpers report a bare problem text, to which make adds the file, line, preset and key.
 */
#include "tools/zempreset/CPresetBankMaker.h"

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorChain.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"

#include <cmath>

namespace zem::tools {

namespace {

CString utf8(const std::string& text)
{
	CString result;
	result.assignUTF8(text.c_str());
	return result;
}

// The narrowed string is kept in a local because the pointer from c_str belongs to it while the
// copy is made.
std::string narrow(const CString& text)
{
	const CString n = text.toNarrow();
	return std::string(n.c_str(), static_cast<std::size_t>(n.length()));
}

// The chain's first line; frees the chain.
std::string takeMessage(CErrorChain* chain)
{
	CString text;
	CErrorChain::takeText(chain, text, false);
	std::string line = narrow(text);
	// Trailing line breaks are dropped because the text is placed inside or at the end of a longer
	// message.
	while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
		line.pop_back();
	return line;
}

std::string trim(const std::string& text)
{
	const std::size_t first = text.find_first_not_of(" \t\r\n");
	// Text of blanks alone ends here; otherwise substr would get npos as its start and throw.
	if (first == std::string::npos)
		return std::string();
	return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Empty pieces are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty piece.
std::vector<std::string> splitElements(const std::string& text)
{
	std::vector<std::string> pieces;
	std::size_t start = 0;
	for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
		pieces.push_back(text.substr(start, comma - start));
	pieces.push_back(text.substr(start));
	return pieces;
}

// Returns true in every case, so the writers can end with it as their own result.
bool bytesOf(CWriteSeqBuffer& stream, std::vector<std::uint8_t>& bytes)
{
	CBuffer<std::uint8_t> data;
	stream.takeData(data);
	bytes.assign(data.data(), data.data() + data.size());
	return true;
}

// Checks the element texts of one value against its description; on success text holds one
// group's elements in the form the default-values parser reads.
bool checkElements(const CPresetSource::CValue& value, const CAudioParamInfo& info, std::string& text, std::string& problem)
{
	if (info.elementSize != 1)
	{
		problem = "values of " + std::to_string(info.elementSize) + " components are not supported";
		return false;
	}
	// makeBlob joins groups with ';', so one inside a value would be read as the start of another
	// group.
	if (value.text.find(';') != std::string::npos)
	{
		problem = "a value holds no ';' (its elements are separated by ',')";
		return false;
	}
	// Without a converter ok stays false below, so real values are refused and the range message
	// can rely on a converter being there.
	const CAudioParamConverter* converter = info.converters.isEmpty() ? nullptr : info.converters[0];
	text.clear();
	for (const std::string& piece : splitElements(value.text))
	{
		std::string element = piece;
		// Only real values are trimmed, parsed and checked for range; elements of other types pass
		// on with their blanks.
		if (info.dataType == kParamDataReal)
		{
			element = trim(piece);
			bool ok = false;
			const double v = converter != nullptr ? converter->parseTextValue(info, 0, utf8(element), &ok) : 0.0;
			if (!ok || !std::isfinite(v))
			{
				problem = "'" + element + "' is no value";
				return false;
			}
			const double a = info.minValues[0];
			const double b = info.maxValues[0];
			// The limits may stand in either order, and both are allowed values: with a minimum of
			// 10 and a maximum of 0, 5 and 10 pass and 11 is refused.
			if (v < std::fmin(a, b) || v > std::fmax(a, b))
			{
				problem = "'" + element + "' lies outside " + narrow(converter->valueToText(info, 0, nullptr, 0, a)) + " to "
					+ narrow(converter->valueToText(info, 0, nullptr, 0, b));
				return false;
			}
		}
		text += (text.empty() ? "" : ",") + element;
	}
	return true;
}

// One parameter's value blob: its definition's name, then its values for every group it
// keeps (all of the bank's channel groups unless it is single-group).
bool makeBlob(const CPresetSource& source, const CPresetSource::CValue& value, const CAudioParamInfo& info,
	CBuffer<std::uint8_t>& blob, std::string& problem)
{
	std::string group;
	if (!checkElements(value, info, group, problem))
		return false;
	// The checked text already stands for the first group, so the loop starts at 1. With three
	// groups "1,2" becomes "1,2;1,2;1,2"; a single-group parameter keeps "1,2".
	std::string all = group;
	for (int g = 1; !info.isSingleGroup && g < source.groupCount; ++g)
		all += ";" + group;
	CAudioParamStorage storage;
	if (CErrorChain* error = storage.parseDefValues(utf8(all), info))
	{
		problem = takeMessage(error);
		return false;
	}
	CWriteSeqBuffer stream;
	// The blob carries the name from the definition, not the key written in the source.
	CErrorChain* error = stream.writeString(info.name);
	if (error == nullptr)
		error = storage.save(stream, -1);
	if (error != nullptr)
	{
		problem = takeMessage(error);
		return false;
	}
	stream.takeData(blob);
	return true;
}

// Creates one preset per source preset in the same order, which make relies on when it pairs them
// by index. Names keep their full text, including what follows a ';'.
void bankOf(const CPresetSource& source, CAudioPresetBank& bank)
{
	bank.name = utf8(source.bankName);
	bank.presets.clear();
	for (const CPresetSource::CPreset& preset : source.presets)
		bank.presets.addNew()->name = utf8(source.id + ":" + preset.name);
}

bool writeList(const CAudioPresetBank& bank, std::vector<std::uint8_t>& bytes, std::string& error)
{
	CWriteSeqBuffer record;
	const std::int32_t bankCount = 1;
	// The bank count comes first, then the bank. A failed step skips the later ones, and its chain
	// is reported below.
	CErrorChain* chain = record.write(&bankCount, sizeof(bankCount));
	if (chain == nullptr)
		chain = bank.save(record);
	CBuffer<std::uint8_t> data;
	record.takeData(data);
	CWriteSeqBuffer item;
	if (chain == nullptr)
		chain = item.writeCompressedData(data, typeCode("alst"));
	if (chain != nullptr)
	{
		error = takeMessage(chain);
		return false;
	}
	return bytesOf(item, bytes);
}

} // namespace

std::string CPresetBankMaker::displayName(const std::string& presetName)
{
	// Without a ';' find returns npos and substr takes the whole name; "Lead; bright" gives
	// "Lead".
	return trim(presetName.substr(0, presetName.find(';')));
}

// Stops at the first value refused, which leaves the bank with its preset names and the values
// stored so far.
bool CPresetBankMaker::make(const CPresetSource& source, const CObject* shared, CAudioPresetBank& bank, std::string& error)
{
	bankOf(source, bank);
	for (std::size_t p = 0; p < source.presets.size(); ++p)
	{
		const CPresetSource::CPreset& preset = source.presets[p];
		CAudioPreset& target = *bank.presets[static_cast<std::int32_t>(p)];
		for (const CPresetSource::CValue& value : preset.values)
		{
			// Returns false so that a check can report and leave in one statement.
			auto fail = [&](const std::string& problem) {
				error = source.path + ":" + std::to_string(value.line) + ": preset '" + preset.name + "', key '" + value.key
					+ "': " + problem;
				return false;
			};
			const std::string definition = source.definitions + "." + value.key;
			// A missing object and one that is no parameter definition both end as null and get
			// the same message.
			const auto* def = dynamic_cast<const CAudioParamDef*>(
				const_cast<CObject*>(shared)->findObject(utf8(definition)));
			if (def == nullptr)
				return fail("no parameter definition '" + definition + "'");
			// The value under the name key must equal the display name exactly; it is not trimmed
			// before the comparison.
			if (value.key == source.nameKey && value.text != displayName(preset.name))
				return fail("reads '" + value.text + "', not the preset's name '" + displayName(preset.name) + "'");
			std::string problem;
			if (!makeBlob(source, value, def->getInfo(), target.values[utf8(value.key)], problem))
				return fail(problem);
		}
	}
	return true;
}

bool CPresetBankMaker::write(
	const CPresetSource& source, const CAudioPresetBank& bank, std::vector<std::uint8_t>& bytes, std::string& error)
{
	if (source.isList)
		return writeList(bank, bytes, error);
	CWriteSeqBuffer chunk;
	if (CErrorChain* chain = bank.saveChunk(chunk))
	{
		error = takeMessage(chain);
		return false;
	}
	return bytesOf(chunk, bytes);
}

// Builds a bank of its own and uses the list form whatever isList says.
bool CPresetBankMaker::writeNames(const CPresetSource& source, std::vector<std::uint8_t>& bytes, std::string& error)
{
	CAudioPresetBank bank;
	bankOf(source, bank);
	return writeList(bank, bytes, error);
}

} // namespace zem::tools
