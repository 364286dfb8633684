#include "UI/CDynamicPalette.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CProcessValues.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynamicPalette");

namespace {

constexpr std::uint32_t kCacheBlock = typeCode("adat");

void deleteRecords(CTreeMap<CString, CDynamicColorData*>& map)
{
	for (auto& entry : map)
		zemDelete(entry.value);
	map.clear();
}

// "text // owner" when the owner has a name.
void writeOwnedLog(const char* text, const CString& owner)
{
	if (owner.isEmpty())
	{
		writeLog(text);
		return;
	}
	CString line(text);
	line += " // ";
	line += owner;
	writeLog(line.toNarrow().c_str());
}

} // namespace

CDynamicPalette::CDynamicPalette()
{
	defaultColor.opacity = 1.0;
}

CDynamicPalette::~CDynamicPalette()
{
	deleteRecords(records);
}

void CDynamicPalette::logTiming(const char* step, std::uint64_t startNs) const
{
	char text[128];
	std::snprintf(text, sizeof text, "Dynamic palette init time %s: %.4f s @ %.4f s", step,
		static_cast<double>(rawMonotonicNs() - startNs) * 1e-9, secondsSinceStart());
	writeOwnedLog(text, getFullName());
}

CErrorChain* CDynamicPalette::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const std::uint64_t startNs = rawMonotonicNs();
	isCacheDirty = false;
	isApplyingParam = false;
	if (CErrorChain* error = loadCache())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	logTiming("1", startNs);
	defaultColor.buildRamp(0x45, 0x45, 0x45, 0.5, 1.0, 0.0);
	return nullptr;
}

CErrorChain* CDynamicPalette::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const std::uint64_t startNs = rawMonotonicNs();
	if (CErrorChain* error = computeColors())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	logTiming("2", startNs);
	return nullptr;
}

void CDynamicPalette::detachFromParent()
{
	saveCache();
	CObject::detachFromParent();
}

CErrorChain* CDynamicPalette::computeColors()
{
	isApplyingParam = true;
	for (auto& entry : colors)
		entry.value->isReady = false;
	for (auto& entry : colors)
	{
		entry.value->isReady = true;
		if (CErrorChain* error = entry.value->updateColor())
		{
			isApplyingParam = false;
			return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	isApplyingParam = false;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("dynamic-palette-updated"), false), getFullName());
}

CErrorChain* CDynamicPalette::loadCache()
{
	CBuffer<std::uint8_t> bytes;
	if (CAppData* scope = CAppData::getLocalScope())
		scope->readData(CString(kCacheKey), bytes, kCacheBlock, false);
	else
		CAppData::readEmbeddedDefault(CString(CAppData::kLocalKeyPrefix), CString(kCacheKey), bytes, kCacheBlock);
	if (bytes.size() == 0)
		return nullptr;
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	if (CErrorChain* error = readCache(reader))
	{
		// One damaged settings file must not keep the editor from opening: go on without the
		// cache and write a fresh one at close.
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
		isCacheDirty = true;
		return nullptr;
	}
	isCacheDirty = false;
	return nullptr;
}

CErrorChain* CDynamicPalette::readCache(CInputStream& stream)
{
	std::uint32_t version = 0;
	if (CErrorChain* error = stream.read(&version, 4))
		return ZEM_PASS_UP(error);
	if (version != kCacheVersion)
		return nullptr;
	std::uint32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	// Every entry holds at least an empty name and an empty record.
	constexpr std::int64_t kSmallestEntry = 4 + CDynamicColorData::kHeaderBytes + 1;
	std::int64_t left = 0;
	if (stream.bytesLeft(&left) && static_cast<std::int64_t>(count) * kSmallestEntry > left)
		return ZEM_ERROR(nullptr, "@zemstr_CDynamicPalette_readCache_BadCount Invalid palette cache entry count %1.",
			CString::fromInt64(count));
	// Records are read aside and take their places only when the whole cache read.
	CTreeMap<CString, CDynamicColorData*> loaded;
	for (std::uint32_t i = 0; i < count; ++i)
	{
		CString name;
		CErrorChain* error = stream.readString(name);
		CDynamicColorData* record = nullptr;
		if (error == nullptr)
		{
			record = zemNew<CDynamicColorData>(0, false);
			error = record->read(stream);
		}
		if (error != nullptr)
		{
			zemDelete(record);
			deleteRecords(loaded);
			return ZEM_PASS_UP(error);
		}
		CDynamicColorData*& slot = loaded.findOrInsert(name)->value;
		zemDelete(slot);
		slot = record;
	}
	for (auto& entry : loaded)
	{
		CDynamicColorData*& slot = records.findOrInsert(entry.key)->value;
		zemDelete(slot);
		slot = entry.value;
		entry.value = nullptr;
	}
	return nullptr;
}

CErrorChain* CDynamicPalette::writeCache(CBuffer<std::uint8_t>& target) const
{
	CWriteSeqBuffer buffer;
	const std::uint32_t version = kCacheVersion;
	const std::uint32_t count = static_cast<std::uint32_t>(records.count());
	CErrorChain* error = buffer.write(&version, 4);
	if (error == nullptr)
		error = buffer.write(&count, 4);
	for (const auto& entry : records)
	{
		if (error == nullptr)
			error = buffer.writeString(entry.key);
		if (error == nullptr)
			error = entry.value->write(buffer);
	}
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	buffer.takeData(target);
	return nullptr;
}

void CDynamicPalette::saveCache()
{
	if (!isCacheDirty)
		return;
	isCacheDirty = false;
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = writeCache(bytes))
	{
		CErrorChain::logAndRelease(error);
		return;
	}
	if (CAppData* scope = CAppData::getLocalScope())
		scope->writeData(CString(kCacheKey), bytes, this, kCacheBlock);
}

CDynamicColorData* CDynamicPalette::getOrCreateRecord(const CString& name, int gradientSize, bool hasHover)
{
	CDynamicColorData*& record = records.findOrInsert(name)->value;
	if (record == nullptr || record->gradientSize() != gradientSize || record->hasHover() != hasHover)
	{
		CDynamicColorData* fresh = zemNew<CDynamicColorData>(gradientSize, hasHover);
		zemDelete(record);
		record = fresh;
	}
	return record;
}

void CDynamicPalette::registerColor(CDynamicColor* colour, const CString& name, const CString& hoverName)
{
	colors.findOrInsert(name)->value = colour;
	if (!hoverName.isEmpty())
		hoverColors.findOrInsert(hoverName)->value = colour;
}

CColor* CDynamicPalette::entryOf(CDynamicColor* colour, double position, bool hover)
{
	while (colour != nullptr && colour->isCopyParentColor)
		colour = dynamic_cast<CDynamicColor*>(colour->getParent());
	CDynamicColorData* record = colour != nullptr ? colour->record : nullptr;
	if (record == nullptr || record->gradientSize() == 0)
		return nullptr;
	if (hover && record->hoverColor != nullptr)
		return record->hoverColor;
	const int n = record->gradientSize();
	const double scaled = (n - 1) * position;
	long index = std::isfinite(scaled) && std::fabs(scaled) < 1e9 ? std::lround(scaled) : 0;
	if (index < 0 || index >= n)
		index = 0;
	return record->gradient[static_cast<int>(index)];
}

CColor* CDynamicPalette::findColor(const CString& name, double position)
{
	CColor* found = nullptr;
	if (CDynamicColor* const* colour = colors.findValue(name))
		found = entryOf(*colour, position, false);
	else if (CDynamicColor* const* hovered = hoverColors.findValue(name))
		found = entryOf(*hovered, position, true);
	if (found == nullptr)
	{
		CString line("Color not found: '");
		line += name;
		line += "'";
		writeOwnedLog(line.toNarrow().c_str(), getFullName());
		return &defaultColor;
	}
	if (found->ramp == nullptr)
	{
		// Never computed and not cached: dark grey until its first computation.
		const double opacity = found->opacity;
		found->buildLinearRamp(0, 0, 0);
		found->opacity = opacity;
		std::memset(found->ramp, 0x40, CColor::kRampBytes);
		for (int i = 0; i < CColor::kRampEntries; ++i)
			found->ramp[4 * i + 3] = 0xFF;
	}
	return found;
}

CErrorChain* CDynamicPalette::onColorChanged()
{
	isCacheDirty = true;
	if (isApplyingParam || getInitState() < 4)
		return nullptr;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("dynamic-palette-updated"), false), getFullName());
}

} // namespace zem
