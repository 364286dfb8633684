/*
 * Lets tests drive both ends of the editor exchange and look at what passes between them. The
 * fixture builds an instance with a three-preset bank and opens any number of editor trees on it.
 * A test can run a message directly on the base connector, drain a client's queue as raw bytes or
 * command names, or poll an editor so that its client handles the messages. The recording classes
 * turn callbacks into short text lines that can be compared whole. Editors depend on the instance
 * and are closed before it.
 */
#pragma once

// An instance with its interface base and editor trees with interface clients, joined by the
// in-process connectors, for the tests of the editor exchange.
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Audio/CParamInterfaceParamListener.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceMessage.h"
#include "UI/CStdEventBridge.h"
#include "support/ParamRegistryFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

using CBytes = std::vector<std::uint8_t>;

// The bytes of a message being written.
inline CBytes bytesOf(zem::CParamInterfaceMessage& message)
{
	// The bytes are copied into a standard vector, so the result doesn't depend on the local
	// buffer.
	zem::CBuffer<std::uint8_t> buffer;
	message.takeData(buffer);
	return CBytes(buffer.data(), buffer.data() + buffer.size());
}

inline zem::CBuffer<std::uint8_t> bufferOf(const CBytes& bytes)
{
	zem::CBuffer<std::uint8_t> buffer;
	buffer.resize(static_cast<int>(bytes.size()));
	// An empty vector may give a null data pointer, which memcpy must not receive even for zero
	// bytes.
	if (!bytes.empty())
		std::memcpy(buffer.data(), bytes.data(), bytes.size());
	return buffer;
}

// The command name a message starts with ("" when it has none).
inline std::string commandOf(const CBytes& bytes)
{
	// The reader works on the caller's bytes, which stay unchanged. A read error is dropped, so a
	// message without a readable name isn't reported as a failure here.
	zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	zem::CString name;
	zem::CErrorChain::release(reader.readString(name));
	return text(name);
}

// What the engine tells the interface base: fixed counts and rate, recorded gestures.
class CFakeDataProvider : public zem::CAudioInterfaceDataProvider
{
public:
	std::int32_t getInternalChannelCount() override { return internal; }
	std::int32_t getGroupCount() override { return groups; }
	std::int32_t getInputChannelCount() override { return inputs; }
	std::int32_t getOutputChannelCount() override { return outputs; }
	std::int32_t getSidechainChannelCount() override { return sidechain; }
	double getSampleRate() override { return sampleRate; }
	void beginParamEdit(zem::CAudioParam* param, std::int32_t group, std::int32_t element) override
	{
		// Group 0 and element 1 of a parameter named X give "begin X 0 1"; endParamEdit writes the
		// same form, so a test can compare the order of both in one list.
		gestures.push_back("begin " + text(param->getName()) + " " + std::to_string(group) + " " + std::to_string(element));
	}
	void endParamEdit(zem::CAudioParam* param, std::int32_t group, std::int32_t element) override
	{
		gestures.push_back("end " + text(param->getName()) + " " + std::to_string(group) + " " + std::to_string(element));
	}
	void importChannelLabels() override { ++imports; }

	// Public and changeable, so a test can set other counts or another rate before the base asks
	// for them.
	std::int32_t internal = 4;
	std::int32_t groups = 3;
	std::int32_t inputs = 6;
	std::int32_t outputs = 2;
	std::int32_t sidechain = 2;
	double sampleRate = 48000.0;
	std::vector<std::string> gestures;
	int imports = 0;
};

// Keeps what one parameter listener received: "info <has-description>" and
// "values <group> <offset> <count> [values]".
class CRecordingParamListener : public zem::CParamInterfaceParamListener
{
public:
	zem::CErrorChain* onParamInfo(zem::CInputStream& stream) override
	{
		// The flag comes first in the stream and decides whether a description follows. Reading
		// one after a zero flag would consume bytes that belong to something else.
		std::int32_t hasDescription = 0;
		if (zem::CErrorChain* error = stream.read(&hasDescription, 4))
			return error;
		zem::CAudioParamInfo* info = nullptr;
		if (hasDescription != 0)
		{
			if (zem::CErrorChain* error = zem::loadAudioParamInfo(info, stream))
				return error;
			// loadAudioParamInfo hands over a new object. Only the fact that it could be read
			// matters here, so it is freed at once.
			zem::zemDelete(info);
		}
		events.push_back("info " + std::to_string(hasDescription));
		return nullptr;
	}
	zem::CErrorChain* onParamUpdate(const zem::CAudioParamValueBlock& block) override
	{
		// One element of value 11 at group 0, offset 0 gives "values 0 0 1 11" when the element
		// size is 1.
		std::string line = "values " + std::to_string(block.group) + " " + std::to_string(block.elementOffset) + " "
			+ std::to_string(block.elementCount);
		// Blocks of another data type are recorded without values. The cast drops fractions, so
		// 0.5 appears as 0 and tests should use whole numbers.
		if (block.dataType == 0)
			for (std::int32_t i = 0; i < block.elementCount * block.elementSize; ++i)
				line += " " + std::to_string(static_cast<int>(block.values[i]));
		events.push_back(line);
		return nullptr;
	}

	std::vector<std::string> events;
};

// Keeps the registry messages one registry listener received.
class CRecordingRegistryListener : public zem::CParamInterfaceRegistryListener
{
public:
	void onRegistryListen() override { ++listens; }
	void onRegistryUpdate(bool fromFactory, const zem::CString& registryId, const zem::CStringList& names,
		std::int32_t currentProgram) override
	{
		// A factory update for registry zz99 at program 1 with the names A and B becomes "factory
		// zz99 1 A B". Names aren't quoted, so one with a space can't be told from two.
		std::string line = std::string(fromFactory ? "factory " : "session ") + text(registryId) + " "
			+ std::to_string(currentProgram);
		for (int i = 0; i < names.count(); ++i)
			line += " " + text(*names[i]);
		updates.push_back(line);
	}
	zem::CErrorChain* onPresetData(std::int32_t requestId, zem::CAudioPreset& preset) override
	{
		// Only text is kept, so the record stays valid whatever becomes of the preset after the
		// call.
		presets.push_back(std::to_string(requestId) + " " + text(preset.name));
		return nullptr;
	}
	zem::CErrorChain* onBankData(std::int32_t requestId, zem::CAudioPresetBank& bank) override
	{
		// Request 7 answered with a bank "Test bank" of three presets gives "7 Test bank 3".
		banks.push_back(std::to_string(requestId) + " " + text(bank.name) + " " + std::to_string(bank.presets.count()));
		return nullptr;
	}

	int listens = 0;
	std::vector<std::string> updates;
	std::vector<std::string> presets;
	std::vector<std::string> banks;
};

// One editor tree: an event-bridge root whose "BaseConnectorRootPtr" leads to the instance
// root, holding "ui.interface-client-connector" and "ui.interface-client".
class CEditorTree
{
public:
	// The caller passes the address of its root pointer, and that variable has to live as long as
	// the editor. Extra attributes are put into the XML as they are, so they must be complete
	// name="value" pairs.
	CEditorTree(zem::CObject* const* instanceRootSlot, const std::string& clientAttrs = "", const std::string& connectorAttrs = "")
	{
		// Counts across all trees of the process, so each editor registers its XML under a name of
		// its own.
		static int made = 0;
		const std::string name = "EditorTree" + std::to_string(++made) + ".xml";
		registerXml(name,
			"<core:object><core:object name=\"ui\">"
			"<other:param-interface-client-connector-uni name=\"interface-client-connector\" "
			"base-connector=\"plugin.interface-base-connector\" "
				+ connectorAttrs
				+ "/>"
				  "<audio:interface-client name=\"interface-client\" client-connector=\"^interface-client-connector\" "
				+ clientAttrs + "/></core:object></core:object>");
		root = zem::zemNew<zem::CStdEventBridge>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		// Needed before the XML is loaded, since the connector looks up its base-connector path
		// from this root while it is initialised.
		EXPECT_EQ(root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), const_cast<zem::CObject**>(instanceRootSlot), false), nullptr);
		// Empty on success. After a failed load the two lookups below may give null, so check this
		// before using connector or client.
		error = takeFirstLine(root->loadXMLData(zem::CString(name.c_str()), true));
		connector = dynamic_cast<zem::CParamInterfaceClientConnectorUni*>(root->findObject(zem::CString("ui.interface-client-connector")));
		client = dynamic_cast<zem::CAudioInterfaceClient*>(root->findObject(zem::CString("ui.interface-client")));
	}
	~CEditorTree() { close(); }
	CEditorTree(const CEditorTree&) = delete;
	CEditorTree& operator=(const CEditorTree&) = delete;

	// The editor goes away (the view detached).
	void close()
	{
		// The pointers are cleared after the release, so the destructor can call close() again
		// without effect. poll() must not be called on a closed editor.
		if (root != nullptr)
			root->release();
		root = nullptr;
		connector = nullptr;
		client = nullptr;
	}
	// One tick of the connector's timer.
	void poll() const { connector->pollBaseData(); }

	std::string error;
	zem::CObject* root = nullptr;
	zem::CParamInterfaceClientConnectorUni* connector = nullptr;
	zem::CAudioInterfaceClient* client = nullptr;
};

// An instance (registries, collector, interface base and its connector) and editors on it.
class CParamInterfaceFixture : public CParamRegistryFixture
{
protected:
	void SetUp() override
	{
		// Loads the parameter definitions, which the instance below and the one that
		// threePresetBank() captures from both need.
		CParamRegistryFixture::SetUp();
		instance = std::make_unique<CRegistryInstance>(threePresetBank());
		ASSERT_EQ(instance->error, "");
		instanceRoot = instance->root;
		// The undo object and the interface base are one object, found at plugin.interface-base;
		// this is its other type.
		base = dynamic_cast<zem::CAudioInterfaceBase*>(instance->undo);
		baseConnector = dynamic_cast<zem::CParamInterfaceBaseConnectorUni*>(
			instance->root->findObject(zem::CString("plugin.interface-base-connector")));
		ASSERT_NE(base, nullptr);
		ASSERT_NE(baseConnector, nullptr);
	}
	void TearDown() override
	{
		// Editors leave first, while the instance and its base connector still exist.
		editors.clear();
		instance.reset();
	}

	CEditorTree& openEditor(const std::string& clientAttrs = "")
	{
		// Passes the address of the fixture's member, which stays put while the editors live.
		// Holding editors by unique_ptr keeps returned references valid when the vector grows.
		editors.push_back(std::make_unique<CEditorTree>(&instanceRoot, clientAttrs));
		EXPECT_EQ(editors.back()->error, "");
		return *editors.back();
	}

	// Every message queued for a client, taken from its queue.
	std::vector<CBytes> takeQueued(std::int32_t clientId) const
	{
		// Empties the queue, so a second call returns only what was queued in between, and the
		// client won't see these messages in a later poll.
		std::vector<CBytes> messages;
		zem::CBuffer<std::uint8_t> message;
		while (baseConnector->takeClientData(clientId, message))
			messages.emplace_back(message.data(), message.data() + message.size());
		return messages;
	}
	std::vector<std::string> takeCommands(std::int32_t clientId) const
	{
		std::vector<std::string> names;
		for (const CBytes& message : takeQueued(clientId))
			names.push_back(commandOf(message));
		return names;
	}

	// Runs a command on the base as a client would; the error's first line ("" for none).
	std::string run(zem::CParamInterfaceMessage& message) const
	{
		// Works below the client connector, so a test can send a command no editor would and still
		// read the refusal.
		const CBytes bytes = bytesOf(message);
		return takeFirstLine(baseConnector->processClientData(bytes.data(), static_cast<std::int32_t>(bytes.size())));
	}

	std::unique_ptr<CRegistryInstance> instance;
	zem::CObject* instanceRoot = nullptr;
	zem::CAudioInterfaceBase* base = nullptr;
	zem::CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
	std::vector<std::unique_ptr<CEditorTree>> editors;
};

} // namespace zem_test
