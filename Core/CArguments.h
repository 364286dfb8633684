#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// Command-line parser of the framework's stand-alone tools: checks the arguments against
// declared required and optional arguments, converts their values by type and prints a usage
// text wrapped at 80 columns.
class CArguments
{
public:
	enum EType : std::int32_t
	{
		kFileName = 1,
		kFileNameOrEmpty = 2,
		kFolderName = 3,
		kCIdentifier = 4,
		kBool = 5,
		kInt = 6,
		kDouble = 7,
	};

	struct CDefinition
	{
		CString name;
		std::int32_t type = 0;
		CString help;
		CString value;
		std::int32_t position = -1;
		CString shortName;
		bool boolValue = false;
		std::int32_t intValue = 0;
		double doubleValue = 0.0;
	};

	static constexpr int kLineWidth = 80;

	// Declares the "help" option (-h, --help).
	CArguments();
	~CArguments();
	CArguments(const CArguments&) = delete;
	CArguments& operator=(const CArguments&) = delete;

	// The arguments after the program name.
	void setArguments(int argc, const char* const* argv);
	CStringList& arguments() { return m_arguments; }

	CDefinition* addRequired(const char* name, std::int32_t type, const char* help);
	// shortName 0 for none. The value text of an option that is not given is converted as it
	// stands, so it must be valid for the type.
	CDefinition* addOptional(const char* longName, char shortName, std::int32_t type, const char* help, const char* value);
	// A name that may be given only in its short form.
	void forbidLongName(const char* name);
	void setDescription(const CString& text) { m_description = text; }
	// In the form of __DATE__ ("Mar 14 2024"): the year starts at the eighth character.
	void setDateText(const CString& text) { m_dateText = text; }
	void setRightsHolder(const CString& name) { m_rightsHolder = name; }
	void setProgramName(const CString& name) { m_programName = name; }

	[[nodiscard]] CErrorChain* check();
	// Types outside 1 to 7 are accepted unchecked.
	[[nodiscard]] static CErrorChain* parseArgValue(
		CDefinition& target, const CString& text, std::int32_t type, const CString& name, std::int32_t position);

	void printHelp(bool full) const;
	CString helpText(bool full) const;

	const CDefinition* required(int index) const { return m_required[index]; }
	int requiredCount() const { return m_required.count(); }
	const CDefinition* option(const char* name) const;

private:
	CString programName() const;
	[[nodiscard]] CErrorChain* checkOption(int& index, int counter);

	CStringList m_arguments;
	CArray<CDefinition*> m_required;
	CArray<CDefinition*> m_optional;
	CTreeMap<CString, CDefinition*> m_names;
	CTreeMap<CString, bool> m_shortOnlyNames;
	CString m_description;
	CString m_dateText;
	CString m_rightsHolder;
	CString m_programName;
};

} // namespace zem
