/*
 * Works as a small staging area between size fields and a sheet. Setup reads the selection once
 * into fields, each a number plus state bits, and the text and count getters answer from that
 * copy. Input runs from EnterText through EnterValue, which checks the range, to SetNewValue,
 * which updates the field, its linked partner and the list of pending entries. PerformCollected
 * then replays the entries on the sheet. Setup has to come first, because a field without a value
 * refuses input.
 */
#include "extensions/Spreadsheet/views/sp_coord_command.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/field_lengths.h"
#include "components/styles/unit_list.h"
#include "components/values/text_to_value.h"
#include "core/kernel/temp_ref.h"
#include "storage/documents/measure_kind_units.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/actors/actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TClass CSpCoordCommand::sClass(kCSpCoordCommandClassTag, kCPropCommandClassTag, 0,
                               &CSpCoordCommand::RegisterClass);

// The order must match the kSpCoord index constants, with column properties at even places and row
// properties at odd ones. The same tag keys the pending entry and names the property set on the
// sheet.
const uint32_t kSpCoordFieldTags[kSpCoordFieldCount] = {0x014608CA,
                                                        0x014608DA,
                                                        kPropColumnWidth,
                                                        kPropRowHeight,
                                                        kPropColumnLeadMargin,
                                                        kPropRowLeadMargin,
                                                        kPropColumnTrailMargin,
                                                        kPropRowTrailMargin,
                                                        kPropColumnAlignPos,
                                                        kPropRowAlignPos};

namespace {

constexpr int32_t kStatusCoordChanged = 0x0003C028;
// The top bit is set here, so the status is negative as an int32_t; the cast makes that conversion
// explicit.
constexpr int32_t kStatusCoordSeveralRanges = static_cast<int32_t>(0x81645078);
constexpr int32_t kStatusCoordColumnsHidden = static_cast<int32_t>(0x81645098);
constexpr int32_t kStatusCoordRowsHidden = static_cast<int32_t>(0x81645118);
constexpr int32_t kStatusCoordNotANumber = static_cast<int32_t>(0x800B2818);
constexpr uint32_t kPropCoordNone = 0x000A081A;
constexpr uint32_t kPropCoordRefusedA = 0x0006A15A;
constexpr uint32_t kPropCoordRefusedB = 0x0009103A;
constexpr uint32_t kTypeCoordCount = 0x0003B880;
// The floating types of the totals.
constexpr uint32_t kTypeTotalWidth = 0x014B4040;
constexpr uint32_t kTypeTotalHeight = 0x014B4840;

// Command flags.
constexpr uint16_t kCoordNotSetUp = 0x01;
// ReadFields sets this flag and the next one together, when the selection has more than one range.
// The line counts are then zero and cannot link a total with a line size.
constexpr uint16_t kCoordSeveralRows = 0x02;
constexpr uint16_t kCoordSeveralColumns = 0x04;
// Hidden and visible are separate bits, for columns here and for rows below. Both set means partly
// hidden, only the first means all hidden, and neither means no lines were read.
constexpr uint16_t kCoordSomeColumnsHidden = 0x08;
constexpr uint16_t kCoordSomeColumnsVisible = 0x10;
constexpr uint16_t kCoordSomeRowsHidden = 0x20;
constexpr uint16_t kCoordSomeRowsVisible = 0x40;

bool IsTotal(int index) {
    return index == kSpCoordTotalWidth || index == kSpCoordTotalHeight;
}

// Rounds to the nearest 16.16 step, so 1.5 points becomes 98304. The result must fit 32 bits, so
// callers limit the points beforehand.
Fixed ToFixed(double points) {
    return static_cast<Fixed>(std::llround(points * kFixedOne));
}

// The per-line fields of the visible lines of a range: each field's value, or INT32_MAX when
// the lines differ; false when no visible line was met.
struct TLineValues {
    // Sizes are 16.16 values as the sheet stores them; INT32_MAX is reserved as the mark for
    // differing lines.
    Fixed size = 0, lead = 0, trail = 0, align = 0;
    bool seen = false;
    // The first line sets all four values and later lines can only turn one into INT32_MAX. Widths
    // of 72, 72 and 90 end as INT32_MAX, and a fourth line of 72 does not bring the value back.
    // Each field is compared alone, so widths may differ while margins still agree.
    void Add(const TColRowForm& f) {
        if (!seen) {
            size = f.size;
            lead = f.leadMargin;
            trail = f.trailMargin;
            align = f.alignPos;
            seen = true;
            return;
        }
        if (size != f.size) size = INT32_MAX;
        if (lead != f.leadMargin) lead = INT32_MAX;
        if (trail != f.trailMargin) trail = INT32_MAX;
        if (align != f.alignPos) align = INT32_MAX;
    }
};

// Covers first up to but not including end. One form stands for every line up to next, so a run of
// equal lines costs a single call.
void GatherLines(CSpContents* sheet, int16_t first, int16_t end, bool rows, TLineValues* out) {
    for (int16_t line = first; line < end;) {
        TColRowForm form;
        int16_t next = sheet->GetColRowForm(line, rows, &form, false);
        // Guarantees progress: an answer at or before the current line would otherwise repeat the
        // loop forever.
        if (next <= line) next = static_cast<int16_t>(line + 1);
        if (!(form.flags & kColRowHidden)) out->Add(form);
        // A run may reach past the selected lines, so it is cut at end.
        line = std::min(next, end);
    }
}

} // namespace

void CSpCoordCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpCoordCommand), nullptr);
}

CSpCoordCommand::CSpCoordCommand(CObject* target, uint16_t commandFlags)
    : CPropCommand(kUIKindProperty, 0, target, nullptr, kPropColumnWidth, commandFlags),
      coordFlags(kCoordNotSetUp) {
    for (int i = 0; i < kSpCoordFieldCount; ++i)
        fields[i].floating = IsTotal(i);
}

// The selection is looked up afresh at each call and not kept. The context itself is tested first,
// then the handlers after it in the chain; a context that is neither a selection nor an actor
// gives null.
CSpSelection* CSpCoordCommand::SpSelection() const {
    CObject* context = TargetContext();
    if (CObject::IsA(context, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(context);
    if (!CObject::IsA(context, kCActorClassTag)) return nullptr;
    for (CActor* a = static_cast<CActor*>(context)->NextHandler(); a; a = a->NextHandler())
        if (CObject::IsA(a, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(a);
    return nullptr;
}

CSpContents* CSpCoordCommand::Sheet() const {
    CSpSelection* s = SpSelection();
    return s ? s->Sheet() : nullptr;
}

// With 5 columns selected and 2 of them hidden this gives 3. For several ranges the counts are
// zero, and so is the answer.
int16_t CSpCoordCommand::Visible(bool rows) const {
    return rows ? static_cast<int16_t>(rowCount - hiddenRows)
                : static_cast<int16_t>(columnCount - hiddenColumns);
}

// Needs the hidden bit without the visible one, so a selection whose lines were never read does
// not count as hidden.
bool CSpCoordCommand::AllHidden(bool rows) const {
    const uint16_t hidden = rows ? kCoordSomeRowsHidden : kCoordSomeColumnsHidden;
    const uint16_t visible = rows ? kCoordSomeRowsVisible : kCoordSomeColumnsVisible;
    return (coordFlags & hidden) && !(coordFlags & visible);
}

// The mixed bit is not looked at here: a mixed field still answers its stored number, so code that
// cares must test the state itself.
double CSpCoordCommand::Points(int index) const {
    const TField& f = fields[index];
    if (!(f.state & kSpCoordHasValue) || (f.state & kSpCoordShowZero)) return 0;
    return f.floating ? f.points : static_cast<double>(f.fixed) / kFixedOne;
}

// Changes only the field, not the pending entries. ReadFields and linked updates rely on this,
// since neither may count as user input. The hidden bits stay as they were.
void CSpCoordCommand::SetPropValue(int index, double points) {
    TField& f = fields[index];
    if (f.floating)
        f.points = points;
    else
        f.fixed = ToFixed(points);
    f.state =
        static_cast<uint16_t>((f.state & ~kSpCoordMixed) | kSpCoordHasValue | kSpCoordDefinite);
}

// The stored number stays in place under the mixed state. A field that has no value is left alone,
// so it cannot start to look filled.
void CSpCoordCommand::SetMixed(int index) {
    TField& f = fields[index];
    if (!(f.state & kSpCoordHasValue)) return;
    f.state = static_cast<uint16_t>((f.state & ~kSpCoordDefinite) | kSpCoordMixed);
}

void CSpCoordCommand::Setup() {
    if (!(coordFlags & kCoordNotSetUp)) return;
    // Cleared before reading, so a later call does nothing even if no selection was found this
    // time.
    coordFlags &= static_cast<uint16_t>(~kCoordNotSetUp);
    ReadFields();
}

void CSpCoordCommand::ReadFields() {
    CSpSelection* selection = SpSelection();
    CSpContents* sheet = Sheet();
    if (!selection || !sheet || selection->RangeCount() < 1) return;
    const int32_t n = selection->RangeCount();
    // Which lines are hidden: counted for one range, seen for several.
    TLineValues lines[2];
    bool hiddenSeen[2] = {false, false}, visibleSeen[2] = {false, false};
    // 64 bits, because the lengths of many lines can add up to more than a 16.16 number holds,
    // about 32767 points. The total fields are floating for the same reason.
    int64_t totals[2] = {0, 0};
    // The selection numbers its ranges from 1.
    for (int32_t i = 1; i <= n; ++i) {
        T3DRange r;
        selection->GetRange(i, &r);
        if (!r.MakeProperRange()) continue;
        // The bool also serves as the array index: 0 for columns, 1 for rows. Ends are exclusive,
        // so columns 2 to 6 are 4 lines; with 1 hidden, both the hidden and the visible mark are
        // set.
        for (const bool rows : {false, true}) {
            const int16_t first = rows ? r.rowStart : r.colStart;
            const int16_t end = rows ? r.rowEnd : r.colEnd;
            const int32_t hidden = sheet->CountHiddenColRow(first, end, rows);
            if (hidden > 0) hiddenSeen[rows] = true;
            if (hidden < end - first) visibleSeen[rows] = true;
            GatherLines(sheet, first, end, rows, &lines[rows]);
            // Counts and totals are taken for a single range only; ranges may share lines, and
            // adding them up could count a line twice.
            if (n == 1) {
                (rows ? rowCount : columnCount) = static_cast<int16_t>(end - first);
                (rows ? hiddenRows : hiddenColumns) = static_cast<int16_t>(hidden);
                totals[rows] = sheet->CellDistance(first, end, rows);
            }
        }
    }
    if (n > 1) {
        coordFlags |= kCoordSeveralRows | kCoordSeveralColumns;
        rowCount = columnCount = hiddenRows = hiddenColumns = 0;
    }
    if (hiddenSeen[0]) coordFlags |= kCoordSomeColumnsHidden;
    if (visibleSeen[0]) coordFlags |= kCoordSomeColumnsVisible;
    if (hiddenSeen[1]) coordFlags |= kCoordSomeRowsHidden;
    if (visibleSeen[1]) coordFlags |= kCoordSomeRowsVisible;
    // Kept apart from the flags because SetProperty rewrites those at once, while the sheet keeps
    // its mix of hidden and visible lines until PerformCollected applies the switch.
    columnsPartlyHidden = hiddenSeen[0] && visibleSeen[0];
    rowsPartlyHidden = hiddenSeen[1] && visibleSeen[1];
    // Turns the INT32_MAX mark into the mixed state. Passing it on as a number would show a size
    // of nearly 32768 points.
    const auto put = [&](int index, Fixed v) {
        if (v == INT32_MAX) {
            fields[index].state = kSpCoordHasValue | kSpCoordMixed;
            return;
        }
        SetPropValue(index, static_cast<double>(v) / kFixedOne);
    };
    for (const bool rows : {false, true}) {
        const TLineValues& l = lines[rows];
        if (l.seen) {
            put(rows ? kSpCoordRowHeight : kSpCoordColumnWidth, l.size);
            put(rows ? kSpCoordTopMargin : kSpCoordLeftMargin, l.lead);
            put(rows ? kSpCoordBottomMargin : kSpCoordRightMargin, l.trail);
            put(rows ? kSpCoordBaseline : kSpCoordDecimalPosition, l.align);
        } else {
            // Every selected line is hidden: the fields show mixed values of no line.
            for (int index = rows ? 3 : 2; index < kSpCoordFieldCount; index += 2)
                fields[index].state = kSpCoordHasValue | kSpCoordMixed;
        }
        const int total = rows ? kSpCoordTotalHeight : kSpCoordTotalWidth;
        if (n == 1)
            SetPropValue(total, static_cast<double>(totals[rows]) / kFixedOne);
        else
            fields[total].state = kSpCoordHasValue | kSpCoordMixed | kSpCoordRefresh;
    }
    // Has to run last: the hidden flags must be known, and the assignments above replace whole
    // states, which would wipe the bits set here.
    for (int i = 0; i < kSpCoordFieldCount; ++i)
        ChangeHiddenState(i);
}

// When every line is hidden, a total shows 0 while the other fields keep their mixed or entered
// value. Showing the lines again removes just these bits, so the earlier state reappears.
void CSpCoordCommand::ChangeHiddenState(int index) {
    TField& f = fields[index];
    const bool hidden = AllHidden(Rows(index));
    uint16_t bits = kSpCoordAllHidden;
    if (IsTotal(index)) bits |= kSpCoordShowZero;
    f.state =
        hidden ? static_cast<uint16_t>(f.state | bits) : static_cast<uint16_t>(f.state & ~bits);
}

void CSpCoordCommand::GetCoordText(int index, CStr* out) const {
    const TField& f = fields[index];
    if (!(f.state & kSpCoordHasValue)) {
        *out = CStr();
        return;
    }
    // The zero of an all-hidden total wins over the mixed text; Points then answers 0 as well.
    if ((f.state & kSpCoordMixed) && !(f.state & kSpCoordShowZero)) {
        ResGetString(kStringMixedValues, 700, nullptr, out);
        return;
    }
    // In the document's unit for the measure, with its abbreviation; else in points.
    const uint32_t kind = Rows(index) ? kMeasureVerticalSize : kMeasureHorizontalSize;
    *out = CStr(DocumentLengthText(Sheet(), kind, Points(index)).c_str());
}

void CSpCoordCommand::Drop(uint32_t tag) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const TEntry& e) { return e.tag == tag; }),
                  entries.end());
}

// Holds at most one entry per tag. A value entered again replaces the old one in its old place, so
// the order of applying follows the first entry.
void CSpCoordCommand::Enter(uint32_t tag, int index, double points, Fixed fixed, bool on) {
    for (TEntry& e : entries)
        if (e.tag == tag) {
            e = TEntry{tag, index, on, points, fixed};
            return;
        }
    entries.push_back(TEntry{tag, index, on, points, fixed});
}

void CSpCoordCommand::SetNewValue(int index, double points) {
    TField& f = fields[index];
    if (!(f.state & kSpCoordHasValue)) ThrowError(kStatusPropertyRefused);
    // Compared in the form the field stores, so for a 16.16 field 72.000001 equals 72 and adds no
    // entry.
    const bool same = f.floating ? f.points == points : f.fixed == ToFixed(points);
    // An equal number is skipped only when the field is definite. A mixed field may hold the same
    // number by chance, and entering it must still reach all the lines.
    if ((f.state & kSpCoordDefinite) && same) return;
    SetPropValue(index, points);
    Enter(kSpCoordFieldTags[index], index, f.points, f.fixed, false);
    // The totals and the sizes of one line follow each other.
    const bool several = (coordFlags & (kCoordSeveralRows | kCoordSeveralColumns)) != 0;
    // The partner's pending entry is dropped and only its shown value updated, so a total and its
    // line size are never both applied. With 4 visible columns, a width of 50 shows a total of
    // 200, and a total of 300 shows a width of 75. For several ranges the partner becomes mixed.
    const auto follow = [&](int other, bool multiply) {
        Drop(kSpCoordFieldTags[other]);
        const int16_t visible = Visible(Rows(index));
        if (several || (fields[index].state & kSpCoordMixed)) {
            SetMixed(other);
            return;
        }
        if (multiply) {
            SetPropValue(other, Points(index) * visible);
        } else if (visible > 0) {
            // A 16.16 size from the total: an integer quotient of the 16.16 value.
            const Fixed total = ToFixed(Points(index));
            SetPropValue(other, static_cast<double>(total / visible) / kFixedOne);
        }
    };
    switch (index) {
    case kSpCoordColumnWidth:
        follow(kSpCoordTotalWidth, true);
        break;
    case kSpCoordRowHeight:
        follow(kSpCoordTotalHeight, true);
        break;
    case kSpCoordTotalWidth:
        follow(kSpCoordColumnWidth, false);
        break;
    case kSpCoordTotalHeight:
        follow(kSpCoordRowHeight, false);
        break;
    default:
        break;
    }
}

void CSpCoordCommand::EnterValue(int index, const TValue* value) {
    if (index < 0 || index >= kSpCoordFieldCount || !value) ThrowError(kStatusPropertyRefused);
    const bool rows = Rows(index);
    const uint32_t lengthType = rows ? kTypeRowSize : kTypeColumnSize;
    // Floating types carry points directly. Any other type is read as a signed 16.16 payload, so
    // 0x00018000 means 1.5 points.
    const bool floatingIn = value->Type() == kTypeDouble || value->Type() == kTypeTotalWidth ||
                            value->Type() == kTypeTotalHeight;
    double points = floatingIn
                        ? value->GetDouble()
                        : static_cast<double>(static_cast<int32_t>(value->payload)) / kFixedOne;
    if (IsTotal(index)) {
        // A total within 0 and the largest size of each visible line.
        const bool several = (coordFlags & (kCoordSeveralRows | kCoordSeveralColumns)) != 0;
        // With 3 visible columns the limit is 96000 points. When all lines are hidden it is that
        // of one line, 32000. For several ranges it is 32767, the whole points a 16.16 number can
        // hold.
        const int32_t most = several ? INT32_MAX / kFixedOne
                                     : kSpCoordMostPoints * std::max<int32_t>(1, Visible(rows));
        if (!(points >= 0) || points > most) {
            // Any negative total is passed as -1; cutting -0.5 to a whole number would give 0,
            // which is within the range.
            const int32_t asked = points < 0 ? -1 : std::min<double>(points, INT32_MAX);
            IntRangeCheck(0, asked, most, 0, kTypeInt32, nullptr);
        }
    } else {
        // A size of one line within 0 and 32000 points.
        const double clamped = std::clamp(points, -1.0, kSpCoordMostPoints + 1.0);
        // The clamp leaves values beyond either limit just outside it, yet small enough for 32
        // bits: 32001 points is 2097217536 in 16.16.
        IntRangeCheck(0, ToFixed(clamped), kSpCoordMostPoints * kFixedOne, 0, lengthType, nullptr);
    }
    SetNewValue(index, points);
}

void CSpCoordCommand::EnterText(int index, const std::u16string& text) {
    // A size in the document's unit, or with a unit of its own ("2 cm", "1 in"); a plain number
    // of points while the document measures in points.
    const bool rows = index >= 0 && index < kSpCoordFieldCount && Rows(index);
    double points = 0;
    if (!ParseDocumentLength(Sheet(), rows ? kMeasureVerticalSize : kMeasureHorizontalSize, text,
                             &points))
        ThrowError(kStatusCoordNotANumber);
    // Passed on as a floating number for every field; those that hold 16.16 values are rounded
    // when stored. A bad index is refused by EnterValue, once the text has been read.
    const TValue value(kTypeDouble, &points, sizeof points, false);
    EnterValue(index, &value);
}

int32_t CSpCoordCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (parameter) return CPropCommand::GetProperty(tag, out, parameter, flag);
    const bool several = (coordFlags & (kCoordSeveralRows | kCoordSeveralColumns)) != 0;
    switch (tag) {
    case kPropCoordNone:
        return 0;
    case kPropSpCoordColumns:
    case kPropSpCoordRows: {
        CSpSelection* s = SpSelection();
        if (!s) return kStatusPropertyRefused;
        const bool rows = tag == kPropSpCoordRows;
        // These two cases throw, while a missing selection is answered with a status, so callers
        // must be ready for both.
        if (several) ThrowError(kStatusCoordSeveralRanges);
        if (AllHidden(rows)) ThrowError(rows ? kStatusCoordRowsHidden : kStatusCoordColumnsHidden);
        return s->GetProperty(tag, out, nullptr, flag);
    }
    case kPropCoordRefusedA:
    case kPropCoordRefusedB:
        return kStatusPropertyRefused;
    case kPropSpCoordRowCount:
    case kPropSpCoordColumnCount: {
        const int16_t count = several ? 0 : (tag == kPropSpCoordRowCount ? rowCount : columnCount);
        // Goes through uint16_t so that the payload's upper bits stay zero.
        if (out) out->Set(kTypeCoordCount, static_cast<uintptr_t>(static_cast<uint16_t>(count)));
        return 0;
    }
    default:
        return CPropCommand::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CSpCoordCommand::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || (tag != kPropRowHidden && tag != kPropColumnHidden))
        return CPropCommand::SetProperty(tag, value, parameter);
    // A missing value or one of another type is ignored, not refused.
    if (!value || value->Type() != kTypeBoolean) return 0;
    const bool rows = tag == kPropRowHidden;
    const bool on = value->payload != 0;
    const uint16_t hidden = rows ? kCoordSomeRowsHidden : kCoordSomeColumnsHidden;
    const uint16_t visible = rows ? kCoordSomeRowsVisible : kCoordSomeColumnsVisible;
    // From here the whole selection counts as hidden or shown. Hiding 3 selected columns makes the
    // visible count 0 and the total width show 0. The sheet itself is not touched yet.
    coordFlags =
        static_cast<uint16_t>((coordFlags & ~(hidden | visible)) | (on ? hidden : visible));
    (rows ? hiddenRows : hiddenColumns) = on ? (rows ? rowCount : columnCount) : 0;
    for (int i = rows ? 1 : 0; i < kSpCoordFieldCount; i += 2)
        if (fields[i].state & kSpCoordHasValue) ChangeHiddenState(i);
    // The index -1 marks a switch, which PerformCollected tells apart by its negative index.
    Enter(tag, -1, 0, 0, on);

    return kStatusCoordChanged;
}

int32_t CSpCoordCommand::PerformCollected() {
    CSpSelection* selection = SpSelection();
    CSpContents* sheet = Sheet();
    if (!selection || !sheet || entries.empty()) {
        entries.clear();
        return 0;
    }
    // The list is emptied before anything is applied, so an exception from the sheet cannot leave
    // entries to be applied a second time.
    const std::vector<TEntry> todo = std::move(entries);
    entries.clear();
    // One undo step for every value applied.
    TSafeSpUndoGroup group(sheet, kSpActionSetData);
    bool changed = false;
    // Only these three statuses count as a change; other answers are passed over and the next
    // entry still runs.
    const auto applied = [&](int32_t status) {
        if (status == kStatusSpRepaired || status == kStatusSpCellsChanged ||
            status == kStatusCoordChanged)
            changed = true;
    };
    for (const TEntry& e : todo) {
        // Fetched anew for each entry, because the code below may narrow the list to visible
        // lines.
        TRangeList ranges;
        selection->GetRanges(&ranges);
        if (e.index < 0) {
            // A hidden switch: the lines all hidden or all shown.
            (e.tag == kPropRowHidden ? rowsPartlyHidden : columnsPartlyHidden) = false;
            const TValue v(kTypeBoolean, static_cast<uintptr_t>(e.on ? 1 : 0));
            applied(sheet->SetCRProperty(ranges, e.tag, &v));
            continue;
        }
        // A total goes to a single range, the current one or else the first, handed over as the
        // parameter of SetProperty. Line sizes and margins go to the whole range list.
        if (IsTotal(e.index)) {
            T3DRange r;
            selection->GetRange(
                selection->CurrentRangeIndex() > 0 ? selection->CurrentRangeIndex() : 1, &r);
            const TValue target(kTypeT3DRange, &r, sizeof r, false);
            const TValue v(kTypeDouble, &e.points, sizeof e.points, false);
            applied(sheet->SetProperty(e.tag, &v, &target));
            continue;
        }
        const bool rows = Rows(e.index);
        // A hidden switch applied earlier in this loop has cleared the mark, so sizes after it go
        // to the full ranges.
        if (rows ? rowsPartlyHidden : columnsPartlyHidden) {
            // The visible lines of the ranges only.
            TRangeList visible;
            for (int32_t i = 0; i < ranges.Count(); ++i) {
                T3DRange r = ranges.At(i);
                if (!r.MakeProperRange()) continue;
                const int16_t first = rows ? r.rowStart : r.colStart;
                const int16_t end = rows ? r.rowEnd : r.colEnd;
                // Cuts the range into runs of visible lines. For rows 1 to 9 with 4 and 5 hidden,
                // the pieces cover 1 to 3 and 6 to 9, possibly in smaller parts. Columns of each
                // piece stay those of the range.
                for (int16_t line = first; line < end;) {
                    TColRowForm form;
                    int16_t next = sheet->GetColRowForm(line, rows, &form, false);
                    if (next <= line) next = static_cast<int16_t>(line + 1);
                    next = std::min(next, end);
                    if (!(form.flags & kColRowHidden)) {
                        T3DRange piece = r;
                        if (rows) {
                            piece.rowStart = line;
                            piece.rowEnd = next;
                        } else {
                            piece.colStart = line;
                            piece.colEnd = next;
                        }
                        visible.Add(piece);
                    }
                    line = next;
                }
            }
            ranges.RemoveAll();
            ranges.AddList(visible);
        }
        // The 16.16 bits pass through uint32_t to avoid sign extension, the same payload form that
        // EnterValue reads.
        const TValue v(rows ? kTypeRowSize : kTypeColumnSize,
                       static_cast<uintptr_t>(static_cast<uint32_t>(e.fixed)));
        applied(sheet->SetCRProperty(ranges, e.tag, &v));
    }
    // Detached only after a reported change. With no change, or when an apply throws, the group
    // goes out of scope still attached.
    if (changed) group.Detach();
    return changed ? kStatusCoordChanged : 0;
}
