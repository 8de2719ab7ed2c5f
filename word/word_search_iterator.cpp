// The search, spelling and hyphenation walk through a word text.
#include "word/word_search_iterator.h"

#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/editing/text_view_kinds.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "word/text_selection_value.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pointer flags: start-side pointers, end-side pointers (they stay right of text put in at
// their place), and the bits the direction decides.
constexpr uint8_t kStartSide = kTPTemporary;
constexpr uint8_t kEndSide = kTPTemporary | kTPAfter;
// The mask lets DirectionFlags rewrite just these bits of a pointer; going from end side to start
// side has to clear kTPAfter as well as keep kTPTemporary.
constexpr uint8_t kDirectionMask = kTPTemporary | kTPAfter;
// The smallest window of characters a text search reads at a time, and the room it keeps
// beyond the search text.
constexpr int32_t kSearchWindow = 512;
// A search text of 5 characters is read through a window of 512, one of 600 through a window of
// 616, so the window is longer than the text sought whatever its length.
constexpr int32_t kSearchWindowSlack = 16;
// Linguistic check kinds: hyphenate, clear hyphenation points, walk words through an action.
constexpr int32_t kLingHyphenate = 0;
constexpr int32_t kLingClearHyphenation = 1;
constexpr int32_t kLingSpellAction = 4;
// The reflow flags with which hyphenation asks for the range to be laid out again.
constexpr uint16_t kHyphenationReflowFlags = 0xD;
// Wanted properties compared in their own way (beside fonts and the two masks of character
// attributes): lists compared by their first element.
constexpr uint32_t kPropListFirstA = 0x1474042;
constexpr uint32_t kPropListFirstB = 0x1475042;
constexpr uint32_t kTypeFirstElementList = 0x4B040;
// Character types that may open a whole word: letters and digits.
constexpr int32_t kCharTypeLetter = 4;
constexpr int32_t kCharTypeDigit = 5;

// A pointer of the text freed with the frame.
class TFramePointer {
public:
    // Takes the pointer over: the caller must not free it, and 0 stands for no pointer.
    TFramePointer(CTextBlockList* blocks, int32_t pointer) : blocks(blocks), pointer(pointer) {}
    ~TFramePointer() {
        if (pointer) blocks->FreeTP(pointer);
    }
    // A copy would free the same pointer a second time.
    TFramePointer(const TFramePointer&) = delete;
    TFramePointer& operator=(const TFramePointer&) = delete;
    int32_t Get() const { return pointer; }

private:
    CTextBlockList* blocks;
    int32_t pointer;
};

// The family of a font (one reference), or null.
TempRef<IVLUnknown> FamilyOf(TPX::IFontAccess* font) {
    return TempRef<IVLUnknown>(font ? font->AcquireFamily(TPX::IID_IFontFamily) : nullptr);
}

// Families are compared by their atoms, not by interface address. A font without a family matches
// nothing, not even another font without one.
bool SameFamily(TPX::IFontAccess* a, TPX::IFontAccess* b) {
    TempRef<IVLUnknown> first(FamilyOf(a)), second(FamilyOf(b));
    if (!first || !second) return false;
    return static_cast<TPX::IFontFamily*>(first.Get())->FamilyAtom() ==
           static_cast<TPX::IFontFamily*>(second.Get())->FamilyAtom();
}

// Whether the font is the face its family gives when no style is asked for.
bool IsPlainestOfFamily(IVLUnknown* font) {
    auto* access = static_cast<TPX::IFontAccess*>(font);
    TempRef<IVLUnknown> family(FamilyOf(access));
    if (!family) return false;
    TempRef<IVLUnknown> plainest(
        static_cast<TPX::IFontFamily*>(family.Get())
            ->AcquireMatchingInstance(0, nullptr, 0, TPX::IID_IFontAccess));
    return plainest && (plainest.Get() == font || access->IsEquivalent(plainest.Get()));
}

// The two 32-bit masks of an attribute value.
bool MasksOf(const TSimpleValue& value, uint32_t out[2]) {
    // An inline value holds the masks in the payload itself; for other types the payload is the
    // address of the data, which must be at least 8 bytes long to hold both masks.
    if (IsInlineType(value.typeId)) {
        static_assert(sizeof value.payload >= 2 * sizeof(uint32_t), "two masks fit the payload");
        std::memcpy(out, &value.payload, 2 * sizeof(uint32_t));
        return true;
    }
    if (value.size < 8 || !value.payload) return false;
    std::memcpy(out, reinterpret_cast<const void*>(value.payload), 2 * sizeof(uint32_t));
    return true;
}

} // namespace

// Settles the walk's range in stages: the whole text or the scope, then the start and end tokens,
// then a footnote's bounds, the editing context and the searched selection. The later stages read
// what the earlier ones left, so their order matters. The text is held from here until the
// destructor or the catch block lets it go.
TWordSaRIterator::TWordSaRIterator(CWordContents* text, uint32_t kind_, uint16_t flags_,
                                   const TToken* scope, const TToken* from, const TToken* to)
    : contents(text), kind(kind_), flags(flags_) {
    if (!contents || !contents->TextBlocks()) ThrowError(kStatusBadParameter);
    contents->ZombieHold();
    // Where a selection given as the start puts the walk's first position.
    int32_t selectionStart = 0, selectionEnd = 0;
    // A constructor that throws gets no destructor call, so the hold on the text and the member
    // pointers must be given back in the catch block below.
    try {
        const TTextRange body = contents->BodyRange();
        const TTextRange notes = contents->NoteArea();
        const bool noteArea = notes.end != 0;
        int32_t wholeStart = Clone(body.start, kStartSide);
        // With notes present the walk runs on from the body to the end of the note area, so one
        // range covers both.
        int32_t wholeEnd = Clone(noteArea ? notes.end : body.end, kEndSide);
        uint32_t code = 0;
        int32_t s = 0, e = 0;
        // A search given a range of the text as its scope (the selection) stays inside that
        // range, not the text around it.
        int32_t keepFrom = -1, keepTo = -1;
        int32_t ownS = 0, ownE = 0;
        // Just the text search is kept to the scope's own bounds; the other kinds get null here
        // and later widen the range to words.
        const bool own = kind == kCSaRClassTag;
        if (scope &&
            TokenRange(scope, &s, &e, &code, own ? &ownS : nullptr, own ? &ownE : nullptr)) {
            // The range takes over the two pointers TokenRange made, which is why s and e are not
            // freed in this branch.
            rangeStart = s;
            rangeEnd = e;
            // A scope with no extent, such as an insertion point, sets no bounds, and the search
            // covers the context around it. A selection of 40 to 60 in a context of 0 to 500 sets
            // 40 and 60.
            if (own && Pos(ownS) != Pos(ownE)) {
                keepFrom = std::min(Pos(ownS), Pos(ownE));
                keepTo = std::max(Pos(ownS), Pos(ownE));
            }
            Free(&ownS);
            Free(&ownE);
            Free(&wholeStart);
            Free(&wholeEnd);
        } else {
            rangeStart = wholeStart;
            rangeEnd = wholeEnd;
        }
        bool fromSelection = false;
        // The part code comes from the first token that yields a nonzero one, in the order scope,
        // start, end; later tokens get null and cannot replace it.
        if (from &&
            TokenRange(from, &s, &e, code ? nullptr : &code, &selectionStart, &selectionEnd)) {
            fromSelection =
                CWordContents::IsSelectionValueWith(from->PartCode(), kSelectionClearedInCopies);
            const int32_t at = Pos(s);
            // A start outside the range is ignored rather than clamped. In a range of 100 to 200,
            // a start at 150 is taken, while one at 200 or 90 leaves the range as it is.
            if (at >= Pos(rangeStart) && at < Pos(rangeEnd)) {
                Free(&rangeStart);
                rangeStart = Clone(s, kStartSide);
            }
            Free(&s);
            Free(&e);
        }
        bool toGiven = false, endByTo = false;
        if (to && TokenRange(to, &s, &e, code ? nullptr : &code)) {
            toGiven = true;
            // When a start token was given too, the walk runs through the end token's range;
            // alone, the end token stops the walk where its range begins.
            const int32_t at = Pos(from ? e : s);
            if (at >= Pos(rangeStart) && at < Pos(rangeEnd)) {
                Free(&rangeEnd);
                rangeEnd = Clone(from ? e : s, kEndSide);
                endByTo = true;
            }
            Free(&s);
            Free(&e);
        }
        // A walk that starts inside a footnote's own text stays in it.
        CFootnotes* footnotes = contents->Footnotes(false);
        if (footnotes && noteArea && Pos(rangeStart) >= Pos(notes.start)) {
            const int32_t at = Pos(rangeStart);
            TTextElemIter it(footnotes);
            TTextElemRecord record;
            while (it.NextValid(&record)) {
                const int32_t ownEnd = record.Data<int32_t>(kFootnoteTextAt + 4);
                int32_t a = Pos(record.Data<int32_t>(kFootnoteTextAt)), b = Pos(ownEnd);
                // The stored ends of a footnote's text may be in either order, so they are sorted
                // before the test.
                if (a > b) std::swap(a, b);
                // A position on the border of two notes belongs to the later one: with a note at
                // 100 to 120, a start at 120 is passed over. An empty note at 120 to 120 does take
                // it, having no other position.
                if (at < a || at > b || (at == b && a != b)) continue;
                Free(&rangeEnd);
                rangeEnd = Clone(ownEnd, kEndSide);
                break;
            }
        }
        ToEditingContext(&rangeStart, &rangeEnd);
        // The context step above may have widened the range past the selection, so it is cut back
        // here. The bounds can only narrow the range: 0 to 500 becomes 40 to 60, while a start
        // already at 45 stays.
        if (keepFrom >= 0) {
            if (Pos(rangeStart) < keepFrom) {
                Free(&rangeStart);
                rangeStart = NewAt(keepFrom, kStartSide);
            }
            if (Pos(rangeEnd) > keepTo) {
                Free(&rangeEnd);
                rangeEnd = NewAt(keepTo, kEndSide);
            }
        }
        // In a multi-part text the part the tokens named ends the walk.
        if (!endByTo && code && contents->IsA(kCSmallTextClassTag)) {
            TValue part(kTypeAddressPart, code);
            // Of the part's two pointers the end becomes the range's own, and the start is freed
            // because the walk's start does not change.
            if (contents->HasTextRange(&part)) {
                TTextRangeInfo info;
                contents->ValueToTextRange(&part, &info, false, false);
                Free(&info.start);
                Free(&rangeEnd);
                rangeEnd = info.end;
            }
        }
        CTPList* tps = contents->TextBlocks()->TPList();
        // By now the two pointers may come from clones, the editing context or a part's range,
        // each with flags of its own, so all the bits are set anew.
        tps->SetTPFlags(rangeStart, kStartSide, 0xFF);
        tps->SetTPFlags(rangeEnd, kEndSide, 0xFF);
        // This must come before the current position is cloned from the range's start, or the walk
        // would begin at the unmoved start.
        if (kind != kCSaRClassTag) MoveToWordBoundaries();
        // A selection given as the start, with no end token, begins the walk at the selection
        // itself, not at the start of its context. For a selection of 40 to 45 that is 45 with
        // kSaRStartAfterSelection and 40 without it.
        if (fromSelection && !toGiven)
            current = Clone((flags & kSaRStartAfterSelection) ? selectionEnd : selectionStart,
                            kStartSide);
        else
            current = Clone(rangeStart, kStartSide);
        Free(&selectionStart);
        Free(&selectionEnd);
        // The selection may have put the position inside a word, and the word walks need to begin
        // at a word start, so it is checked again apart from the range.
        if (kind != kCSaRClassTag) {
            TBlockCursor cursor(contents->TextBlocks(), 0);
            const int32_t at = Pos(current);
            if (!(cursor.CharBits(at) & kMarkWordStart))
                SetCurrent(NewAt(cursor.WordBoundary(at, true), kStartSide));
        }
        DirectionFlags();
    } catch (...) {
        // The two pointers of the occurrence are missing from this list because the constructor
        // does not set them. Free passes over those still zero.
        for (int32_t* p : {&rangeStart, &rangeEnd, &current, &selectionStart, &selectionEnd})
            Free(p);
        CObject::ZombieFree(contents);
        throw;
    }
}

TWordSaRIterator::~TWordSaRIterator() {
    // With the text gone there is no block list left to free the pointers in.
    if (!Alive()) return;
    for (int32_t* p : {&rangeStart, &rangeEnd, &foundStart, &foundEnd, &current})
        Free(p);
    CObject::ZombieFree(contents);
}

// Drops the text once it is no longer alive, so that later calls see null at once. The stepping,
// reset and position methods ask here first; the helpers below, such as Pos and Clone, use the
// text without a check and rely on that.
CWordContents* TWordSaRIterator::Alive() {
    if (contents && !CObject::NoZombie(contents)) contents = nullptr;
    return contents;
}

int32_t TWordSaRIterator::Pos(int32_t pointer) {
    return contents->TextBlocks()->PosOfTP(pointer);
}

// The caller owns the new pointer and must free it or hand it on; the one passed in stays as it
// was.
int32_t TWordSaRIterator::Clone(int32_t pointer, uint8_t f) {
    return contents->TextBlocks()->TPList()->CloneTP(pointer, f, 0);
}

int32_t TWordSaRIterator::NewAt(int32_t position, uint8_t f) {
    return contents->TextBlocks()->NewTPAt(position, f);
}

// Zeroing the variable makes a second call on it harmless, which the destructor and the stepping
// code count on.
void TWordSaRIterator::Free(int32_t* pointer) {
    if (*pointer) contents->TextBlocks()->FreeTP(*pointer);
    *pointer = 0;
}

// Going forward, the position stays right of text put in at its place, so a replacement is not
// searched again; going backward it stays left of it for the same reason.
void TWordSaRIterator::DirectionFlags() {
    contents->TextBlocks()->TPList()->SetTPFlags(current, backward ? kStartSide : kEndSide,
                                                 kDirectionMask);
}

// Takes the pointer over. The old position is freed first, so the argument must be a new pointer
// or a clone, not the current one itself.
void TWordSaRIterator::SetCurrent(int32_t pointer) {
    Free(&current);
    current = pointer;
    DirectionFlags();
}

// On false none of the outputs is written. On true the caller owns the start and end, widened to
// the editing context, and also the token's own bounds where it asked for them.
bool TWordSaRIterator::TokenRange(const TToken* token, int32_t* start, int32_t* end, uint32_t* code,
                                  int32_t* ownStart, int32_t* ownEnd) {
    TValue* part = token->PartCode();
    if (!part || !contents->HasTextRange(part)) return false;
    TTextRangeInfo info;
    contents->ValueToTextRange(part, &info, false, false);
    *start = info.start;
    *end = info.end;
    // These copies must be made before ToEditingContext, which frees the pointers they are cloned
    // from.
    if (ownStart) *ownStart = Clone(info.start, kStartSide);
    if (ownEnd) *ownEnd = Clone(info.end, kEndSide);
    ToEditingContext(start, end);
    if (code) *code = static_cast<uint32_t>(CWordContents::ElementCodeOf(part));
    return true;
}

// Replaces both pointers: the old ones are freed once the context has been worked out from them,
// and the caller owns the new ones.
void TWordSaRIterator::ToEditingContext(int32_t* start, int32_t* end) {
    TSimpleTextSelection range;
    range.start = *start;
    range.end = *end;
    TSimpleTextSelection context;
    contents->SmartContext(&context, &range);
    Free(start);
    Free(end);
    // The range is set from the context as the text adjusts it: in order, start before end.
    TTextRange adjusted{context.start, context.end, 0};
    contents->OrderRange(&adjusted);
    *start = adjusted.start;
    *end = adjusted.end;
}

void TWordSaRIterator::MoveToWordBoundaries() {
    TBlockCursor cursor(contents->TextBlocks(), 0);
    const int32_t s = Pos(rangeStart);
    if (!(cursor.CharBits(s) & kMarkWordStart)) {
        Free(&rangeStart);
        rangeStart = NewAt(cursor.WordBoundary(s, true), kStartSide);
    }
    const int32_t e = Pos(rangeEnd);
    // An end at the very end of the text has no character whose mark could be read, so it stays.
    if (e < cursor.TextLength() && !(cursor.CharBits(e) & kMarkWordStart)) {
        Free(&rangeEnd);
        rangeEnd = NewAt(cursor.WordBoundary(e, false), kEndSide);
    }
}

int32_t TWordSaRIterator::TextEndPosition() {
    const TTextRange notes = contents->NoteArea();
    return Pos(notes.end != 0 ? notes.end : contents->BodyRange().end);
}

void TWordSaRIterator::Reset() {
    if (!Alive() || !rangeStart) return;
    // The direction must be set first because SetCurrent gives the new position its flags from it.
    // The walk goes back to the range's start even if it first began at a selection.
    backward = false;
    SetCurrent(Clone(rangeStart, kStartSide));
}

bool TWordSaRIterator::UCurrentPos(void* out) {
    if (!Alive() || !foundStart) return false;
    // Without a place for the token the call just tells whether there is an occurrence.
    if (!out) return true;
    auto* token = static_cast<TToken*>(out);
    TTextRange found{foundStart, foundEnd, 0};
    // The selection takes the two pointers over; the iterator keeps copies of its own.
    foundStart = Clone(found.start, kStartSide);
    // Both clones must be made before the selection value is built, since the originals belong to
    // it from then on.
    foundEnd = Clone(found.end, kEndSide);
    TValue* selection = contents->NewSelectionValue(&found, nullptr, 0, nullptr);
    token->SetToken(contents, selection);
    selection->Release();
    return true;
}

int32_t TWordSaRIterator::CurrentPosition() {
    return Alive() && current ? Pos(current) : -1;
}
int32_t TWordSaRIterator::RangeStartPosition() {
    return Alive() && rangeStart ? Pos(rangeStart) : -1;
}
int32_t TWordSaRIterator::RangeEndPosition() {
    return Alive() && rangeEnd ? Pos(rangeEnd) : -1;
}
int32_t TWordSaRIterator::FoundStartPosition() {
    return Alive() && foundStart ? Pos(foundStart) : -1;
}
int32_t TWordSaRIterator::FoundEndPosition() {
    return Alive() && foundEnd ? Pos(foundEnd) : -1;
}

// One step of the walk. It settles the direction, lets Descent report a sub-object or shorten the
// stretch up to the next one, and then gives the stretch to the search, speller or hyphenation. An
// occurrence moves the position past itself; a shortened stretch without one leads to another pass
// from the sub-object.
bool TWordSaRIterator::UPlusPlus(void* record) {
    rangeCut = false;
    auto* data = static_cast<TTraversalData*>(record);
    if (!data || !Alive()) return false;
    // The last occurrence goes before anything is looked for, so after a step that finds nothing
    // UCurrentPos answers false.
    Free(&foundStart);
    Free(&foundEnd);
    // The test comes before the direction of the step: a forward walk that reached the end
    // answers false to a backward request too.
    while (Pos(current) < Pos(rangeEnd)) {
        // Spelling and hyphenation run forward whatever the caller asks.
        const bool direction = kind == kCSaRClassTag ? data->backwards : false;
        if (direction != backward) {
            // The member still holds the old direction here. A forward walk turned backward
            // therefore starts again from the range's end, and a backward one turned forward from
            // its start, not from the present position.
            SetCurrent(Clone(backward ? rangeStart : rangeEnd, kStartSide));
            backward = direction;
        }
        // SetCurrent above ran before the direction changed and gave the position the old flags,
        // so they are set again.
        DirectionFlags();
        // Worked out anew on each pass, because edits between steps move the range's pointers.
        int32_t limit = Pos(backward ? rangeStart : rangeEnd);
        if (!rangeCut && (flags & kSaRReportSubObjects)) {
            if (Descent(data, &limit)) {
                const int32_t at = Pos(current);
                foundStart = Clone(current, kEndSide);
                // The pair follows the walk: an object at 50 gives 50 to 51 going forward and 50
                // to 49 going backward. The position then moves to the second pointer, so the next
                // step does not report the same object.
                foundEnd = NewAt(at + (backward ? -1 : 1), kStartSide);
                SetCurrent(Clone(foundEnd, kStartSide));
                return true;
            }
        }
        bool found = false;
        if (kind == kCSaRClassTag) {
            found = SearchText(data, limit);
        } else if (kind == kCSpellCheckHandlerClassTag) {
            found = CheckSpelling(data, limit);
        } else if (kind == kCHyphenateHandlerClassTag) {
            // Works on the whole stretch at once and yields no occurrence, so the walk goes on to
            // the next sub-object or to the end of the range.
            Hyphenate(data, limit);
        }
        if (found) {
            SetCurrent(Clone(backward ? foundStart : foundEnd, kStartSide));
            return true;
        }
        if (rangeCut) {
            // Nothing before the sub-object: the next pass reports it.
            SetCurrent(NewAt(limit, kStartSide));
            rangeCut = false;
            continue;
        }
        // Leaves the position at the edge of the range, so another step in the same direction
        // finds nothing more.
        SetCurrent(Clone(backward ? rangeStart : rangeEnd, kStartSide));
        return false;
    }
    return false;
}

// Answers true when a floating object or footnote lies right at the position and its address was
// given out. One further ahead instead shortens the limit to its near end and sets rangeCut, so
// that the text before it is searched first.
bool TWordSaRIterator::Descent(TTraversalData* data, int32_t* limit) {
    data->place = false;
    bool reported = false;
    const int32_t at = Pos(current);
    // The element nearest to `current` in the direction whose near end lies in
    // [current, limit) (forward) or (limit, current] (backward).
    auto nearest = [&](CCalculatedText* list, int32_t* start, int32_t* end,
                       TTextElemRecord* out) -> uint32_t {
        uint32_t best = 0;
        TTextElemIter it(list);
        TTextElemRecord record;
        while (it.NextValid(&record)) {
            int32_t a = Pos(record.head.range.start), b = Pos(record.head.range.end);
            if (a > b) std::swap(a, b);
            const bool inside = backward ? (b <= at && b > *limit) : (a >= at && a < *limit);
            if (!inside) continue;
            // The test is strict, so of two elements with the same near end the first one met is
            // kept. Going forward from 10, elements at 30 and 20 leave the one at 20.
            if (best && (backward ? b <= *end : a >= *start)) continue;
            best = it.CurrentCode();
            *start = a;
            *end = b;
            *out = record;
        }
        return best;
    };
    bool haveFloater = false;
    int32_t floaterStart = 0, floaterEnd = 0;
    CFloatingObjects* floaters = contents->FloatingObjects(false);
    if (floaters && floaters->Count() > 0) {
        TTextElemRecord record;
        const uint32_t floater = nearest(floaters, &floaterStart, &floaterEnd, &record);
        if (floater) {
            haveFloater = true;
            const int32_t nearEnd = backward ? floaterEnd : floaterStart;
            if (nearEnd == at) {
                // Reported by its component's own address, to be walked as a whole: the
                // text's own words after the object are this walk's, not a nested one's.
                CObject* component = floaters->TenantObject(floater);
                // A floater without a component, or a caller without a place for the address,
                // gives no report and leaves the limit alone; the walk then passes over the object
                // as over text.
                if (component && data->address) {
                    *data->address = TAddress(component, 0);
                    reported = true;
                }
            } else {
                *limit = nearEnd;
                rangeCut = true;
            }
        }
    }
    CFootnotes* footnotes = contents->Footnotes(false);
    if (footnotes && footnotes->Count() > 0) {
        int32_t noteStart = 0, noteEnd = 0;
        TTextElemRecord record;
        const uint32_t note = nearest(footnotes, &noteStart, &noteEnd, &record);
        // A floater ahead has already shortened the limit, so notes beyond it are not found at
        // all. Where both lie at the position, the note comes first going forward and the floater
        // going backward.
        const bool floaterFirst =
            haveFloater && (backward ? floaterEnd >= noteEnd : floaterStart < noteStart);
        if (note && !floaterFirst) {
            // The note comes before the floater, so what the floater's branch decided is taken
            // back first.
            if (data->address) *data->address = TAddress();
            data->place = false;
            reported = false;
            rangeCut = false;
            const int32_t nearEnd = backward ? noteEnd : noteStart;
            if (nearEnd == at) {
                if (data->address) {
                    *data->address = TAddress(contents, note);
                    data->place = true;
                    reported = true;
                }
            } else {
                *limit = nearEnd;
                rangeCut = true;
            }
        }
    }
    // Clears the address so that the caller does not read one left from an earlier step.
    if (!reported && data->address) *data->address = TAddress();
    return reported;
}

// The position after the match must begin a new word too: "cat" in "catalog" fails, because the
// character after it is inside the word. A match that opens with anything but a letter or digit is
// refused at once.
bool TWordSaRIterator::IsWholeWord(int32_t start, int32_t end) {
    TBlockCursor cursor(contents->TextBlocks(), start);
    const int32_t type = CScriptManager::CharType(cursor.CurrentChar());
    if (type != kCharTypeLetter && type != kCharTypeDigit) return false;
    return (cursor.CharBits(start) & kMarkWordStart) && (cursor.CharBits(end) & kMarkWordStart);
}

// Every wanted property must match over the whole candidate. No record, or an empty one, accepts
// any candidate.
bool TWordSaRIterator::HasWantedProperties(const void* wanted, int32_t start, int32_t end) {
    const auto* record = static_cast<const TRecord*>(wanted);
    const int32_t count = record ? TValueList::CountOf(record) : 0;
    for (int32_t i = count; i >= 1; --i) {
        uint32_t tag = 0;
        TempRef<TValue> want(record->NthElement(i, &tag));
        if (!want) continue;
        // New pointers are made for each property because the selection value takes them over.
        TTextRange candidate{NewAt(start, kStartSide), NewAt(end, kEndSide), 0};
        TValue selection;
        contents->NewSelectionValue(&candidate, nullptr, 0, &selection);
        TValue have;
        if (contents->GetProperty(tag, &have, &selection, false) < 0) return false;
        if (!WantedValueMatches(tag, *want.Get(), have, contents)) return false;
    }
    return true;
}

bool TWordSaRIterator::WantedValueMatches(uint32_t tag, const TValue& want, const TValue& have,
                                          CObject* text) {
    uint32_t w[2] = {}, t[2] = {};
    // Just the bits named in either wanted mask count. Wanted masks 1 and 2 make the bits 3
    // matter: a text with 5 and 2 matches, since 5 & 3 is 1 and 2 & 3 is 2, while one with 3 and 0
    // does not.
    if (tag == kCharPropStyleBits && MasksOf(want, w) && MasksOf(have, t))
        return (t[0] & (w[0] | w[1])) == w[0] && (t[1] & (w[0] | w[1])) == w[1];
    if ((tag == kPropListFirstA || tag == kPropListFirstB) &&
        have.Type() == kTypeFirstElementList) {
        TempRef<TValue> first(static_cast<const TValueList&>(have).NthElement(1));
        // An empty list has no first element and so does not match.
        return first && want.Equal(*first.Get(), 0, text);
    }
    if (tag == kCharPropFont) {
        // Two descriptions of one font (another size of name, a substitute) are the same font.
        TempRef<IVLUnknown> font(have.AcquireInterface(TPX::IID_IFontAccess));
        if (font) {
            TempRef<IVLUnknown> wanted(want.AcquireInterface(TPX::IID_IFontAccess));
            auto* access = static_cast<TPX::IFontAccess*>(font.Get());
            if (access->IsEquivalent(wanted.Get())) return true;
            // A family asked for as its plainest face (as the format window chooses fonts)
            // stands for every face of the family: bold and italic are asked for on their own.
            return wanted && IsPlainestOfFamily(wanted.Get()) &&
                   SameFamily(access, static_cast<TPX::IFontAccess*>(wanted.Get()));
        }
        // A text that names the family of its characters (their face follows from their style
        // bits): the font asked for must be of that family.
        TempRef<IVLUnknown> family(have.AcquireInterface(TPX::IID_IFontFamily));
        if (family) {
            TempRef<IVLUnknown> wantedFamily(want.AcquireInterface(TPX::IID_IFontFamily));
            // The wanted value may be a face rather than a family; the family is then taken from
            // the face.
            if (!wantedFamily) {
                TempRef<IVLUnknown> wanted(want.AcquireInterface(TPX::IID_IFontAccess));
                wantedFamily = FamilyOf(static_cast<TPX::IFontAccess*>(wanted.Get()));
            }
            return wantedFamily &&
                   static_cast<TPX::IFontFamily*>(wantedFamily.Get())->FamilyAtom() ==
                       static_cast<TPX::IFontFamily*>(family.Get())->FamilyAtom();
        }
    }
    return want.Equal(have, 0, text);
}

// Looks for the text, the wanted properties or both between the position and the limit. On success
// it sets the two pointers of the occurrence and leaves it to the stepping method to move the
// position.
bool TWordSaRIterator::SearchText(TTraversalData* data, int32_t limit) {
    const uint16_t options = data->options;
    uint16_t find = 0;
    // The options say what must agree and the find flags what to ignore, hence the negations.
    if (!(options & kSearchMatchCase)) find |= kEqualIgnoreCase;
    if (!(options & kSearchExactCharacters)) find |= kEqualIgnoreAccents;
    if (backward) find |= kFindBackwards;
    const std::u16string pattern = data->text ? data->text->ToUTF16() : std::u16string();
    // The length counts UTF-16 units, so a character outside the basic plane counts as two.
    const auto len = static_cast<int32_t>(pattern.size());
    if (len == 0 && !data->formats) return false;
    const bool wholeWords = (options & kSearchWholeWords) && len > 0;
    CTextBlockList* blocks = contents->TextBlocks();
    CScriptManager* scripts = CScriptManager::BuiltIn();
    const int32_t window = std::max(len + kSearchWindowSlack, kSearchWindow);
    std::vector<char16_t> buffer(static_cast<size_t>(len > 0 ? window : 1));
    // The edge of the characters not yet passed: forward their start, backward their end.
    int32_t edge = Pos(current);
    auto remaining = [&] { return backward ? edge - limit : limit - edge; };
    // The pointers are made after both tests have passed, so a rejected candidate leaves nothing
    // to free.
    auto accept = [&](int32_t a, int32_t b) {
        if (wholeWords && !IsWholeWord(a, b)) return false;
        if (data->formats && !HasWantedProperties(data->formats, a, b)) return false;
        foundStart = NewAt(a, kStartSide);
        foundEnd = NewAt(b, kEndSide);
        return true;
    };
    // A search by properties alone has length 0 but still needs one character to look at.
    while (remaining() > 0 && remaining() >= std::max(len, 1)) {
        if (len > 0) {
            const int32_t n = std::min(remaining(), window);
            // Going backward the window ends at the edge, going forward it begins there.
            const int32_t from = backward ? edge - n : edge;
            TBlockCursor cursor(blocks, from);
            const int32_t got = cursor.ProcessRange(buffer.data(), n, nullptr);
            int32_t offset = 0, length = 0;
            if (got < len ||
                !scripts->Find(pattern.data(), len, buffer.data(), got, find, &offset, &length)) {
                // No match in the window; a match may still cross into the next one.
                const int32_t passed = std::max(1, got - len + 1);
                edge += backward ? -passed : passed;
                continue;
            }
            const int32_t a = from + offset;
            // Moving on by one character rather than by the whole length lets overlapping
            // candidates be tried. After a rejected one at 100 of length 3, the edge is 101 going
            // forward and 102 going backward.
            if (accept(a, a + len)) return true;
            // Rejected: one character on from the candidate.
            edge = backward ? a + len - 1 : a + 1;
            continue;
        }
        // By properties alone: the rest of the style run in the direction.
        int32_t a = edge, b = edge;
        CStyleRunsList* runs = contents->StyleRuns();
        if (!backward) {
            int32_t rest = limit - edge;
            if (runs && runs->Runs() > 0) {
                TFoundRun found;
                TFramePointer at(blocks, NewAt(edge, 0));
                runs->FindRun(at.Get(), &found);
                if (found.rest > 0) rest = std::min(rest, found.rest);
                rest = std::min(rest, TextEndPosition() - edge);
            }
            // With the edge at 100, the limit at 500 and 40 characters left in the run, the
            // candidate is 100 to 140. It is at least one character long, so the loop moves on
            // even where a run has nothing left.
            b = edge + std::max(rest, 1);
        } else {
            // Back to the start of the run that holds the character before the edge.
            int32_t runStart = limit;
            if (runs && runs->Runs() > 0) {
                TFoundRun found;
                TFramePointer at(blocks, NewAt(edge - 1, 0));
                runs->FindRun(at.Get(), &found);
                int32_t s = 0, e = 0;
                runs->RunRange(found.run, &s, &e);
                runStart = Pos(s);
                // The run's two pointers are this method's to free once the start's position has
                // been read.
                blocks->FreeTP(s);
                blocks->FreeTP(e);
            }
            // The candidate holds at least the character before the edge and does not pass the
            // limit: with the edge at 100, a run start at 60 and the limit at 80, it is 80 to 100.
            a = std::max(std::min(runStart, edge - 1), limit);
        }
        if (accept(a, b)) return true;
        // The next candidate begins where this one ended, so neighbouring runs are tried one at a
        // time and not joined.
        edge = backward ? a : b;
    }
    return false;
}

bool TWordSaRIterator::CheckSpelling(TTraversalData* data, int32_t limit) {
    CTextBlockList* blocks = contents->TextBlocks();
    TBlockCursor cursor(blocks, 0);
    int32_t from = Pos(current);
    int32_t to = limit;
    // Both ends are widened to whole words, because half a word given to the speller would be
    // judged as a word of its own. The end may thereby pass the limit.
    if (!(cursor.CharBits(from) & kMarkWordStart)) {
        const TTextRange word = blocks->RangeAroundTP(current);
        from = std::min(from, Pos(word.start));
        blocks->FreeTP(word.start);
        blocks->FreeTP(word.end);
    }
    if (to < cursor.TextLength() && !(cursor.CharBits(to) & kMarkWordStart)) {
        TFramePointer at(blocks, NewAt(to, 0));
        const TTextRange word = blocks->RangeAroundTP(at.Get());
        to = std::max(to, Pos(word.end));
        blocks->FreeTP(word.start);
        blocks->FreeTP(word.end);
    }
    TFramePointer start(blocks, NewAt(from, kStartSide));
    TFramePointer end(blocks, NewAt(to, kEndSide));
    TTextRange range{start.Get(), end.Get(), 0};
    TLingCheckRecord check;
    check.handler = data->speller;
    blocks->LingCheckRange(&range, kLingSpellAction, &check, false);
    // No start pointer means that the check ran through without stopping at a word.
    if (!check.start) {
        if (check.end) blocks->FreeTP(check.end);
        return false;
    }
    // The word the check stopped at is the occurrence.
    foundStart = Clone(check.start, kStartSide);
    foundEnd = Clone(check.end, kEndSide);
    // The check's own pointers are freed here, after the occurrence has its clones.
    blocks->FreeTP(check.start);
    if (check.end) blocks->FreeTP(check.end);
    return true;
}

void TWordSaRIterator::Hyphenate(TTraversalData* data, int32_t limit) {
    CTextBlockList* blocks = contents->TextBlocks();
    // For this kind the formats field points to a bool, not to a record of properties: true clears
    // the hyphenation points, while false or no pointer hyphenates.
    const bool clear = data->formats && *static_cast<const bool*>(data->formats);
    TFramePointer end(blocks, NewAt(limit, kEndSide));
    TTextRange range{current, end.Get(), 0};
    blocks->LingCheckRange(&range, clear ? kLingClearHyphenation : kLingHyphenate, nullptr, false);
    // The layout and the notification cover the walk's whole range, not just the stretch handled
    // in this pass, and follow the check because it is what changes the points.
    TTextRange whole{rangeStart, rangeEnd, 0};
    blocks->InvalidateRange(&whole, kHyphenationReflowFlags);
    contents->BroadcastChangeNotification(whole, false);
}

// ---- the text's iterator request ----

namespace {

// The token returned is borrowed from the hold, so the caller must keep the hold for as long as it
// uses the token. An element that is missing or not a token gives null, as if it had not been
// sent.
const TToken* TokenIn(TMessage* message, uint32_t key, TempRef<TValue>* hold) {
    *hold = TempRef<TValue>(message->LookupElement(key));
    return (*hold && TToken::IsToken(hold->Get())) ? static_cast<const TToken*>(hold->Get())
                                                   : nullptr;
}

uintptr_t SearchIteratorHandler(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message->LookupElement(kElemIteratorKind));
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    // The payload of the out element is the address where the iterator is stored, so the type and
    // a nonzero payload are checked before anything is written through it.
    if (!kind || !out || out->Type() != kTypeIteratorOut || !out->payload)
        return StatusAnswer(kStatusBadParameter);
    TempRef<TValue> options(message->LookupElement(kElemIteratorOptions));
    // These must outlive the making of the iterator below, which reads the tokens they hold.
    TempRef<TValue> scopeHold, fromHold, toHold;
    const TToken* scope = TokenIn(message, kElemDirectObject, &scopeHold);
    const TToken* from = TokenIn(message, kElemIteratorStart, &fromHold);
    const TToken* to = TokenIn(message, kElemIteratorEnd, &toHold);
    *reinterpret_cast<TIterator**>(out->payload) =
        static_cast<CWordContents*>(self)->MakeSearchIterator(
            static_cast<uint32_t>(kind->payload),
            options ? static_cast<uint16_t>(options->payload) : uint16_t{0}, scope, from, to);
    return 0;
}

} // namespace

void CWordContents::RegisterSearchIteratorMessage() {
    CObject::RegisterMessageMethod(&sClass, kMsgCreateTIterator, &SearchIteratorHandler);
}

TIterator* CWordContents::MakeSearchIterator(uint32_t kind, uint16_t options, const TToken* scope,
                                             const TToken* from, const TToken* to) {
    // A text without blocks gives null here, where the constructor would throw. Otherwise the
    // caller gets a new iterator to dispose of, which keeps its own hold on the text.
    if (!textBlocks) return nullptr;
    return new TWordSaRIterator(this, kind, options, scope, from, to);
}
