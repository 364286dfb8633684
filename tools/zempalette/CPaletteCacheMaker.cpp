/*
 * Cuts the palette element out of a UI description, loads it through the framework and packs what
 * the loaded palette writes into compressed items. The path is extractPalette, the XML compiler,
 * loadAndWrite, then compress, with makeBytes joining the first three for both kinds of output.
 * The preset item takes the same uncompressed parameter record and puts it into a bank of one
 * preset, while the name item needs no palette. Framework errors arrive as a CErrorChain and leave
 * as a bool with a text.
 */
#include "tools/zempalette/CPaletteCacheMaker.h"

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CBuffer.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "UI/CDynamicPalette.h"
#include "tools/common/CToolResources.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

namespace zem::tools {

namespace {

// Takes over the chain: the text is copied into a std::string before the release, so callers must
// not touch the chain afterwards.
std::string chainText(CErrorChain* chain)
{
	std::string text = CErrorChain::getText(chain).toNarrow().c_str();
	CErrorChain::release(chain);
	return text;
}

void findPalettes(const pugi::xml_node& node, std::vector<pugi::xml_node>& found)
{
	for (pugi::xml_node child : node.children())
	{
		if (child.type() != pugi::node_element)
			continue;
		// A matching element is collected and not searched further, so a palette nested inside
		// another is not counted by extractPalette.
		if (std::string_view(child.name()) == "ui:dynamic-palette")
			found.push_back(child);
		else
			findPalettes(child, found);
	}
}

// Loads the compiled palette under a root of its own and takes the records it computed.
bool loadAndWrite(CToolResources& resources, const std::vector<std::uint8_t>& compiled, CPaletteCacheMaker::EOutput output,
	std::vector<std::uint8_t>& records, std::string& error)
{
	// The compiled bytes must be registered before loadXMLData below asks for them by the same
	// name.
	resources.add(CPaletteCacheMaker::kSourceName, compiled);
	// A missing creator for "core:object" is the sign that the creator tables were not registered
	// yet, so later calls in the same process skip the registration.
	if (CClassRegistry::findCreator(CString("core:object")) == nullptr)
		(void)CCreatorTables::registerAll();
	CObject* root = zemNew<CObject>();
	root->initRoot(zemNew<CEventRegistry>());
	CObject* previousShared = CObject::sharedObject();
	// The temporary root becomes the shared object only when there is none. One that the process
	// already has stays in place, and the test before the release mirrors this one.
	if (previousShared == nullptr)
		CObject::setSharedObject(root);
	bool ok = true;
	if (CErrorChain* chain = root->loadXMLData(CString(CPaletteCacheMaker::kSourceName), true))
	{
		error = "the palette does not load: " + chainText(chain);
		ok = false;
	}
	// A failed load skips the lookup, which keeps the load's message. The cast gives null both for
	// a missing object and for one of another type.
	auto* palette = ok ? dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette"))) : nullptr;
	if (ok && palette == nullptr)
	{
		error = "the palette is not at ui.palette";
		ok = false;
	}
	CBuffer<std::uint8_t> bytes;
	if (ok)
	{
		CErrorChain* chain = output == CPaletteCacheMaker::EOutput::Cache ? palette->writeCache(bytes) : palette->writeParamRecord(bytes);
		if (chain != nullptr)
		{
			error = chainText(chain);
			ok = false;
		}
		// Nothing of the tool's run goes into anyone's settings.
		palette->isCacheDirty = false;
	}
	// The caller's records are replaced only on success; after a failure they keep their former
	// content.
	if (ok)
		records.assign(bytes.data(), bytes.data() + bytes.size());
	// Withdrawn before the root is released, so the shared pointer does not outlive the object it
	// names.
	if (previousShared == nullptr)
		CObject::setSharedObject(nullptr);
	root->release();
	return ok;
}

} // namespace

// Gives the palette as a small XML document of its own. paletteXml is written only at the end, so
// a failure leaves it unchanged.
bool CPaletteCacheMaker::extractPalette(std::string_view uiXml, std::string& paletteXml, std::string& error)
{
	pugi::xml_document document;
	const pugi::xml_parse_result parsed = document.load_buffer(uiXml.data(), uiXml.size(), pugi::parse_default, pugi::encoding_utf8);
	if (!parsed)
	{
		error = std::string("the description does not parse: ") + parsed.description();
		return false;
	}
	std::vector<pugi::xml_node> found;
	findPalettes(document, found);
	// Exactly one palette is accepted, since with none or several there is no clear source: two of
	// them give "the description holds 2 palettes, not one".
	if (found.size() != 1)
	{
		error = "the description holds " + std::to_string(found.size()) + " palettes, not one";
		return false;
	}
	// The palette alone: its parameter needs the editor's bridge and an instance, and the
	// records made here come from the description's colours anyway.
	pugi::xml_document copy;
	pugi::xml_node palette = copy.append_copy(found[0]);
	// Each round asks for the first matching child again, because a removed node's handle cannot
	// be used to step to its sibling.
	for (pugi::xml_node param = palette.child("ui:ui-param"); param; param = palette.child("ui:ui-param"))
		palette.remove_child(param);
	std::ostringstream text;
	// The wrapping objects supply the "ui" step of the path "ui.palette" that loadAndWrite looks
	// up; the last step has to come from the element itself.
	text << "<core:object><core:object name=\"ui\">";
	palette.print(text, "", pugi::format_raw);
	text << "</core:object></core:object>";
	paletteXml = text.str();
	return true;
}

namespace {

// Common route for the cache and the parameter record, which differ only in the output passed on
// to loadAndWrite.
bool makeBytes(std::string_view uiXml, CPaletteCacheMaker::EOutput output, std::vector<std::uint8_t>& bytes, std::string& error)
{
	std::string paletteXml;
	if (!CPaletteCacheMaker::extractPalette(uiXml, paletteXml, error))
		return false;
	std::vector<std::uint8_t> compiled;
	if (!CXmlCompiler().compile(paletteXml, compiled, error))
		return false;
	// The registry keeps the bytes for the process's life.
	static CToolResources resources;
	return loadAndWrite(resources, compiled, output, bytes, error);
}

bool compress(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& item, std::string& error)
{
	CBuffer<std::uint8_t> data;
	data.resize(static_cast<int>(bytes.size()));
	std::copy(bytes.begin(), bytes.end(), data.data());
	CWriteSeqBuffer out;
	if (CErrorChain* chain = out.writeCompressedData(data, typeCode("adat")))
	{
		error = chainText(chain);
		return false;
	}
	// The vector gets its full size first, because copyTo receives just a bare pointer.
	item.resize(static_cast<std::size_t>(out.getSize()));
	out.copyTo(item.data());
	return true;
}

// One parameter's value blob as a preset holds it: the name, then one element of one group
// taken from the item of the set (a string or raw parameter's value is an item index).
CErrorChain* writeItemBlob(const char* name, std::int32_t dataType, const CAudioParamData& items, std::int32_t index,
	CBuffer<std::uint8_t>& blob)
{
	CAudioParamStorage storage;
	// The storage takes the data type of the parameter, while the value set below is merely an
	// index into the item set.
	storage.reset(1, dataType, true, true);
	CAudioParamValueBlock block;
	storage.setBlockFormat(block);
	block.group = 0;
	block.elementCount = 1;
	block.isReplacing = true;
	const double value = index;
	// The block holds the addresses of value and items, so both must stay alive until setValues
	// has run.
	block.values = &value;
	block.dataSet = &items;
	storage.setValues(block);
	CWriteSeqBuffer out;
	if (CErrorChain* chain = out.writeString(CString(name)))
		return chain;
	if (CErrorChain* chain = storage.save(out, -1))
		return chain;
	// Reached only when the name and the storage were both written, so a failure leaves the blob
	// as it was.
	out.takeData(blob);
	return nullptr;
}

} // namespace

bool CPaletteCacheMaker::makePresetItem(std::string_view uiXml, const std::string& registryId, std::vector<std::uint8_t>& item, std::string& error)
{
	std::vector<std::uint8_t> record;
	if (!makeParamRecord(uiXml, record, error))
		return false;
	CBuffer<std::uint8_t> palette;
	palette.resize(static_cast<int>(record.size()));
	std::copy(record.begin(), record.end(), palette.data());
	CAudioParamData items;
	// Both items go into one set, and their returned indices serve as the values of "mode-name"
	// and "palette" below.
	const std::int32_t nameIndex = items.addString(CString(kDefaultName));
	const std::int32_t paletteIndex = items.addRaw(palette);
	CAudioPresetBank bank;
	bank.name = CString("UI color presets");
	CAudioPreset* preset = bank.presets.addNew();
	// The preset's name carries the registry id as prefix: an id of "abc" gives "abc:Default".
	preset->name = CString((registryId + ":" + kDefaultName).c_str());
	// From here each writing step runs only while chain is null, so the first error is kept and
	// reported once at the end.
	CErrorChain* chain = writeItemBlob("mode-name", kParamDataString, items, nameIndex, preset->values.findOrInsert(CString("mode-name"))->value);
	if (chain == nullptr)
		chain = writeItemBlob("palette", kParamDataRaw, items, paletteIndex, preset->values.findOrInsert(CString("palette"))->value);
	CWriteSeqBuffer list;
	// The list begins with its number of banks as a 32-bit integer, and the one bank follows
	// directly.
	const std::int32_t bankCount = 1;
	if (chain == nullptr)
		chain = list.write(&bankCount, sizeof(bankCount));
	if (chain == nullptr)
		chain = bank.save(list);
	CBuffer<std::uint8_t> data;
	list.takeData(data);
	CWriteSeqBuffer out;
	if (chain == nullptr)
		chain = out.writeCompressedData(data, typeCode("alst"));
	if (chain != nullptr)
	{
		error = chainText(chain);
		return false;
	}
	item.resize(static_cast<std::size_t>(out.getSize()));
	out.copyTo(item.data());
	return true;
}

bool CPaletteCacheMaker::makeNameItem(std::vector<std::uint8_t>& item, std::string& error)
{
	// The string is first written plainly to a buffer of its own, because writeCompressedData
	// packs a finished buffer.
	CWriteSeqBuffer text;
	CErrorChain* chain = text.writeString(CString(kDefaultName));
	CBuffer<std::uint8_t> data;
	text.takeData(data);
	CWriteSeqBuffer out;
	if (chain == nullptr)
		chain = out.writeCompressedData(data, typeCode("dstr"));
	if (chain != nullptr)
	{
		error = chainText(chain);
		return false;
	}
	item.resize(static_cast<std::size_t>(out.getSize()));
	out.copyTo(item.data());
	return true;
}

bool CPaletteCacheMaker::makeRecords(std::string_view uiXml, std::vector<std::uint8_t>& records, std::string& error)
{
	return makeBytes(uiXml, EOutput::Cache, records, error);
}

bool CPaletteCacheMaker::makeParamRecord(std::string_view uiXml, std::vector<std::uint8_t>& record, std::string& error)
{
	return makeBytes(uiXml, EOutput::ParamRecord, record, error);
}

// The && keeps compress from running on records that failed, and item changes only when both steps
// succeed.
bool CPaletteCacheMaker::make(std::string_view uiXml, std::vector<std::uint8_t>& item, std::string& error)
{
	std::vector<std::uint8_t> records;
	return makeRecords(uiXml, records, error) && compress(records, item, error);
}

// Uses the same compress step as make, so both items have the block type "adat" and differ in
// their payload.
bool CPaletteCacheMaker::makeParamItem(std::string_view uiXml, std::vector<std::uint8_t>& item, std::string& error)
{
	std::vector<std::uint8_t> record;
	return makeParamRecord(uiXml, record, error) && compress(record, item, error);
}

} // namespace zem::tools
