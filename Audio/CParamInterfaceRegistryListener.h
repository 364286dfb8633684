#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CAudioPreset;
class CAudioPresetBank;
class CErrorChain;
class CString;
class CStringList;

// An editor object that follows a parameter registry's preset lists and receives the presets
// and banks it requested through the interface client (main thread).
class CParamInterfaceRegistryListener : public CCheckedObject
{
public:
	// Right after "listen-registry" was sent; the listener's id is known already, so requests
	// with it may be sent from here.
	virtual void onRegistryListen() = 0;
	// The session bank's names with the current program (fromFactory false), or the factory
	// bank's with -1.
	virtual void onRegistryUpdate(bool /*fromFactory*/, const CString& /*registryId*/, const CStringList& /*names*/,
		std::int32_t /*currentProgram*/)
	{
	}
	[[nodiscard]] virtual CErrorChain* onPresetData(std::int32_t /*requestId*/, CAudioPreset& /*preset*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankData(std::int32_t /*requestId*/, CAudioPresetBank& /*bank*/) { return nullptr; }
};

} // namespace zem
