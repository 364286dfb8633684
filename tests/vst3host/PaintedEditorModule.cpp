// The painted-editor test bundle: the plug-in with its own engine, whose editor paints every
// coloured place of the main window (support/PaintedDescription.h), as the main window's
// picture under Xvfb shows it. A real host's editor test sees the editor's pixels with it
// before the controls draw their places.
#include "Audio/VST/CAudioWrapperVSTEngine.h"
#include "Audio/VST/CVSTEngine.h"
#include "Core/CLogWriter.h"
#include "support/PaintedDescription.h"
#include "support/ResourceBlobs.h"
#include "support/TestViews.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Main thread (hosts create instances there), before any editor of the module opens: the
// painted description stands in for the embedded one of the same name.
void paintTheEditor()
{
	static bool isPainted = false;
	if (isPainted)
		return;
	isPainted = true;
	zem_test::registerTestViews();
	std::vector<std::uint8_t> compiled;
	std::string error;
	const std::string description =
		zem_test::paintedDescriptionOfFile(ZEM_TEST_SOURCE_DIR "/KespCompressor/Resources/UserInterface.xml");
	if (description.empty() || !zem::tools::CXmlCompiler().compile(description, compiled, error))
	{
		zem::writeLog(("The painted editor's description could not be made: " + error).c_str());
		return;
	}
	zem_test::registerBlob("UserInterface.xml", compiled);
}

zem::CVSTEngine* createPaintedEngine()
{
	paintTheEditor();
	return zem::CAudioWrapperVSTEngine::create();
}

struct CInstallPaintedEngine
{
	CInstallPaintedEngine() { zem::setVSTEngineFactory(&createPaintedEngine); }
};

CInstallPaintedEngine installPaintedEngine;

} // namespace
