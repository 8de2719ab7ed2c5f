#include "extensions/Chartwork/types/scaler.h"

#include "core/kernel/class_list.h"

#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"

#include <algorithm>

TClass CGScaler::sClass(kCGScalerClassTag, kCGSelObjectClassTag, 11, &CGScaler::RegisterClass);

void CGScaler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGScaler), nullptr);
}

CGScaler::CGScaler(CGContents* contents, uint32_t axisKind, uint32_t flags, uint16_t acceptance)
    : CGSelObject(contents, contents), axisKind(axisKind), flags(flags), acceptance(acceptance) {}

bool CGScaler::Stacks() const {
    return (flags & kScalerValueAxis) && (flags & kScalerStacked) && Contents() &&
           Contents()->FlatOrOneLayer();
}

bool CGScaler::Stacks100() const {
    return (flags & kScalerValueAxis) && (flags & kScalerStacked100) && Contents() &&
           Contents()->FlatOrOneLayer();
}

void CGScaler::SetStack(int group, bool force) {
    if (stackMade && !force) return;
    totals.clear();
    stackMade = true;
    CGContents* contents = Contents();
    if (!contents) return;
    for (int32_t k = 1; k <= contents->CountSeries(group); ++k) {
        CGSeries* series = contents->QuickGetCGSeries(k, group);
        CGValueList* list = series ? series->GetValueList(this) : nullptr;
        if (!list) continue;
        const int32_t n = list->CountSpecial(this);
        if (static_cast<int32_t>(totals.size()) < n) totals.resize(static_cast<size_t>(n), 0.0);
        double v;
        for (int32_t j = 1; j <= n; ++j)
            if (list->GetNumAt(j, &v, this)) totals[static_cast<size_t>(j - 1)] += v;
    }
}

double CGScaler::GetSumValue(int32_t j) const {
    if (j < 1 || j > static_cast<int32_t>(totals.size())) return 0;
    return totals[static_cast<size_t>(j - 1)];
}
