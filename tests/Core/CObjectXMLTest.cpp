#include "Core/CObject.h"

#include "Core/CResourceReader.h"
#include "Core/CTemplateData.h"
#include "Core/CXMLStringPool.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestTags.h"
#include "support/XMLLoaderFuzzCheck.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zem {
extern const CResourceTableEntry loaderTestResources[];
}

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CAttrValue;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CString;
using zem_test::CLogCapture;

namespace {

const char* const kTreeName = "test/LoaderTree.xml";

std::string utf8(const CString& value)
{
	zem::CBuffer<std::uint8_t> bytes;
	value.toUTF8(bytes);
	return std::string(reinterpret_cast<const char*>(bytes.data()));
}

// The first message line of a chain ("" without one); frees the chain.
std::string takeText(CErrorChain* chain)
{
	CString result;
	CErrorChain::takeText(chain, result, false);
	std::string line = utf8(result);
	if (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

std::vector<std::uint8_t> resourceBytes(const char* name)
{
	const zem::CResourceEntry* entry = zem::CResourceReader::findResource(CString(name));
	if (entry == nullptr)
		return {};
	return std::vector<std::uint8_t>(entry->data, entry->data + entry->size);
}

std::vector<std::string> events;

// Records its attribute handlers and its lifecycle.
class CXmlRecorder : public zem::CObject
{
public:
	static zem::CObject* create() { return zem::zemNew<CXmlRecorder>(); }

	static CErrorChain* record(zem::CObject* object, CAttrValue& value)
	{
		events.push_back(utf8(object->getShortName()) + ":" + utf8(value.getString()));
		return nullptr;
	}

	static void registerHandlers(CClassDescriptor& descriptor)
	{
		zem::CObject::registerHandlers(descriptor);
		for (const char* name : {"a", "b", "c", "follow"})
			descriptor.bindAttr(name, &record);
	}

	CErrorChain* init() override
	{
		events.push_back("init " + utf8(getShortName()));
		return zem::CObject::init();
	}
};

void registerTestTagsAndResources()
{
	zem_test::registerTag("xml:recorder", &CXmlRecorder::create, &CXmlRecorder::registerHandlers);
	static bool resourcesRegistered = false;
	if (resourcesRegistered)
		return;
	resourcesRegistered = true;
	zem::CResourceReader::registerResources(zem::loaderTestResources);
}

std::map<std::string, std::string> attributesOf(const zem::CObject* object)
{
	std::map<std::string, std::string> result;
	for (auto& entry : object->getAttrs())
		if (!entry.key.equals("full-name"))
			result[utf8(entry.key)] = utf8(entry.value.getString());
	return result;
}

bool isUnset(const std::string& value)
{
	return value.empty() || value == "false";
}

bool isBlank(const std::string& text)
{
	return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string baseName(const CString& shortName)
{
	const std::string name = utf8(shortName);
	return name.substr(0, name.find('#'));
}

// What the source says one element must load as: its attributes (the name is the object's
// name; empty and "false" values are never set) and its children, with text runs as
// "content" children and "template" elements as run-time templates.
void expectSameTree(const zem::CObject* object, const pugi::xml_node& element, const std::string& where)
{
	std::map<std::string, std::string> expected;
	for (const pugi::xml_attribute& attribute : element.attributes())
		if (std::strcmp(attribute.name(), "name") != 0 && !isUnset(attribute.value()))
			expected[attribute.name()] = attribute.value();
	EXPECT_EQ(attributesOf(object), expected) << where;

	struct Item
	{
		pugi::xml_node element;
		std::string text;
	};
	std::vector<Item> items;
	std::string run;
	auto flush = [&]() {
		if (!isBlank(run))
			items.push_back({pugi::xml_node(), run});
		run.clear();
	};
	for (const pugi::xml_node& child : element.children())
	{
		if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
			run += child.value();
		else if (child.type() == pugi::node_element)
		{
			flush();
			items.push_back({child, std::string()});
		}
	}
	flush();

	ASSERT_EQ(object->getChildCount(), static_cast<int>(items.size())) << where;
	for (std::size_t i = 0; i < items.size(); ++i)
	{
		const zem::CObject* child = object->getChild(static_cast<int>(i));
		const Item& item = items[i];
		const std::string at = where + "/" + utf8(child->getShortName());
		EXPECT_EQ(child->getInitState(), zem::CObject::kLoaded) << at;
		if (!item.element)
		{
			EXPECT_EQ(utf8(child->getTag()), "content") << at;
			EXPECT_EQ(utf8(child->getShortName()), "content") << at;
			std::map<std::string, std::string> value;
			if (!isUnset(item.text))
				value["value"] = item.text;
			EXPECT_EQ(attributesOf(child), value) << at;
			EXPECT_EQ(child->getChildCount(), 0) << at;
			continue;
		}
		EXPECT_EQ(utf8(child->getTag()), item.element.name()) << at;
		EXPECT_EQ(baseName(child->getShortName()), baseName(CString(item.element.attribute("name").value()))) << at;
		if (std::strcmp(item.element.name(), "template") == 0)
		{
			ASSERT_NE(child->getTemplateData(), nullptr) << at;
			EXPECT_EQ(utf8(child->getTemplateData()->tag()), item.element.first_child().name()) << at;
			EXPECT_EQ(child->getChildCount(), 0) << at;
			EXPECT_TRUE(attributesOf(child).empty()) << at;
			EXPECT_TRUE(object->hasTemplate(child->getShortName())) << at;
			continue;
		}
		EXPECT_EQ(child->getTemplateData(), nullptr) << at;
		expectSameTree(child, item.element, at);
	}
}

class CObjectXML : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerTestTagsAndResources();
		events.clear();
		// Trees are writable only while a shared object exists, as in the plug-in.
		shared = zem::zemNew<zem::CObject>();
		shared->initRoot();
		zem::CObject::setSharedObject(shared);
		root = zem::zemNew<zem::CObject>();
		root->initRoot();
	}

	void TearDown() override
	{
		root->release();
		shared->release();
		zem::CObject::setSharedObject(nullptr);
	}

	void loadTree(zem::CObject* into, bool runLifecycle = false)
	{
		ASSERT_EQ(takeText(into->loadXMLData(CString(kTreeName), runLifecycle)), "");
	}

	pugi::xml_node sourceRoot()
	{
		const std::vector<std::uint8_t> source = resourceBytes("test/LoaderTree.source.xml");
		EXPECT_TRUE(document.load_buffer(source.data(), source.size()));
		return document.document_element();
	}

	zem::CObject* create(zem::CObject* parent, const char* templateOrTag, const char* name, bool requireTemplate = false,
		CAttrMap* initAttrs = nullptr, CAttrMap* attrs = nullptr)
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ(takeText(parent->createChild(child, CString(templateOrTag), CString(name), requireTemplate, initAttrs, attrs)), "");
		return child;
	}

	pugi::xml_document document;
	zem::CObject* shared = nullptr;
	zem::CObject* root = nullptr;
};

void setText(CAttrMap& map, const char* name, const char* value)
{
	map.findOrInsertCStr(name)->value.setFromString(CString(value));
}

} // namespace

TEST_F(CObjectXML, CompiledTreeLoadsAsItsSource)
{
	CLogCapture log;
	loadTree(root);
	expectSameTree(root, sourceRoot(), "root");

	// Names, numbering and typed values as the source gives them.
	EXPECT_NE(root->findObject(CString("g.p")), nullptr);
	EXPECT_EQ(utf8(root->findObject(CString("g.p#1"))->getAttrString("v")), "second");
	EXPECT_EQ(utf8(root->findObject(CString("g.p#5"))->getAttrString("v")), "fifth");
	EXPECT_EQ(utf8(root->findObject(CString("g.p.content"))->getAttrString("value")), "Grüße – 𝄞");
	EXPECT_EQ(utf8(root->findObject(CString("g.d1.d2.d3.content"))->getAttrString("value")), "a < b");
	EXPECT_EQ(root->getAttrInt("count"), 42);
	EXPECT_TRUE(root->getAttrBool("on"));
	EXPECT_FALSE(root->hasAttr("off"));
	EXPECT_FALSE(root->hasAttr("empty"));
	EXPECT_EQ(utf8(root->getAttrString("upper")), "FALSE");
	EXPECT_TRUE(root->hasAttr("zero"));
	// A "content" element holding "false" stores nothing.
	EXPECT_FALSE(root->findObject(CString("g.n.content"))->hasAttr("value"));

	// Without the root lifecycle the root itself is not initialised; its elements are.
	EXPECT_EQ(root->getInitState(), zem::CObject::kConstructed);
	// Unregistered tags are logged, except "template" and "content"; the load's line comes last.
	ASSERT_FALSE(log.lines.empty());
	EXPECT_EQ(log.lines.front(), "Creating CObject 'style' (tag 'style')");
	for (const std::string& line : log.lines)
		EXPECT_EQ(line.find("(tag 'content')"), std::string::npos) << line;
	EXPECT_EQ(log.lines.back().rfind("loadXMLData \"test/LoaderTree.xml\" init time: ", 0), 0u) << log.lines.back();
	EXPECT_EQ(log.lines.back().find(" // "), std::string::npos);

	// Registered element: handlers deferred to postInit, empty and "false" values never set.
	EXPECT_EQ(events, (std::vector<std::string>{"init rec", "rec:one"}));
}

TEST_F(CObjectXML, RootLifecycleAndLoadingTwice)
{
	zem::CObject* holder = nullptr;
	ASSERT_EQ(takeText(root->addChild(CString("core:object"), CString("holder"), holder)), "");
	CLogCapture log;
	loadTree(holder, true);
	EXPECT_EQ(holder->getInitState(), zem::CObject::kLoaded);
	ASSERT_FALSE(log.lines.empty());
	EXPECT_NE(log.lines.back().find(" @ "), std::string::npos);
	EXPECT_EQ(log.lines.back().substr(log.lines.back().size() - 10), " // holder");

	// A second load adds a second set of children; same-named ones are numbered.
	loadTree(root);
	loadTree(root);
	EXPECT_NE(root->findObject(CString("g#1.p#5")), nullptr);
	EXPECT_NE(root->findChild(CString("xml:panel#1")), nullptr);
	EXPECT_EQ(root->findChild(CString("xml:panel#1"))->getTemplateData()->tag().equals("xml:recorder"), true);
	EXPECT_TRUE(root->getTemplateData() == nullptr);
}

TEST_F(CObjectXML, FileResourceLoadsLikeEmbeddedWithCopiedTemplates)
{
	zem_test::TempFolder folder;
	const std::vector<std::uint8_t> compiled = resourceBytes(kTreeName);
	ASSERT_FALSE(compiled.empty());
	{
		std::ofstream file(folder.file("tree.bin"), std::ios::binary);
		file.write(reinterpret_cast<const char*>(compiled.data()), static_cast<std::streamsize>(compiled.size()));
	}
	ASSERT_EQ(takeText(root->loadXMLData(folder.string("tree.bin"), false)), "");
	expectSameTree(root, sourceRoot(), "root");

	const zem::CObject* panel = root->findTemplate(CString("xml:panel"));
	ASSERT_NE(panel, nullptr);
	EXPECT_FALSE(panel->getTemplateData()->isInPlace());

	// The copy outlives the load and expands like the embedded one.
	zem::CObject* instance = create(root, "xml:panel", "panel", true);
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(utf8(instance->getAttrString("colour")), "red");
	EXPECT_NE(instance->findChild(CString("label")), nullptr);
	EXPECT_TRUE(instance->hasTemplate(CString("xml:inner")));
	EXPECT_FALSE(instance->findTemplate(CString("xml:inner"))->getTemplateData()->isInPlace());

	zem::CObject* embedded = zem::zemNew<zem::CObject>();
	embedded->initRoot();
	loadTree(embedded);
	EXPECT_TRUE(embedded->findTemplate(CString("xml:panel"))->getTemplateData()->isInPlace());
	embedded->release();
}

TEST_F(CObjectXML, CreateChildFromTemplatesAndTags)
{
	loadTree(root);
	zem::CObject* g = root->findChild(CString("g"));
	events.clear();

	// A template name: the template's root tag, attributes and children; nested templates
	// become templates of the instance.
	zem::CObject* panel = create(g, "xml:panel", "panel", true);
	ASSERT_NE(panel, nullptr);
	EXPECT_NE(dynamic_cast<CXmlRecorder*>(panel), nullptr);
	EXPECT_EQ(utf8(panel->getTag()), "xml:recorder");
	EXPECT_EQ(utf8(panel->getFullName()), "g.panel");
	EXPECT_EQ(panel->getTemplateOrigin(), root->findChild(CString("xml:panel")));
	EXPECT_EQ(panel->getInitState(), zem::CObject::kChildsInitialized);
	EXPECT_EQ(utf8(panel->findChild(CString("label"))->getAttrString("text")), "Hello");
	EXPECT_EQ(panel->findChild(CString("label"))->getInitState(), zem::CObject::kLoaded);
	EXPECT_TRUE(panel->hasTemplate(CString("xml:inner")));
	EXPECT_FALSE(g->hasTemplate(CString("xml:inner")));
	EXPECT_EQ(utf8(create(panel, "xml:inner", "in", true)->getAttrString("kind")), "inner");
	// '{*style tint}' found "style" in the grandparent (the root) and follows it.
	EXPECT_EQ(utf8(panel->getAttrString("follow")), "blue");

	// A template without references loads exactly as its source element.
	zem::CObject* leaf = create(g, "core:leaf", "leaf2", true);
	expectSameTree(leaf, sourceRoot().find_child_by_attribute("template", "name", "core:leaf").first_child(), "leaf2");

	// The compiled element of tag "core:leaf" stayed bare: the loader never uses templates.
	EXPECT_FALSE(g->findChild(CString("leaf"))->hasAttr("leaf"));
	EXPECT_EQ(g->findChild(CString("leaf"))->getChildCount(), 0);

	// Only a registered tag: a bare object of its class; required templates must exist.
	zem::CObject* bare = create(g, "xml:recorder", "bare");
	EXPECT_NE(dynamic_cast<CXmlRecorder*>(bare), nullptr);
	EXPECT_EQ(bare->getTemplateOrigin(), nullptr);
	EXPECT_FALSE(bare->hasAttr("a"));

	const int before = g->getChildCount();
	zem::CObject* none = g;
	EXPECT_EQ(takeText(g->createChild(none, CString("xml:recorder"), CString("x"), true)),
		"Run-time template 'xml:recorder' does not exist.");
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(g->getChildCount(), before);

	// The typed form: a template of another class is refused and released.
	CXmlRecorder* typed = nullptr;
	EXPECT_EQ(takeText(g->createChild(typed, CString("xml:plain-panel"), CString("typed"), true)),
		"Object of invalid class created (child tag 'xml:plain-panel', child name 'typed').");
	EXPECT_EQ(typed, nullptr);
	EXPECT_EQ(g->getChildCount(), before);
	ASSERT_EQ(takeText(g->createChild(typed, CString("xml:panel"), CString("typed"), true)), "");
	EXPECT_NE(typed, nullptr);
}

TEST_F(CObjectXML, AttributePrecedenceAndHandlersRunOnce)
{
	loadTree(root);
	events.clear();
	CAttrMap attrs;
	setText(attrs, "a", "from-map");
	setText(attrs, "extra", "map-only");
	setText(attrs, "colour", "blue");
	CAttrMap initAttrs;
	setText(initAttrs, "b", "from-init");

	zem::CObject* panel = create(root, "xml:panel", "p", true, &initAttrs, &attrs);
	ASSERT_NE(panel, nullptr);
	// The map < the template's root attributes < the init attributes.
	EXPECT_EQ(utf8(panel->getAttrString("a")), "from-template");
	EXPECT_EQ(utf8(panel->getAttrString("b")), "from-init");
	EXPECT_EQ(utf8(panel->getAttrString("c")), "template-c");
	EXPECT_EQ(utf8(panel->getAttrString("colour")), "red");
	EXPECT_EQ(utf8(panel->getAttrString("extra")), "map-only");
	// Every handler once, with the final value, last queued first; then the children.
	EXPECT_EQ(events, (std::vector<std::string>{"init p", "p:blue", "p:template-c", "p:from-init", "p:from-template"}));
}

TEST_F(CObjectXML, SharedTemplatesServeEveryTree)
{
	loadTree(shared);
	EXPECT_TRUE(root->hasTemplate(CString("xml:panel")));
	zem::CObject* holder = create(root, "core:object", "holder");
	zem::CObject* panel = create(holder, "xml:panel", "panel", true);
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(utf8(panel->getTag()), "xml:recorder");
	// A template of the tree itself comes first.
	loadTree(root);
	EXPECT_EQ(holder->findTemplate(CString("xml:panel")), root->findChild(CString("xml:panel")));

	// Releasing a template takes it out of its parent's templates.
	root->findChild(CString("xml:panel"))->release();
	EXPECT_EQ(holder->findTemplate(CString("xml:panel")), shared->findChild(CString("xml:panel")));
}

TEST_F(CObjectXML, LiveBindingsThroughAncestors)
{
	zem::CObject* style = create(root, "core:object", "style");
	zem::CObject* box = create(root, "core:object", "box");
	zem::CObject* follower = create(box, "xml:recorder", "f");
	ASSERT_EQ(takeText(style->setAttr(CString("tint"), CString("green"), true)), "");
	events.clear();

	// "style" exists only in the grandparent; "missing" nowhere.
	ASSERT_EQ(takeText(follower->setAttr(CString("a"), CString("{*style tint}"), true)), "");
	ASSERT_EQ(takeText(follower->setAttr(CString("b"), CString("{*missing tint}"), true)), "");
	EXPECT_EQ(utf8(follower->getAttrString("a")), "green");
	EXPECT_EQ(utf8(follower->getAttrString("b")), "");

	// The source's change runs the follower's handler at once.
	ASSERT_EQ(takeText(style->setAttr(CString("tint"), CString("red"), false)), "");
	EXPECT_EQ(utf8(follower->getAttrString("a")), "red");
	// One follower attribute per source attribute: the later binding wins.
	ASSERT_EQ(takeText(follower->setAttr(CString("c"), CString("{*/style tint}"), true)), "");
	ASSERT_EQ(takeText(style->setAttr(CString("tint"), CString("white"), false)), "");
	EXPECT_EQ(utf8(follower->getAttrString("a")), "red");
	EXPECT_EQ(utf8(follower->getAttrString("c")), "white");
	EXPECT_EQ(events, (std::vector<std::string>{"f:green", "f:", "f:red", "f:red", "f:white"}));
}

TEST_F(CObjectXML, Schemes)
{
	zem::CObject* scheme = create(root, "core:object", "scheme");
	ASSERT_EQ(takeText(scheme->setAttr(CString("a"), CString("sa"), true)), "");
	ASSERT_EQ(takeText(scheme->setAttr(CString("b"), CString("sb"), true)), "");
	zem::CObject* all = create(root, "xml:recorder", "all");
	zem::CObject* some = create(root, "xml:recorder", "some");

	ASSERT_EQ(takeText(all->processSchemeAttribute(CString("scheme"), true)), "");
	EXPECT_EQ(utf8(all->getAttrString("a")), "sa");
	EXPECT_EQ(utf8(all->getAttrString("b")), "sb");
	EXPECT_EQ(utf8(all->getFullName()), "all");

	ASSERT_EQ(takeText(some->processSchemeAttribute(CString("  /scheme  b=c "), true)), "");
	EXPECT_FALSE(some->hasAttr("a"));
	EXPECT_EQ(utf8(some->getAttrString("c")), "sb");

	// Followed afterwards: every attribute, or only the mapped one.
	ASSERT_EQ(takeText(scheme->setAttr(CString("a"), CString("na"), false)), "");
	ASSERT_EQ(takeText(scheme->setAttr(CString("b"), CString("nb"), false)), "");
	EXPECT_EQ(utf8(all->getAttrString("a")), "na");
	EXPECT_EQ(utf8(all->getAttrString("b")), "nb");
	EXPECT_FALSE(some->hasAttr("a"));
	EXPECT_EQ(utf8(some->getAttrString("c")), "nb");

	// No scheme or no pieces: nothing attached. Itself: circular.
	EXPECT_EQ(takeText(some->processSchemeAttribute(CString("nowhere"), true)), "");
	EXPECT_EQ(takeText(some->processSchemeAttribute(CString("   "), true)), "");
	EXPECT_EQ(takeText(scheme->processSchemeAttribute(CString("/scheme"), true)), "Circular scheme '/scheme' reference.");

	// A released follower is no longer told.
	all->release();
	ASSERT_EQ(takeText(scheme->setAttr(CString("a"), CString("again"), false)), "");

	// A read-only scheme refuses followers.
	zem::CObject::setSharedObject(nullptr);
	zem::CObject* frozen = create(root, "core:object", "frozen");
	zem::CObject::setSharedObject(shared);
	ASSERT_TRUE(frozen->isReadOnly());
	EXPECT_EQ(takeText(some->processSchemeAttribute(CString("frozen"), true)), "Attaching to read-only scheme 'frozen' is an error.");
}

TEST_F(CObjectXML, DamagedResourcesFailCleanly)
{
	const std::vector<std::uint8_t> good = resourceBytes(kTreeName);
	ASSERT_GT(good.size(), 64u);
	ASSERT_TRUE(zem_test::loadCompiledXMLBytes(good.data(), good.size()));

	// Every cut short of the end fails.
	int loadedCuts = 0;
	for (std::size_t size = 0; size < good.size(); ++size)
		loadedCuts += zem_test::loadCompiledXMLBytes(good.data(), size) ? 1 : 0;
	EXPECT_EQ(loadedCuts, 0);

	auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
		std::vector<std::uint8_t> copy = good;
		std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
		return copy;
	};
	auto loadError = [&](const std::vector<std::uint8_t>& bytes) {
		std::vector<unsigned char> blob(4 + bytes.size());
		const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
		std::memcpy(blob.data(), &n, 4);
		std::memcpy(blob.data() + 4, bytes.data(), bytes.size());
		const zem::CResourceTableEntry table[] = {{blob.data(), "test/damaged.xml"}, {nullptr, nullptr}};
		zem::CResourceReader::registerResources(table);
		zem::CObject* target = zem::zemNew<zem::CObject>();
		target->initRoot();
		std::string text = takeText(target->loadXMLData(CString("test/damaged.xml"), false));
		target->release();
		return text;
	};
	std::uint32_t count = 0;
	std::memcpy(&count, good.data(), 4);
	std::uint32_t blockSize = 0;
	std::memcpy(&blockSize, good.data() + 4, 4);
	const std::size_t body = 8 + blockSize;
	const struct
	{
		std::vector<std::uint8_t> bytes;
		const char* message;
	} cases[] = {
		{patched(0, {0xFF, 0xFF, 0xFF, 0x7F}), "Damaged compiled XML: 2147483647 strings in a string block of"},
		{patched(4, {0xFF, 0xFF, 0xFF, 0xFF}), "Damaged compiled XML: 69 strings in a string block of 4294967295 bytes"},
		{patched(8 + 4, {0xFF, 0xFF, 0, 0}), "Damaged compiled XML: string 1 lies outside its string block."},
		// The root's first attribute name points past the pool.
		{patched(body + 4 + 1 + 2, {0xFF, 0xFF}), "Damaged compiled XML: string 65535 requested at offset"},
		// The root claims more attributes than there are bytes.
		{patched(body + 4 + 1, {0xFF, 0xFF}), "Damaged compiled XML: 262140 bytes needed at offset"},
	};
	for (const auto& item : cases)
		EXPECT_EQ(loadError(item.bytes).rfind(item.message, 0), 0u) << loadError(item.bytes);
	EXPECT_EQ(loadError(good), "");

	// A string without its terminator: the block's last byte is the last string's zero.
	std::vector<std::uint8_t> unterminated = good;
	unterminated[body - 1] = 'x';
	EXPECT_EQ(loadError(unterminated), "Damaged compiled XML: string 68 lies outside its string block.");
}

TEST_F(CObjectXML, DeepNestingIsRefused)
{
	// Strings "" and "d"; every level one child "d" "d" holding the next.
	std::vector<std::uint8_t> bytes = {2, 0, 0, 0, 11, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0, 'd', 0, 0, 0, 0, 0};
	auto level = [&](std::uint8_t children) {
		bytes.insert(bytes.end(), {0, 0, 0, children, 0});
	};
	for (int i = 0; i < zem::CObject::kMaxXMLDepth + 1; ++i)
	{
		level(1);
		bytes.insert(bytes.end(), {1, 0, 1, 0});
	}
	level(0);
	std::vector<unsigned char> blob(4 + bytes.size());
	const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
	std::memcpy(blob.data(), &n, 4);
	std::memcpy(blob.data() + 4, bytes.data(), bytes.size());
	const zem::CResourceTableEntry table[] = {{blob.data(), "test/deep.xml"}, {nullptr, nullptr}};
	zem::CResourceReader::registerResources(table);
	EXPECT_EQ(takeText(root->loadXMLData(CString("test/deep.xml"), false)),
		"Compiled XML nests elements deeper than 256 levels.");
	// The failing child is released with what it held.
	EXPECT_EQ(root->getChildCount(), 0);
}

// Seeded mutations of the compiled test tree: flipped bits, random bytes, small integers at
// random places, cuts and spliced copies. None may crash or read outside the resource.
TEST_F(CObjectXML, FuzzedResourcesNeverCrash)
{
	const std::vector<std::uint8_t> good = resourceBytes(kTreeName);
	ASSERT_FALSE(good.empty());
	std::mt19937 random(20240611);
	int loaded = 0;
	for (int round = 0; round < 3000; ++round)
	{
		std::vector<std::uint8_t> bytes = good;
		const int mutations = 1 + static_cast<int>(random() % 4);
		for (int m = 0; m < mutations && !bytes.empty(); ++m)
		{
			const std::size_t at = random() % bytes.size();
			switch (random() % 5)
			{
			case 0:
				bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
				break;
			case 1:
				bytes[at] = static_cast<std::uint8_t>(random());
				break;
			case 2:
				bytes[at] = static_cast<std::uint8_t>(random() % 4);
				if (at + 1 < bytes.size())
					bytes[at + 1] = 0;
				break;
			case 3:
				bytes.resize(at);
				break;
			default:
			{
				const std::size_t from = random() % bytes.size();
				const std::size_t length = std::min<std::size_t>(random() % 16, bytes.size() - std::max(at, from));
				std::copy_n(good.begin() + static_cast<std::ptrdiff_t>(from), length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
				break;
			}
			}
		}
		loaded += zem_test::loadCompiledXMLBytes(bytes.data(), bytes.size()) ? 1 : 0;
	}
	// Most damage lands in text or is caught; both outcomes must occur.
	EXPECT_GT(loaded, 0);
	EXPECT_LT(loaded, 3000);
}

} // namespace
} // namespace ZEM_UNITY_ID
