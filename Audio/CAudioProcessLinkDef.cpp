/*
 * Reads the attributes of one link definition into plain fields and stops with an error at the
 * first invalid one. Both ends go through splitEnd, which parts the process name from the port
 * number; init tests for an empty name itself. The names are stored as text and init does not look
 * the processes up.
 */
#include "Audio/CAudioProcessLinkDef.h"

#include "Core/CErrorChain.h"
#include "Core/CStringList.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessLinkDef");

bool CAudioProcessLinkDef::splitEnd(const CString& text, CString& name, std::int32_t& port)
{
	const int slash = text.find("/");
	if (slash < 0)
	{
		// Without a slash the port is 0: "eq" gives port 0, "eq/2" gives port 2.
		name = text;
		port = 0;
		return true;
	}
	name = text.substring(0, slash);
	// The -1 default makes text that is no number fail the same test as a negative port.
	port = text.substring(slash + 1).toInt(-1);
	return port >= 0;
}

CErrorChain* CAudioProcessLinkDef::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& src = getAttrString("src");
	if (src.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
	const CString& dst = getAttrString("dst");
	if (dst.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
	if (!splitEnd(src, srcName, srcPort))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.", src);
	if (srcName.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' specified.", src);
	if (!splitEnd(dst, dstName, dstPort))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.", dst);
	if (dstName.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' specified.", dst);
	const CString& state = getAttrString("state-id");
	// Text that is no number keeps the -1 default, which is accepted; values below it are errors.
	stateId = state.toInt(stateId);
	if (stateId < -1)
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.", state);
	CStringList pieces;
	getAttrString("bypass-state-id").split(pieces, U' ', true, true);
	for (const CString* piece : pieces)
	{
		bool ok = false;
		const std::int32_t id = piece->toInt(-1, &ok);
		// Pieces that are negative or no number are skipped without an error.
		if (ok && id >= 0)
			bypassStateIds.add(id);
	}
	return nullptr;
}

} // namespace zem
