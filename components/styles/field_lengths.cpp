#include "components/styles/field_lengths.h"

#include "components/styles/unit_list.h"
#include "components/values/text_to_value.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/measure_kind_units.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

struct TFieldUnit {
    const char16_t* name;
    double points; // one unit in points
};
constexpr TFieldUnit kFieldUnits[] = {
    {u"pt", 1.0}, {u"mm", 72.0 / 25.4}, {u"cm", 72.0 / 2.54}, {u"in", 72.0}};
constexpr char16_t kPointsName[] = u"pt";

bool IsFieldBlank(char16_t c) {
    return c == u' ' || c == u'\u00A0' || c == u'\t';
}

// The unit the object's document (or view) gives the kind: its index in the unit list, 0 for
// points or where it names none; the list, where there is one.
int32_t DocumentUnit(CObject* context, uint32_t kind, TempRef<CUnitList>* list) {
    if (!context) return 0;
    TempRef<IVLMeasureKind2Unit> units(static_cast<IVLMeasureKind2Unit*>(
        AcquireMeasureKind2Unit(context, kIID_IVLMeasureKind2Unit)));
    if (!units) return 0;
    list->Attach(units->AcquireUnitList());
    const int32_t unit = units->LookupUnit(kind);
    return *list && unit > 0 ? unit : 0;
}

} // namespace

std::u16string TrimmedFieldText(const std::u16string& text) {
    size_t from = 0, to = text.size();
    while (from < to && IsFieldBlank(text[from]))
        ++from;
    while (to > from && IsFieldBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

std::u16string FieldNumberText(double value) {
    // Room for the longest double in fixed notation with two decimals.
    char buffer[400];
    const double rounded = std::round(value * 100.0) / 100.0;
    if (!std::isfinite(rounded)) return u"0";
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return u"0";
    const char* end = result.ptr;
    // Two decimals always follow the point: drop the zeros among them, then a bare point.
    while (end > buffer && end[-1] == '0')
        --end;
    if (end > buffer && end[-1] == '.') --end;
    const std::string_view text(buffer, static_cast<size_t>(end - buffer));
    if (text.empty() || text == "-0") return u"0";
    return std::u16string(text.begin(), text.end());
}

std::u16string FieldLengthText(double points) {
    return FieldNumberText(points) + u" " + kPointsName;
}

bool SplitFieldNumber(const std::u16string& raw, TFieldNumber* out) {
    const std::u16string text = TrimmedFieldText(raw);
    std::string number;
    size_t at = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at];
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',' ||
            (at == 0 && (c == u'-' || c == u'+')))
            number.push_back(c == u',' ? '.' : static_cast<char>(c));
        else
            break;
    }
    // from_chars takes a minus sign but no plus sign.
    const char* begin = number.data() + (!number.empty() && number[0] == '+' ? 1 : 0);
    const char* end = number.data() + number.size();
    if (begin == end) return false;
    double value = 0;
    const auto parsed = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) return false;
    out->number = value;
    out->unit = TrimmedFieldText(text.substr(at));
    return true;
}

bool FieldUnitPoints(const std::u16string& unit, double* points) {
    if (unit.empty()) {
        *points = 1.0;
        return true;
    }
    for (const TFieldUnit& u : kFieldUnits) {
        if (unit == u.name) {
            *points = u.points;
            return true;
        }
    }
    return false;
}

bool ParseFieldLength(const std::u16string& text, double* points) {
    TFieldNumber typed;
    double perUnit = 0;
    if (!SplitFieldNumber(text, &typed) || !FieldUnitPoints(typed.unit, &perUnit)) return false;
    *points = typed.number * perUnit;
    return true;
}

std::u16string DocumentLengthText(CObject* context, uint32_t kind, double points) {
    TempRef<CUnitList> list;
    if (const int32_t unit = DocumentUnit(context, kind, &list)) {
        CStr text;
        list->UIText(unit, points, 0, &text);
        return text.ToUTF16();
    }
    return FieldLengthText(points);
}

bool ParseDocumentLength(CObject* context, uint32_t kind, const std::u16string& text,
                         double* points) {
    TempRef<CUnitList> list;
    const int32_t unit = DocumentUnit(context, kind, &list);
    if (unit == 0 && ParseFieldLength(text, points)) return true;
    if (!list) return false;
    TSafeObjPtr typed(new CStr(text.c_str()));
    const TValue input(typed.Get(), kCStrClassTag);
    int32_t fixed = 0;
    if (TText2ValueReg::ChangeFixed(&input, kind, context, &fixed) >= 0) {
        *points = static_cast<double>(fixed) / 65536.0;
        return true;
    }
    // A number that names its unit (written with a decimal comma, say) as the fields read it; a
    // number alone stays in the document's unit.
    TFieldNumber number;
    return SplitFieldNumber(text, &number) && !number.unit.empty() &&
           ParseFieldLength(text, points);
}
