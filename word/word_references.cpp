// CWordContents and CWordRefAdmin: how other objects refer into a text through its markers.
// Formulas hold references through the reference administrator, named markers are reported
// with the page they are drawn on, index entries and headings with the pages of their ranges,
// and tokens of the index-entry list resolve to the ranges of their markers.
#include "word/word_contents.h"

#include "calc/calculator/calc_interface.h"
#include "components/kernel/cont_iterator.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/interfaces.h"
#include "core/lists/list_companions.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "core/strings/string_list.h"
#include "print/postscript/flatten_state.h"
#include "storage/documents/index_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/typing_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/engine/tp_list.h"
#include "word/page_ref_list.h"
#include "word/text_selection_value.h"
#include "word/word_ref_admin.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStrMarkerRange = 9;

// Releases an interface taken for the length of a call.
struct TReleased {
    // May be null: CollectPageReferences starts one empty and fills it once the list is taken, so
    // each later way out still releases it.
    IVLUnknown* unknown;
    ~TReleased() {
        if (unknown) unknown->Release();
    }
};

// The page of the page owner on which the position is laid out: the containers whose reflows
// hold it are walked up the container tree to the page owner, which names the page.
bool PageInContainers(CWordContents* text, int32_t position, CObject* pageOwner, int16_t* page) {
    CContainers* slots = text ? text->Containers() : nullptr;
    if (!slots || slots->Count() == 0 || !pageOwner) return false;
    // Tells "reached the page owner, but it gave no number" from "never reached it". The first
    // still answers true and leaves *page as it was, which PagesOfRange reads as 0.
    bool met = false;
    // Up from one container: true when the page owner named the page.
    auto climb = [&](const TToken& from) {
        TContTreeIter walk(&from);
        TToken at;
        constexpr int32_t kMostLevels = 256; // containers nest far less deeply
        // The limit ends the climb even when the chain of holders does not. An owner that gives no
        // number does not end it; the walk goes on upward.
        for (int32_t levels = 0; levels < kMostLevels && walk.UPlusPlus(&at); ++levels) {
            if (at.Object() != pageOwner) continue;
            met = true;
            TValue number;
            if (at.GetProperty(kPropPageOfPart, &number, 0, false) == 0 && !number.IsEmpty()) {
                *page = static_cast<int16_t>(number.payload);
                return true;
            }
        }
        return false;
    };
    TContIterator containers(slots, true, 0, true);
    containers.SkipHidden();
    // The position travels as the filter's number, so the filter has to be set before the first
    // PlusPlus.
    containers.SetFilters(&CWordContents::RangeShownFilter, nullptr, text,
                          static_cast<uint32_t>(position));
    TToken container;
    while (containers.PlusPlus(&container, nullptr, nullptr, 0, nullptr)) {
        if (climb(container)) return true;
        // A container inside another component (a frame on a drawing) lies where that
        // component is shown.
        CObject* holder = container.Object() ? container.Object()->ClusterHead() : nullptr;
        if (!CObject::IsA(holder, kCMivoComponentClassTag)) continue;
        TToken single;
        // The component answers either with an iterator, which is owned and deleted here, or with
        // none and perhaps one token in single. Both forms are climbed in the same way as the
        // container itself.
        std::unique_ptr<TIterator> shown(
            static_cast<CMivoComponent*>(holder)->GetContainersIterator(&container, &single, 0));
        if (!shown) {
            if (!single.IsEmpty() && climb(single)) return true;
            continue;
        }
        for (TToken at; shown->UPlusPlus(&at);)
            if (climb(at)) return true;
    }
    return met;
}

// A heading of the contents: a paragraph whose style has a contents level.
int32_t ParagraphContentsLevel(CWordContents* text, int32_t position) {
    // No text, style or style info gives level 0, which GetPagesXREF takes as "not a heading".
    CParaStyle* style = text ? text->ParagraphStyleAt(position) : nullptr;
    const TRParaProp* info = style ? style->GetStyleInfo(0) : nullptr;
    return info ? info->contentsLevel : 0;
}

// Both lookups can be exchanged through the setters below. With a null page lookup PagesOfRange
// answers false; with a null heading lookup GetPagesXREF reports no headings.
TPageLookupCall gPageLookup = &PageInContainers;
THeadingLevelCall gHeadingLevel = &ParagraphContentsLevel;

// The marker-names dictionary's element properties: the token of a name's part of the text,
// and the text of the range its marker covers.
bool MarkerNamesFilter(TListFilterData* data) {
    // False means the request was not answered here; true means it was dealt with.
    if (data->code != kFilterGetElementProperty || !data->list) return false;
    auto* text = dynamic_cast<CWordContents*>(data->list->ClusterHead());
    if (!text) return false;
    if (data->tag == kPropNameToken) {
        if (!data->value) return true;
        // The part value is the name's index in the dictionary under kPutPartName. TempRef drops
        // this function's hold on it when the block ends.
        TempRef<TValue> part(new TValue(kPutPartName, static_cast<uintptr_t>(data->index)));
        TToken token(text, part.Get());
        // A value that already holds a token is added to, so tokens of several names can gather in
        // one value; any other content is replaced.
        if (TToken::IsToken(data->value)) {
            data->value->AddToList(&token, true, true);
        } else {
            data->value->Set(&token, true);
        }
        data->result = 0;
        return true;
    }
    if (data->tag == kPropNameRangeText && data->value) {
        auto* names = static_cast<CUDict*>(data->list);
        if (data->index < 1 || data->index > names->Count()) return false;
        // The dictionary stores the marker's element code as the value of each name, and its low
        // 32 bits are what the range lookup needs.
        TValue code;
        names->VGetAt(data->index, &code);
        // With no string passed in, the result is a new one held by TempRef, or null when the
        // marker no longer resolves; the request then stays unanswered.
        TempRef<CStr> said(text->TextMarkerRangeText(static_cast<uint32_t>(code.payload), nullptr));
        if (!said) return false;
        data->value->AddToList(said.Get(), kTypeCStr, true);
        data->result = 0;
        return true;
    }
    return false;
}

TRegisterListFilter gMarkerNamesFilter(&MarkerNamesFilter, kMarkerNamesFilter);

} // namespace

// Returns the call that was in force so that the caller can put it back afterwards.
TPageLookupCall SetPageLookupCall(TPageLookupCall call) {
    const TPageLookupCall previous = gPageLookup;
    gPageLookup = call;
    return previous;
}

THeadingLevelCall SetHeadingLevelCall(THeadingLevelCall call) {
    const THeadingLevelCall previous = gHeadingLevel;
    gHeadingLevel = call;
    return previous;
}

// ---- the reference administrator ----

uint32_t CWordRefAdmin::MarkerOf(int32_t index, CWordContents* owner) {
    // The checks run from cheap to deep: index and use, then the kind of the code, then the
    // marker's record, then both of its text positions. The first that fails answers 0, so a
    // nonzero result can be looked up in this owner's marker list.
    if (!owner || index < 1 || index > Count() || !ElementValid(index)) return 0;
    const uint32_t code = EntryAt(index).marker;
    if (ElementKind(code) != kElemKindMarker || ElementIndex(code) == 0) return 0;
    CTextMarkersList* markers = owner->TextMarkers(false);
    TTextElemRecord record;
    if (!markers || !markers->GetTextElem(code, &record) || !record.head.Valid()) return 0;
    CTPList* tps = owner->TextBlocks() ? owner->TextBlocks()->TPList() : nullptr;
    if (!tps || !tps->IsLiveTP(record.head.range.start) || !tps->IsLiveTP(record.head.range.end))
        return 0;
    return code;
}

// Keys are stored unsigned but compared signed, so a stored 0xFFFFFFFF matches -1. Matches are
// counted even without a service or owner. Three entries with key 7 answer 3 and, with both
// present, ask for three recalculations.
int32_t CWordRefAdmin::NotifyReferences(CWordContents* owner, int32_t key) {
    int32_t found = 0;
    CCalculator* service = CCalculator::Service();
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i) || static_cast<int32_t>(EntryAt(i).key) != key) continue;
        ++found;
        if (service && owner) service->RecalcDependees(owner->Document(), key, true);
    }
    return found;
}

void CWordContents::NotifyReferences(uint32_t code) {
    CWordRefAdmin* admin = RefAdmin(false);
    if (!admin) return;
    // A code of any other kind is itself taken as the dependency key.
    if (ElementKind(code) != kElemKindMarker) {
        admin->NotifyReferences(this, static_cast<int32_t>(code));
        return;
    }
    // A marker: the keys of the references that point at it, each told once.
    std::vector<uint32_t> keys;
    // Keys are gathered without repeats because the administrator's own NotifyReferences already
    // visits every entry with a key. If two entries of this marker share key 7, one call below
    // covers both; a second call would ask for the same recalculations again. Key 0 is left out.
    for (int32_t i = 1; i <= admin->Count(); ++i) {
        if (!admin->ElementValid(i)) continue;
        const CWordRefAdmin::TEntry entry = admin->EntryAt(i);
        if (entry.marker == code && entry.key != 0 &&
            std::find(keys.begin(), keys.end(), entry.key) == keys.end())
            keys.push_back(entry.key);
    }
    for (const uint32_t key : keys)
        admin->NotifyReferences(this, static_cast<int32_t>(key));
}

// True says only that the index exists. The marker can still come back as 0 when the entry does
// not resolve in this text, and on false neither output is written.
bool CWordContents::ReferenceAt(int32_t index, uint32_t* marker, uint32_t* key) {
    CWordRefAdmin* admin = RefAdmin(false);
    if (!admin || index < 1 || index > admin->Count()) return false;
    const CWordRefAdmin::TEntry entry = admin->EntryAt(index);
    *marker = admin->MarkerOf(index, this);
    *key = entry.key;
    return true;
}

// ---- markers as text ----

CStr* CWordContents::TextMarkerRangeText(uint32_t marker, CStr* string) {
    // Gives a phrase with the marker's start and end positions, not the characters between them.
    // Both ends must be live before PosOfTP is asked for their positions.
    CTextMarkersList* markers = TextMarkers(false);
    TTextElemRecord record;
    const bool found = markers && ElementKind(marker) == kElemKindMarker &&
                       markers->GetTextElem(marker, &record) && record.head.Valid() &&
                       textBlocks->TPList()->IsLiveTP(record.head.range.start) &&
                       textBlocks->TPList()->IsLiveTP(record.head.range.end);
    if (!found) {
        // A string passed in is emptied so that no old text survives; without one the answer is
        // null.
        if (string) *string = CStr();
        return string;
    }
    // Without a string to fill, a new one is made and belongs to the caller.
    CStr* out = string ? string : new CStr;
    // The resource supplies the phrase and its two slots. For a marker from 12 to 20, parameter 0
    // becomes "12" and parameter 1 becomes "20".
    ResGetString(kStrListWordTexts, kStrMarkerRange, out, nullptr);
    const CStr from(std::to_string(textBlocks->PosOfTP(record.head.range.start)).c_str());
    const CStr to(std::to_string(textBlocks->PosOfTP(record.head.range.end)).c_str());
    out->ReplaceParam(&from, 0);
    out->ReplaceParam(&to, 1);
    return out;
}

// ---- pages ----

void CWordContents::CollectPageReferences(const TTextRange& drawn, IVLUnknown* focus) {
    if (!focus || !textBlocks) return;
    IFocusFlattenState* state = AcquireFocusFlattenState(focus);
    if (!state) return;
    // Held from here on so that the throw below, as well as each early return, releases the state.
    // The store comes from the state and is used only while this hold lasts.
    TReleased stateHeld{state};
    auto* property = static_cast<IVLProperty*>(focus->AcquireInterface(IID_IVLProperty));
    if (!property) ThrowMissingInterface(IID_IVLProperty, "CollectPageReferences");
    TReleased propertyHeld{property};
    TValue pageValue;
    if (property->GetProperty(kFocusPropPageNumber, &pageValue, nullptr, false) < 0) return;
    const auto page = static_cast<int32_t>(pageValue.payload);
    CTextMarkersList* markers = TextMarkers(false);
    IFlattenStore* store = state->Store();
    if (!markers || !store) return;

    // The list is taken only when the first fitting marker turns up, so a page without named
    // markers does not ask the store for one.
    IPageRefList* list = nullptr;
    TReleased listHeld{nullptr};
    TTextElemIter walk(markers);
    TTextElemRecord record;
    while (walk.NextValid(&record)) {
        const uint32_t code = walk.CurrentCode();
        if (!(record.head.flags & kMarkerIsName)) continue;
        const TTextRange marker = record.head.Range();
        // With 100 to 200 drawn, a marker at 120 to 150 lies inside and counts. One at 190 to 230
        // overlaps and starts here, so it counts too; one at 80 to 120 overlaps but starts earlier
        // and is skipped.
        const int32_t relation = textBlocks->CompareRanges(marker, drawn);
        const bool inside = (relation & kRangeCompareInside) != 0;
        const bool partly = (relation & kRangeCompareOverlaps) != 0;
        // A marker over several pages counts on the page where it starts.
        if (!inside &&
            !(partly && textBlocks->PosOfTP(marker.start) >= textBlocks->PosOfTP(drawn.start)))
            continue;
        if (!list) {
            list =
                AcquireOutputPageRefList(store, []() -> IPageRefList* { return new XPageRefList; });
            if (!list) return;
            listHeld.unknown = list;
        }
        list->AddPageRef(ComponentIndex(), markers->MarkerEntry(code, nullptr), page);
    }
}

bool CWordContents::PagesOfRange(const TTextRange& range, TPages* pages, CObject* pageOwner) {
    *pages = TPages{};
    // Set before the checks, so it is 1 even when the answer is false.
    pages->one = 1;
    if (!gPageLookup || !textBlocks) return false;
    // Ordered in a copy: the caller's range stays as given, and first is looked up from the lower
    // end.
    TTextRange r = range;
    OrderRange(&r);
    int16_t first = 0, last = 0;
    const bool startFound = gPageLookup(this, textBlocks->PosOfTP(r.start), pageOwner, &first);
    const bool endFound = gPageLookup(this, textBlocks->PosOfTP(r.end), pageOwner, &last);
    // One end found is enough. An end without a page number takes the other's: 0 and 5 become 5
    // and 5. If both are 0 the result stays 0 to 0, yet the answer is true.
    if (!startFound && !endFound) return false;
    pages->first = first ? first : last;
    pages->last = last ? last : first;
    return true;
}

void CWordContents::HeadingContents(int32_t from, int32_t to, TRecord* out) {
    if (!out || !textBlocks) return;
    out->SetRecord(0, 2);
    // A reversed range gives length 0, and a long heading is cut at kHeadingTextChars.
    const int32_t length = std::clamp(to - from, 0, kHeadingTextChars);
    const std::u16string chars = TextChars(textBlocks, from, length);
    TempRef<CStr> text(new CStr(chars.c_str()));
    TValue string;
    string.Set(text.Get(), kCStrClassTag);
    out->SetElement(kElemDirectObject, &string, true);
    // The runs: the character style of each style run over the characters.
    std::vector<uint16_t> pairs;
    // Measured from the characters actually fetched, so the runs cover the shortened text and not
    // the whole range up to "to".
    const int32_t end = from + static_cast<int32_t>(chars.size());
    for (int32_t i = 1; styleRuns && i <= styleRuns->Runs(); ++i) {
        int32_t startTP = 0, endTP = 0;
        styleRuns->RunRange(i, &startTP, &endTP);
        // Each run is clipped to the heading: for a heading at 100 to 120, a run from 90 to 105
        // counts as 100 to 105, 5 characters. An endTP of 0 means the run has no end of its own
        // and reaches the heading's end.
        const int32_t a = std::max(textBlocks->PosOfTP(startTP), from);
        const int32_t b = std::min(endTP ? textBlocks->PosOfTP(endTP) : end, end);
        // RunRange hands out text positions that are given back on each turn, before the continue
        // below, and only after PosOfTP has read them.
        textBlocks->FreeTP(startTP);
        if (endTP) textBlocks->FreeTP(endTP);
        if (a >= b) continue;
        const CCharStyle* style = styleRuns->RunCharStyle(i);
        const auto index = static_cast<uint16_t>(style ? style->Index() : 0);
        // Pairs are length then style index, so back() is the index of the last pair. Neighbouring
        // runs with the same index merge: 5 and 7 characters of style 2 become the one pair (12,
        // 2).
        if (!pairs.empty() && pairs.back() == index)
            pairs[pairs.size() - 2] = static_cast<uint16_t>(pairs[pairs.size() - 2] + (b - a));
        else {
            pairs.push_back(static_cast<uint16_t>(b - a));
            pairs.push_back(index);
        }
    }
    const auto count = static_cast<uint32_t>(pairs.size() / 2);
    // The table is a 4-byte pair count followed by 2-byte numbers; two pairs take 4 + 8 = 12
    // bytes. An empty heading still gets the count, 0.
    std::vector<uint8_t> table(4 + pairs.size() * 2);
    std::memcpy(table.data(), &count, 4);
    if (!pairs.empty()) std::memcpy(table.data() + 4, pairs.data(), pairs.size() * 2);
    TValue runs;
    runs.Set(kTypeHeadingRuns, table.data(), static_cast<int16_t>(table.size()), false);
    out->SetElement(kElemHeadingRuns, &runs, true);
}

// For index entries the callback's second argument is the entry's number in the index list; for
// headings it is the contents level. Ranges whose pages cannot be found are passed over without a
// status.
int32_t CWordContents::GetPagesXREF(CObject* pageOwner, TPagesCallback callback, void* userData) {
    if (textFlags & kTextFlagUndoStore) return kStatusPagesRefused;
    // Without a page owner this only asks whether the text takes part, so it must be answered
    // before userData is required.
    if (!pageOwner) return 0; // the text takes part
    if (!userData) return kStatusPagesRefused;
    // The context is read first through its leading 32-bit mode; only in headings mode is the same
    // pointer used as a TPagesXREFContext.
    const int32_t mode = *static_cast<const int32_t*>(userData);
    if (mode != kPagesIndexEntries && mode != kPagesHeadings) return kStatusPagesRefused;
    if (mode == kPagesIndexEntries) {
        CTextMarkersList* markers = TextMarkers(false);
        CINDEXList* index = IndexList(false);
        if (!markers || !index) return 0;
        TINDEXListIterator walk(index);
        uint32_t marker = 0;
        while (walk.PlusPlus(&marker)) {
            TTextElemRecord record;
            if (!markers->GetTextElem(marker, &record) || !record.head.Valid()) continue;
            TPages pages;
            if (PagesOfRange(record.head.Range(), &pages, pageOwner) && callback)
                callback(userData, walk.Current(), &pages);
        }
        return 0;
    }
    // Headings: paragraphs of more than their mark whose style gives an outline level.
    if (!gHeadingLevel) return 0;
    const int32_t from = textBlocks->PosOfTP(bodyRange.start);
    const int32_t to = textBlocks->PosOfTP(bodyRange.end);
    const std::u16string chars = TextChars(textBlocks, from, to - from);
    int32_t start = from;
    // Runs one step past the last character so that a final paragraph without a mark is closed
    // too. With from = 10 and "Ab", mark, "Cd", the paragraphs are 10 to 12 and 13 to 15. If the
    // body ends with a mark, the extra step finds length 0 and is skipped below.
    for (int32_t i = 0; i <= static_cast<int32_t>(chars.size()); ++i) {
        const bool atEnd = i == static_cast<int32_t>(chars.size());
        if (!atEnd && chars[static_cast<size_t>(i)] != 13) continue;
        const int32_t mark = from + i; // the paragraph's mark (or the body's end)
        if (mark - start >= 1) {
            const int32_t level = gHeadingLevel(this, start);
            if (level > 0) {
                // The same record is refilled for each heading, before the callback runs. A
                // callback that needs the contents later has to copy them.
                HeadingContents(start, mark, static_cast<TPagesXREFContext*>(userData)->heading);
                // Temporary text positions made only for the page lookup; they are freed whether
                // or not pages were found, before the callback is called.
                TTextRange r{textBlocks->NewTPAt(start, 0), textBlocks->NewTPAt(mark, 0), 0};
                TPages pages;
                const bool found = PagesOfRange(r, &pages, pageOwner);
                textBlocks->FreeTP(r.start);
                textBlocks->FreeTP(r.end);
                if (found && callback) callback(userData, level, &pages);
            }
        }
        start = mark + 1;
    }
    return 0;
}

// ---- tokens and hyperlinks ----

void CWordContents::RangeOfToken(const TValue* value, TTextRangeInfo* out, bool wholeTextIfNone,
                                 bool includeElementEnd) {
    // Null, a plain value and a token on this text all go to ValueToTextRange. Only a token on
    // another object is resolved through the index list.
    const TToken* token = TToken::IsToken(value) ? static_cast<const TToken*>(value) : nullptr;
    if (!value || !token || token->Object() == this) {
        ValueToTextRange(token ? token->PartCode() : value, out, wholeTextIfNone,
                         includeElementEnd);
        return;
    }
    CINDEXList* index = IndexList(false);
    const TValue* part = token->PartCode();
    // The token must belong to this text's own index list and name an entry. The lines below use
    // index and part unchecked, so they rely on ThrowError not returning.
    if (!index || token->Object() != index || !part) ThrowError(kStatusNoTextRange);
    const uint32_t marker = index->EntryMarker(part->GetInt32());
    CTextMarkersList* markers = TextMarkers(false);
    TTextElemRecord record;
    if (!markers || ElementKind(marker) != kElemKindMarker ||
        !markers->GetTextElem(marker, &record) || !record.head.Valid() ||
        !textBlocks->TPList()->IsLiveTP(record.head.range.start) ||
        !textBlocks->TPList()->IsLiveTP(record.head.range.end))
        ThrowError(kStatusNoTextRange);
    *out = TTextRangeInfo{};
    // The caller gets clones, so the marker keeps its own positions. The end is cloned with
    // kTPAfter, unlike the start.
    out->start = textBlocks->TPList()->CloneTP(record.head.range.start, 0, 0);
    out->end = textBlocks->TPList()->CloneTP(record.head.range.end, kTPAfter, 0);
}

uint32_t CWordContents::NewHyperlinkElement(const TTextRange& range) {
    CHyperLinks* links = HyperLinks(true);
    if (!links || !textBlocks) return 0;
    TTextRange r = range;
    // The range is put in order before the search, which runs again from the beginning after each
    // deletion until it answers 0.
    OrderRange(&r);
    // Links that overlap the range go first.
    while (const uint32_t old = links->FindFirstTextElem(r))
        links->DeleteTextElem(old, false, false);
    // The new link's code is returned; 0 from the check above means there was no link list or no
    // text to work on.
    return links->MakeLink(r);
}
