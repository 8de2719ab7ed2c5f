// The text of a series' value labels: the shown numbers formatted with their lists' number
// formats and set into the module's label patterns (one number alone, or two or three joined).
#include "extensions/Chartwork/model/series.h"

#include "calc/format/format_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/scaler.h"

#include <algorithm>

namespace {

// The module's label patterns: the outer ones (1 bracketed, 2 in square brackets, 3 plain, each
// around ^0), and the inner ones that join 2 or 3 numbers (item = number of values) on one line
// or stacked.
constexpr int16_t kLabelOuterPatterns = 6026;
constexpr int16_t kLabelJoinedPatterns = 6024;
constexpr int16_t kLabelStackedPatterns = 6025;
constexpr int32_t kOuterBracketed = 1;
constexpr int32_t kOuterSquare = 2;
constexpr int32_t kOuterPlain = 3;
constexpr uint8_t kLayoutBracketed = 0x09; // bits 0 and 3
constexpr uint8_t kLayoutSquare = 0x12;    // bits 1 and 4
constexpr uint8_t kLayoutJoined = 0x07;    // bits 0-2
// The width the formatter is given for a label's number.
constexpr int32_t kLabelNumberWidth = 10;

CStr* Pattern(int16_t list, int32_t item) {
    CStr* text = CgNewModuleString(list, item);
    return text ? text : new CStr(u"^0");
}

// Whether the list holds the angles of a polar chart whose angle axis labels them as multiples
// of π: the labels then write them as the axis does.
bool AnglesInPi(const CGContents* contents, const CGValueList* list) {
    if (!list || list->Tag() != kListTagPolarAngles || !contents) return false;
    CGType* type = contents->GetType();
    if (!type || !type->KindIsA(kCGPolarTypeClassTag)) return false;
    const CGScaler* angles = static_cast<CGPolar*>(type)->AngleAxis();
    return angles && angles->DesiredPicFormatKind() == kPolarPiFormat;
}

} // namespace

CStr* CGSeries::MakeValueLabel(CGFocus* focus, int count, const double* values, int listCount,
                               CGValueList* const* lists, int32_t* extraA, int32_t* extraB) const {
    if (extraA) *extraA = 0;
    if (extraB) *extraB = 0;
    CFormatList* formats = focus ? focus->FormatList() : nullptr;
    if (!formats || !values || count <= 0 || count > kMaxLabelValues || listCount <= 0 || !lists)
        return nullptr;
    const uint8_t layout = common.labelFormat;
    const int32_t outer = (layout & kLayoutBracketed) ? kOuterBracketed
                          : (layout & kLayoutSquare)  ? kOuterSquare
                                                      : kOuterPlain;
    TempRef<CStr> text;
    text.Attach(Pattern(kLabelOuterPatterns, outer));
    if (count >= 2) {
        TempRef<CStr> inner;
        inner.Attach(Pattern(
            (layout & kLayoutJoined) ? kLabelJoinedPatterns : kLabelStackedPatterns, count));
        text->ReplaceParam(inner.Get(), 0);
    }
    for (int i = 0; i < count; ++i) {
        const CGValueList* list = lists[std::min(i, listCount - 1)];
        const uint16_t kind = list ? list->ListFlags() : 0;
        const int16_t format = list ? list->PicFormat() : 0;
        double number = values[i];
        TValue value;
        TempRef<CStr> shown;
        shown.Attach(new CStr());
        if (AnglesInPi(Contents(), list)) {
            shown.Attach(new CStr(CgMultipleOfPiText(number).c_str()));
        } else if (kind & (kListTimeRanges | kListTimePoints)) {
            value.Set((kind & kListTimeRanges) ? kTypeDuration : kTypeDateTime, &number,
                      sizeof(double), false);
            formats->PictureFormatForDate(&value, kLabelNumberWidth, nullptr, nullptr, nullptr,
                                          shown.Get(), format, false, nullptr, 0, nullptr);
        } else {
            value.Set(kTypeDouble, &number, sizeof(double), false);
            const bool one = count == 1;
            formats->PictureFormatForNumber(
                &value, kLabelNumberWidth, nullptr, nullptr, nullptr, shown.Get(), format, false,
                nullptr, nullptr, one ? extraA : nullptr, one ? extraB : nullptr, nullptr);
        }
        text->ReplaceParam(shown.Get(), i);
    }
    return text.Forget();
}
