// The calculated-text lists of a text, the footnote look-ups, the footnote separator's width
// and the text's views.
#include "components/kernel/component_windows.h"
#include "components/kernel/mivo_component.h"
#include "ui/views/layout/layouter.h"
#include "runtime/application/threads/semaphore.h"
#include "core/kernel/message.h"
#include "components/kernel/tenants.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/tp_list.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"
#include "word/word_ref_admin.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Makes the list in its field on request.
template <class TList>
TList* ListField(TList** field, CObject* text, bool create) {
    // Without `create` a list that was never made stays null, so callers that only look must test
    // the answer.
    if (!*field && create) *field = new TList(text);
    return *field;
}

bool OrderedStartBefore(CTPList* tps, int32_t start, int32_t pointer) {
    return tps->CompareTPs(start, pointer) == 2;
}

bool IsOpenWordView(CObject* view) {
    return view->IsA(kCOpenWordViewClassTag) || view->IsA(kCSmallTextViewClassTag);
}

bool OpenWordViewsOnly(CObject* view, uint32_t) {
    return IsOpenWordView(view);
}

// The exact complement of OpenWordViewsOnly, so the two filters divide the views of a text between
// them without overlap.
bool NoOpenWordViews(CObject* view, uint32_t) {
    return !IsOpenWordView(view);
}

bool NoViews(CObject*, uint32_t) {
    return false;
}

// The valid floating object that starts at the position, 0 for none.
uint32_t FloatingElementAt(CFloatingObjects* list, CTextBlockList* blocks, int32_t position,
                           TTextElemRecord* record) {
    // Searches the single character from the position to the next one. An object that merely
    // covers that character can be found too, hence the last comparison with the object's own
    // start. Both temporary pointers are freed before the result is judged, so no return leaves
    // them behind.
    if (!list || !blocks || position < 0) return 0;
    TTextRange at{blocks->NewTPAt(position, 0), blocks->NewTPAt(position + 1, 0), 0};
    const uint32_t code = list->FindFirstTextElem(at, record);
    blocks->FreeTP(at.start);
    blocks->FreeTP(at.end);
    if (!code || !record->head.Valid() || blocks->PosOfTP(record->head.range.start) != position)
        return 0;
    return code;
}

} // namespace

CFloatingObjects* CWordContents::FloatingObjects(bool create) {
    return ListField(&floatingObjects, this, create);
}

// Reads the field directly, so asking never creates the list. The token and the record are written
// only when every step has succeeded; either may be null.
bool CWordContents::FloatingComponentAt(int32_t position, TToken* token, TTextElemRecord* record) {
    CFloatingObjects* list = floatingObjects;
    CTenants* tenants = list ? list->Tenants(false) : nullptr;
    TTextElemRecord found;
    const uint32_t code = tenants ? FloatingElementAt(list, textBlocks, position, &found) : 0;
    if (!code) return false;
    const int32_t tenant = list->TenantOf(code);
    if (!tenant) return false;
    TToken made;
    tenants->AddressAt(tenant).GetAddressToken(&made);
    if (!*made) return false;
    if (token) token->Set(&made, true);
    if (record) *record = found;
    return true;
}

// The type of the setting decides which output is filled: a direct colour goes to `colour` and
// leaves `on` alone, anything else goes to `on` and leaves `colour` alone. The result true does
// not tell the two apart, so callers should give both a starting value.
bool CWordContents::LinkSetting(uint32_t tag, bool* on, TDirectColor* colour) {
    CMivoDocument* document = MivoDocument();
    TValue value;
    if (!document || document->GetDocuPropertyOrDefault(tag, &value) < 0) return false;
    if (value.Type() == kTypeDirectColor) {
        // The payload is used as a pointer to the colour here, so it must be present and large
        // enough before the copy.
        if (!value.payload || value.size < static_cast<int16_t>(sizeof(TDirectColor))) return false;
        if (colour)
            std::memcpy(static_cast<void*>(colour), reinterpret_cast<const void*>(value.payload),
                        sizeof *colour);
        return true;
    }
    if (on) *on = value.GetBoolean();
    return true;
}

// Answers the object's index in its list, not its element code, and 0 when no valid object starts
// at the position; in that case the outputs are untouched.
int32_t CWordContents::InlineObjectAt(int32_t position, Fixed* width, TPieceMetric* metric) {
    TTextElemRecord record;
    const uint32_t code = FloatingElementAt(floatingObjects, textBlocks, position, &record);
    if (!code) return 0;
    Fixed m[6];
    CFloatingObjects::CharStyleMetric(m, record, (textFlags & kTextFlagVertical) != 0);
    if (metric) {
        *metric = TPieceMetric();
        metric->ascent = m[0];
        metric->descent = m[1];
        metric->height = m[2];
        metric->depth = m[3];
    }
    if (width) *width = m[4];
    return ElementIndex(code);
}

namespace {

// A component that gives no size is placed this big; a larger one is scaled to fit this.
constexpr Fixed kPlacedDefaultSide = 64 << 16;
constexpr Fixed kPlacedLargestSide = 256 << 16;
constexpr uint32_t kMsgDesiredSize = 0x65054;
// The largest size a component is offered when asked for its own (a page's largest).
constexpr Fixed kPlacedLargestAsked = 8000 << 16;
constexpr uint32_t kElemLayoutRecord = 0x65137;
constexpr uint32_t kTypeLayoutRecord = 0xAE050;

// The flags an element named for a placement loses when it is used again.
constexpr uint16_t kPlacedReuseCleared = kElemBusy | kElemSubkind;

// The size the component wants, made to fit the largest side unless `keep`.
TPoint PlacedSize(CObject* component, bool keep) {
    // The message carries a pointer to this local record and the component writes its answer into
    // it, so the record must outlive the call. A component that throws has its answer reset to
    // zero, which leads to the default size below.
    TLayoutPB request;
    request.query = 1;
    request.max = TPoint(kPlacedLargestAsked, kPlacedLargestAsked);
    TValue block(kTypeLayoutRecord, reinterpret_cast<uintptr_t>(&request));
    // A question: components answer their size only when asked so (a picture among them).
    TMessage query(kMsgDesiredSize | kMsgQueryBit, nullptr, 0, 1, kElemLayoutRecord, kEncodeCopy,
                   &block);
    try {
        component->Message(&query); // the answer is in the record
    } catch (CException* e) {
        e->Release();
        request.desired = TPoint();
    }
    TPoint size = request.desired;
    if (size.x <= 0 || size.y <= 0) return TPoint(kPlacedDefaultSide, kPlacedDefaultSide);
    if (keep) return size;
    // The smaller of the two ratios keeps the proportions and makes both sides fit. A component of
    // 512 by 128 gets the factors 0.5 and 2, takes 0.5 and becomes 256 by 64. One that already
    // fits has a factor of at least 1 and is not enlarged.
    const double factor = std::min(static_cast<double>(kPlacedLargestSide) / size.x,
                                   static_cast<double>(kPlacedLargestSide) / size.y);
    if (factor < 1.0)
        size = TPoint(static_cast<Fixed>(size.x * factor), static_cast<Fixed>(size.y * factor));
    return size;
}

} // namespace

// Extends the inherited search, depth first, to the components placed in this text as floating
// objects. A tenant is represented by its cluster's head when it has one.
bool CWordContents::SearchInTenantTree(CMivoComponent* other) {
    if (CMivoComponent::SearchInTenantTree(other)) return true;
    CFloatingObjects* list = floatingObjects;
    if (!list) return false;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        CObject* tenant = list->TenantObject(ElementCode(kElemKindFloating, i));
        CObject* head = tenant ? tenant->ClusterHead() : nullptr;
        auto* placed = dynamic_cast<CMivoComponent*>(head ? head : tenant);
        // Leaving this text out keeps the search from calling itself again without end.
        if (placed && placed != this && placed->SearchInTenantTree(other)) return true;
    }
    return false;
}

bool gKeepPlacedSize = false;

// Puts a component into the text as a floating object. The place comes either from an element that
// the position names or from the token's range; a new element is then made over one character, the
// tenant is added to it, the default frame styles are entered, and the anchor character is written
// last. Answers 0, or a status saying why there was no placement.
int32_t CWordContents::PlaceTenant(const TValue* position, const TAddress& slot,
                                   TAddress* tenantAddress) {
    // A one-shot switch: whoever set it meant this placement only.
    const bool keepSize = gKeepPlacedSize;
    // Cleared ahead of the refusals below, so a placement that fails uses the switch up as well.
    gKeepPlacedSize = false;
    CObject* object = TenantObjectOf(slot);
    CObject* head = object ? object->ClusterHead() : nullptr;
    auto* component = dynamic_cast<CMivoComponent*>(head ? head : object);
    if (!component || !textBlocks || IsA(kCSmallTextClassTag)) return kStatusNoTextPlace;
    // A component that already contains this text would close a circle, and the recursive tenant
    // search relies on there being none.
    if (component->SearchInTenantTree(this)) return kStatusContainsItself;
    CTextBlockList* blocks = textBlocks;
    CFloatingObjects* list = FloatingObjects(true);
    TTextRangeInfo info;
    const TRangeInfoFree freed{blocks, &info};
    // A position that names a floating object places the component there: an element already
    // placed is used again, any other gives its anchor's range to a new element.
    uint32_t reused = 0;
    TTextElemRecord record;
    const TValue* part =
        TToken::IsToken(position) ? static_cast<const TToken*>(position)->PartCode() : nullptr;
    const auto named = static_cast<uint32_t>(ElementCodeOf(part));
    if (named && ElementKind(named) == kElemKindFloating && list->GetTextElem(named, &record) &&
        record.head.Valid()) {
        // Only an element marked busy is taken over as it stands. The flags change in the local
        // record alone until ReplaceTextElem stores it further down.
        if (record.head.flags & kElemBusy) {
            reused = named;
            record.head.flags = static_cast<uint16_t>(record.head.flags & ~kPlacedReuseCleared);
        } else {
            info.start = blocks->NewTPAt(blocks->PosOfTP(record.head.range.start), 0);
            info.end = blocks->NewTPAt(blocks->PosOfTP(record.head.range.end), kTPAfter);
        }
    }
    if (!reused && !info.start) {
        // A position that cannot be turned into a range counts as no place in the text, so the
        // exception is released and becomes a status.
        try {
            RangeOfToken(position, &info, false, false);
        } catch (CException* e) {
            e->Release();
            return kStatusNoTextPlace;
        }
        if (!info.start || !info.end) return kStatusNoTextPlace;
    }
    // A reused element keeps the size already in its record, so the component is not asked again.
    const TPoint size = reused ? TPoint() : PlacedSize(component, keepSize);
    CDocument* document = Document();
    CSemaphore* semaphore =
        document ? (document->Semaphore() ? document->Semaphore() : document->CreateSemaphore())
                 : nullptr;
    TSemaphoreHolder hold(semaphore, 0);
    uint32_t code = reused;
    if (!reused) {
        TSimpleTextSelection paste{info.start, info.end};
        CCalculatedText::DoPrepareForPaste(this, &paste);
        TTextRange range{paste.start, paste.end, 0};
        const char16_t space = u' ';
        // The space replaces whatever the range held and gives the new element exactly one
        // character to stand on; the anchor character takes its place at the end.
        if (ReplaceText(&range, nullptr, &space, 1, 0) < 0) return kStatusNoTextPlace;
        // The two ends may come back in either order, so the smaller position is taken as the
        // start.
        const int32_t from = std::min(blocks->PosOfTP(range.start), blocks->PosOfTP(range.end));
        record = TTextElemRecord();
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(from + 1, 0);
        record.SetData<Fixed>(kFloatingSizeAt, size.x);
        record.SetData<Fixed>(kFloatingSizeAt + 4, size.y);
        code = list->CreateTextElem(&record);
        list->GetTextElem(code, &record);
    } else {
        list->ReplaceTextElem(code, &record);
    }
    list->AddTenant(code, slot, tenantAddress);
    // Read again after the tenant is added: the record is later written back whole, and an old
    // copy would overwrite anything AddTenant had stored in the element.
    list->GetTextElem(code, &record);
    // The frame takes the document's default styles, each with a use of its own.
    auto* mivo = dynamic_cast<CMivoDocument*>(document);
    if (CDrawStyleList* styles = mivo ? mivo->DrawStyleList() : nullptr) {
        const int16_t line = styles->DefaultLineStyle();
        const int16_t fill = styles->DefaultFillStyle();
        CUseVarList* uses = styles->Elements();
        // The pair is walked without removing duplicates: if line and fill are both style 3, that
        // style gets two uses, one for each field that refers to it.
        for (const int16_t style : {line, fill})
            if (style > 0 && uses && uses->ElementValid(style)) uses->UseAt(style);
        // Zero in the record means no style, so a default that is zero or negative is stored as 0
        // and gets no use above.
        record.SetData<int16_t>(kFloatingLineAt, line > 0 ? line : 0);
        record.SetData<int16_t>(kFloatingFillAt, fill > 0 ? fill : 0);
    }
    list->RecalcInset(&record);
    list->ReplaceTextElem(code, &record);
    const char16_t anchor = kAnchorChar;
    list->PasteText(code, nullptr, &anchor, 1, false, false);
    return 0;
}

CFootnotes* CWordContents::Footnotes(bool create) {
    return ListField(&footnotes, this, create);
}

CChapters* CWordContents::Chapters(bool create) {
    return ListField(&chapters, this, create);
}

CFormulas* CWordContents::Formulas(bool create) {
    return ListField(&formulas, this, create);
}

CWordEditions* CWordContents::Editions(bool create) {
    return ListField(&editions, this, create);
}

CTextMarkersList* CWordContents::TextMarkers(bool create) {
    return ListField(&textMarkers, this, create);
}

CHyperLinks* CWordContents::HyperLinks(bool create) {
    return ListField(&hyperLinks, this, create);
}

CWordRefAdmin* CWordContents::RefAdmin(bool create) {
    return ListField(&refAdmin, this, create);
}

// An unknown kind gives null even with `create`, so callers cannot count on a list merely because
// they asked for one to be made.
CCalculatedText* CWordContents::ListOfKind(int32_t kind, bool create) {
    switch (kind) {
    case kListFloatingObjects:
        return FloatingObjects(create);
    case kListFootnotes:
        return Footnotes(create);
    case kListChapters:
        return Chapters(create);
    case kListFormulas:
        return Formulas(create);
    case kListEditions:
        return Editions(create);
    case kListTextMarkers:
        return TextMarkers(create);
    case kListHyperLinks:
        return HyperLinks(create);
    default:
        return nullptr;
    }
}

// Answers the character style of the run at the start of the formula's result, and the result's
// ordered positions through `from` and `to`. Without blocks or style runs both positions are 0 and
// the style is null; when only the run is not found, the positions are still filled.
CCharStyle* CWordContents::FormulaResultStyle(const TTextElemRecord& formula, int32_t* from,
                                              int32_t* to) {
    *from = *to = 0;
    if (!textBlocks || !styleRuns) return nullptr;
    *from = textBlocks->PosOfTP(formula.head.range.start);
    *to = textBlocks->PosOfTP(formula.head.range.end);
    if (*from > *to) std::swap(*from, *to);
    int32_t at = textBlocks->NewTPAt(*from, 0);
    TFoundRun found;
    // FindRun may throw, and the temporary pointer made above has to be freed on that path too.
    try {
        styleRuns->FindRun(at, &found);
    } catch (...) {
        textBlocks->FreeTP(at);
        throw;
    }
    textBlocks->FreeTP(at);
    return found.run >= 1 ? styleRuns->RunCharStyle(found.run) : nullptr;
}

ITextElementList* CWordContents::ElementList(int32_t kind, bool create) {
    return ListOfKind(kind, create);
}

int32_t CWordContents::ListKindOfCode(uint32_t code) {
    switch (ElementKind(code)) {
    case kElemKindFormula:
        return kListFormulas;
    case kElemKindFloating:
        return kListFloatingObjects;
    case kElemKindFootnote:
        return kListFootnotes;
    case kElemKindEdition:
        return kListEditions;
    case kElemKindChapter:
        return kListChapters;
    case kElemKindMarker:
        return kListTextMarkers;
    case kElemKindHyperLink:
        return kListHyperLinks;
    default:
        return -1; // 4 is a multi-part text's; 6, 8 and 10 have no list
    }
}

// Looks without creating, so null means either a code whose kind has no list or a list not made so
// far.
CCalculatedText* CWordContents::AnyTenants(uint32_t code) {
    const int32_t kind = ListKindOfCode(code);
    return kind < 0 ? nullptr : ListOfKind(kind, false);
}

// Checks each list that is present for its class and for belonging to this text, and throws the
// bad-cluster status at the first mismatch. Missing lists pass.
void CWordContents::CheckStoredLists() {
    const struct {
        CObject* list;
        uint32_t tag;
    } fields[] = {
        {footnotes, kCFootnotesClassTag},         {floatingObjects, kCFloatingObjectsClassTag},
        {chapters, kCChaptersClassTag},           {editions, kCWordEditionsClassTag},
        {textMarkers, kCTextMarkersListClassTag}, {formulas, kCFormulasClassTag},
        {hyperLinks, kCHyperLinksClassTag},       {refAdmin, kCWordRefAdminClassTag}};
    for (const auto& f : fields) {
        if (!f.list) continue;
        // The class has to be confirmed first, because the static casts that follow depend on it.
        if (!f.list->IsA(f.tag)) ThrowError(kStatusBadCluster);
        const CObject* owner = f.tag == kCWordRefAdminClassTag
                                   ? static_cast<CWordRefAdmin*>(f.list)->Text()
                                   : static_cast<CCalculatedText*>(f.list)->Owner();
        if (owner != this) ThrowError(kStatusBadCluster);
    }
}

void CWordContents::DeleteElementText(const TTextRange& range) {
    ReplaceText(&range, nullptr, nullptr, 0, 0);
}

// ---- footnotes ----

int32_t CWordContents::FootnoteCount() {
    return footnotes ? footnotes->Count() : 0;
}

bool CWordContents::HasFootnotes() const {
    return footnotes && footnotes->Count() > 0;
}

// Finds the last valid note whose anchor starts before the pointer. `out` is written only when
// there is one.
bool CWordContents::LastFootnoteBefore(int32_t pointer, TTextElemRecord* out) {
    if (!footnotes || !textBlocks || !out) return false;
    CTPList* tps = textBlocks->TPList();
    const auto before = [&](const TTextElemRecord& record) {
        TTextRange r = record.head.Range();
        OrderRange(&r);
        return OrderedStartBefore(tps, r.start, pointer);
    };
    bool found = false;
    TTextElemRecord record;
    // With free elements in the list, index order cannot be used for halving, so the notes are
    // walked one by one. Stopping at the first note that is not before the pointer relies on the
    // iterator going in text order.
    if (footnotes->FreeCount() > 0) {
        TTextElemIter it(footnotes);
        while (it.NextValid(&record)) {
            if (!before(record)) break;
            *out = record;
            found = true;
        }
        return found;
    }
    // The list stands in text order, its invalid elements first (reading an element puts it in
    // order): the notes anchored before the pointer are the valid ones in front of the first
    // that is not, and the last of them is found by halving.
    const auto leadsUp = [&](int32_t index) {
        // Invalid elements count as leading up to the pointer, since they stand in front. That
        // makes the answers a run of true followed by a run of false, which halving needs.
        return !footnotes->GetTextElem(ElementCode(kElemKindFootnote, index), &record) ||
               !record.head.Valid() || before(record);
    };
    int32_t low = 0; // every element up to low leads up to the pointer
    int32_t high = footnotes->Count() + 1;
    while (high - low > 1) {
        // With five notes of which three come before the pointer, low and high start at 0 and 6.
        // Middle 3 raises low to 3, middle 4 lowers high to 4, and the loop ends with low at 3.
        const int32_t middle = low + (high - low) / 2;
        if (leadsUp(middle))
            low = middle;
        else
            high = middle;
    }
    // The record holds whichever element was probed last, element 4 in the case above, so the one
    // at low is read again. Low can also be 0 or stand on an invalid element, and then no note
    // precedes the pointer.
    if (low < 1 || !footnotes->GetTextElem(ElementCode(kElemKindFootnote, low), &record) ||
        !record.head.Valid())
        return false;
    *out = record;
    return true;
}

// Answers the index of the n-th valid note in the range, or 0 when there are fewer. Any n below 1
// asks for the first.
int32_t CWordContents::FootnoteInRange(int32_t n, const TTextRange* given, TTextElemRecord* out) {
    const int32_t count = FootnoteCount();
    if (count == 0 || count < n || !given || !textBlocks) return 0;
    TTextRange range = *given;
    OrderRange(&range);
    TTextElemRecord scratch;
    // The caller's record doubles as working space, so it may hold an unrelated note when the
    // answer is 0.
    TTextElemRecord* record = out ? out : &scratch;
    int32_t seen = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (!footnotes->GetTextElem(ElementCode(kElemKindFootnote, i), record) ||
            !record->head.Valid())
            continue;
        TTextRange r = record->head.Range();
        OrderRange(&r);
        // A note counts by its whole anchor range or, failing that, by the anchor's start taken as
        // an empty range; the second comparison accepts one more answer bit than the first.
        bool counts = (textBlocks->CompareRanges(r, range) & 0x2) != 0;
        if (!counts) {
            const TTextRange at{r.start, r.start, 0};
            counts = (textBlocks->CompareRanges(at, range) & 0x6) != 0;
        }
        if (counts && ++seen >= std::max(n, 1)) return i;
    }
    return 0;
}

// Jumps both ways: a selection inside a note's text leads to the note's reference, and one at the
// reference leads to the note's text. The first note that matches in index order decides, and its
// text is tested before its reference.
bool CWordContents::FootnoteJumpTarget(const TTextRange& given, TTextRange* target) {
    const int32_t count = FootnoteCount();
    ITextElementList* list = ElementList(kListFootnotes, false);
    if (count == 0 || !list || !textBlocks || !target) return false;
    TTextRange range = given;
    OrderRange(&range);
    const int32_t s = textBlocks->PosOfTP(range.start);
    const int32_t e = textBlocks->PosOfTP(range.end);
    for (int32_t i = 1; i <= count; ++i) {
        TTextElemRecord record;
        TTextRange note;
        if (!footnotes->GetTextElem(ElementCode(kElemKindFootnote, i), &record) ||
            !record.head.Valid() || !list->ElementRange(i, &note))
            continue;
        const TTextRange reference = record.head.Range();
        // The note's end counts one character further, so that a caret at its end is in it.
        const int32_t ns = textBlocks->PosOfTP(note.start);
        const int32_t ne = textBlocks->PosOfTP(note.end) + 1;
        const int32_t rs = textBlocks->PosOfTP(reference.start);
        const int32_t re = textBlocks->PosOfTP(reference.end);
        if (s >= ns && e <= ne) {
            *target = reference;
            return true;
        }
        // The reference's ends are not put in order here. If they stand reversed, say rs 8 and re
        // 7, a caret at 8 fails the first test and is caught by the second.
        if ((s >= rs && e <= re) || (s == e && (s == rs || s == re))) {
            *target = note;
            return true;
        }
    }
    return false;
}

// Numbers start at 1. The positions are written only for a valid note whose text range is known.
bool CWordContents::FootnoteTextRange(int32_t number, int32_t* start, int32_t* end) {
    ITextElementList* list = ElementList(kListFootnotes, false);
    if (!list || !textBlocks || !start || !end || number < 1 || number > FootnoteCount())
        return false;
    TTextElemRecord record;
    TTextRange note;
    if (!footnotes->GetTextElem(ElementCode(kElemKindFootnote, number), &record) ||
        !record.head.Valid() || !list->ElementRange(number, &note))
        return false;
    *start = textBlocks->PosOfTP(note.start);
    *end = textBlocks->PosOfTP(note.end);
    return true;
}

// Both ends of a note's text count as inside. If two notes cover 10 to 20 and 20 to 30, position
// 20 belongs to the first, as the lower number is tried first. Unlike in FootnoteTextRange,
// `start` and `end` must not be null.
bool CWordContents::FootnoteTextAround(int32_t position, int32_t* start, int32_t* end) {
    for (int32_t number = 1; number <= FootnoteCount(); ++number) {
        int32_t from = 0;
        int32_t to = 0;
        if (!FootnoteTextRange(number, &from, &to) || position < from || position > to) continue;
        *start = from;
        *end = to;
        return true;
    }
    return false;
}

int32_t CWordContents::NextFootnoteIndex(int32_t i) {
    // With three notes, 1 gives 2 and 2 gives 3, while 3, 0 and negative numbers give 0.
    return i >= 1 && i + 1 <= FootnoteCount() ? i + 1 : 0;
}

// ---- the footnote separator ----

int32_t CWordContents::HalfSeparatorWidth() {
    // A negative value means not computed yet. A width of 0 is a proper result and is kept as
    // well, so a text without a separator style does not look it up each time.
    if (halfSeparatorWidth >= 0) return halfSeparatorWidth;
    int32_t half = 0;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (footnoteRuleStyle != 0 && styles) {
        TValue width;
        int32_t line = 0;
        try {
            if (styles->GetLineStyleProp(footnoteRuleStyle, kLinePropWidth, &width, false) >= 0) {
                width.ConvertToSingle();
                // Widths are kept inline whatever their unit type; an enumeration is no line.
                if (width.Type() != kTypeEnumeration)
                    line = static_cast<int32_t>(static_cast<uint32_t>(width.payload));
            }
        } catch (CException* e) {
            e->Release(); // a style that cannot say draws no line
        }
        // Both a negative width and this largest value count as no line, so the product below is
        // never made from them.
        if (line == 0x7FFFFFFF || line < 0) line = 0;
        // The factor has 16 fraction bits, and the product is formed in 64 bits so that it cannot
        // overflow. A factor of 0x18000 (1.5) and a line of 5 give 7.5, which rounds to 8 and
        // halves to 4. The halving drops a remainder, so a rounded 7 gives 3.
        const int64_t product = int64_t{ruleWidthFactor} * line;
        half = static_cast<int32_t>(((product + 0x8000) >> 16) >> 1);
    }
    halfSeparatorWidth = half;
    return half;
}

// With force the footnote reflows are to lay out again; they come with the text's reflows, and
// until then both forms recompute the width alone.
void CWordContents::SeparatorChanged(bool /*force*/) {
    // Forgetting the width comes before the early return, so even when nothing is recomputed now,
    // the next request does not get the old value.
    halfSeparatorWidth = -1;
    if ((textFlags & kTextFlagNotesAtEnd) || footnoteRuleStyle == 0 || !footnotes) return;
    HalfSeparatorWidth();
}

// ---- views ----

void CWordContents::AddView(CView* view) {
    // The pointer and its flag describe the views together and are passed together, so neither may
    // be changed alone.
    if (view) ViewsAddView(&views, &viewsIsList, view, false);
}

bool CWordContents::RemoveView(CView* view) {
    return view && ViewsRemoveView(&views, &viewsIsList, view, false);
}

TViewsIterator* CWordContents::NewViewsIterator(bool (*filter)(CObject*, uint32_t),
                                                uint32_t parameter) {
    // No views means a null iterator, which callers must test for. Otherwise the iterator is new
    // and the code here that asks for one deletes it after use.
    if (!views) {
        viewsIsList = false;
        return nullptr;
    }
    return new TViewsIterator(views, viewsIsList, filter, parameter);
}

TIterator* CWordContents::GetViewsIterator(const TValue*, uint32_t selector) {
    switch (selector) {
    case 0:
        return NewViewsIterator();
    case kViewsOpenWordViews:
        return NewViewsIterator(&OpenWordViewsOnly);
    case kViewsNotOpenWordViews:
        return NewViewsIterator(&NoOpenWordViews);
    default:
        // An unknown selector gets an iterator whose filter rejects every view, not an unfiltered
        // one; it is still null when the text has no views.
        return NewViewsIterator(&NoViews);
    }
}

void CWordContents::InvalidateVisibleViews() {
    InvalidateReflowViews(nullptr, nullptr);
}

namespace {

// A finished reflow asks for the hilite as the refresh timer does.
constexpr uint16_t kHiliteAfterReflow = kHiliteModeFromTimer;

// Runs `each` on the word views gathered, skipping those that died meanwhile: a view that
// draws its hilite may run other threads that change the text's views.
template <class F>
void EachLiveWordView(const std::vector<CWordView*>& views, F&& each) {
    // All views are held before the first call, because work on one view may end another further
    // along in the vector. The hold keeps the pointer fit for TestZombie, and every hold is given
    // back on both the normal and the throwing path.
    for (CWordView* v : views)
        v->ZombieHold();
    try {
        for (CWordView* v : views)
            if (CObject::TestZombie(v)) each(v);
    } catch (...) {
        for (CWordView* v : views)
            CObject::ZombieFree(v);
        throw;
    }
    for (CWordView* v : views)
        CObject::ZombieFree(v);
}

// The word views of the text, or only those shown on screen.
std::vector<CWordView*> WordViewsOf(CWordContents* text, bool onScreen) {
    // Copying the views into a vector lets the iterator be deleted before anything is done to
    // them, so later changes to the text's views cannot disturb a running iteration.
    std::vector<CWordView*> views;
    TViewsIterator* it = text->NewViewsIterator();
    if (!it) return views;
    CObject* view = nullptr;
    while (it->PlusPlus(&view))
        if (auto* v = dynamic_cast<CView*>(view);
            v && (!onScreen || v->VisibleOnScreen()) && CObject::IsA(v, kCWordViewClassTag))
            views.push_back(static_cast<CWordView*>(v));
    delete it;
    return views;
}

} // namespace

void CWordContents::HideSelectionHilites() {
    // Before a change of what the hilites cover: each view shown on screen takes its hilite off,
    // so that none is left inverted over characters that moved.
    EachLiveWordView(WordViewsOf(this, true), [](CWordView* v) { v->HideHilite(nullptr); });
}

// Includes the views that are not on screen, whose cached lines would otherwise survive the
// change.
void CWordContents::FlushViewLineCaches() {
    EachLiveWordView(WordViewsOf(this, false), [](CWordView* v) { v->FlushLineCache(); });
}

void CWordContents::TellViewsOfInvalidation(int32_t end) {
    EachLiveWordView(WordViewsOf(this, false), [end](CWordView* v) { v->TextInvalidated(end); });
}

// Their selections' hilites come back with the drawing that the views are asked for.
void CWordContents::ShowSelectionHilites() {
    InvalidateVisibleViews();
}

void CWordContents::InvalidateReflowViews(CTextReflow*, const TRect* rect) {
    // The views do not yet know the reflow they show: every view of the text takes the damage.
    TViewsIterator* it = NewViewsIterator();
    if (!it) return;
    std::vector<CWordView*> shown;
    CObject* view = nullptr;
    while (it->PlusPlus(&view))
        if (auto* v = dynamic_cast<CView*>(view); v && v->VisibleOnScreen()) {
            // Without a rectangle the count is 0 as well. Views of other classes take this damage
            // too, but only word views are gathered for the hilite work.
            v->Invalidate(nullptr, rect, rect ? 1 : 0);
            if (CObject::IsA(v, kCWordViewClassTag)) shown.push_back(static_cast<CWordView*>(v));
        }
    // The iterator goes before any hilite is drawn, as drawing may let the text's views change.
    delete it;
    // The laid-out lines moved the characters: the hilite and the caret of each view that shows
    // a selection of the text follow them.
    EachLiveWordView(shown, [this](CWordView* v) {
        CTextSelList* selection = v->TextSelection();
        // A view's selection may belong to another component, and the reflow of this text does not
        // concern it.
        if (!selection || selection->Component() != this) return;
        selection->ScheduleHilite(kHiliteAfterReflow);
        v->DrawSelectionHilite(selection, nullptr);
    });
}

IVLUnknown* CWordContents::OpenContent(const TGUID& iid) {
    // Refuses to open the content while a single proxy exists; otherwise each call makes a proxy
    // for the interface asked for.
    if (SingleProxy()) ThrowError(kStatusNotOpenable);
    return NewProxy(iid);
}
