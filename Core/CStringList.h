#pragma once

#include "Core/CPtrList.h"
#include "Core/CString.h"

namespace zem {

// List of owned strings, each in its own pooled block.
class CStringList : public CPtrList<CString>
{
public:
	CStringList() = default;
	CStringList(const CStringList& other) = default;
	CStringList(CStringList&& other) noexcept = default;
	CStringList& operator=(const CStringList& other) = default;
	CStringList& operator=(CStringList&& other) noexcept = default;
	~CStringList() = default;

	using CPtrList<CString>::add;
	CString* add(const char* text);
};

// Compiled once, in CStringList.cpp.
extern template class CPtrList<CString>;

} // namespace zem
