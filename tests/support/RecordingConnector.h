#pragma once

// The editor's end of the parameter interface with no audio side behind it, for the tests of
// the editor's parameter binding (bridges, UI parameters and every control on them). Every
// command the client sends is kept with its fields; "listen-param" for a parameter the test
// described is answered at the next poll (description, default row, group rows), as the
// audio side does; the test injects the audio side's other messages (values, descriptions,
// counts, sample rate) and they are delivered at once. No test framework here: benchmarks and
// fuzz entries use it too.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Other/CParamInterfaceMessage.h"
#include "support/ErrorText.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

// The range of item indices (string and raw parameters), as the audio side gives it.
inline constexpr double kMaxItemIndex = 8388608.0;

// What a test says of a parameter: its format, ranges (one per value index), default rows
// (elementSize values each; number parameters) and converter.
struct CParamSpec
{
	CParamSpec() = default;
	explicit CParamSpec(std::string name) : visualName(std::move(name)) {}

	std::string visualName;
	std::int32_t elementSize = 1;
	std::int32_t dataType = zem::kParamDataReal;
	bool isSingleGroup = false;
	bool isSingleElement = false;
	std::vector<double> minValues{0.0};
	std::vector<double> maxValues{1.0};
	std::vector<double> defaults{0.0};
	std::string converter = "shared::audio.paramcvt.real";
	// String parameters: the default rows' texts.
	std::vector<std::string> defaultTexts;
	// Enumerated parameters: the texts of the values from the minimum up.
	std::vector<std::string> stateNames;
};

// The description of a spec, as the audio side would send it; "" or what went wrong.
inline std::string buildParamInfo(zem::CAudioParamInfo& info, const std::string& name, const CParamSpec& spec)
{
	info.name = zem::CString(name.c_str());
	info.visualName = zem::CString(spec.visualName.c_str());
	info.elementSize = spec.elementSize;
	info.dataType = spec.dataType;
	info.isSingleGroup = spec.isSingleGroup;
	info.isSingleElement = spec.isSingleElement;
	info.converterNames.clear();
	info.minValues.clear();
	info.maxValues.clear();
	for (std::int32_t i = 0; i < spec.elementSize; ++i)
	{
		info.converterNames.add(spec.converter.c_str());
		const auto at = [i](const std::vector<double>& list, double fallback) {
			return list.empty() ? fallback : list[static_cast<std::size_t>(i) < list.size() ? i : list.size() - 1];
		};
		info.minValues.add(spec.dataType == zem::kParamDataReal ? at(spec.minValues, 0.0) : 0.0);
		info.maxValues.add(spec.dataType == zem::kParamDataReal ? at(spec.maxValues, 1.0) : kMaxItemIndex);
	}
	info.stateNames.clear();
	for (const std::string& name : spec.stateNames)
		info.stateNames.add(name.c_str());
	std::string error = takeFirstLine(info.parseConverterNames());
	info.defValues.reset(spec.elementSize, spec.dataType, spec.isSingleGroup, spec.isSingleElement);
	zem::CAudioParamData items;
	std::vector<double> rows = spec.defaults;
	if (spec.dataType == zem::kParamDataString)
	{
		rows.clear();
		for (const std::string& text : spec.defaultTexts)
			rows.push_back(items.addString(zem::CString(text.c_str())));
	}
	else if (spec.dataType == zem::kParamDataRaw)
		rows = {static_cast<double>(items.addEmptyRaw())};
	zem::CAudioParamValueBlock block;
	info.defValues.setBlockFormat(block);
	block.group = zem::ALL_GROUPS;
	block.elementCount = static_cast<std::int32_t>(rows.size()) / spec.elementSize;
	block.isReplacing = true;
	block.values = rows.empty() ? nullptr : rows.data();
	block.dataSet = &items;
	info.defValues.setValues(block);
	info.defValues.updateDefaults();
	return error;
}

// One command the client sent, with the fields of the commands the binding uses.
struct CSentCommand
{
	std::string command;
	// listen/unlisten-param and change/reset-param: the listener id; create/submit/remove-undo-data:
	// the undo id; other commands: their first 32-bit argument.
	std::int32_t id = -1;
	// change-param and reset-param: the undo step they go into.
	std::int32_t undoId = -1;
	// listen-param: the parameter name; create-undo-data and submit-undo-data: the label.
	std::string text;
	// create-undo-data: mergeable; reset-param: use-first-element; change-param: is-replacing.
	bool flag = false;
	std::int32_t mergeKey = -1;
	// change-param: group, first element and count; reset-param: group and element.
	std::int32_t group = 0;
	std::int32_t element = 0;
	std::int32_t elementCount = 0;
	std::vector<double> values;
	// change-param of string or raw parameters: each value's item (text or bytes).
	std::vector<std::string> items;
	std::vector<std::uint8_t> bytes;
};

class CRecordingConnector : public zem::CParamInterfaceClientConnector
{
public:
	static constexpr std::int32_t kClientId = 7;

	CRecordingConnector() { m_clientId = kClientId; }

	bool sendBaseData(const CMessage& message) override
	{
		sent.push_back(decode(message));
		if (sent.back().command == "listen-param")
			listens.emplace_back(sent.back().text, sent.back().id);
		return true;
	}

	// What the audio side has to say: answers to listen requests of described parameters, then
	// the messages queued by queueAnswer, delivered as one batch (errors logged).
	void pollBaseData() override
	{
		++polls;
		answerListens();
		if (outbox.empty())
			return;
		for (std::vector<std::uint8_t>& bytes : outbox)
		{
			CMessage message = bufferOf(bytes);
			appendBaseData(message);
		}
		outbox.clear();
		raiseProcessBaseData();
	}

	// The parameter as the audio side knows it; rows: the groups' stored rows (group g = rows[g]).
	void describe(const std::string& name, const CParamSpec& spec, std::vector<std::vector<double>> rows = {})
	{
		described[name] = CDescribed{spec, std::move(rows)};
	}
	// Listen requests answered so far are answered again at the next poll.
	void forgetAnswers() { answered.clear(); }

	// The latest listener id of a parameter; -1 when none listened.
	std::int32_t listenerOf(const std::string& name) const
	{
		std::int32_t id = -1;
		for (const auto& [listened, listener] : listens)
			if (listened == name)
				id = listener;
		return id;
	}

	// A message of the audio side that waits for the next poll, as the base's answers wait for
	// the connector's timer.
	void queue(zem::CParamInterfaceMessage& message)
	{
		zem::CBuffer<std::uint8_t> bytes;
		message.takeData(bytes);
		outbox.emplace_back(bytes.data(), bytes.data() + bytes.size());
	}
	// Injections, delivered at once; each gives the dispatch's error text ("" on success).
	std::string deliver(zem::CParamInterfaceMessage& message)
	{
		zem::CBuffer<std::uint8_t> bytes;
		message.takeData(bytes);
		appendBaseData(bytes);
		return takeText(onProcessBaseData());
	}
	// A value block of the parameter's described format (or the format given in block).
	std::string sendValues(const std::string& name, std::int32_t group, std::int32_t first, std::vector<double> values,
		bool isReplacing = false)
	{
		const CDescribed* entry = find(name);
		if (entry == nullptr)
			return "not described: " + name;
		zem::CAudioParamValueBlock block = formatOf(entry->spec);
		block.group = group;
		block.elementOffset = first;
		block.elementCount = static_cast<std::int32_t>(values.size()) / entry->spec.elementSize;
		block.isReplacing = isReplacing;
		block.values = values.empty() ? nullptr : values.data();
		return sendBlock(listenerOf(name), block);
	}
	// One raw item as the value of an element.
	std::string sendRaw(const std::string& name, std::int32_t group, std::int32_t element, const std::vector<std::uint8_t>& bytes)
	{
		const CDescribed* entry = find(name);
		if (entry == nullptr)
			return "not described: " + name;
		zem::CAudioParamData items;
		const double index = items.addRaw(bufferOf(bytes));
		zem::CAudioParamValueBlock block = formatOf(entry->spec);
		block.group = group;
		block.elementOffset = element;
		block.elementCount = 1;
		block.values = &index;
		block.dataSet = &items;
		return sendBlock(listenerOf(name), block);
	}
	std::string sendBlock(std::int32_t listenerId, const zem::CAudioParamValueBlock& block)
	{
		zem::CParamInterfaceMessage message("update-param");
		message.writeInt(listenerId);
		zem::CParamInterfaceMessage::check(zem::writeParamValues(block, message.stream()));
		return deliver(message);
	}
	// "update-param-info" without a description: the parameter has gone.
	std::string sendNoDescription(const std::string& name)
	{
		zem::CParamInterfaceMessage message("update-param-info");
		message.writeInt(listenerOf(name));
		message.writeFlag(false);
		message.writeFlag(false);
		return deliver(message);
	}
	// "update-param-info" with the described description and default row (and the group rows).
	std::string sendDescription(const std::string& name)
	{
		std::vector<std::vector<std::uint8_t>> messages;
		const std::string error = answer(name, listenerOf(name), messages);
		if (!error.empty())
			return error;
		for (std::vector<std::uint8_t>& bytes : messages)
		{
			CMessage message = bufferOf(bytes);
			appendBaseData(message);
		}
		return takeText(onProcessBaseData());
	}
	std::string sendCount(const char* command, std::int32_t count)
	{
		zem::CParamInterfaceMessage message(command);
		message.writeInt(count);
		return deliver(message);
	}
	std::string sendGroupCount(std::int32_t count) { return sendCount("update-group-count", count); }
	std::string sendInternalChannelCount(std::int32_t count) { return sendCount("update-internal-channel-count", count); }
	std::string sendIoChannelCounts(std::int32_t inputs, std::int32_t outputs, std::int32_t sidechain)
	{
		zem::CParamInterfaceMessage message("update-io-channel-counts");
		message.writeInt(inputs);
		message.writeInt(outputs);
		message.writeInt(sidechain);
		return deliver(message);
	}
	std::string sendSampleRate(std::int32_t number, double rate)
	{
		zem::CParamInterfaceMessage message("update-sample-rate");
		message.writeInt(number);
		message.writeDouble(rate);
		return deliver(message);
	}

	std::vector<const CSentCommand*> of(const char* command) const
	{
		std::vector<const CSentCommand*> found;
		for (const CSentCommand& entry : sent)
			if (entry.command == command)
				found.push_back(&entry);
		return found;
	}
	int count(const char* command) const { return static_cast<int>(of(command).size()); }
	// The command names in the order sent.
	std::vector<std::string> commands() const
	{
		std::vector<std::string> names;
		for (const CSentCommand& entry : sent)
			names.push_back(entry.command);
		return names;
	}
	// Forgets the commands; the listen requests stay known.
	void clear() { sent.clear(); }

	std::vector<CSentCommand> sent;
	int polls = 0;

private:
	struct CDescribed
	{
		CParamSpec spec;
		std::vector<std::vector<double>> rows;
	};

	static zem::CBuffer<std::uint8_t> bufferOf(const std::vector<std::uint8_t>& bytes)
	{
		zem::CBuffer<std::uint8_t> buffer;
		buffer.resize(static_cast<int>(bytes.size()));
		if (!bytes.empty())
			std::memcpy(buffer.data(), bytes.data(), bytes.size());
		return buffer;
	}
	static std::vector<std::uint8_t> bytesOf(zem::CParamInterfaceMessage& message)
	{
		zem::CBuffer<std::uint8_t> buffer;
		message.takeData(buffer);
		return std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size());
	}
	static zem::CAudioParamValueBlock formatOf(const CParamSpec& spec)
	{
		zem::CAudioParamValueBlock block;
		block.elementSize = spec.elementSize;
		block.dataType = spec.dataType;
		block.isSingleGroup = spec.isSingleGroup;
		block.isSingleElement = spec.isSingleElement;
		return block;
	}
	const CDescribed* find(const std::string& name) const
	{
		auto found = described.find(name);
		return found != described.end() ? &found->second : nullptr;
	}

	void answerListens()
	{
		for (const auto& [name, listener] : listens)
		{
			if (answered.count(listener) != 0 || find(name) == nullptr)
				continue;
			answered.insert(listener);
			const std::string error = answer(name, listener, outbox);
			if (!error.empty())
				zem::CErrorChain::logAndRelease(zem::CErrorChain::add(nullptr, zem::CString("tests/support/RecordingConnector"),
					__LINE__, zem::CString(), zem::CString(error.c_str())));
		}
	}

	// The audio side's answer to a listen request: the description with the default row, then
	// each stored group row.
	std::string answer(const std::string& name, std::int32_t listenerId, std::vector<std::vector<std::uint8_t>>& messages) const
	{
		const CDescribed* entry = find(name);
		if (entry == nullptr)
			return "not described: " + name;
		zem::CAudioParamInfo info;
		const std::string error = buildParamInfo(info, name, entry->spec);
		if (!error.empty())
			return error;
		zem::CParamInterfaceMessage message("update-param-info");
		message.writeInt(listenerId);
		message.writeFlag(true);
		zem::CParamInterfaceMessage::check(info.save(message.stream()));
		message.writeFlag(true);
		zem::CAudioParamValueBlock defaults;
		info.defValues.setBlockFormat(defaults);
		defaults.group = zem::ALL_GROUPS;
		defaults.isReplacing = true;
		defaults.elementCount = info.defValues.getDefaultElementCount();
		defaults.values = defaults.elementCount > 0 ? info.defValues.defaultElements.data() : nullptr;
		defaults.dataSet = &info.defValues.dataSet;
		zem::CParamInterfaceMessage::check(zem::writeParamValues(defaults, message.stream()));
		messages.push_back(bytesOf(message));
		for (std::size_t g = 0; g < entry->rows.size(); ++g)
		{
			zem::CAudioParamValueBlock row = formatOf(entry->spec);
			row.group = static_cast<std::int32_t>(g);
			row.isReplacing = true;
			row.elementCount = static_cast<std::int32_t>(entry->rows[g].size()) / entry->spec.elementSize;
			row.values = entry->rows[g].empty() ? nullptr : entry->rows[g].data();
			zem::CParamInterfaceMessage update("update-param");
			update.writeInt(listenerId);
			zem::CParamInterfaceMessage::check(zem::writeParamValues(row, update.stream()));
			messages.push_back(bytesOf(update));
		}
		return "";
	}

	static CSentCommand decode(const CMessage& message)
	{
		CSentCommand entry;
		zem::CMemoryReader reader(message.data(), message.size());
		zem::CString command;
		if (zem::CErrorChain* error = reader.readString(command))
		{
			zem::CErrorChain::release(error);
			return entry;
		}
		entry.command = text(command);
		entry.bytes.assign(message.data(), message.data() + message.size());
		zem::CString label;
		std::int32_t numbers[4] = {0, 0, 0, 0};
		const auto release = [](zem::CErrorChain* error) { zem::CErrorChain::release(error); };
		if (entry.command == "listen-param")
		{
			release(zem::readArguments(reader, label, numbers[0]));
			entry.text = text(label);
			entry.id = numbers[0];
		}
		else if (entry.command == "create-undo-data")
		{
			release(zem::readArguments(reader, numbers[0], label, numbers[1], numbers[2]));
			entry.id = numbers[0];
			entry.text = text(label);
			entry.flag = numbers[1] != 0;
			entry.mergeKey = numbers[2];
		}
		else if (entry.command == "submit-undo-data")
		{
			release(zem::readArguments(reader, numbers[0], label));
			entry.id = numbers[0];
			entry.text = text(label);
		}
		else if (entry.command == "reset-param")
		{
			std::int32_t useFirst = 0;
			release(zem::readArguments(reader, entry.id, entry.group, entry.element, entry.undoId, useFirst));
			entry.flag = useFirst != 0;
		}
		else if (entry.command == "change-param")
			decodeChange(reader, entry);
		else
			release(zem::readArguments(reader, entry.id));
		return entry;
	}
	static void decodeChange(zem::CMemoryReader& reader, CSentCommand& entry)
	{
		zem::CErrorChain* error = zem::readArguments(reader, entry.id, entry.undoId);
		zem::CAudioParamValueBuffer buffer;
		zem::CAudioParamValueBlock block;
		if (error == nullptr)
			error = zem::readParamValues(buffer, reader, block, nullptr);
		if (error != nullptr)
		{
			zem::CErrorChain::release(error);
			return;
		}
		entry.group = block.group;
		entry.element = block.elementOffset;
		entry.elementCount = block.elementCount;
		entry.flag = block.isReplacing;
		const std::int32_t n = block.elementCount * block.elementSize;
		entry.values.assign(block.values, block.values + n);
		if (block.dataType == zem::kParamDataReal)
			return;
		for (double value : entry.values)
		{
			const auto index = static_cast<std::int32_t>(value);
			if (block.dataType == zem::kParamDataString)
				entry.items.push_back(text(block.dataSet->getString(index)));
			else
			{
				const zem::CBuffer<std::uint8_t>& raw = block.dataSet->getRaw(index);
				entry.items.emplace_back(reinterpret_cast<const char*>(raw.data()), static_cast<std::size_t>(raw.size()));
			}
		}
	}

	std::map<std::string, CDescribed> described;
	// Every "listen-param" as (name, listener id), in order.
	std::vector<std::pair<std::string, std::int32_t>> listens;
	std::set<std::int32_t> answered;
	std::vector<std::vector<std::uint8_t>> outbox;
};

} // namespace zem_test
