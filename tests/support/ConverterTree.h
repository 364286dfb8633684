#pragma once

#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"
#include "support/ErrorText.h"

#include "Core/CAttrMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

namespace zem_test {

// The plug-in's shared tree (its converters under "audio.paramcvt" among it), loaded from the
// embedded "SharedData.xml" and made the shared object for as long as this lives.
class CConverterTree
{
public:
	CConverterTree()
	{
		if (zem::CClassRegistry::findCreator(zem::CString("audio:cvt-gain")) == nullptr)
			zem::CCreatorTables::registerAll();
		zem::CResourceReader::registerResources(zem::CStaticInit::applicationSetup().resources);
		m_previous = zem::CObject::sharedObject();
		root = zem::zemNew<zem::CObject>();
		root->initRoot();
		zem::CObject::setSharedObject(root);
		EXPECT_EQ(takeFirstLine(root->loadXMLData(zem::CString("SharedData.xml"), true)), "");
	}
	~CConverterTree()
	{
		zem::CObject::setSharedObject(m_previous);
		root->release();
	}
	CConverterTree(const CConverterTree&) = delete;
	CConverterTree& operator=(const CConverterTree&) = delete;

	// Drops the plug-in's own graph ("audio.modMain" with its parameter definitions, and the
	// output sink "audio.modOutput"), for tests that put definitions of their own in that place.
	void releasePluginDefinitions()
	{
		for (const char* name : {"audio.modMain", "audio.modOutput"})
			if (zem::CObject* definitions = root->findObject(zem::CString(name)))
				definitions->release();
	}

	// The converter "shared::audio.paramcvt.<name>" as T, or null.
	template <typename T>
	T* converter(const char* name) const
	{
		return dynamic_cast<T*>(root->findObject(zem::CString("shared::audio.paramcvt.") + name));
	}

	// A new converter of the tag with these attributes, created and initialised as the loader
	// does, or null with the first line of its error in error.
	template <typename T>
	T* create(const char* tag, std::initializer_list<std::pair<const char*, const char*>> attrs, std::string* error = nullptr)
	{
		zem::CAttrMap map;
		for (const auto& [key, value] : attrs)
			map.findOrInsertCStr(key)->value.setFromString(zem::CString(value));
		zem::CObject* child = nullptr;
		const std::string text =
			takeFirstLine(root->createChild(child, zem::CString(tag), zem::CString("made") + zem::CString::fromInt(++m_made).c_str(), false, nullptr, &map));
		if (error != nullptr)
			*error = text;
		else
			EXPECT_EQ(text, "");
		return text.empty() ? dynamic_cast<T*>(child) : nullptr;
	}

	zem::CObject* root = nullptr;

private:
	zem::CObject* m_previous = nullptr;
	int m_made = 0;
};

} // namespace zem_test

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"

namespace zem_test {

// A one-component description with the range min..max for a converter.
inline void setRange(zem::CAudioParamInfo& info, double min, double max)
{
	info.minValues.clear();
	info.maxValues.clear();
	info.minValues.add(min);
	info.maxValues.add(max);
}

inline std::string textOf(const zem::CAudioParamConverter& converter, const zem::CAudioParamInfo& info, double value,
	std::int32_t style = zem::CAudioParamConverter::kStyleNormal)
{
	return text(converter.valueToText(info, 0, nullptr, style, value));
}

// textToValue; NaN when the text is no value.
inline double valueOf(const zem::CAudioParamConverter& converter, const zem::CAudioParamInfo& info, const char* input)
{
	bool ok = false;
	const double value = converter.textToValue(info, 0, zem::CString(input), &ok);
	return ok ? value : std::nan("");
}

} // namespace zem_test
