/*
 * Gathers the settings of a series fill, previews their result and posts the fill as a message; no
 * cell is changed here. The first access to one of the fill properties, or Perform, runs Setup,
 * which reads the source line of each direction that has room and takes the direction and step
 * from the preferences. SetProperty then changes one setting and has ChangeList run the series
 * engine again for the preview. Perform packs the same settings into a message for the selection,
 * so rules such as the inverted step or the omitted unit have to agree in ChangeList and Perform.
 */
#include "extensions/Spreadsheet/views/sp_fill_down_command.h"

#include "components/kernel/containers.h"
#include "core/collections/property_dict.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/ui_thread.h"

#include <algorithm>

TClass CSpFillDownCommand::sClass(kCSpFillDownCommandClassTag, kCPropCommandClassTag, 0,
                                  &CSpFillDownCommand::RegisterClass);

namespace {

// SetProperty answers this instead of 0 when a setting really changed and the preview was rebuilt.
constexpr int32_t kStatusFillChanged = 0x0003C028;
constexpr uint32_t kPropRefusedForFill = 0x0009103A;
constexpr uint32_t kTypeFillCode = 0x0008D000;
constexpr uint32_t kTypeFillTime = 0x000AF840;
constexpr uint32_t kTypeFillError = 0x00052000;
// Flags of the command: set up, attributes not filled, a text source, reciprocal step.
constexpr uint16_t kFillSetUp = 0x1;
// Stored as a negative so that the initial zero flags mean that attributes are filled; the
// property and the message both carry the opposite of this bit.
constexpr uint16_t kFillNoAttributes = 0x2;
// While this is set the date unit is refused as a property and left out of both the preview and
// the message.
constexpr uint16_t kFillTextSource = 0x4;
constexpr uint16_t kFillReciprocal = 0x8;
// Performing synchronously.
constexpr uint16_t kFillCommandSynchronous = 0x1;

// Value kinds of a cell's contents.
constexpr uint32_t kKindNumber = 0x4E756D62; // 'Numb'
constexpr uint32_t kKindDate = 0x44617465;   // 'Date'
constexpr uint32_t kKindTime = 0x54696D65;   // 'Time'
constexpr uint32_t kKindString = 0x53747267; // 'Strg'
constexpr uint32_t kKindRich = 0x52547874;   // 'RTxt'
constexpr uint32_t kKindWide = 0x57547874;   // 'WTxt'
constexpr uint32_t kKindError = 0x6572726F;  // 'erro'

// The directions by their index in the preferences.
constexpr uint32_t kFillDirections[4] = {kSpDirLeft, kSpDirTop, kSpDirRight, kSpDirBottom};

// The index found here selects the entry in `sources` and `kinds` and is also what Perform writes
// to the preferences, so reordering the table would change the meaning of entries already stored.
int FillDirectionIndex(uint32_t direction) {
    for (int i = 0; i < 4; ++i)
        if (kFillDirections[i] == direction) return i;
    return -1;
}

// The preference's direction: its code ("left", "top ", "rigt", "bott") or its index; anything
// else (a value of another kind) leaves `otherwise`, so that a stray entry never stops a fill.
int StoredDirectionIndex(const TValue& stored, int otherwise) {
    // The word is tried as a code first and as an index second, and an index counts only when the
    // value is a whole number. An int16 of 2 gives 2, while a double or an int16 of 7 gives
    // `otherwise`.
    const uint32_t word = static_cast<uint32_t>(stored.payload);
    if (const int byCode = FillDirectionIndex(word); byCode >= 0) return byCode;
    const bool whole = stored.Type() == kTypeInt16 || stored.Type() == kTypeInt32;
    return whole && word <= 3 ? static_cast<int>(word) : otherwise;
}

// Returns 0 for an empty cell or a type without a kind; Setup then leaves the kinds list of that
// direction empty, and SourceKind reports 0 in turn.
uint32_t FillKindOfValue(const TValue& v) {
    switch (v.Type()) {
    case kTypeDouble:
    case kTypeInt16:
    case kTypeInt32:
    case kTypeFixed:
        return kKindNumber;
    case kTypeDateTime:
        return kKindDate;
    case kTypeFillTime:
        return kKindTime;
    case kTypeUnicodeText:
        return kKindString;
    case kTypeFillError:
        return kKindError;
    default:
        return 0;
    }
}

bool FillIsTextKind(uint32_t k) {
    return k == kKindRich || k == kKindString || k == kKindWide;
}

// The element of a list (or the single value) at a 1-based index.
void FillElementAt(const TValue& list, int32_t index, TValue* out) {
    // `out` is left untouched when there is no such element, so callers pass a fresh value and
    // read an empty result as an empty cell or a missing one.
    if (list.Type() == kTypeValueList || list.Kind() == kKindList) {
        const auto* l = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&list));
        TempRef<TValue> e(l->NthElement(index));
        if (e) out->Set(e.Get(), true);
        return;
    }
    if (index == 1) out->Set(const_cast<TValue*>(&list), true);
}

// An empty value counts as no elements and a single value as one, which lets ChangeList treat a
// direction that was never read like a line without values.
int32_t FillCountOf(const TValue& list) {
    if (list.IsEmpty()) return 0;
    return list.Type() == kTypeValueList || list.Kind() == kKindList ? TValueList::CountOf(&list)
                                                                     : 1;
}

// Turns a factor into its reciprocal in place, so that multiplying divides: a step of 4 becomes
// 0.25 and takes 100 to 25. The result is a double whatever type came in. An empty or zero step
// stays as it is, because zero has no reciprocal.
void FillInvert(TValue* v) {
    if (v->IsEmpty()) return;
    const double d = v->GetDouble();
    if (d == 0) return;
    const double r = 1.0 / d;
    v->Set(kTypeDouble, &r, 8, false);
}

} // namespace

void CSpFillDownCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpFillDownCommand), nullptr);
}

CSpFillDownCommand::CSpFillDownCommand(CObject* target, uint16_t commandFlags)
    : CPropCommand(kUIKindProperty, 0, target, nullptr, kPropSpFillKind, commandFlags),
      kind(kSpFillKindAdd), unit(kSpFillUnitDay) {}

// The context is either the selection itself or an actor. For an actor the search starts at its
// next handler, since the first test has already ruled out the actor itself. Callers must expect
// null when the chain holds no sheet selection.
CSpSelection* CSpFillDownCommand::SpSelection() const {
    CObject* context = TargetContext();
    if (CObject::IsA(context, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(context);
    if (!CObject::IsA(context, kCActorClassTag)) return nullptr;
    for (CActor* a = static_cast<CActor*>(context)->NextHandler(); a; a = a->NextHandler())
        if (CObject::IsA(a, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(a);
    return nullptr;
}

// Gives a pointer to the command's own member, to be used only while the command lives. It doesn't
// run Setup, so before that the value is empty; an unknown direction code gives null.
const TValue* CSpFillDownCommand::Source(uint32_t d) const {
    const int i = FillDirectionIndex(d);
    return i < 0 ? nullptr : &sources[i];
}

int CSpFillDownCommand::DirectionIndex() const {
    return FillDirectionIndex(direction);
}

// Backward means that the targets lie before the source in the sheet. The source values stay in
// sheet order, so the one nearest the targets is then the last of the list and not the first.
bool CSpFillDownCommand::Backward() const {
    return direction == kSpDirLeft || direction == kSpDirTop;
}

bool CSpFillDownCommand::Vertical() const {
    return direction == kSpDirTop || direction == kSpDirBottom;
}

uint32_t CSpFillDownCommand::SourceKind(int index) const {
    if (index < 0) return 0;
    TValue first;
    FillElementAt(kinds[index], 1, &first);
    return first.IsEmpty() ? 0 : static_cast<uint32_t>(first.payload);
}

void CSpFillDownCommand::Setup() {
    if (fillFlags & kFillSetUp) return;
    // Set before the work, so Setup runs once even if no selection is found. A later change of the
    // selection or its cells is therefore not picked up by this command.
    fillFlags |= kFillSetUp;
    CSpSelection* selection = SpSelection();
    CSpContents* sheet = selection ? selection->Sheet() : nullptr;
    // With no sheet or several ranges, rows and columns stay 0 and all sources stay empty; the
    // preferences are still read, but ChangeList then gives no preview.
    if (sheet && selection->RangeCount() == 1) {
        T3DRange range;
        selection->GetRange(1, &range);
        range.ValidateColRow();
        columns = range.Width(kSpColumns);
        rows = range.Width(kSpRows);
        for (int i = 0; i < 4; ++i) {
            const bool vertical =
                kFillDirections[i] == kSpDirTop || kFillDirections[i] == kSpDirBottom;
            const bool backward =
                kFillDirections[i] == kSpDirTop || kFillDirections[i] == kSpDirLeft;
            // A line of one cell has a source but no targets. Its direction is skipped and keeps
            // an empty source, which the turning of the direction further down relies on.
            if ((vertical ? rows : columns) < 2) continue;
            const int16_t most = backward ? kSpFillSourceMostBackward : kSpFillSourceMost;
            sheet->ReadLineValues(&range, most, vertical, backward, &sources[i]);
            // The line's cell nearest to the targets.
            T3DCoords cell(range.colStart, range.rowStart, range.planeStart);
            // The end of a range is exclusive: with rowStart 2 and rowEnd 7 the rows are 2 to 6,
            // and an upward fill starts from row 6. Forward directions keep the start cell set
            // above.
            if (backward && vertical) cell.row = static_cast<int16_t>(range.rowEnd - 1);
            if (backward && !vertical) cell.col = static_cast<int16_t>(range.colEnd - 1);
            TValue value;
            sheet->GetCell(cell, &value);
            kinds[i].Dispose();
            if (const uint32_t k = FillKindOfValue(value))
                kinds[i].AddToList(kTypeFillCode, k, true);
        }
        // Limits the preview only. The message of Perform carries no size, so a selection of 5000
        // rows is previewed as 100 but not cut for the fill. The tests for a single row or column
        // below are not affected by the cap.
        columns = std::min(columns, kSpFillPreviewMost);
        rows = std::min(rows, kSpFillPreviewMost);
    }
    // The direction last used, turned along a single row or column.
    int index = 3;
    // Without a stored direction the index stays 3, which is downward. Without a stored step the
    // step stays empty, and the initial kind, which adds, has no preview until a step is set.
    if (gApplication)
        if (CPropertyDict* prefs = gApplication->UIPreferences()) {
            TValue stored;
            if (prefs->GetDictProperty(kPropSpFillDirection, &stored) == 0 && !stored.IsEmpty())
                index = StoredDirectionIndex(stored, index);
            TValue s;
            if (prefs->GetDictProperty(kPropSpFillStep, &s) == 0 && !s.IsEmpty())
                step.Set(&s, true);
        }
    direction = kFillDirections[index];
    // Keeps the sense of the fill while moving it to the axis that has room: in a single row, down
    // becomes right and up becomes left. For a single cell both pairs apply, so down turns to
    // right and back to down, and no source exists either way.
    if (rows == 1 && direction == kSpDirTop) direction = kSpDirLeft;
    if (rows == 1 && direction == kSpDirBottom) direction = kSpDirRight;
    if (columns == 1 && direction == kSpDirLeft) direction = kSpDirTop;
    if (columns == 1 && direction == kSpDirRight) direction = kSpDirBottom;
    if (FillIsTextKind(SourceKind(DirectionIndex()))) fillFlags |= kFillTextSource;
    ChangeList();
}

int32_t CSpFillDownCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    // A query with a parameter isn't one of the command's own and goes to the base class without
    // reading the sheet.
    if (parameter) return CPropCommand::GetProperty(tag, out, parameter, flag);
    // `out` may be null in this and the other answers, so a caller can ask just whether a property
    // is available and look at the status.
    auto answer = [&](const TValue& v) {
        if (out) out->Set(const_cast<TValue*>(&v), true);
        return 0;
    };
    auto code = [&](uint32_t c) {
        if (out) out->Set(kTypeFillCode, c);
        return 0;
    };
    switch (tag) {
    case kPropSetDirectly:
        return 0;
    case kPropRefusedForFill:
        return kStatusPropertyRefused;
    // This first switch lets only the fill's own tags reach Setup. It has to match the second one:
    // a tag added here alone would fall into the second default and be answered like the vertical
    // direction.
    case kPropSpFillKinds:
    case kPropSpFillDirection:
    case kPropSpFillKind:
    case kPropSpFillStep:
    case kPropSpFillLimit:
    case kPropSpFillUnit:
    case kPropSpFillAttributes:
    case kPropSpFillPreview:
    case kPropSpFillReciprocal:
    case kPropSpFillHorizontal:
    case kPropSpFillVertical:
        break;
    default:
        return CPropCommand::GetProperty(tag, out, parameter, flag);
    }
    Setup();
    switch (tag) {
    case kPropSpFillKinds: {
        const int i = DirectionIndex();
        return i < 0 ? answer(TValue()) : answer(kinds[i]);
    }
    case kPropSpFillDirection:
        return code(direction);
    case kPropSpFillKind:
        return code(kind);
    case kPropSpFillStep:
        return answer(step);
    case kPropSpFillLimit:
        return answer(limit);
    case kPropSpFillUnit:
        if (fillFlags & kFillTextSource) return kStatusPropertyRefused;
        return code(unit);
    case kPropSpFillAttributes:
        if (out) out->Set(kTypeBoolean, static_cast<uintptr_t>(!(fillFlags & kFillNoAttributes)));
        return 0;
    case kPropSpFillPreview:
        return answer(preview);
    case kPropSpFillReciprocal:
        if (out) out->Set(kTypeInt16, static_cast<uintptr_t>((fillFlags & kFillReciprocal) != 0));
        return 0;
    // Refused when the selection has fewer than two columns. Otherwise the current direction is
    // returned even if it is a vertical one; the vertical property works the same way with rows.
    case kPropSpFillHorizontal:
        if (columns < 2) return kStatusPropertyRefused;
        return code(direction);
    default: // kPropSpFillVertical
        if (rows < 2) return kStatusPropertyRefused;
        return code(direction);
    }
}

int32_t CSpFillDownCommand::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    switch (tag) {
    case kPropSpFillKind:
    case kPropSpFillStep:
    case kPropSpFillLimit:
    case kPropSpFillUnit:
    case kPropSpFillAttributes:
    case kPropSpFillReciprocal:
    case kPropSpFillHorizontal:
    case kPropSpFillVertical:
        break;
    default:
        return CPropCommand::SetProperty(tag, value, parameter);
    }
    Setup();
    // A null or empty value becomes 0. Kind, unit and direction ignore that, but the reciprocal
    // setting takes it as a request to switch off.
    const uint32_t word = value && !value->IsEmpty() ? static_cast<uint32_t>(value->payload) : 0;
    bool changed = false;
    bool newDirection = false;
    switch (tag) {
    case kPropSpFillKind:
        if (word && word != kind) {
            kind = word;
            changed = true;
        }
        break;
    case kPropSpFillStep:
    case kPropSpFillLimit: {
        TValue& held = tag == kPropSpFillStep ? step : limit;
        // A null value leaves `given` empty and so clears the step or limit.
        TValue given;
        if (value) given.Set(const_cast<TValue*>(value), true);
        // The types are compared first, so replacing an int16 2 with a double 2.0 counts as a
        // change.
        if (held.Type() != given.Type() || !held.Equal(given)) {
            held.Set(const_cast<TValue*>(&given), true);
            changed = true;
        }
        break;
    }
    case kPropSpFillUnit:
        if (word && word != unit) {
            unit = word;
            changed = true;
        }
        break;
    case kPropSpFillAttributes: {
        const uint16_t now = value && value->payload ? fillFlags & ~kFillNoAttributes
                                                     : fillFlags | kFillNoAttributes;
        changed = now != fillFlags;
        fillFlags = now;
        break;
    }
    case kPropSpFillReciprocal: {
        // Only 1 and 0 are understood; another number leaves the flag alone and reports no change.
        const uint16_t now = word == 1   ? fillFlags | kFillReciprocal
                             : word == 0 ? fillFlags & ~kFillReciprocal
                                         : fillFlags;
        changed = now != fillFlags;
        fillFlags = now;
        break;
    }
    // The horizontal and vertical tags both accept each of the four codes. The text flag belongs
    // to the source line of the direction, so it is worked out again from the new one.
    default: // a direction
        if (FillDirectionIndex(word) >= 0 && word != direction) {
            direction = word;
            fillFlags &= ~kFillTextSource;
            if (FillIsTextKind(SourceKind(DirectionIndex()))) fillFlags |= kFillTextSource;
            changed = newDirection = true;
        }
        break;
    }
    if (!changed) return 0;
    ChangeList();
    Changed(tag, false);
    // A new direction has another source line, so the source kinds and the direction are announced
    // as changed along with the tag that was set.
    if (newDirection) {
        Changed(kPropSpFillKinds, false);
        Changed(kPropSpFillDirection, false);
    }
    return kStatusFillChanged;
}

// Disposes of the old preview before the checks, so settings that can't make a series leave it
// empty and not stale. Afterwards it holds the source values first and the computed ones behind
// them, in the order of the fill.
void CSpFillDownCommand::ChangeList() {
    preview.Dispose();
    const int i = DirectionIndex();
    CSpSelection* selection = SpSelection();
    CSpContents* sheet = selection ? selection->Sheet() : nullptr;
    if (i < 0 || !kind || !sheet || FillCountOf(sources[i]) == 0) return;
    // An automatic fill finds its step from the values, but the other kinds show nothing until one
    // is given.
    if (step.IsEmpty() && kind != kSpFillKindAutomatic) return;
    const uint32_t sourceKind = SourceKind(i);
    if (kind == kSpFillKindMultiply && (sourceKind == kKindDate || sourceKind == kKindTime)) return;
    const bool backward = Backward();
    const int32_t count = FillCountOf(sources[i]);
    const int32_t wanted = Vertical() ? rows : columns;
    // The source values shown: for an automatic fill the run of filled cells nearest the
    // targets, as the fill takes it (the empty cells after it are targets), else the one value
    // nearest the targets.
    TValue engineSource;
    // Each value in its display form, as plain text.
    auto show = [&](const TValue& v) {
        TValue shown;
        sheet->TransferData2ValidType(&v, &shown, kStyleValueTypeText, 0);
        TempRef<CStr> str(shown.IsEmpty() ? nullptr : shown.AcquireStr());
        const std::u16string text = str ? str->ToUTF16() : std::u16string();
        // The length is in bytes, two per UTF-16 unit. Cutting at 16000 units gives at most 32000
        // bytes, which still fits the int16_t.
        preview.AddToList(kTypeUnicodeText, text.data(),
                          static_cast<int16_t>(std::min<size_t>(text.size(), 16000) * 2), false,
                          true);
    };
    if (kind == kSpFillKindAutomatic) {
        int32_t run = 0;
        for (; run < count; ++run) {
            TValue v;
            // Walks away from the targets until the first empty cell. For a backward line of five
            // with the last three filled it visits elements 5, 4 and 3 and stops at 2, so the run
            // is 3.
            FillElementAt(sources[i], backward ? count - run : run + 1, &v);
            if (v.IsEmpty()) break;
        }
        // If even the nearest cell is empty, that one empty value is still shown and handed to the
        // engine.
        run = std::max<int32_t>(run, 1);
        // Turns the run back into sheet order: with five values and a run of 3 going backward,
        // `from` is 5 - 3 + 1 = 3 and elements 3 to 5 are taken.
        const int32_t from = backward ? count - run + 1 : 1;
        for (int32_t n = from; n < from + run; ++n) {
            TValue v;
            FillElementAt(sources[i], n, &v);
            show(v);
            engineSource.AddToList(&v, true, true);
        }
    } else {
        TValue nearest;
        FillElementAt(sources[i], backward ? count : 1, &nearest);
        show(nearest);
        engineSource.AddToList(&nearest, true, true);
    }
    // Works on a copy, so that inverting it leaves the held step as the user gave it; otherwise
    // each rebuild would invert it again.
    TValue s;
    s.Set(&step, true);
    if (kind == kSpFillKindMultiply && (fillFlags & kFillReciprocal)) FillInvert(&s);
    const uint32_t u = kind == kSpFillKindDate && !(fillFlags & kFillTextSource) ? unit : 0;
    auto* engine = new TFillDownHandler(sheet);
    engine->Setup(&engineSource, backward, kind, u, s.IsEmpty() ? nullptr : &s,
                  limit.IsEmpty() ? nullptr : &limit);
    const int32_t most = std::min<int32_t>(wanted, kSpFillPreviewMost);
    // The source values already shown count towards the total. Ten rows with a run of 3 leave 7
    // values to compute, and the loop ends sooner when the engine stops the series.
    for (int32_t shown = FillCountOf(preview); shown < most; ++shown) {
        TValue next;
        if (!engine->Next(&next)) break;
        show(next);
    }
    // The engine starts with a count of one and its destructor is private, so it is given up
    // through Release and not deleted.
    engine->Release();
}

// Returns 0 in all cases, also when there is no selection or dispatcher and nothing is posted. By
// then the direction may already have been written to the preferences.
int32_t CSpFillDownCommand::Perform(CObject*, const TValue*, int16_t, uint16_t) {
    Setup();
    CSpSelection* selection = SpSelection();
    // The direction stays the preference for the next fill.
    if (kind != kSpFillKindAutomatic && gApplication)
        if (CPropertyDict* prefs = gApplication->UIPreferences()) {
            TValue stored;
            if (prefs->GetDictProperty(kPropSpFillDirection, &stored) == 0) {
                // Stores the index and not the code, and only if the entry could be read before.
                // The direction is the one after turning, so a fill along a single row that began
                // as down is kept as right, index 2.
                const TValue index(kTypeInt16,
                                   static_cast<uintptr_t>(std::max(0, DirectionIndex())));
                prefs->SetDictProperty(kPropSpFillDirection, &index);
            }
        }
    TempRef<TMessage> fill(new TMessage(kMsgSpFillSeries, this, 0, 0));
    const TValue dir(kTypeFillCode, direction);
    const TValue k(kTypeFillCode, kind);
    const TValue yes(kTypeBoolean, static_cast<uintptr_t>(1));
    const TValue attributes(kTypeBoolean, static_cast<uintptr_t>(!(fillFlags & kFillNoAttributes)));
    fill->SetElement(kPropSpFillDirection, const_cast<TValue*>(&dir), true);
    fill->SetElement(kPropSpFillKind, const_cast<TValue*>(&k), true);
    fill->SetElement(kPropSpFillContents, const_cast<TValue*>(&yes), true);
    fill->SetElement(kPropSpFillAttributes, const_cast<TValue*>(&attributes), true);
    // An automatic fill sends no step even if one is held from the preferences, whereas a limit
    // goes along with every kind.
    if (kind != kSpFillKindAutomatic && !step.IsEmpty()) {
        TValue s;
        s.Set(&step, true);
        if (kind == kSpFillKindMultiply && (fillFlags & kFillReciprocal)) FillInvert(&s);
        fill->SetElement(kPropSpFillStep, &s, true);
    }
    if (!limit.IsEmpty()) fill->SetElement(kPropSpFillLimit, &limit, true);
    if (kind == kSpFillKindDate && !(fillFlags & kFillTextSource)) {
        const TValue u(kTypeFillCode, unit);
        fill->SetElement(kPropSpFillUnit, const_cast<TValue*>(&u), true);
    }
    if (!selection || !gApplication || !gApplication->MsgDispatcher()) return 0;
    if (CommandFlags() & kFillCommandSynchronous) {
        // The object lives just for this block, so its effect is confined to this one post.
        TSynchMessages synch(true);
        gApplication->MsgDispatcher()->PostMessage(fill.Get(), selection, nullptr, kPostRecord);
    } else {
        gApplication->MsgDispatcher()->PostMessage(fill.Get(), selection, nullptr, kPostRecord);
    }
    return 0;
}
