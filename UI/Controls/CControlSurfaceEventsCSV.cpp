// CSV files of the curve surface: the current layer's points saved as a table and loaded back as
// one undo step. Files come from outside: every row is checked, a row that does not fit the
// layout is skipped, and no more points are taken than the layer's count may hold.
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CCSVTable.h"
#include "UI/CFileDialog.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceEvents");

namespace zem {

namespace {

constexpr double kCSVLowHz = 20.0;
constexpr double kCSVHighHz = 20000.0;
constexpr double kCSVBandsHighHz = 96000.0;
// A layout-1 row this near a range end is that end's row.
constexpr double kCSVEndMatch = 0.01;
// Layout-1 rows this near each other are one point: the later row wins.
constexpr double kCSVSameFrequency = 0.1;
constexpr std::int32_t kCSVTextStyle = 3;

// A cell's number; false for a cell that is missing, not entirely a number, or not finite.
bool csvNumber(const CStringList& row, int column, double& value)
{
	if (column >= row.count() || row[column] == nullptr)
		return false;
	bool ok = false;
	value = row[column]->toDouble(&ok, 0.0);
	return ok && std::isfinite(value);
}

void addCSVRow(CCSVTable& table, const char* frequency, const char* value)
{
	CStringList* row = table.addRow();
	row->add(CString(frequency));
	row->add(CString(value));
}

// Layout 1: rows at the ends of the audible range are added where the file has none.
void completeCSVRange(CCSVTable& table)
{
	bool hasLow = false;
	bool hasHigh = false;
	for (const CStringList* row : table.rows())
	{
		double v = 0.0;
		if (row == nullptr || !csvNumber(*row, 0, v) || v <= kCSVLowHz - kCSVEndMatch || v >= kCSVHighHz + kCSVEndMatch)
			continue;
		hasLow = hasLow || std::fabs(v - kCSVLowHz) < kCSVEndMatch;
		hasHigh = hasHigh || std::fabs(v - kCSVHighHz) < kCSVEndMatch;
	}
	if (!hasLow)
		addCSVRow(table, "20.0", "0.0");
	if (!hasHigh)
		addCSVRow(table, "20000.0", "0.0");
}

bool takeCSVXYRow(const CStringList& row, double f, CPtrList<CControlSurfaceEvents::CCSVEntry>& entries)
{
	if (std::fabs(f - kCSVLowHz) < kCSVSameFrequency)
		f = kCSVLowHz;
	if (std::fabs(f - kCSVHighHz) < kCSVSameFrequency)
		f = kCSVHighHz;
	if (f < kCSVLowHz || f > kCSVHighHz)
		return false;
	for (int k = entries.count() - 1; k >= 0; --k)
		if (std::fabs(entries[k]->frequency - f) < kCSVSameFrequency)
			entries.removeAt(k);
	CControlSurfaceEvents::CCSVEntry* entry = entries.addNew();
	entry->frequency = f;
	entry->valueText = *row[1];
	return true;
}

bool takeCSVBandRow(const CStringList& row, double f, double defaultDynamics, CPtrList<CControlSurfaceEvents::CCSVEntry>& entries)
{
	double gain = 0.0;
	double bandwidth = 0.0;
	if (f < kCSVLowHz || f > kCSVBandsHighHz || row.count() < 3 || !csvNumber(row, 1, gain) || !csvNumber(row, 2, bandwidth))
		return false;
	double dynamics = defaultDynamics;
	if (row.count() >= 4 && !csvNumber(row, 3, dynamics))
		dynamics = 0.0;
	CControlSurfaceEvents::CCSVEntry* entry = entries.addNew();
	entry->frequency = f;
	entry->gain = gain;
	entry->bandwidth = bandwidth;
	entry->dynamics = dynamics;
	entry->filterType = row.count() >= 5 ? *row[4] : CString("Peaking");
	return true;
}

// A display value as the parameter's normalised value; not finite gives 0.
double csvDisplayToNorm(CUIParam* uiParam, std::int32_t valueIndex, double value)
{
	const double norm = uiParam->convertDisplayValueToNorm(valueIndex, value);
	return std::isfinite(norm) ? std::clamp(norm, 0.0, 1.0) : 0.0;
}

// A value text (a number or a state name) as the normalised value; a text the converter cannot
// read gives the value 0.
double csvTextToNorm(CUIParam* uiParam, std::int32_t valueIndex, const CString& text)
{
	const CParamBridge* bridge = uiParam->getBridge();
	if (bridge == nullptr)
		return 0.0;
	const double norm = bridge->convertValueToNorm(valueIndex, bridge->parseValueText(text, valueIndex));
	return std::isfinite(norm) ? std::clamp(norm, 0.0, 1.0) : 0.0;
}

} // namespace

std::int32_t CControlSurfaceEvents::csvTableFormat() const
{
	const std::int32_t format = getAttrString("csv-table-format").toInt(0);
	return format == kCSVFormatXY || format == kCSVFormatBands ? format : 0;
}

CErrorChain* CControlSurfaceEvents::onCSVLoad()
{
	return ZEM_PASS_UP_OBJ(openCSVDialog(false), getFullName());
}

CErrorChain* CControlSurfaceEvents::onCSVSave()
{
	return ZEM_PASS_UP_OBJ(openCSVDialog(true), getFullName());
}

CErrorChain* CControlSurfaceEvents::openCSVDialog(bool isSave)
{
	if (csvTableFormat() == 0)
		return nullptr;
	CFileDialogParams params;
	params.mode = isSave ? CFileDialogParams::kSave : CFileDialogParams::kOpen;
	params.filters.findOrInsert(CString("csv"))->value = CString("Comma-separated values file");
	params.resultEvent = CString(isSave ? "on-csv-save" : "on-csv-load");
	CFileDialog& dialog = fileDialog != nullptr ? *fileDialog : CFileDialog::shared();
	return ZEM_PASS_UP_OBJ(dialog.showDialog(*this, params), getFullName());
}

// ---- Saving ----

CErrorChain* CControlSurfaceEvents::onPerformCSVSave(CAttrMap& params)
{
	const std::int32_t format = csvTableFormat();
	CLayerData* layer = getLayer(currentLayer);
	CString path;
	if (format == 0 || layer == nullptr || !CFileDialog::resultPath(params, path))
		return nullptr;
	if (layer->minMaxX.get() == nullptr || layer->minMaxY.get() == nullptr)
		return nullptr;
	CCSVTable table;
	fillCSVTable(table, format);
	table.sort(0, true);
	if (CErrorChain* error = writeCSVFile(path, table))
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
		return ZEM_PASS_UP_OBJ(runCommand(CString("error-csv-save")), getFullName());
	}
	return nullptr;
}

void CControlSurfaceEvents::fillCSVTable(CCSVTable& table, std::int32_t format) const
{
	const CLayerData& layer = *getLayer(currentLayer);
	for (std::int32_t i = 0; i < layer.pointCount; ++i)
	{
		CStringList* row = table.addRow();
		if (format == kCSVFormatXY)
		{
			for (std::int32_t component = 0; component < 2; ++component)
			{
				CString text;
				if (CUIParam* xy = layer.param(kParamXY))
					xy->getValueText(i, text, kCSVTextStyle, -1, component);
				row->add(text);
			}
			continue;
		}
		// A parameter the layer lacks leaves its cell empty; cells after the last written stay out.
		const EParamRole roles[] = {kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode};
		int cells = 0;
		for (int c = 0; c < 5; ++c)
			if (layer.param(roles[c]) != nullptr)
				cells = c + 1;
		for (int c = 0; c < cells; ++c)
		{
			CString text;
			if (CUIParam* uiParam = layer.param(roles[c]))
				uiParam->getValueText(i, text, kCSVTextStyle, -1, 0);
			row->add(text);
		}
	}
}

// Through a temporary file that replaces the old one only once complete: a failed write keeps
// the user's old file whole.
CErrorChain* CControlSurfaceEvents::writeCSVFile(const CString& path, const CCSVTable& table) const
{
	CWriteSeqBuffer buffer;
	table.save(buffer);
	CReplacingFileWriter writer;
	if (CErrorChain* error = writer.open(path))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = buffer.writeTo(writer))
	{
		writer.discard();
		return ZEM_PASS_UP(error);
	}
	return ZEM_PASS_UP(writer.commit());
}

// ---- Loading ----

void CControlSurfaceEvents::collectCSVEntries(
	CCSVTable& table, std::int32_t format, double defaultDynamics, std::int32_t maxEntries, CPtrList<CCSVEntry>& entries)
{
	if (format == kCSVFormatXY)
		completeCSVRange(table);
	table.sort(0, true);
	for (const CStringList* row : table.rows())
	{
		double f = 0.0;
		if (row == nullptr || row->count() < 2 || !csvNumber(*row, 0, f))
			continue;
		if (format == kCSVFormatXY)
			takeCSVXYRow(*row, f, entries);
		else
			takeCSVBandRow(*row, f, defaultDynamics, entries);
	}
	while (entries.count() > std::max(maxEntries, 0))
		entries.removeAt(entries.count() - 1);
}

CErrorChain* CControlSurfaceEvents::onPerformCSVLoad(CAttrMap& params)
{
	const std::int32_t format = csvTableFormat();
	CLayerData* layer = getLayer(currentLayer);
	CString path;
	if (format == 0 || layer == nullptr || !CFileDialog::resultPath(params, path))
		return nullptr;
	CCSVTable table;
	if (CErrorChain* error = table.load(path))
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
		return ZEM_PASS_UP_OBJ(runCommand(CString("error-csv-load")), getFullName());
	}
	CPtrList<CCSVEntry> entries;
	collectCSVEntries(table, format, csvDefaultDynamics(*layer), csvEntryLimit(*layer), entries);
	if (CErrorChain* error = setFreeformDrawing(currentLayer, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	writeCSVEntries(*layer, format, entries);
	undoGroup.commit(CString("CSV file load"));
	return nullptr;
}

// The count parameter's maximum: a table of any length gives no more bands than the layer holds.
std::int32_t CControlSurfaceEvents::csvEntryLimit(const CLayerData& layer) const
{
	CUIParam* counter = layer.param(kParamCount);
	return counter != nullptr ? roundToInt32(counter->getMaxValue(0)) : kCSVMaxXYPoints;
}

double CControlSurfaceEvents::csvDefaultDynamics(const CLayerData& layer) const
{
	CUIParam* dynamics = layer.param(kParamDynamics);
	if (dynamics == nullptr)
		return 0.0;
	bool ok = false;
	const double value = dynamics->getDefValueText(0, 0, kCSVTextStyle).toDouble(&ok, 0.0);
	return ok && std::isfinite(value) ? value : 0.0;
}

void CControlSurfaceEvents::writeCSVEntries(CLayerData& layer, std::int32_t format, const CPtrList<CCSVEntry>& entries)
{
	const std::int32_t n = entries.count();
	const EParamRole xyRoles[] = {kParamXY};
	const EParamRole bandRoles[] = {kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode};
	const EParamRole* roles = format == kCSVFormatXY ? xyRoles : bandRoles;
	const int roleCount = format == kCSVFormatXY ? 1 : 5;
	for (int r = 0; r < roleCount; ++r)
		undoGroup.addUIParam(layer.param(roles[r]));
	if (CUIParam* counter = layer.param(kParamCount))
	{
		undoGroup.addUIParam(counter);
		counter->setValue(0, -1, CUIParamValues(static_cast<double>(n)));
	}
	CArray<CUIParamValues> values;
	values.setCount(n);
	for (int r = 0; r < roleCount; ++r)
	{
		CUIParam* uiParam = layer.param(roles[r]);
		if (uiParam == nullptr)
			continue;
		for (std::int32_t k = 0; k < n; ++k)
		{
			const CCSVEntry& entry = *entries[k];
			CUIParamValues& v = values[k];
			v = CUIParamValues();
			switch (roles[r])
			{
			case kParamXY:
				v[0] = csvDisplayToNorm(uiParam, 0, entry.frequency);
				v[1] = csvTextToNorm(uiParam, 1, entry.valueText);
				break;
			case kParamX: v[0] = csvDisplayToNorm(uiParam, 0, entry.frequency); break;
			case kParamY: v[0] = csvDisplayToNorm(uiParam, 0, entry.gain); break;
			case kParamBandwidth: v[0] = csvDisplayToNorm(uiParam, 0, entry.bandwidth); break;
			case kParamDynamics: v[0] = csvDisplayToNorm(uiParam, 0, entry.dynamics); break;
			default: v[0] = csvTextToNorm(uiParam, 0, entry.filterType); break;
			}
		}
		uiParam->setValueList(0, n, values.items(), true, -1);
	}
}

} // namespace zem
