// Collecting the colours of a document's fill styles into its colour list: every fill that paints
// with a colour of its own (not a document colour) is given a document colour of that value
// instead, so that the colour is listed, can be changed in one place and separates as the
// document's colour. A named style's colour is named after the style; the colours of unnamed
// styles stay unnamed and are shared where they are equal. A colour already there is taken
// only when it has the same value, so that no fill paints otherwise than before. The change is
// one undo step.
#include "components/styles/color_list.h"

#include "components/styles/color_edits.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/documents/mivo_document.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The name of a style's second colour: "<style> 2".
constexpr int32_t kColorTextSecondName = 4;

// One colour of one fill style on its way into the colour list.
struct TCollected {
    TDirectColor colour;
    int32_t shares = 0; // 1-based: an earlier record whose document colour this one takes
    int32_t style = 0;  // the fill style; after conversion, the document colour
    bool named = false; // the style is named
    bool second = false;
};

// The fill's own colour (first or second) as a direct colour; false when it inherits it, has
// none, or paints with a document colour already.
bool OwnColor(CFillStyle* fill, bool second, TDirectColor* out) {
    const uint32_t inherit = second ? kFillPropSecondColorInherit : kFillPropColorInherit;
    if (fill->BasedUpon() >= 1) {
        TValue inherited;
        if (fill->GetStyleProp(inherit, &inherited, false) >= 0 &&
            SingleValue(&inherited).GetBoolean())
            return false;
    }
    TValue colour;
    if (fill->GetStyleProp(second ? kFillPropSecondColor : kFillPropColor, &colour, false) < 0)
        return false;
    const TValue single = SingleValue(&colour);
    return single.Type() == kTypeDirectColor && ColorOfValue(&single, out);
}

// The record an unnamed style's colour shares: the first equal one of an unnamed style, else
// the only equal one of a named style; 0 for none.
int32_t SharedRecord(const std::vector<TCollected>& records, const TDirectColor& colour) {
    int32_t fromNamed = 0;
    int32_t namedMatches = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const TCollected& r = records[i];
        if (r.shares != 0 || !(r.colour == colour)) continue;
        if (!r.named) return static_cast<int32_t>(i + 1);
        ++namedMatches;
        fromNamed = static_cast<int32_t>(i + 1);
    }
    return namedMatches == 1 ? fromNamed : 0;
}

// The fill styles' colours in order: the named styles first, then the unnamed ones.
std::vector<TCollected> CollectColors(CDrawStyleList* styles) {
    std::vector<TCollected> records;
    CUseVarList* entries = styles->Elements();
    for (const bool named : {true, false}) {
        for (int32_t i = 1; entries && i <= entries->Count(); ++i) {
            CFillStyle* fill = entries->ElementValid(i) ? styles->FillStyleAt(i) : nullptr;
            if (!fill || fill->Named() != named || fill->NonPrinting()) continue;
            TCollected first;
            const bool hasFirst = OwnColor(fill, false, &first.colour);
            const int32_t firstAt = static_cast<int32_t>(records.size() + 1);
            if (hasFirst) {
                first.style = named ? i : -i;
                first.named = named;
                if (!named) first.shares = SharedRecord(records, first.colour);
                records.push_back(first);
            }
            TCollected second;
            if (!OwnColor(fill, true, &second.colour)) continue;
            second.style = named ? i : -i;
            second.named = named;
            second.second = true;
            // Both colours of one style alike: one document colour for both.
            if (hasFirst && second.colour == first.colour)
                second.shares = records[static_cast<size_t>(firstAt - 1)].shares
                                    ? records[static_cast<size_t>(firstAt - 1)].shares
                                    : firstAt;
            else if (!named)
                second.shares = SharedRecord(records, second.colour);
            records.push_back(second);
        }
    }
    // A sharing record keeps no colour of its own.
    for (TCollected& r : records)
        if (r.shares) r.colour = TDirectColor();
    return records;
}

// The document colour a record becomes: its name (for an unnamed style the colour's textual
// form) and its value.
struct TTarget {
    std::u16string name;
    TDirectColor colour;
    bool named = false;
    int32_t index = 0; // where it stands while the change is in effect
};

// What the command changes of one fill's colour: the fill, which of its colours, the colour
// and document colour it had, and the target it is given. A document colour it still held
// (one deleted since) keeps that use in the change while the change is in effect.
struct TFillChange {
    int32_t style = 0;
    bool second = false;
    size_t target = 0;
    bool hadColour = false;
    TDirectColor colour;
    bool hadRef = false;
    int16_t ref = 0;
    bool holdsRef = false;
    bool changed = false; // the fill took the target
    bool kept = false;    // given another colour since: the change leaves the fill alone
};

// The target's name for a record of the style.
std::u16string TargetName(CDrawStyleList* styles, const TCollected& record) {
    CFillStyle* fill = styles->FillStyleAt(record.style > 0 ? record.style : -record.style);
    TempRef<CStr> name(new CStr);
    if (record.named) {
        TempRef<CStr> styleName(fill ? fill->Name(nullptr) : nullptr);
        if (record.second) {
            ResGetString(kColorTextSecondName, kColorTextsList, nullptr, name.Get());
            name->ReplaceParam(styleName.Get(), 0);
        } else if (styleName) {
            *name.Get() = *styleName.Get();
        }
    } else {
        static_cast<const TColor&>(record.colour).Textual(name.Get());
    }
    return name->ToUTF16();
}

// The document colour of the target, with one use for the caller: the one of its name when
// that paints with the same value, else a new one (a named one under a free name when another
// colour has its name). 0 when none could be made.
int32_t ColorFor(CColorList* colors, const TTarget& target) {
    CStr name(target.name.c_str());
    const int32_t found = colors->FindNamedStyle(name, kCDocuColorClassTag);
    if (CDocuColor* colour = found > 0 ? colors->ColorAt(found) : nullptr) {
        const int16_t kind = colour->ColorKind();
        if ((kind == kDocuColorProcess || kind == kDocuColorSpot) &&
            !(colour->StyleFlags() & kColorDeletedInUse) && *colour->Color() == target.colour) {
            colors->Elements()->UseAt(found);
            return found;
        }
    }
    TRecord properties(kTypeRecord);
    TValue kind(kTypeEnumeration, kCodeColorProcess);
    properties.SetElement(kColorPropKind, &kind, true);
    TValue value(kTypeDirectColor, &target.colour, kColorRecordBytes, false);
    properties.SetElement(kColorPropValue, &value, true);
    if (target.named) {
        if (found > 0) FreeStyleName(colors, kCDocuColorClassTag, &name);
        TempRef<CStr> free(new CStr(name));
        TValue named(free.Get(), kTypeCStr);
        properties.SetElement(kStylePropName, &named, true);
    }
    return colors->CreateStyle(kCDocuColorClassTag, 0, nullptr, &properties, nullptr);
}

uint32_t ColorTag(bool second) {
    return second ? kFillPropSecondColor : kFillPropColor;
}
uint32_t DocuColorTag(bool second) {
    return second ? kFillPropSecondDocuColor : kFillPropDocuColor;
}

// The command's change, one undo step: undoing gives every fill its colour and document
// colour back, and the colours made go with the last fill that let go of them; redoing
// collects again into colours of the same names. The record holds a use of each fill.
class CColorCollectUndoer final : public CUndoer {
public:
    CColorCollectUndoer(CColorList* colors_, CDrawStyleList* styles_, std::vector<TTarget> targets_,
                        std::vector<TFillChange> changes_)
        : CUndoer(CColorEditUndoer::Owner(colors_), kMsgColorsFromDrawStyles, true, nullptr,
                  kFrameworkUndoerNumber),
          colors(colors_), styles(styles_), targets(std::move(targets_)),
          changes(std::move(changes_)) {
        colors->AddRef();
        styles->AddRef();
        for (const TFillChange& c : changes)
            styles->UseFreeAt(c.style, true);
    }
    ~CColorCollectUndoer() override {
        for (const TFillChange& c : changes) {
            if (c.holdsRef) colors->DeleteAt(c.ref);
            styles->DeleteAt(c.style);
        }
        styles->Release();
        colors->Release();
    }
    CColorCollectUndoer(const CColorCollectUndoer&) = delete;
    CColorCollectUndoer& operator=(const CColorCollectUndoer&) = delete;

    void UndoRedo() override {
        Change(!inEffect);
        ColorsChanged(colors);
    }

    // Makes the change (first time and redo) or takes it back; answers false when no fill
    // took a colour.
    bool Change(bool apply) {
        CMivoDocument* document = colors->StyleDocument();
        CUseVarList* styleEntries = styles->Elements();
        TListChangeInfo* remembered = styleEntries ? styleEntries->LastNotification() : nullptr;
        bool changed = true;
        {
            TStyleNotificationSuspender suspender(document);
            colors->SuspendStyleListNotis();
            if (apply)
                changed = Apply();
            else
                Revert();
        }
        if (styleEntries) styleEntries->ClearNotifications(remembered);
        inEffect = apply;
        if (!changed) return false;
        colors->DocumentDirty(true);
        if (document) document->DrawStyleChanged();
        return true;
    }

private:
    // Gives back the use of the colour the fill held before, when the change holds it.
    void GiveBack(TFillChange& c) {
        if (c.holdsRef) colors->DeleteAt(c.ref);
        c.holdsRef = false;
    }

    // Answers whether any fill took a colour.
    bool Apply() {
        for (TTarget& t : targets)
            t.index = 0;
        std::vector<bool> taken(targets.size(), false);
        bool any = false;
        for (TFillChange& c : changes) {
            c.changed = false;
            // A use still held from before goes back before the fill is read again.
            GiveBack(c);
            CFillStyle* fill = c.kept ? nullptr : styles->FillStyleAt(c.style);
            if (!fill) continue;
            TTarget& target = targets[c.target];
            // The first fill takes the use the colour comes with, the others one each.
            if (!taken[c.target]) {
                taken[c.target] = true;
                target.index = ColorFor(colors, target);
            } else if (target.index > 0) {
                colors->Elements()->UseAt(target.index);
            }
            if (target.index <= 0) continue;
            TStyleOwnData own(fill);
            Sorvex::ITaggedAccess* data = own.Get();
            if (!data) {
                colors->DeleteAt(target.index);
                continue;
            }
            c.hadColour = ReadDrawElement(data, ColorTag(c.second), &c.colour, kColorRecordBytes);
            c.ref = 0;
            c.hadRef = ReadDrawElement(data, DocuColorTag(c.second), &c.ref, sizeof c.ref);
            c.holdsRef = c.hadRef && c.ref > 0;
            const auto now = static_cast<int16_t>(target.index);
            data->SetTypedData(DocuColorTag(c.second), kTypeColorRef, &now, sizeof now);
            c.changed = true;
            any = true;
            fill->Invalidate(ColorTag(c.second), 0);
        }
        return any;
    }

    void Revert() {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            TFillChange& c = *it;
            if (!c.changed) continue;
            c.changed = false;
            const int32_t index = targets[c.target].index;
            CFillStyle* fill = styles->FillStyleAt(c.style);
            TStyleOwnData own(fill);
            Sorvex::ITaggedAccess* data = fill ? own.Get() : nullptr;
            int16_t now = 0;
            // A fill given another colour since keeps it, now and on redo; the use of a
            // colour it held before goes back.
            if (!data || !ReadDrawElement(data, DocuColorTag(c.second), &now, sizeof now) ||
                now != index) {
                c.kept = true;
                GiveBack(c);
                continue;
            }
            if (c.hadRef)
                data->SetTypedData(DocuColorTag(c.second), kTypeColorRef, &c.ref, sizeof c.ref);
            else
                RemoveDrawElement(data, DocuColorTag(c.second));
            if (c.hadColour)
                data->SetTypedData(ColorTag(c.second), kTypeDirectColor, &c.colour,
                                   kColorRecordBytes);
            else
                RemoveDrawElement(data, ColorTag(c.second));
            c.holdsRef = false; // the use went back to the fill
            colors->DeleteAt(index);
            fill->Invalidate(ColorTag(c.second), 0);
        }
        for (TTarget& t : targets)
            t.index = 0;
    }

    CColorList* colors;     // counted
    CDrawStyleList* styles; // counted
    std::vector<TTarget> targets;
    std::vector<TFillChange> changes;
    bool inEffect = false;
};

} // namespace

int32_t CColorList::AddFromDrawStyles(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    CMivoDocument* document = StyleDocument();
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (!styles || !Elements()) return 0;
    const std::vector<TCollected> records = CollectColors(styles);
    if (records.empty()) return 0;
    // Each record that shares nothing names a target; a sharing one takes the target of the
    // record it shares.
    std::vector<TTarget> targets;
    std::vector<size_t> targetOf(records.size(), 0);
    std::vector<TFillChange> changes;
    for (size_t i = 0; i < records.size(); ++i) {
        const TCollected& record = records[i];
        if (record.shares) {
            targetOf[i] = targetOf[static_cast<size_t>(record.shares - 1)];
        } else {
            TTarget target;
            target.name = TargetName(styles, record);
            target.colour = record.colour;
            target.named = record.named;
            targetOf[i] = targets.size();
            targets.push_back(std::move(target));
        }
        TFillChange change;
        change.style = record.style > 0 ? record.style : -record.style;
        change.second = record.second;
        change.target = targetOf[i];
        changes.push_back(change);
    }
    TOwnUndoStep step;
    TempRef<CColorCollectUndoer> change(
        new CColorCollectUndoer(this, styles, std::move(targets), std::move(changes)));
    // No fill took a colour: nothing to undo.
    if (!change->Change(true)) return 0;
    if (CUndoBehavior* undo = document->UndoBehavior()) undo->AddUndo(change.Get());
    return 0;
}
