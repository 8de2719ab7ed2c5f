// What the draw style list does around its core: the colour questions of printing and of
// colour separations, and the repairs it makes when it is read from an older document or
// converted to another document format.
#include "components/styles/draw_style_list.h"

#include "components/styles/draw_style_elements.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_styles.h"
#include "components/styles/pattern_fill.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/values/colour.h"
#include "components/styles/style_list_messages.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/style_change_notifier.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Properties a spot-colour candidate is compared by: its text, its colours and its priority.
constexpr uint32_t kDrawPropStyleText = 0x145C84A;
constexpr uint32_t kDrawPropPriority = 0x145C85A;
// What the spot-colour list answers for an element: its name and its colour.
constexpr uint32_t kSpotKeyName = 0x7D01A;
constexpr uint32_t kSpotKeyColor = 0x7D02A;

// The direct colours a style names in its colour list; false when it cannot be read.
bool StyleColors(CStyle* style, std::vector<TDirectColor>* out) {
    TValue colours;
    try {
        // A failing status and a thrown exception come out the same, as false, so one unreadable
        // style is skipped by the caller instead of ending its whole pass.
        if (!style || style->GetStyleProp(kFillPropColors, &colours, false) < 0) return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    TValueListIterator it(&colours, true);
    for (TValue* element = nullptr; it.PlusPlus(&element);) {
        if (element->Type() != kTypeDirectColor) continue;
        TDirectColor colour;
        if (ColorOfValue(element, &colour)) out->push_back(colour);
    }
    // True can come with nothing added to `out`, because elements that are not direct colours are
    // passed over. AddToSpotColors then has no colour to compare and lists the style as it is.
    return true;
}

// An exact test: all three components must be at full value, so a near white such as full, full,
// full minus 1 still counts as a colour.
bool IsRGBWhite(const TDirectColor& c) {
    return c.kind == kColorRGB && c.components[0] == kComponentFull &&
           c.components[1] == kComponentFull && c.components[2] == kComponentFull;
}

bool IsPaperWhite(const TDirectColor& c) {
    return c.kind == kColorDocument && c.components[0] == kDocumentColorWhite;
}

// A style that cannot answer ranks as priority 0, the same as one that answers 0, and the choice
// between two such styles falls to their use counts.
int16_t Priority(CStyle* style) {
    TValue answer;
    try {
        if (style->GetProperty(kDrawPropPriority, &answer, nullptr, false) < 0) return 0;
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    return answer.GetInt16();
}

// A list of spot-colour styles: style indexes of one draw style list, which it holds a use of
// (a reference constant is too narrow for it), never stored.
class CSpotColorList final : public CList32 {
public:
    CSpotColorList(const CObject* owner, CDrawStyleList* styles)
        : CList32(owner, 0, 0, 0, kTypeInt32), styles(styles) {
        // The elements are bare indexes that mean something only in this draw style list, so the
        // spot list holds it until its own destructor; the filter may ask for styles at any time
        // in between.
        styles->AddRef();
    }
    ~CSpotColorList() override { styles->Release(); }
    CDrawStyleList* Styles() const { return styles; }

private:
    CDrawStyleList* styles;
};

// Answers, for an element of a spot-colour list, the name and the colour of its style.
bool SpotColorsListFilter(TListFilterData* data) {
    if (data->code != kFilterGetElementProperty || !data->value || !data->list) return false;
    if (data->tag != kSpotKeyName && data->tag != kSpotKeyColor) return false;
    auto* spots = dynamic_cast<CSpotColorList*>(data->list);
    // Positions run from 1 to Count(), so 0 and Count() + 1 are refused before At is reached. A
    // list that is not a CSpotColorList is refused by the cast.
    if (!spots || data->index < 1 || data->index > spots->Count()) return false;
    CDrawStyleList* styles = spots->Styles();
    CDrawStyle* style = styles->DrawStyleAt(spots->At(data->index));
    if (!style) return false;
    // Once a style was asked the filter answers true even if the style failed; the failure status
    // travels in data->result.
    data->result = data->tag == kSpotKeyName
                       ? style->GetProperty(kDrawPropStyleText, data->value, nullptr, false)
                       : style->GetStyleProp(kFillPropColors, data->value, false);
    return true;
}

} // namespace

// Walks the fills only and stops at the first one with a real colour. Fills that cannot answer, or
// whose single colour is not a direct colour, are skipped and do not count as coloured.
bool CDrawStyleList::UsesColors() {
    TStyleListIterator it(this, 0x3, kCFillStyleClassTag, -1);
    for (CStyle* style = nullptr; it.PlusPlus(&style);) {
        // A named style that only its definition holds paints nothing yet.
        if (style->Named() && UseCountAt(style->Index()) <= 1) continue;
        TValue colour;
        if (style->GetStyleProp(kFillPropColor, &colour, false) < 0) continue;
        const TValue single = SingleValue(&colour);
        if (single.Type() != kTypeDirectColor) continue; // a document colour's token
        TDirectColor c;
        if (ColorOfValue(&single, &c) && !c.IsTransparent() && !c.IsBlack() && !c.IsWhite())
            return true;
    }
    return false;
}

// The indexes already in `list` are looked up in this draw style list, so a list passed in must
// have been started by the same one. The list is made before the index is checked, so the caller
// gets one back even for index 0 or an unreadable style.
CList32* CDrawStyleList::AddToSpotColors(CList32* list, int16_t index) {
    if (!list) {
        CMivoDocument* home = StyleDocument();
        CObject* runtimeHome = home ? home->RuntimeOnlyHome() : nullptr;
        list = new CSpotColorList(runtimeHome ? runtimeHome : home, this);
        list->SetFilter(&SpotColorsListFilter);
    }
    // A style that is already listed stays where it is; without this test it would meet its own
    // colour below and compete with itself.
    if (list->Find(index, 0) > 0) return list;
    CDrawStyle* style = DrawStyleAt(index);
    std::vector<TDirectColor> colours;
    if (!style || !StyleColors(style, &colours)) return list;
    // The first colour that decides ends the search. For a style with red and then white: if red
    // is already listed, the two styles compete and white is never looked at; if red is new, the
    // white that follows keeps the style out of the list.
    for (const TDirectColor& colour : colours) {
        if (IsRGBWhite(colour) || IsPaperWhite(colour)) return list; // colourless
        for (int32_t k = 1; k <= list->Count(); ++k) {
            const int32_t listed = list->At(k);
            CDrawStyle* other = DrawStyleAt(listed);
            std::vector<TDirectColor> theirs;
            // A listed style that is gone or can no longer be read does not compete; its entry
            // stays in the list.
            if (!other || !StyleColors(other, &theirs)) continue;
            if (std::find(theirs.begin(), theirs.end(), colour) == theirs.end()) continue;
            // The same colour twice: one of the two stands for it.
            bool wins;
            if (style->Named() != other->Named()) {
                wins = style->Named();
            } else {
                const int16_t mine = Priority(style);
                const int16_t their = Priority(other);
                // A named style beats an unnamed one before this point. Between equals the higher
                // priority wins: 3 against 1 replaces the listed style. With 2 against 2 the use
                // counts decide, and at 7 uses each the listed one keeps its place, since only a
                // strictly larger count wins.
                wins = mine != their ? mine > their : UseCountAt(index) > UseCountAt(listed);
            }
            if (wins) list->ReplaceAt(k, index);
            return list;
        }
    }
    // Reached only when no colour of the style is white or shared with a readable listed style,
    // which includes a style without direct colours.
    list->InsertInOrder(index);
    return list;
}

// ---- repairs of older documents ----

namespace {

// A fill that a non-printing line paints with: how many lines use it, and its copy for them.
struct TNonPrintingFill {
    int16_t fill = 0;
    int16_t lineUses = 0;
    // Stays 0 until a copy really exists; the later steps test for a value above 0 before they
    // move lines to it or give it back.
    int16_t copy = 0;
};

// The version that last wrote documents whose lines still hid their non-printing fills.
constexpr uint8_t kLastOldStyleWriter[4] = {4, 0x50, 0x60, 3};
constexpr int kFirstSplitFormat = 2;
constexpr int kFirstDocuColorFormat = 3;
constexpr uint16_t kFirstHairlineFormat = 0x400;
// Name texts of the two halves of a split fill.
constexpr int32_t kTextScreenFill = 18;
constexpr int32_t kTextPrintFill = 19;
// The old home document's checked non-printing fill, and the light blue it becomes.
constexpr uint8_t kOldLinePattern[8] = {0x99, 0x66, 0x99, 0x66, 0x99, 0x66, 0x99, 0x66};
constexpr uint16_t kInvalidateStored = 0x80;

// Compares the exact class tag, so a class derived from either fill is not included. A null fill
// gets tag 0 and is refused.
bool IsPatternOrGradient(CFillStyle* fill) {
    const uint32_t c = fill ? fill->Class()->tag : 0;
    return c == kCPatternFillClassTag || c == kCGradientFillClassTag;
}

// The pointer leads into the vector and is good only until an element is added or erased.
// UpdateStylesFormat finishes with it before doing either.
TNonPrintingFill* FindFill(std::vector<TNonPrintingFill>& fills, int16_t index) {
    for (TNonPrintingFill& f : fills)
        if (f.fill == index) return &f;
    return nullptr;
}

// Sets the name of a named style to text `text` of the draw style titles with ^0 its old name.
void NameFromOld(CStyle* style, const CStr& old, int32_t text) {
    CStr name;
    ResGetString(text, kDrawStyleTitles, nullptr, &name);
    name.ReplaceParam(&old, 0);
    auto* made = new CStr(name);
    TValue value(made, kTypeCStr);
    // The value is still used after this, so it must hold its own use of the string; this gives
    // back the one from `new`.
    made->Release();
    style->SetProperty(kStylePropName, &value, nullptr);
}

} // namespace

// Works in three passes: count the lines per hidden fill, let fills that others use print again
// after giving the lines a hidden copy, then move the lines to the copies. The passes depend on
// this order, since the second clears the very flag by which the first recognises the fills.
bool CDrawStyleList::UpdateStylesFormat(int16_t, int16_t, int32_t) {
    // Every pause needs its resume, which is why both the normal end and the catch block call
    // ResumeNotifications. Changes made before an exception are not undone.
    SuspendNotifications();
    bool changed = false;
    std::vector<TNonPrintingFill> fills;
    try {
        // The lines that paint with a non-printing pattern or gradient, counted per fill.
        TStyleListIterator lines(this, 0x3, kCLineStyleClassTag, -1);
        for (CStyle* s = nullptr; lines.PlusPlus(&s);) {
            auto* line = static_cast<CLineStyle*>(s);
            TStyleOwnData own(line);
            int32_t size = 0;
            // Only a line that stores the fill in its own data is counted. A line that inherits
            // its fill has no entry to rewrite and follows its parent.
            if (!own.Get() || !own.Get()->Find(kLinePropFill, &size, nullptr, false)) continue;
            CFillStyle* fill = line->FillStyle();
            if (!fill || !fill->NonPrinting() || !IsPatternOrGradient(fill)) continue;
            if (TNonPrintingFill* f = FindFill(fills, line->FillIndex()))
                ++f->lineUses;
            else
                fills.push_back({line->FillIndex(), 1, 0});
        }
        // Such fills used by anything else get a non-printing copy for the lines and print.
        std::vector<int16_t> candidates;
        // The indexes are gathered before any work starts, because CloneStyle below adds styles to
        // the list that this iterator walks.
        TStyleListIterator all(this, 0x3, kCFillStyleClassTag, -1);
        for (CStyle* s = nullptr; all.PlusPlus(&s);)
            if (IsPatternOrGradient(static_cast<CFillStyle*>(s)))
                candidates.push_back(static_cast<int16_t>(s->Index()));
        for (const int16_t index : candidates) {
            CFillStyle* fill = FillStyleAt(index);
            if (!fill) continue;
            // The definition of a named fill holds one use that paints nothing. With a use count
            // of 5 and 3 lines, a named fill has 4 real uses and 1 of them is not a line, so it is
            // split; with a count of 4 only the lines are left and it is not.
            const int32_t uses = UseCountAt(index) - (fill->Named() ? 1 : 0);
            if (uses <= 0 || !fill->NonPrinting()) continue;
            TNonPrintingFill* f = FindFill(fills, index);
            if (f) {
                const int32_t others = uses - f->lineUses;
                if (others <= 0) {
                    // Erasing shifts the later entries and leaves `f` invalid, so the loop must go
                    // on to the next candidate at once.
                    fills.erase(fills.begin() + (f - fills.data()));
                    continue; // only lines hold it: it stays as it is
                }
                // The copy brings the stored format up to date: no change of the user's.
                const TUncountedChanges quiet(StyleDocument());
                TStyleClonePB pb;
                pb.reason = 17;
                pb.destination = this;
                const int32_t copy = CloneStyle(fill, &pb);
                fill = FillStyleAt(index); // the clone may have moved the cache
                CStyle* made = copy > 0 ? StyleAt(copy, 0) : nullptr;
                if (made && fill) {
                    f->copy = static_cast<int16_t>(copy);
                    CStr old;
                    // The old name is read before either style is renamed, so both new names are
                    // built from the same text. An unnamed fill and its copy stay unnamed.
                    if (fill->Named() && fill->Name(&old)) {
                        NameFromOld(fill, old, kTextScreenFill);
                        if (made->Named()) NameFromOld(made, old, kTextPrintFill);
                    }
                }
                if (!fill) continue;
            } else if (std::any_of(fills.begin(), fills.end(),
                                   [&](const TNonPrintingFill& e) { return e.copy == index; })) {
                // This index belongs to a copy made earlier in the loop, which has to keep its
                // non-printing flag for the lines.
                continue;
            }
            // The fill prints again; its copy (when made) keeps it hidden for the lines.
            TStyleOwnData own(fill);
            if (!own.Get()) continue;
            CFillStyle* parent = fill->BasedUpon() >= 1 ? FillStyleAt(fill->BasedUpon()) : nullptr;
            // Removing the fill's own flag would let the parent's show through. Under a
            // non-printing plain fill an explicit false is therefore stored; otherwise removal is
            // enough to let the fill print.
            if (parent && parent->Class()->tag == kCFillStyleClassTag && parent->NonPrinting()) {
                const uint8_t no = 0;
                own.Get()->SetTypedData(kFillPropNonPrinting, kTypeBoolean, &no, 1);
            } else {
                own.Get()->Remove(kFillPropNonPrinting);
            }
            fill->Invalidate(kFillPropNonPrinting, 0);
            changed = true;
        }
        // The lines take the copies.
        if (!fills.empty()) {
            TStyleListIterator again(this, 0x3, kCLineStyleClassTag, -1);
            for (CStyle* s = nullptr; again.PlusPlus(&s);) {
                auto* line = static_cast<CLineStyle*>(s);
                TStyleOwnData own(line);
                int32_t size = 0;
                if (!own.Get() || !own.Get()->Find(kLinePropFill, &size, nullptr, false)) continue;
                // Kept before the entry is overwritten: afterwards FillIndex() would no longer
                // lead to the fill whose use this line has to give up.
                const int16_t old = line->FillIndex();
                TNonPrintingFill* f = FindFill(fills, old);
                if (!f || f->copy <= 0) continue;
                // The line takes its use of the copy before it stores the index and drops the old
                // fill, so at no moment does it name a style it holds no use of.
                UseFreeAt(f->copy, true);
                own.Get()->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &f->copy,
                                        sizeof f->copy);
                DeleteAt(old);
                line->Invalidate(kLinePropFill, 0);
                changed = true;
            }
            // Gives back the use that came with cloning. This has to wait until the lines hold
            // theirs, or the copy could vanish while they are being moved to it.
            for (const TNonPrintingFill& f : fills)
                if (f.copy > 0) DeleteAt(f.copy);
        }
    } catch (...) {
        ResumeNotifications();
        throw;
    }
    ResumeNotifications();
    return changed;
}

void CDrawStyleList::MakeHiddenLineHairline() {
    CLineStyle* line = LineStyleAt(standard[kStdLine2]);
    if (!line || !line->NonPrinting()) return;
    TValue width;
    if (line->GetStyleProp(kLinePropWidth, &width, false) < 0) return;
    const TValue single = SingleValue(&width);
    // Only a width that is a single line-width value of exactly 0 is replaced. A hidden line with
    // any other width, or with a width of another type, stays as it is.
    if (single.Type() != kTypeLineWidth || single.GetFixed() != 0) return;
    TStyleOwnData own(line);
    if (!own.Get()) return;
    // The one-pixel width ('ScHa' as a property) as the entry keeps it.
    const Fixed hairline = kLineWidthPixel;
    own.Get()->SetTypedData(kLinePropWidth, kTypeLineWidth, &hairline, sizeof hairline);
    // The stored data was written directly, past the style's own property calls, so the style has
    // to be told that its width changed.
    line->Invalidate(kLinePropWidth, kInvalidateStored);
    SetClusterDirty();
}

// Changes the fill only if it still looks exactly as the old sheet left it: its place, its number
// of elements, their order, types, sizes and bytes must all match. A fill that differs in any of
// these is left alone.
void CDrawStyleList::ConvertOldLineFillPattern() {
    CLineStyle* line = LineStyleAt(standard[kStdLine2]);
    if (!line) return;
    const int16_t index = line->FillIndex();
    // The fill must sit directly behind the third standard fill: if that one is at index 3, only a
    // line fill at index 4 qualifies.
    if (index <= 0 || index != standard[kStdFill3] + 1) return;
    CFillStyle* fill = FillStyleAt(index);
    if (!fill) return;
    TStyleOwnData own(fill);
    Sorvex::ITaggedAccess* entry = own.Get();
    if (!entry) return;
    // Exactly the two elements the old sheet wrote: non-printing, then the checked pattern.
    uint32_t tags[3] = {};
    uint32_t types[2] = {};
    int32_t sizes[2] = {};
    const void* data[2] = {};
    int n = 0;
    uint32_t tag = 0;
    uint32_t type = 0;
    int32_t size = 0;
    // Reads up to three elements although two are expected, so that a longer entry shows itself:
    // two elements leave n at 2, while four stop the loop at 3 and fail the test below. Only
    // `tags` has room for a third.
    for (void* at = entry->First(&tag, &size, &type); at && n < 3;
         at = entry->Next(&tag, &size, &type), ++n) {
        tags[n] = tag;
        if (n < 2) {
            types[n] = type;
            sizes[n] = size;
            // Points into the entry's own storage, so all comparisons have to be done before the
            // first SetTypedData.
            data[n] = at;
        }
    }
    if (n != 2 || tags[0] != kFillPropNonPrinting || tags[1] != kFillTriggerPattern) return;
    if (types[0] != kTypeBoolean || sizes[0] != 1 || *static_cast<const uint8_t*>(data[0]) == 0)
        return;
    // The size is tested first, so that memcmp never reads past a shorter element.
    if (types[1] != kTypePattern8 || sizes[1] != 8 ||
        std::memcmp(data[1], kOldLinePattern, sizeof kOldLinePattern) != 0)
        return;
    const uint32_t noPattern = kCodeNoPattern;
    entry->SetTypedData(kFillTriggerPattern, kTypeEnumeration, &noPattern, sizeof noPattern);
    // The components are 16-bit: 0x6666, 0x9999 and 0xCCCC are 40, 60 and 80 percent of 0xFFFF.
    // The non-printing element is not touched, so the fill stays non-printing.
    const TDirectColor blue(kColorRGB, 0x6666, 0x9999, 0xCCCC);
    entry->SetTypedData(kFillPropColor, kTypeDirectColor, &blue, kColorRecordBytes);
    fill->Invalidate(kFillTriggerPattern, 0);
    fill->Invalidate(kFillPropColor, 0);
    SetClusterDirty();
}

// Repairs that depend on the document's version come first; the check of the two default styles
// comes last and runs for every list, with or without a version.
void CDrawStyleList::UpdateAfterRead() {
    CMivoDocument* home = StyleDocument();
    int major = 0;
    int minor = 0;
    uint8_t last[4] = {};
    // A list without a version to go by (a new document's, a scrap's) is taken as it is.
    const bool versioned = home && home->GetDocuVersion(kProductCodeName, &major, &minor);
    const bool lastKnown = home && home->GetDocuLastCodeVersion(kProductCodeName, last);
    // A format below 2 is repaired whoever wrote it last; a later format only if its last writer
    // is known and old enough. memcmp compares the bytes from the highest part down, so 4, 0x50,
    // 0x60, 2 is old enough and 4, 0x51, 0, 0 is not.
    if (versioned &&
        (major < kFirstSplitFormat ||
         (lastKnown && std::memcmp(last, kLastOldStyleWriter, sizeof kLastOldStyleWriter) <= 0))) {
        // Packs the four bytes with the highest part on top: 4, 0x50, 0x60, 3 gives 0x04506003.
        const int32_t lastVersion =
            static_cast<int32_t>((uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) |
                                 (uint32_t(last[2]) << 8) | last[3]);
        if (UpdateStylesFormat(static_cast<int16_t>(major), static_cast<int16_t>(minor),
                               lastVersion))
            SetClusterDirty();
    }
    if (versioned && major < kFirstDocuColorFormat) {
        TStyleListIterator fills(this, 0x3, kCFillStyleClassTag, -1);
        for (CStyle* s = nullptr; fills.PlusPlus(&s);) {
            TStyleOwnData own(s);
            // Remove answers whether the fill had the entry, so fills without one are not
            // invalidated.
            if (own.Get() && own.Get()->Remove(kFillPropDocuColor))
                s->Invalidate(kFillPropDocuColor, 0);
        }
    }
    for (const TStandardDrawStyle which : {kStdFill1, kStdLine1}) {
        const uint32_t kind = which == kStdFill1 ? kCFillStyleClassTag : kCLineStyleClassTag;
        // An answer of 0 offers no replacement, and the stored index is kept.
        const int32_t chosen = ValidateDefault(standard[which], kind);
        if (chosen != 0) standard[which] = static_cast<int16_t>(chosen);
    }
}

// The block must begin with two 16-bit format numbers. They are copied out, so the block needs no
// particular alignment, and the fills are handed this copy.
void CDrawStyleList::ConvertDocuFormat(const void* parameterBlock) {
    uint16_t formats[2] = {};
    std::memcpy(formats, parameterBlock, sizeof formats);
    if (formats[0] < kDrawDocuColorFormat || formats[1] < kDrawDocuColorFormat) {
        // Indexes are collected first and each fill is looked up again, so that no iterator or
        // style pointer is held while another fill converts itself.
        std::vector<int32_t> indexes;
        TStyleListIterator fills(this, 0x3, kCFillStyleClassTag, -1);
        for (CStyle* s = nullptr; fills.PlusPlus(&s);)
            indexes.push_back(s->Index());
        for (const int32_t index : indexes)
            if (CFillStyle* fill = FillStyleAt(index))
                fill->FlattenExtra(kFlattenConvertFormat, formats);
    }
    if (formats[0] < kFirstHairlineFormat) MakeHiddenLineHairline();
}

// ---- the document chain's fill and line hierarchies ----

namespace {

// The hierarchy of the fills (lines) of a document of the document chain: its token is the
// draw style list with the kind's part.
int32_t DrawHierarchyProvider(bool line, int32_t operation, TDocuServicePB* pb) {
    if (operation != kDocuServiceSetToken && operation != kDocuServiceMakeList)
        return operation - 1;
    if (!pb) return kStatusBadParameter;
    // Documents are counted from 1 in the parameter block and from 0 in the chain: document 1 is
    // chain entry 0.
    CMivoDocument* document = gDocuChainTargeteer.ChainDocument(pb->document - 1);
    if (!document) return kStatusChainIndexBeyond;
    CDrawStyleList* styles = document->DrawStyleList();
    if (!styles) return kStatusMissing;
    if (operation == kDocuServiceMakeList) {
        pb->result = styles->CreateHierachySubset(line ? kLineRootIndex : kFillRootIndex);
        return pb->result ? 0 : kStatusMissing;
    }
    if (!pb->token) return kStatusBadParameter;
    // The part tells the two hierarchies of the same list apart by bit 0x4000000: the line value
    // 0x7000000 has it, the fill value 0x3000000 does not.
    TempRef<TValue> part(
        new TValue(kTypeStyleKindPart, line ? kLineHierarchyPart : kFillHierarchyPart));
    pb->token->SetToken(styles, part.Get());
    return 0;
}

} // namespace

int32_t FillStyleHierarchyProvider(int32_t operation, TDocuServicePB* pb) {
    return DrawHierarchyProvider(false, operation, pb);
}

int32_t LineStyleHierarchyProvider(int32_t operation, TDocuServicePB* pb) {
    return DrawHierarchyProvider(true, operation, pb);
}

namespace {

// Static objects, built as the program starts, that tie each service id to its provider.
CDocuServiceMgr sFillHierarchyMgr(kFillHierarchyServiceId, &FillStyleHierarchyProvider);
CDocuServiceMgr sLineHierarchyMgr(kLineHierarchyServiceId, &LineStyleHierarchyProvider);

} // namespace

// ---- messages ----

namespace {

// Colour-management settings whose switching on makes every fill build its ink again.
constexpr uint32_t kCMSettings[] = {0x145015A, 0x145124A, 0x145125A};
constexpr uint16_t kInvalidateInk = 0x2;
// The parts of a drop place: the style position of a token.
constexpr uint32_t kTypeDropPosition = 0x1464000;
constexpr int32_t kDropAccepted = 40;
// What GetData answers: a string, in the words of text 0 of the data titles.
constexpr uint32_t kTypeStringData = 0xC8042;
constexpr int32_t kStatusNoSuchElement = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusNoStringData = static_cast<int32_t>(0x8007D078);
constexpr uint32_t kMsgDrawStyleGetData = 0x7D024;
constexpr uint32_t kElemAcceptableTypes = 0x7D077;
constexpr char16_t kDrawingStyleData[] = u"Drawing Style^0";

// A snapshot for callers that change fills as they go. An index may have lost its fill by the time
// it is used, so they look each one up and test for null.
std::vector<int32_t> FillIndexes(CDrawStyleList* list) {
    std::vector<int32_t> indexes;
    TStyleListIterator fills(list, 0x3, kCFillStyleClassTag, -1);
    for (CStyle* s = nullptr; fills.PlusPlus(&s);)
        indexes.push_back(s->Index());
    return indexes;
}

uintptr_t StyleChangeMessage(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message ? message->LookupElement(kElemDirectObject) : nullptr);
    // The status passes through uint32_t so that a negative one is not sign-extended in a 64-bit
    // result: 0x8007D048 keeps its upper half zero. A message without the element asks for class
    // 0, which changes nothing.
    return static_cast<uint32_t>(static_cast<CDrawStyleList*>(self)->StyleChangeNoti(
        kind ? static_cast<uint32_t>(kind->payload) : 0u));
}

uintptr_t CMStatusMessage(CObject* self, TMessage* message) {
    TempRef<TValue> tag(message ? message->LookupElement(kElemDirectObject) : nullptr);
    TempRef<TValue> value(message ? message->LookupElement(0x14510F7) : nullptr);
    return static_cast<uint32_t>(static_cast<CDrawStyleList*>(self)->OnCMStatusChanged(
        tag ? static_cast<uint32_t>(tag->payload) : 0u, value.Get()));
}

uintptr_t DropTestMessage(CObject* self, TMessage* message) {
    TempRef<TValue> token(message ? message->LookupElement(kElemDirectObject) : nullptr);
    TempRef<TValue> dragger(message ? message->LookupElement(kParamStyleListDragger) : nullptr);
    TempRef<TValue> answer(message ? message->LookupElement(kParamStyleListDropResult) : nullptr);
    CObject* drag = dragger ? dragger->ObjectPayload() : nullptr;
    // The payload is the address of the sender's own structure, which the test fills in place, so
    // it has to outlive the call.
    auto* result = answer ? reinterpret_cast<TActaDropTestResult*>(answer->payload) : nullptr;
    return static_cast<uint32_t>(static_cast<CDrawStyleList*>(self)->DropTest(
        token.Get(), dynamic_cast<IDropTypes*>(drag), result));
}

uintptr_t GetDataMessage(CObject* self, TMessage* message) {
    TempRef<TValue> token(message ? message->LookupElement(kElemDirectObject) : nullptr);
    TempRef<TValue> types(message ? message->LookupElement(kElemAcceptableTypes) : nullptr);
    TValue result;
    const int32_t status =
        static_cast<CDrawStyleList*>(self)->GetData(token.Get(), types.Get(), &result);
    // The result is attached only on success. When GetData throws, the exception passes through
    // here and the message gets no result element.
    if (status >= 0 && message) message->SetElement(kElemResult, &result, true);
    return static_cast<uint32_t>(status);
}

} // namespace

// The handlers cast the receiver to CDrawStyleList without a check, so the class passed here must
// be that class or one derived from it.
void RegisterDrawStyleListMessages(TClass* drawStyleListClass) {
    CObject::RegisterMessageMethod(drawStyleListClass, kMsgStyleChanged, &StyleChangeMessage);
    CObject::RegisterMessageMethod(drawStyleListClass, CMivoDocument::kMsgColorManagementChanged,
                                   &CMStatusMessage);
    CObject::RegisterMessageMethod(drawStyleListClass, kMsgStyleListDropTest, &DropTestMessage);
    CObject::RegisterMessageMethod(drawStyleListClass, kMsgDrawStyleGetData, &GetDataMessage);
}

int32_t CDrawStyleList::StyleChangeNoti(uint32_t classTag) {
    if (classTag != kCDocuColorClassTag) return 0;
    for (const int32_t index : FillIndexes(this))
        if (CFillStyle* fill = FillStyleAt(index)) fill->StyleChangeNoti(classTag);
    return 0;
}

int32_t CDrawStyleList::OnCMStatusChanged(uint32_t tag, const TValue* value) {
    // Only a true boolean goes on; switching a setting off, or a value of another type, leaves the
    // inks alone.
    if (!value || value->Type() != kTypeBoolean || !value->GetBoolean()) return 0;
    if (std::find(std::begin(kCMSettings), std::end(kCMSettings), tag) == std::end(kCMSettings))
        return 0;
    for (const int32_t index : FillIndexes(this))
        if (CFillStyle* fill = FillStyleAt(index)) fill->Invalidate(tag, kInvalidateInk);
    return 0;
}

int32_t CDrawStyleList::DropTest(const TValue* token, IDropTypes* drag,
                                 TActaDropTestResult* result) {
    const TToken* place = token ? TToken::Verify(token) : nullptr;
    const TValue* part = place ? place->PartCode() : nullptr;
    uint32_t kind = kCDrawStyleClassTag;
    if (part && !part->IsEmpty()) {
        // The payload is read as signed, so that the roots come out as -2 and -3: a low half of
        // 0xFFFFFFFE is -2, the fill root.
        const auto position = static_cast<int32_t>(part->payload);
        const bool asPosition = part->Type() == kTypeDropPosition || part->Type() == kTypeIndex;
        // Only a part that is a drop position or an index may name a style. A positive number of
        // another type finds no style and ends in the refusal below.
        CStyle* style = asPosition && position > 0 ? StyleAt(position, 0) : nullptr;
        if (position == kFillRootIndex || (style && style->Kind() == kCFillStyleClassTag))
            kind = kCFillStyleClassTag;
        else if (position == kLineRootIndex || (style && style->Kind() == kCLineStyleClassTag))
            kind = kCLineStyleClassTag;
        else if (position > 0)
            return 0; // a place of another kind takes nothing
    }
    // A place without a part, or with position 0, arrives here with the general class and so takes
    // any draw style.
    return StyleKindDropTest(drag, result, kind, kDropAccepted);
}

int32_t CDrawStyleList::GetData(const TValue* token, const TValue* types, TValue* result) {
    const TToken* named = token ? TToken::Verify(token) : nullptr;
    const TValue* part = named ? named->PartCode() : nullptr;
    if (!part || part->IsEmpty()) ThrowError(kStatusNoSuchElement);
    const int32_t index = part->GetIndex();
    // The range is tested before StyleAt is asked, because StyleAt also answers -2 and -3 with the
    // roots, making them if need be; a root is not a style whose data can be fetched here.
    CStyle* style =
        index >= 1 && Elements() && index <= Elements()->Count() ? StyleAt(index, 0) : nullptr;
    if (!style) ThrowError(kStatusNoSuchElement);
    // Absent or empty types mean that the caller accepts whatever comes; otherwise one string type
    // among them is enough.
    if (types && !types->IsEmpty()) {
        bool strings = false;
        TValueListIterator it(types, true);
        for (TValue* t = nullptr; it.PlusPlus(&t);)
            strings = strings || static_cast<uint32_t>(t->payload) == kTypeStringData;
        if (!strings) ThrowError(kStatusNoStringData);
    }
    CStr name;
    if (!style->Named() || !style->Name(&name)) ThrowError(kStatusNoStringData);
    auto* data = new CStr(kDrawingStyleData);
    data->ReplaceParam(&name, 0);
    // The result takes its own use of the string before the one from `new` is released. A null
    // result is allowed and turns the call into a mere check.
    if (result) result->Set(data, kTypeCStr);
    data->Release();
    return 0;
}
