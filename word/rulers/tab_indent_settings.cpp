#include "word/rulers/tab_indent_settings.h"

#include "components/styles/field_lengths.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/measure_kind_units.h"
#include "text/style_records/para_records.h"
#include "text/styles/para_style.h"
#include "word/rulers/word_ruler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kOne = 65536.0;
// The largest indent or spacing a field takes, in points (the paragraphs check their own limits).
constexpr double kLargestLength = 2048.0;

// The fields, tagged with the paragraph property each one shows.
constexpr uint32_t kLengthFields[] = {kParaPropLeftIndent, kParaPropFirstIndent,
                                      kParaPropRightIndent};
constexpr uint32_t kSpacingFields[] = {kParaPropLineSpacing, kParaPropSpaceBefore,
                                       kParaPropSpaceAfter};

// An indent runs across the column, a spacing down it: each is shown in its measure's unit.
uint32_t MeasureOf(uint32_t tag) {
    return tag == kParaPropLineSpacing || tag == kParaPropSpaceBefore || tag == kParaPropSpaceAfter
               ? kMeasureVerticalSize
               : kMeasureHorizontalSize;
}

std::u16string LengthText(CObject* context, uint32_t tag, int32_t fixed) {
    return DocumentLengthText(context, MeasureOf(tag), fixed / kOne);
}

// A line spacing in lines counts the whole line (1 is single spacing); a spacing before or
// after in lines counts what it adds to one line (a stored 1.0 adds nothing).
std::u16string LinesText(double lines) {
    return FieldNumberText(lines) + (lines == 1.0 ? u" line" : u" lines");
}

std::u16string SpacingText(CObject* context, uint32_t tag, const TRLineInfo& info) {
    if (info.kind == kSpacingPoints) return LengthText(context, tag, info.value);
    if (tag == kParaPropLineSpacing) return LinesText(info.value / kOne);
    const double added = info.value / kOne - 1.0;
    return added > 0 ? LinesText(added) : LengthText(context, tag, 0);
}

void PutText(TRecord* record, uint32_t tag, const std::u16string& text) {
    TSafeObjPtr string(new CStr(text.c_str()));
    TValue value(string.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
}

std::optional<std::u16string> TextAt(const TRecord& record, uint32_t tag) {
    TempRef<TValue> value(record.LookupElement(tag));
    if (!value || value->Type() != kCStrClassTag) return std::nullopt;
    TempRef<CStr> string(value->AcquireStr());
    return string ? string->ToUTF16() : std::u16string();
}

int32_t LengthOf(const TRParaProp& prop, uint32_t tag) {
    return tag == kParaPropLeftIndent    ? prop.leftIndent
           : tag == kParaPropFirstIndent ? prop.firstIndent
                                         : prop.rightIndent;
}

TRLineInfo SpacingOf(const TRParaProp& prop, uint32_t tag) {
    return tag == kParaPropLineSpacing   ? prop.lineSpacing
           : tag == kParaPropSpaceBefore ? prop.spaceBefore
                                         : prop.spaceAfter;
}

} // namespace

bool ParseParaLength(const std::u16string& text, bool linesAllowed, TParaTypedLength* out,
                     CObject* context) {
    TFieldNumber typed;
    if (!SplitFieldNumber(text, &typed)) return false;
    if (linesAllowed && (typed.unit.empty() || typed.unit == u"line" || typed.unit == u"lines")) {
        if (typed.number > 100.0 || typed.number < -100.0) return false;
        *out = {static_cast<int32_t>(std::lround(typed.number * kOne)), true};
        return true;
    }
    double points = 0;
    if (!ParseDocumentLength(context, linesAllowed ? kMeasureVerticalSize : kMeasureHorizontalSize,
                             text, &points))
        return false;
    if (points > kLargestLength || points < -kLargestLength) return false;
    *out = {static_cast<int32_t>(std::lround(points * kOne)), false};
    return true;
}

void PutParaFormatFields(TRecord* record, const std::vector<const TRParaProp*>& props,
                         CObject* context) {
    if (!record || props.empty()) return;
    for (const uint32_t tag : kLengthFields) {
        bool shared = true;
        for (const TRParaProp* prop : props)
            shared = shared && LengthOf(*prop, tag) == LengthOf(*props.front(), tag);
        PutText(record, tag,
                shared ? LengthText(context, tag, LengthOf(*props.front(), tag)) : u"");
    }
    for (const uint32_t tag : kSpacingFields) {
        bool shared = true;
        for (const TRParaProp* prop : props)
            shared = shared && SpacingOf(*prop, tag) == SpacingOf(*props.front(), tag);
        PutText(record, tag,
                shared ? SpacingText(context, tag, SpacingOf(*props.front(), tag)) : u"");
    }
}

std::vector<TParaFieldChange> ParaFieldChanges(const TRecord& shown, const TRecord& confirmed,
                                               CObject* context) {
    // Every changed field is read first, so that a text that is no length changes nothing.
    std::vector<TParaFieldChange> changes;
    auto changed = [&](uint32_t tag) -> std::optional<std::u16string> {
        const std::optional<std::u16string> now = TextAt(confirmed, tag);
        if (!now || TrimmedFieldText(*now).empty() ||
            TrimmedFieldText(*now) == TrimmedFieldText(TextAt(shown, tag).value_or(u"")))
            return std::nullopt;
        return now;
    };
    for (const uint32_t tag : kLengthFields) {
        const auto text = changed(tag);
        if (!text) continue;
        TParaTypedLength typed;
        // Each indent counts from the column's edge, as the ruler shows it (a first line
        // left of the left indent is a smaller first-line indent, not a negative one).
        if (!ParseParaLength(*text, false, &typed, context) || typed.value < 0)
            ThrowError(kStatusBadParameter);
        changes.push_back({tag, TRLineInfo{}, typed.value});
    }
    // A left indent changed with the first-line field left as it was: the first line keeps its
    // place against the left indent (the paragraph moves as a whole), as the ruler's first-line
    // marker goes along with a left indent it sits on.
    const auto changedAt = [&](uint32_t tag) {
        for (const TParaFieldChange& change : changes)
            if (change.tag == tag) return &change;
        return static_cast<const TParaFieldChange*>(nullptr);
    };
    TParaTypedLength shownLeft, shownFirst;
    const TParaFieldChange* left = changedAt(kParaPropLeftIndent);
    if (left && !changedAt(kParaPropFirstIndent) &&
        ParseParaLength(TextAt(shown, kParaPropLeftIndent).value_or(u""), false, &shownLeft,
                        context) &&
        ParseParaLength(TextAt(shown, kParaPropFirstIndent).value_or(u""), false, &shownFirst,
                        context)) {
        const int64_t first = int64_t{left->length} + shownFirst.value - shownLeft.value;
        const int64_t largest = std::lround(kLargestLength * kOne);
        changes.push_back({kParaPropFirstIndent, TRLineInfo{},
                           static_cast<int32_t>(std::clamp<int64_t>(first, 0, largest))});
    }
    for (const uint32_t tag : kSpacingFields) {
        const auto text = changed(tag);
        if (!text) continue;
        TParaTypedLength typed;
        // Lines of no height would lie on one another: a line spacing is above 0.
        if (!ParseParaLength(*text, true, &typed, context) || typed.value < 0 ||
            (typed.value == 0 && tag == kParaPropLineSpacing))
            ThrowError(kStatusBadParameter);
        TRLineInfo spacing{kSpacingPoints, typed.value};
        if (typed.lines && tag == kParaPropLineSpacing)
            spacing = TRLineInfo{kSpacingFraction, typed.value};
        else if (typed.lines)
            spacing = TRLineInfo{kSpacingRelative, typed.value + 0x10000};
        changes.push_back({tag, spacing, 0});
    }
    return changes;
}

void ParaFieldValue(const TParaFieldChange& change, TValue* out) {
    if (!out) return;
    if (change.tag == kParaPropLineSpacing || change.tag == kParaPropSpaceBefore ||
        change.tag == kParaPropSpaceAfter) {
        void* block = SiMalloc(sizeof(TRLineInfo));
        std::memcpy(block, &change.spacing, sizeof(TRLineInfo));
        out->Set(kTypeLineInfo, block, static_cast<int16_t>(sizeof(TRLineInfo)), true);
    } else {
        out->Set(kTypeParaPoints, static_cast<uintptr_t>(static_cast<uint32_t>(change.length)));
    }
}

TRecord TabIndentRecord(CWordRuler* ruler) {
    TRecord record(kTypeRecord);
    if (!ruler) return record;
    std::vector<const TRParaProp*> props;
    for (CParaStyle* style : ruler->SelectedParaStyles())
        if (const TRParaProp* prop = style->GetStyleInfo(0)) props.push_back(prop);
    PutParaFormatFields(&record, props, ruler);
    return record;
}

void ApplyTabIndentRecord(CWordRuler* ruler, const TRecord& shown, const TRecord& confirmed) {
    if (!ruler) return;
    const std::vector<TParaFieldChange> changes = ParaFieldChanges(shown, confirmed, ruler);
    if (changes.empty()) return;
    TGroupUndo group(false);
    for (const TParaFieldChange& change : changes) {
        TValue value;
        ParaFieldValue(change, &value);
        ruler->SetParaProperty(change.tag, &value);
    }
    ruler->ItemsChanged();
}
