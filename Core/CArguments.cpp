/*
 * Turns a command line into typed values according to definitions registered beforehand.
 * addRequired and addOptional fill the definition lists and setArguments copies the command line;
 * check must run after them. It passes arguments with a leading '-' to checkOption, which takes
 * them out of m_arguments, so that the required values remain in order. parseArgValue then
 * converts both kinds, defaults included, and until that succeeds the typed fields of a definition
 * are not ready to be read. The help text is built from the same definitions and wrapped by
 * CWordPrinter.
 */
#include "Core/CArguments.h"

#include "Core/CErrorChain.h"
#include "Core/CSystem.h"
#include "Core/CZemMemAllocator.h"

#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("Core/CArguments");

namespace {

bool isAsciiLetter(char32_t c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Words of texts, wrapped at 80 columns; two blanks after a word that ends a sentence.
class CWordPrinter
{
public:
	explicit CWordPrinter(CString& out) : m_out(out) {}

	// The indent counts as two columns, but the first word behind it must not get a separating
	// blank; m_lineStart tells the two cases apart. Tabs become blanks first, so they separate
	// words too.
	void text(const CString& text, bool indent, bool paragraph)
	{
		if (indent)
		{
			m_out.append("  ");
			m_column = 2;
			m_lineStart = true;
		}
		CStringList words;
		text.replaceChar('\t', ' ').split(words, ' ', true, true);
		for (const CString* word : words)
			this->word(*word, indent);
		m_out.append(paragraph ? "\n\n" : "\n");
		m_column = 0;
		m_lineStart = false;
	}

	// m_column carries the line length, and a negative sign marks a last word that ended in a
	// period. After "text." it is -5, so "Use" takes two blanks and moves it to 5 + 2 + 3 = 10.
	void word(const CString& word, bool indent)
	{
		const int blanks = m_lineStart ? 0 : (m_column > 0 ? 1 : (m_column < 0 ? 2 : 0));
		m_lineStart = false;
		const int column = m_column < 0 ? -m_column : m_column;
		// The sum must stay below 80: at column 74 a blank and a five-letter word make 80 and
		// wrap. At column 0 the word stays, since a line break would only add an empty line.
		if (blanks + column + word.length() >= CArguments::kLineWidth && column > 0)
		{
			m_out.append(indent ? "\n  " : "\n");
			// A word longer than a line leaves the column where an 80-column terminal would end:
			// 85 characters without indent give 5.
			m_column = ((indent ? 2 : 0) + word.length()) % CArguments::kLineWidth;
		}
		else
		{
			m_out.append(blanks == 2 ? "  " : (blanks == 1 ? " " : ""));
			m_column = column + blanks + word.length();
		}
		m_out.append(word);
		if (word.length() > 0 && word.charAt(word.length() - 1) == '.')
			m_column = -m_column;
	}

private:
	CString& m_out;
	int m_column = 0;
	// Behind an indent: the first word takes no blank.
	bool m_lineStart = false;
};

void printUTF8(const CString& text)
{
	CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	std::fputs(reinterpret_cast<const char*>(utf8.data()), stdout);
	std::fflush(stdout);
}

CErrorChain* nameError(const char* text, const CString& name, std::int32_t position)
{
	return ZEM_ERROR(nullptr, text, name, CString::fromInt(position));
}

CErrorChain* valueError(const char* text, const CString& first, const CString& second, std::int32_t position)
{
	return ZEM_ERROR(nullptr, text, first, second, CString::fromInt(position));
}

CErrorChain* checkFileChars(CString& text, const CString& name, std::int32_t position)
{
	for (int i = 0; i < text.length(); ++i)
	{
		// Control characters up to unit separator (31) have no place in a path.
		if (text.charAt(i) < 32)
			return nameError("@zemstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at the command line "
							 "position %2 contains unallowed characters.",
				name, position);
	}
	// Later checks look only for '/', so backslashes are replaced before the text returns to
	// parseArgValue.
	text = text.replaceChar('\\', '/');
	return nullptr;
}

CErrorChain* checkCIdentifier(const CString& text, const CString& name, std::int32_t position)
{
	if (text.isEmpty())
		return nameError("@zemstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the command line "
						 "position %2 contains an empty C identifier.",
			name, position);
	const char32_t first = text.charAt(0);
	if (!isAsciiLetter(first) && first != '_')
		return valueError("@zemstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in the \"%2\" "
						  "argument at the command line position %3 cannot begin with a non-alpha character.",
			text, name, position);
	for (int i = 1; i < text.length(); ++i)
	{
		const char32_t c = text.charAt(i);
		if (!isAsciiLetter(c) && c != '_' && !(c >= '0' && c <= '9'))
			return valueError("@zemstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" specified in the \"%2\" "
							  "argument at the command line position %3 contains unallowed character(s).",
				text, name, position);
	}
	return nullptr;
}

} // namespace

CArguments::CArguments() : m_dateText(__DATE__)
{
	addOptional("help", 'h', kBool, "-h, --help: prints this text.", "false");
}

CArguments::~CArguments()
{
	// m_names points to the same definitions, twice for an option with a short name, so freeing
	// goes through the two lists alone.
	for (CDefinition* definition : m_required)
		zemDelete(definition);
	for (CDefinition* definition : m_optional)
		zemDelete(definition);
}

void CArguments::setArguments(int argc, const char* const* argv)
{
	m_arguments.clear();
	for (int i = 1; i < argc; ++i)
		m_arguments.add(argv[i]);
}

CArguments::CDefinition* CArguments::addRequired(const char* name, std::int32_t type, const char* help)
{
	CDefinition* definition = zemNew<CDefinition>();
	definition->name = name;
	definition->type = type;
	definition->help = help;
	m_required.add(definition);
	return definition;
}

CArguments::CDefinition* CArguments::addOptional(
	const char* longName, char shortName, std::int32_t type, const char* help, const char* value)
{
	CDefinition* definition = zemNew<CDefinition>();
	definition->name = longName;
	definition->type = type;
	definition->help = help;
	definition->value = value;
	m_optional.add(definition);
	// Both names lead to one definition, so checkOption notices a repeat even when the long and
	// short forms are mixed.
	m_names[definition->name] = definition;
	if (shortName != 0)
	{
		definition->shortName.appendChar(shortName);
		m_names[definition->shortName] = definition;
	}
	return definition;
}

void CArguments::forbidLongName(const char* name)
{
	m_shortOnlyNames[CString(name)] = true;
}

// Finds optional arguments only, by long or short name, as required ones never enter m_names; null
// for an unknown name.
const CArguments::CDefinition* CArguments::option(const char* name) const
{
	CDefinition* const* definition = m_names.findValue(CString(name));
	return definition != nullptr ? *definition : nullptr;
}

CErrorChain* CArguments::check()
{
	if (m_required.count() > 0 && m_arguments.count() == 0)
	{
		CString text = helpText(false);
		CWordPrinter(text).text("Please specify --help or -h to get the command line information.", false, false);
		printUTF8(text);
		return ZEM_ERROR(nullptr, emptyString);
	}
	// counter numbers the arguments for messages, while index is a place in a list that shrinks.
	// checkOption removes the option it read, so only counter advances then; an option and its
	// detached value count as one.
	std::int32_t counter = 1;
	int positional = 0;
	int index = 0;
	while (index < m_arguments.count())
	{
		CString& argument = *m_arguments[index];
		argument = argument.trimmed();
		// An empty argument is positional. A leading '-' makes an option, so -5 never counts as a
		// required value.
		if (argument.isEmpty() || argument.charAt(0) != '-')
		{
			if (positional >= m_required.count())
				return ZEM_ERROR(nullptr,
					"@zemstr_CArguments_check_TooManyArguments Too many arguments specified in the command line at position %1.",
					CString::fromInt(counter));
			m_required[positional++]->position = counter++;
			++index;
			continue;
		}
		if (CErrorChain* error = checkOption(index, counter))
			return ZEM_PASS_UP(error);
		++counter;
	}
	// Options are gone from m_arguments by now and surplus positionals were refused above, so once
	// this passes, argument i belongs to required definition i.
	if (m_arguments.count() < m_required.count())
		return ZEM_ERROR(nullptr,
			"@zemstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in the command line.");
	for (int i = 0; i < m_required.count(); ++i)
	{
		CDefinition& definition = *m_required[i];
		if (CErrorChain* error = parseArgValue(definition, *m_arguments[i], definition.type, definition.name, definition.position))
			return ZEM_PASS_UP(error);
	}
	// Options that were not given are parsed from their default text, so a default that does not
	// fit its type makes check fail.
	for (CDefinition* definition : m_optional)
	{
		if (CErrorChain* error = parseArgValue(*definition, definition->value, definition->type, definition->name, definition->position))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

// Reads one option in the form --name=value, --flag, -xvalue, -x value or -x. On success it has
// left m_arguments, and index then points at the argument behind it; on failure check stops at
// once.
CErrorChain* CArguments::checkOption(int& index, int counter)
{
	const CString argument = *m_arguments[index];
	if (argument.length() == 1)
		return nameError("@zemstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command line position %2.",
			argument, counter);
	constexpr const char* kInvalidName = "@zemstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
										 "specified at command line position %2.";
	constexpr const char* kNoValue = "@zemstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at "
									 "command line position %2.";
	CString name;
	CString value;
	CDefinition* definition = nullptr;
	if (argument.charAt(1) == '-')
	{
		CStringList pieces;
		argument.substring(2).split(pieces, '=', false, true);
		name = pieces.count() > 0 ? pieces[0]->trimmed() : CString();
		CDefinition* const* found = m_names.findValue(name);
		// m_names holds short names as well, so "--h" is found and must be refused here.
		if (found == nullptr || (*found)->shortName.equals(name) || m_shortOnlyNames.contains(name))
			return nameError(kInvalidName, argument, counter);
		definition = *found;
		if (pieces.count() == 2)
			value = pieces[1]->trimmed();
		else if (pieces.count() == 1 && definition->type == kBool)
			value = "true";
		else
			return nameError(kNoValue, argument, counter);
	}
	else
	{
		name = argument.substring(1, 1);
		CDefinition* const* found = m_names.findValue(name);
		if (found == nullptr)
			return nameError(kInvalidName, argument, counter);
		definition = *found;
		const CString rest = argument.substring(2).trimmed();
		// Short bool options cannot be joined: in "-hv" the "v" is an unexpected value. Setting a
		// bool to false takes the long form, as in --name=false.
		if (definition->type == kBool)
		{
			if (!rest.isEmpty())
				return nameError("@zemstr_CArguments_check_UnexpectedArgValue Unexpected argument value specified in \"%1\" "
								 "at command line position %2.",
					argument, counter);
			value = "true";
		}
		else if (!rest.isEmpty())
			value = rest;
		else if (index + 1 < m_arguments.count())
		{
			// The next argument is taken whatever it starts with, so "-n -5" gives an int option n
			// the value -5. Removing it keeps it from being counted as a required one.
			value = m_arguments[index + 1]->trimmed();
			m_arguments.removeAt(index + 1);
		}
		else
			return nameError(kNoValue, argument, counter);
	}
	if (definition->position >= 0)
		return nameError("@zemstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at command line "
						 "position %2 is not allowed.",
			name, counter);
	// Help ends the run before a value is parsed, so a wrong value elsewhere does not hide it.
	if (name.equals("h") || name.equals("help"))
	{
		printHelp(true);
		return ZEM_ERROR(nullptr, emptyString);
	}
	// Messages of parseArgValue then quote the form the user typed; the keys of m_names stay as
	// they were.
	definition->name = name;
	definition->position = counter;
	definition->value = value;
	m_arguments.removeAt(index);
	return nullptr;
}

CErrorChain* CArguments::parseArgValue(
	CDefinition& target, const CString& text, std::int32_t type, const CString& name, std::int32_t position)
{
	// text may be target.value itself, so the work is done on a copy, and target.value changes
	// only after the checks pass.
	CString value = text;
	switch (type)
	{
	case kFileName:
	case kFileNameOrEmpty:
		if (CErrorChain* error = checkFileChars(value, name, position))
			return ZEM_PASS_UP(error);
		if (type == kFileName && value.isEmpty())
			return nameError("@zemstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified at the "
							 "command line position %2 cannot be empty.",
				name, position);
		if (!value.isEmpty() && value.charAt(value.length() - 1) == '/')
			return nameError("@zemstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified at the "
							 "command line position %2 cannot end with a slash.",
				name, position);
		break;
	// The result can be joined directly with a file name: "out" becomes "out/", and "a\b" becomes
	// "a/b/".
	case kFolderName:
		if (CErrorChain* error = checkFileChars(value, name, position))
			return ZEM_PASS_UP(error);
		// An empty folder stays the current one rather than becoming the root.
		if (!value.isEmpty() && value.charAt(value.length() - 1) != '/')
			value.append("/");
		break;
	case kCIdentifier:
		if (CErrorChain* error = checkCIdentifier(value, name, position))
			return ZEM_PASS_UP(error);
		break;
	case kBool:
	{
		bool ok = false;
		target.boolValue = parseBoolString(value.toLower(), false, &ok);
		if (!ok)
			return valueError("@zemstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean value \"%2\" "
							  "specified at the command line position %3.",
				name, value, position);
		break;
	}
	case kInt:
	{
		bool ok = false;
		target.intValue = value.toInt(0, &ok);
		if (!ok)
			return valueError("@zemstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value \"%2\" "
							  "specified at the command line position %3.",
				name, value, position);
		break;
	}
	case kDouble:
	{
		bool ok = false;
		const double parsed = value.isWide() ? parseDoubleWide(value.wideChars(), &ok) : parseDouble(value.c_str(), &ok);
		target.doubleValue = ok ? parsed : 0.0;
		if (!ok)
			return valueError("@zemstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating point "
							  "value \"%2\" specified at the command line position %3.",
				name, value, position);
		break;
	}
	default:
		break;
	}
	target.value = value;
	return nullptr;
}

CString CArguments::programName() const
{
	const CString& path = m_programName.isEmpty() ? CSystem::bundlePath : m_programName;
	const int slash = path.findLast("/");
	// A path that ends in a slash has no last part and is returned whole; "/opt/tool" gives
	// "tool".
	return slash >= 0 && slash + 1 < path.length() ? path.substring(slash + 1) : path;
}

CString CArguments::helpText(bool full) const
{
	CString out;
	CWordPrinter printer(out);
	// __DATE__ has the form "Mmm dd yyyy", so the year starts at index 7.
	CString heading = programName() + " (" + m_dateText + ") Copyright " + m_dateText.substring(7) + " " + m_rightsHolder;
	printer.text(heading, false, true);
	CString usage("Usage: ");
	usage.append(programName());
	for (const CDefinition* definition : m_required)
		usage.append(CString(" <") + definition->name + ">");
	// The constructor always adds help, so a count of one means no options of the program's own.
	if (m_optional.count() > 1)
		usage.append(" [options]");
	printer.text(usage, false, true);
	if (!m_description.trimmed().isEmpty())
		printer.text(m_description, false, true);
	if (!full)
		return out;
	if (m_required.count() > 0)
	{
		printer.text(m_required.count() == 1
				? CString("* Required argument:")
				: CString("* Required arguments (should be defined in a strict left-to-right order):"),
			false, false);
		for (const CDefinition* definition : m_required)
			printer.text(definition->help, true, false);
		out.append("\n");
	}
	printer.text("* Optional arguments (can be defined anywhere in the command line):", false, false);
	for (const CDefinition* definition : m_optional)
		printer.text(definition->help, true, false);
	return out;
}

void CArguments::printHelp(bool full) const
{
	printUTF8(helpText(full));
}

} // namespace zem
