/*
 * Builds XML text for engine tests by joining string literals, without parsing or checking any of
 * it. One function returns a complete template for an engine instance, while the other two return
 * parameter definitions to be placed inside a parent element. In CEngineStateFuzzCheck the
 * template name "state-plugin" is also the plugin-tag of the graph that holds the definitions.
 * Mistakes in the text show only when a test loads it.
 */
#pragma once

#include <string>

namespace zem_test {

// A small instance template for engine tests: environment, collectors, MIDI table, interface
// base, a master registry over "plugin.modMain" (with the attributes given, such as the "file"
// of its factory bank) and the host parameters given (children of the ext-param list).
inline std::string engineInstanceTemplate(
	const std::string& name, const std::string& extParams, const std::string& registryAttributes = "")
{
	// Both arguments are pasted in unescaped. registryAttributes lands inside the param-registry
	// tag after a space, so file="a.cbf" becomes one more attribute and an empty string still
	// leaves a well-formed tag; repeating an attribute already written there would make the XML
	// invalid. Each "^" value names an element declared further up in the same object, so keep
	// this order when adding elements.
	return "<template name=\"" + name + "\"><core:object>"
		   "<audio:audio-env name=\"audio-env\"/>"
		   "<audio:param-collector name=\"param-collector\" env=\"^audio-env\"/>"
		   "<audio:viz-collector name=\"viz-collector\" env=\"^audio-env\" param-collector=\"^param-collector\"/>"
		   "<audio:cctable name=\"cctable\"/>"
		   "<other:param-interface-base-connector-uni name=\"interface-base-connector\"/>"
		   "<audio:interface-base name=\"interface-base\" base-connector=\"^interface-base-connector\" undo-count-max=\"32\" "
		   "param-collector=\"^param-collector\" viz-collector=\"^viz-collector\"/>"
		   "<audio:param-registry name=\"param-registry\" id=\"zz99\" is-master=\"true\" hierarchy=\"plugin.modMain\" "
		   "param-undo=\"^interface-base\" param-collector=\"^param-collector\" def-name-remap=\"plugin=audio\" "
		+ registryAttributes + "/>"
		   "<audio:ext-param-list name=\"ext-param-list\">"
		+ extParams + "</audio:ext-param-list></core:object></template>";
}

// Definitions of a grouped, stored gain ("plugin.modMain.gain", 0…100, default 10) and of the
// master registry's preset name.
inline std::string gainAndPresetNameDefinitions()
{
	// Two sibling elements without a common root, so the caller must wrap them; a node named
	// modMain gives the gain its place in the path. Only preset-name is marked single-group, which
	// lets CEngineStateFuzzCheck set the gain separately for groups 0, 2 and 3.
	return "<audio:param name=\"gain\" element-size=\"1\" is-storable=\"true\" converter=\"shared::audio.paramcvt.real\" "
		   "min-values=\"0\" max-values=\"100\" def-values=\"10\"/>"
		   "<audio:param name=\"preset-name\" element-size=\"1\" data-type=\"string\" is-single-group=\"true\" "
		   "is-single-element=\"true\" is-storable=\"true\" converter=\"shared::audio.paramcvt.text\" def-values=\"Default\"/>";
}

// The routing parameters of the plug-in ("plugin.modMain.io-params.", 8 internal channels) with
// the definition's defaults.
inline std::string routingParamDefinitions()
{
	// in-channel-names lists sixteen defaults and every other parameter eight, so a change of
	// channel count has to touch each list. The routings run from 0 to 16, one value more than
	// there are channel names, whereas grouping and sidechain count from 0: grouping's 0,0,1,1
	// puts the first two channels in group 0 and the next two in group 1.
	return "<core:object name=\"io-params\">"
			"<audio:param name=\"in-channel-names\" element-size=\"1\" data-type=\"string\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.text\" def-values=\"L,R,IN3,IN4,IN5,IN6,IN7,IN8,IN9,IN10,IN11,IN12,IN13,IN14,IN15,IN16\"/>"
			"<audio:param name=\"group-names\" element-size=\"1\" data-type=\"string\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.text\" def-values=\"1,2,3,4,5,6,7,8\"/>"
			"<audio:param name=\"in-routing\" element-size=\"1\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"16\" def-values=\"1,2,0,0,0,0,0,0\"/>"
			"<audio:param name=\"grouping\" element-size=\"1\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"7\" def-values=\"0,0,1,1,2,2,3,3\"/>"
			"<audio:param name=\"sidechain\" element-size=\"1\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"15\" def-values=\"0,1,2,3,4,5,6,7\"/>"
			"<audio:param name=\"sidechain-mute\" element-size=\"1\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"1\" def-values=\"0,0,0,0,0,0,0,0\"/>"
			"<audio:param name=\"out-routing\" element-size=\"1\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"16\" def-values=\"1,2,0,0,0,0,0,0\"/>"
			"<audio:param name=\"ms-pairs\" element-size=\"1\" is-single-group=\"true\" is-storable=\"true\" "
			"converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"4\" def-values=\"0,0,0,0,0,0,0,0\"/>"
			"</core:object>";
}

} // namespace zem_test
