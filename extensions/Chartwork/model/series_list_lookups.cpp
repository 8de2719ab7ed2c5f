// The series list's lookups by displayer group (the series one kind of displayer draws), and
// its drop test.
#include "extensions/Chartwork/model/series_list.h"

#include "components/styles/style_list_messages.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/series.h"

#include <algorithm>

namespace {

// The displayer group of the series' displayer (0 without the module's tables).
uint32_t GroupOf(const CGSeries* series) {
    const CGModule* module = CGModule::sCGModule;
    return series && module ? module->GetDisplayerGroup(series->DisplayerClass()) : 0;
}

} // namespace

int16_t CGSeriesList::CountSeriesOfType(uint32_t group, uint16_t flags) {
    const int16_t n = std::min<int16_t>(CountSeries(flags), static_cast<int16_t>(Count()));
    int16_t found = 0;
    for (int16_t i = 1; i <= n; ++i)
        if (GroupOf(SeriesAt(i)) == group) ++found;
    return found;
}

CGSeries* CGSeriesList::GetCGSeriesByIndexOfType(uint32_t group, int16_t k) {
    int16_t found = 0;
    int16_t last = 0;
    for (int16_t i = 1; i <= Count(); ++i) {
        last = i;
        if (GroupOf(SeriesAt(i)) == group && ++found == k) break;
    }
    return last ? GetCGSeriesByIndex(last) : nullptr;
}

CGSeries* CGSeriesList::GetCGSeriesOfType(uint32_t group, int16_t k, uint16_t flags) {
    const int16_t n = CountSeries(flags);
    CGSeries* last = nullptr;
    int16_t found = 0;
    for (int16_t i = 1; i <= n; ++i) {
        last = GetCGSeries(i, flags);
        if (!last) break;
        if (GroupOf(last) == group && ++found == k) return last;
    }
    return last;
}

int32_t CGSeriesList::DropTest(IDropTypes* drag, TActaDropTestResult* result) {
    // A chart type dropped on the list is taken as it comes.
    return StyleKindDropTest(drag, result, kCgDropChartType, 0);
}
