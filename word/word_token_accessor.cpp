// CWordContents: the text's answers to token requests. Scripts and transfer address its
// characters, words, paragraphs and insertion points by index, by the span between two tokens
// and relative to a range; a range is turned back into such a description, a property of a
// range into the piece it names. What the text does not serve goes to the component.
#include "word/word_contents.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "storage/documents/document.h"
#include "storage/item_addresses/address.h"
#include "text/editing/text_recording_hook.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/text_selection_value.h"
#include "word/word_style_properties.h"
#include "word/word_tokens.h"

#include <algorithm>
#include <vector>

namespace {

// A half-open span of text positions: `from` is the first character in it, `to` the one just
// behind its last.
struct TSpan {
    int32_t from = 0;
    int32_t to = 0;
};

// The carriage return (13) is not the sole paragraph end: a part separator and the end-of-text
// mark close one as well.
bool EndsParagraph(char16_t c) {
    return c == 13 || c == kPartSeparator || c == kEndOfTextMark;
}

// The words of [from, to): the pieces of word characters, cut to the span.
std::vector<TSpan> WordSpans(CTextBlockList* blocks, int32_t from, int32_t to) {
    std::vector<TSpan> spans;
    // A reversed span is treated like an empty one, so callers get no words instead of a scan that
    // runs backwards.
    if (to <= from) return spans;
    TBlockCursor cursor(blocks, 0);
    int32_t p = from;
    while (p < to) {
        // The bound is tested before the cursor is asked, so nothing at or behind `to` is looked
        // at.
        while (p < to && !cursor.IsWordCharAt(p))
            ++p;
        if (p >= to) break;
        const int32_t start = p;
        while (p < to && cursor.IsWordCharAt(p))
            ++p;
        // A word reaching over the span's edge counts with the part inside. In "one two" at
        // position 0, the span 1 to 5 gives {1, 3} for "ne" and {4, 5} for "t".
        spans.push_back({start, p});
    }
    return spans;
}

// The paragraphs that [from, to) touches, each with its mark, cut to the span.
std::vector<TSpan> ParagraphSpans(CTextBlockList* blocks, int32_t from, int32_t to) {
    std::vector<TSpan> spans;
    if (to <= from) return spans;
    const std::u16string chars = TextChars(blocks, from, to - from);
    int32_t start = from;
    for (int32_t i = 0; i < static_cast<int32_t>(chars.size()); ++i)
        if (EndsParagraph(chars[static_cast<size_t>(i)])) {
            // The mark belongs to the paragraph it ends, hence the + 1. With `from` 10 and the
            // characters a, b, mark, c, d, the result is {10, 13} and, from the rest, {13, 15}.
            spans.push_back({start, from + i + 1});
            start = from + i + 1;
        }
    // Characters behind the last mark form a paragraph without one. When the span ends in a mark,
    // `start` equals `to` and no empty paragraph is added.
    if (start < to) spans.push_back({start, to});
    return spans;
}

// The index the key data gives among `count` elements; 0 for every element (also an explicit
// index 0), which the key data's own resolution refuses.
int32_t PositionOf(const TTokGetElementParams* p, int32_t count) {
    if (p->keyData && p->keyData->Type() == kTypeInt32 &&
        static_cast<int32_t>(p->keyData->payload) == 0)
        return 0;
    return p->ResolveAbsolutePosToIndex(count);
}

// Tells a 0 that PositionOf got by resolving a negative index from an explicit 0. The payload is
// read as signed for this.
bool CountsFromEnd(const TTokGetElementParams* p) {
    return p->keyData && p->keyData->Type() == kTypeInt32 &&
           static_cast<int32_t>(p->keyData->payload) < 0;
}

} // namespace

// The two pointers of a range made for a request, freed unless handed on.
class CWordContents::TRangeHold {
public:
    // Keeps a pointer to the range, not its values: what gets freed is whatever the range holds
    // when the hold ends, so a caller may exchange the pointers meanwhile. The range must outlive
    // the hold; a null range means there is nothing to free.
    TRangeHold(CTextBlockList* blocks, TTextRangeInfo* range) : blocks(blocks), range(range) {}
    ~TRangeHold() {
        if (!range) return;
        if (range->start) blocks->FreeTP(range->start);
        if (range->end) blocks->FreeTP(range->end);
    }
    TRangeHold(const TRangeHold&) = delete;
    TRangeHold& operator=(const TRangeHold&) = delete;
    // To be called once the pointers have gone into a value; without it they would be freed here
    // while the value still uses them.
    void HandOn() { range = nullptr; }

private:
    CTextBlockList* blocks;
    TTextRangeInfo* range;
};

// Makes fresh text pointers for the span and passes them into the value, so they are not freed
// here. The caller gets a reference it must release. Equal positions are allowed and make the
// empty ranges used for insertion points.
TValue* CWordContents::SpanValue(int32_t from, int32_t to, int32_t baseCode, uint16_t flags) {
    TTextRange r{textBlocks->NewTPAt(from, 0), textBlocks->NewTPAt(to, kTPAfter), 0};
    TValue* value = ElementSelectionValue(baseCode, &r);
    // Added to the flags the record already has, not put in their place.
    if (flags) TextSelectionRecord(value)->flags |= flags;
    return value;
}

// Returns a list with one selection per word, empty if the span has none. A CException is released
// and turned into null, which ElementRequest takes as no elements, so the request itself does not
// fail.
TValue* CWordContents::WordsOfRange(int32_t from, int32_t to, int32_t baseCode) {
    try {
        const std::vector<TSpan> words = WordSpans(textBlocks, from, to);
        auto* list = new TValue;
        for (const TSpan& w : words) {
            TValue* word = SpanValue(w.from, w.to, baseCode, 0);
            list->AddToList(word, false, true);
            word->Release();
        }
        return list;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

// Takes a list of two positions, each a token of this text or a bare part code, and gives the span
// that covers both. The caller owns the two pointers put into `out`.
void CWordContents::RangeFromTokenPair(const TSimpleValue* pair, TTextRangeInfo* out) {
    int32_t first = 0, last = 0, found = 0;
    if (pair) {
        TValueListIterator walk(static_cast<const TValue*>(pair), true);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element)) {
            const TValue* part = TToken::IsToken(element)
                                     ? static_cast<const TToken*>(element)->PartCode()
                                     : element;
            // The token's object and the record's text are checked separately, since a bare part
            // code has no object to compare.
            if (TToken::IsToken(element) && static_cast<const TToken*>(element)->Object() != this)
                ThrowError(kStatusUnknownPositionKeyword);
            const TTextSelectionRecord* record = TextSelectionRecord(part);
            if (!record || record->text != this) ThrowError(kStatusUnknownPositionKeyword);
            const int32_t s = textBlocks->PosOfTP(record->start);
            const int32_t e = textBlocks->PosOfTP(record->end);
            // The outermost positions count, whatever the order of the two or the direction of
            // each: selections 8 to 12 and 3 to 5 give 3 to 12.
            first = found ? std::min({first, s, e}) : std::min(s, e);
            last = found ? std::max({last, s, e}) : std::max(s, e);
            ++found;
        }
    }
    // A null pair ends here too, with `found` still 0. The test stands before the pointers are
    // made, so the error leaves none behind.
    if (found != 2) ThrowError(kStatusUnknownPositionKeyword);
    *out = TTextRangeInfo{};
    out->start = textBlocks->NewTPAt(first, 0);
    out->end = textBlocks->NewTPAt(last, kTPAfter);
}

// Serves one range at a time. A count goes into the parameters and null is returned; an element
// request returns a new value or throws. The range's pointers stay the caller's.
TValue* CWordContents::ResolveElements(int32_t request, void* params, const TTextRangeInfo& range,
                                       int32_t baseCode) {
    const int32_t s = textBlocks->PosOfTP(range.start);
    const int32_t e = textBlocks->PosOfTP(range.end);
    // A range may have been made backwards, so its ends are put in order before any arithmetic.
    const int32_t from = std::min(s, e), to = std::max(s, e);
    if (request == kTokRequestCount) {
        auto* p = static_cast<TTokCountParams*>(params);
        switch (p->elementClass) {
        case kElemClassCharacters:
        case kSelectionKindChars:
            p->count = to - from;
            break;
        case kSelectionKindWords:
            p->count = static_cast<int32_t>(WordSpans(textBlocks, from, to).size());
            break;
        case kSelectionKindParagraphs:
            p->count = static_cast<int32_t>(ParagraphSpans(textBlocks, from, to).size());
            break;
        default:
            ThrowError(kStatusNoTextRange);
        }
        return nullptr;
    }
    auto* p = static_cast<TTokGetElementParams*>(params);
    const uint32_t cls = p->elementClass;
    switch (p->keyForm) {
    case kKeyFormIndex:
        if (cls == kElemClassCharacters || cls == kSelectionKindChars) {
            const int32_t at = PositionOf(p, to - from);
            // Index 0 gives all the characters as one selection, not as a list with one entry per
            // character.
            if (at == 0) return SpanValue(from, to, baseCode, 0);
            // For the range 10 to 15, index 5 gives the span 14 to 15; index 6 would end at 16 and
            // is refused.
            if (at < 1 || from + at > to) ThrowError(kStatusNoTextRange);
            return SpanValue(from + at - 1, from + at, baseCode, 0);
        }
        if (cls == kSelectionKindWords) {
            const std::vector<TSpan> words = WordSpans(textBlocks, from, to);
            const int32_t at = PositionOf(p, static_cast<int32_t>(words.size()));
            // Words are not contiguous, so index 0 answers with a list of them and not with one
            // span.
            if (at == 0) return WordsOfRange(from, to, baseCode);
            if (at < 1 || at > static_cast<int32_t>(words.size())) ThrowError(kStatusNoTextRange);
            const TSpan& w = words[static_cast<size_t>(at - 1)];
            return SpanValue(w.from, w.to, baseCode, 0);
        }
        if (cls == kSelectionKindParagraphs) {
            const std::vector<TSpan> paras = ParagraphSpans(textBlocks, from, to);
            const int32_t at = PositionOf(p, static_cast<int32_t>(paras.size()));
            if (at == 0) {
                // A negative index that resolved to 0 gives the range as it stands; an explicit 0
                // goes on and widens it to whole paragraphs.
                if (CountsFromEnd(p)) return SpanValue(from, to, baseCode, 0);
                // `r` merely borrows the caller's pointers; those of `whole` go into the value.
                TTextRange r{range.start, range.end, 0};
                const TTextRange whole = textBlocks->ParagraphRangeOf(r);
                // Gives the end the same flag that SpanValue sets on the ends it makes.
                textBlocks->TPList()->SetTPFlags(whole.end, kTPAfter, kTPAfter);
                return ElementSelectionValue(baseCode, &whole);
            }
            if (at < 1 || at > static_cast<int32_t>(paras.size())) ThrowError(kStatusNoTextRange);
            const TSpan& para = paras[static_cast<size_t>(at - 1)];
            return SpanValue(para.from, para.to, baseCode, 0);
        }
        ThrowError(kStatusNoTextRange);
    case kKeyFormRange: {
        // The positions come from the two tokens in the key data; the range passed in plays no
        // part in this form.
        TTextRangeInfo span;
        RangeFromTokenPair(p->keyData, &span);
        TRangeHold hold(textBlocks, &span);
        // The word selections get pointers of their own, so the span's are left to the hold. Other
        // classes are answered with the span itself, and paragraphs are not widened to their
        // marks.
        if (cls == kSelectionKindWords)
            return WordsOfRange(textBlocks->PosOfTP(span.start), textBlocks->PosOfTP(span.end),
                                baseCode);
        hold.HandOn();
        TTextRange r{span.start, span.end, 0};
        return ElementSelectionValue(baseCode, &r);
    }
    case kKeyFormRelative: {
        const uint32_t which = p->keyData ? static_cast<uint32_t>(p->keyData->payload) : 0;
        if (cls != kSelectionKindChars || (which != kRelativeNext && which != kRelativePrevious))
            ThrowError(kStatusUnknownPositionKeyword);
        // Next lies behind the range and previous before it: for 4 to 9 these are the empty ranges
        // at 9 and at 4.
        const int32_t at = which == kRelativeNext ? to : from;
        return SpanValue(at, at, baseCode, kSelectionInsertionPoint);
    }
    default:
        ThrowError(kStatusUnknownPositionKeyword);
    }
}

// The part code may be missing, a single part or a list. Each part is turned into a range and
// resolved on its own, then the answers are joined into one token or list, or the counts into one
// sum.
int32_t CWordContents::ElementRequest(int32_t request, void* params) {
    TValue* partCode = request == kTokRequestCount
                           ? static_cast<TTokCountParams*>(params)->partCode
                           : static_cast<TTokGetElementParams*>(params)->partCode;
    const uint32_t cls = request == kTokRequestCount
                             ? static_cast<TTokCountParams*>(params)->elementClass
                             : static_cast<TTokGetElementParams*>(params)->elementClass;
    // Taken out before the class check below, which does not know this class. Insertion points can
    // be fetched but not counted.
    if (cls == kElemClassInsertionPoints) {
        if (request == kTokRequestCount) ThrowError(kStatusNoTextRange);
        return InsertionPointRequest(static_cast<TTokGetElementParams*>(params));
    }
    // Answered as done, with the result left as it was.
    if (cls == kKeyFormRelative) return 0;
    if (cls != kElemClassCharacters && cls != kSelectionKindChars && cls != kSelectionKindWords &&
        cls != kSelectionKindParagraphs)
        ThrowError(kStatusElementClassNotServed);
    // The answers, lists walked into their elements; each holds a reference.
    std::vector<TValue*> found;
    // Releases the collected elements on each way out, also when a later part throws after earlier
    // ones were resolved.
    struct TRelease {
        std::vector<TValue*>* values;
        ~TRelease() {
            for (TValue* v : *values)
                v->Release();
        }
    } release{&found};
    // ResolveElements overwrites the count for each part, so the sum is kept apart: parts with 3
    // and 4 words give 7.
    int32_t total = 0;
    const auto resolveOne = [&](const TValue* part) {
        // A selection must belong to this text, as its text pointers mean nothing in another one.
        // Parts that are no selection are left to ValueToTextRange.
        if (const TTextSelectionRecord* record = TextSelectionRecord(part))
            if (record->text != this) ThrowError(kStatusUnknownPositionKeyword);
        TTextRangeInfo range;
        ValueToTextRange(part, &range, true, false);
        TRangeHold hold(textBlocks, &range);
        TempRef<TValue> answer(ResolveElements(request, params, range, ElementCodeOf(part)));
        if (request == kTokRequestCount) total += static_cast<TTokCountParams*>(params)->count;
        // Null after a count and after a failed word list.
        if (!answer) return;
        TValueListIterator walk(answer.Get(), true);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element)) {
            // The walked answer is released when this call ends; the added reference keeps the
            // element until the result is filled.
            element->AddRef();
            found.push_back(element);
        }
    };
    if (!partCode || partCode->IsEmpty()) {
        resolveOne(nullptr);
    } else {
        TValueListIterator walk(partCode, true);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element))
            resolveOne(element);
    }
    if (request == kTokRequestCount) {
        static_cast<TTokCountParams*>(params)->count = total;
        return 0;
    }
    auto* p = static_cast<TTokGetElementParams*>(params);
    // Without a place for the result the elements have still been resolved, so a bad index or
    // class has thrown by now.
    if (!p->result) return 0;
    auto* result = static_cast<TToken*>(p->result);
    // A single element becomes the token itself, not a list of one. With none found, the loop
    // below adds nothing and the request still succeeds.
    if (found.size() == 1) {
        result->SetToken(this, found.front());
        return 0;
    }
    for (TValue* element : found)
        result->AddTokenToList(this, element, true, false);
    return 0;
}

// Finds an empty range by index within the part, or within the body if there is no part, or by
// relation to the part.
int32_t CWordContents::InsertionPointRequest(TTokGetElementParams* p) {
    TTextRangeInfo range;
    const bool hasRange = p->partCode && !p->partCode->IsEmpty();
    if (hasRange) ValueToTextRange(p->partCode, &range, true, false);
    // Without a part the positions are read from the text's own body range, whose pointers must
    // not be freed, so the hold gets null.
    TRangeHold hold(textBlocks, hasRange ? &range : nullptr);
    int32_t from = textBlocks->PosOfTP(bodyRange.start);
    int32_t to = textBlocks->PosOfTP(bodyRange.end);
    if (hasRange) {
        from = textBlocks->PosOfTP(range.start);
        to = textBlocks->PosOfTP(range.end);
    }
    int32_t at = 0;
    if (p->keyForm == kKeyFormIndex) {
        // A range of n characters has n + 1 insertion points: 10 to 15 has six, index 1 at 10 and
        // index 6 at 15. Index 0, which elsewhere means every element, is refused.
        at = PositionOf(p, to - from + 1);
        if (at < 1) ThrowError(kStatusNoTextRange);
        at = from + at - 1;
    } else if (p->keyForm == kKeyFormRelative && hasRange) {
        const uint32_t which = p->keyData ? static_cast<uint32_t>(p->keyData->payload) : 0;
        if (which == kRelativeNext)
            at = to;
        else if (which == kRelativePrevious)
            at = from;
        else
            ThrowError(kStatusUnknownPositionKeyword);
    } else {
        ThrowError(kStatusUnknownPositionKeyword);
    }
    // The flag is what sets an insertion point apart from a plain empty range; ContainerRequest
    // and DescribeRequest both test it.
    TempRef<TValue> point(SpanValue(at, at, ElementCodeOf(p->partCode), kSelectionInsertionPoint));
    if (p->result) static_cast<TToken*>(p->result)->SetToken(this, point.Get());
    return 0;
}

// Answers with the no-piece status until a piece has been made and there is a destination for it;
// a property not handled here ends the same way.
int32_t CWordContents::PieceRequest(TTokPieceParams* p) {
    int32_t status = kStatusNoPiece;
    const TValue* part = p->partCode;
    TempRef<TValue> piece;
    if (!part || part->IsEmpty()) {
        if (p->propertyTag == kPropComponentToken) {
            // Clones go into the value, so that the text's body range keeps its own pointers.
            const TTextRange body{textBlocks->TPList()->CloneTP(bodyRange.start, 0, 0),
                                  textBlocks->TPList()->CloneTP(bodyRange.end, kTPAfter, 0), 0};
            piece = TempRef<TValue>(SelectionValue(&body, nullptr, 0));
        }
    } else if (part->Type() == kTypeTag &&
               (part->GetTag() == kPropColumnRuleLine || part->GetTag() == kPropFootnoteRuleLine)) {
        // A rule line is no stretch of text: the flag tells which line is meant, and the range is
        // just an empty one at the body's start.
        const uint16_t flag =
            part->GetTag() == kPropColumnRuleLine ? kSelectionColumnRule : kSelectionFootnoteRule;
        const TTextRange none{bodyRange.start, bodyRange.start, 0};
        piece = TempRef<TValue>(SelectionValue(&none, nullptr, flag));
    } else if (const TTextSelectionRecord* record = TextSelectionRecord(part)) {
        if (record->text != this) return status;
        const int32_t s = textBlocks->PosOfTP(record->start);
        const int32_t e = textBlocks->PosOfTP(record->end);
        if (p->propertyTag == kPropWordAround) {
            // Starts from the lower position, so a backward selection finds the same word. The
            // pointer serves the search alone and is freed right after it.
            int32_t at = textBlocks->NewTPAt(std::min(s, e), 0);
            TTextRange word = textBlocks->RangeAroundTP(at);
            textBlocks->FreeTP(at);
            textBlocks->TPList()->SetTPFlags(word.end, kTPAfter, kTPAfter);
            piece = TempRef<TValue>(SelectionValue(&word, nullptr, 0));
        } else if (p->propertyTag == kPropWholeParagraphs) {
            const TTextRange r{record->start, record->end, 0};
            TTextRange whole = textBlocks->ParagraphRangeOf(r);
            textBlocks->TPList()->SetTPFlags(whole.end, kTPAfter, kTPAfter);
            piece = TempRef<TValue>(SelectionValue(&whole, nullptr, 0));
        }
    }
    if (piece && p->destination) {
        p->destination->SetToken(this, p->propertyTag, piece.Get());
        status = 0;
    }
    return status;
}

// After and end kinds collapse the range to its end, before and beginning kinds to its start, and
// replace keeps it whole. Kinds not known here go to the document.
int32_t CWordContents::InsertionPositionRequest(TTokPositionParams* p) {
    const uint32_t kind = p->position;
    const bool toEnd = kind == kInsertAfter || kind == kInsertEnd || kind == kInsertAppend;
    const bool toStart = kind == kInsertBefore || kind == kInsertBeginning;
    if (!toEnd && !toStart && kind != kInsertReplace) {
        CDocument* document = Document();
        return document ? document->HandleTokenAccessor(kTokRequestInsertionPos, p)
                        : kStatusTokenRequestUnsupported;
    }
    TTextRangeInfo range;
    ValueToTextRange(p->partCode, &range, true, false);
    TRangeHold hold(textBlocks, &range);
    CTPList* list = textBlocks->TPList();
    if (toEnd) {
        // The flag is set before the other pointer is cloned from this one. For the range 4 to 9
        // the result is the empty range at 9.
        list->SetTPFlags(range.end, kTPAfter, kTPAfter);
        textBlocks->FreeTP(range.start);
        range.start = list->CloneTP(range.end, kTPSourceFlags, 0);
    } else if (toStart) {
        // The mirror case: 4 to 9 becomes the empty range at 4.
        list->SetTPFlags(range.start, kTPAfter, kTPAfter);
        textBlocks->FreeTP(range.end);
        range.end = list->CloneTP(range.start, kTPSourceFlags, 0);
    }
    const TTextRange r{range.start, range.end, 0};
    // From here the value has the pointers, including the one exchanged above.
    hold.HandOn();
    TempRef<TValue> point(ElementSelectionValue(ElementCodeOf(p->partCode), &r));
    if (p->result) p->result->SetToken(this, point.Get());
    return 0;
}

// Goes one step outwards: from an insertion point to its bare position, from another part to the
// whole text, from the whole text to the document.
int32_t CWordContents::ContainerRequest(TTokContainerParams* p) {
    const TValue* part = p->partCode;
    if (!p->result) return 0;
    if (!part || part->IsEmpty() || part->Type() == kTypeAddressPart) {
        CDocument* document = Document();
        if (!document) return kStatusTokenRequestUnsupported;
        p->result->SetToken(document, nullptr);
        return 0;
    }
    int32_t from = 0, to = 0;
    uint16_t positionFlags = 0;
    if (ReadCharPositionRange(part, &from, &to, &positionFlags)) {
        // The same rule as for selections below, on the position form: an empty range with the
        // caret bit gives the same position without that bit.
        if (from == to && (positionFlags & kCharPosRangeCaret)) {
            TempRef<TValue> copy(PositionRangeValue(
                from, to, static_cast<uint16_t>(positionFlags & ~kCharPosRangeCaret)));
            p->result->SetToken(this, copy.Get());
        } else {
            p->result->SetToken(this, kPropComponentToken, nullptr);
        }
        return 0;
    }
    const TTextSelectionRecord* record = TextSelectionRecord(part);
    if (record && (record->flags & kSelectionInsertionPoint) &&
        textBlocks->PosOfTP(record->start) == textBlocks->PosOfTP(record->end)) {
        // An insertion point's container is the position itself.
        TempRef<TValue> copy(SpanValue(textBlocks->PosOfTP(record->start),
                                       textBlocks->PosOfTP(record->end), ElementCodeOf(part), 0));
        // The other flags of the original are carried over, replacing those SpanValue gave the
        // copy.
        TextSelectionRecord(copy.Get())->flags =
            static_cast<uint16_t>(record->flags & ~kSelectionInsertionPoint);
        p->result->SetToken(this, copy.Get());
        return 0;
    }
    p->result->SetToken(this, kPropComponentToken, nullptr);
    return 0;
}

// DescribeRequest tests both forms with the selection's constants, so the bits must stay equal.
static_assert(kCharPosRangeEnd == kSelectionCharacter &&
                  kCharPosRangeCaret == kSelectionInsertionPoint,
              "a position range's flags read as a selection's");

TValue* CWordContents::PositionRangeValue(int32_t start, int32_t end, uint16_t flag) {
    auto* value = new TValue;
    SetCharPositionRangeValue(start, end, flag, value);
    return value;
}

// The way back from a part to class, key form and key data. `keyData` may be null, in which case
// class and form are still given.
int32_t CWordContents::DescribeRequest(TTokDescribeParams* p) {
    const TValue* part = p->partCode;
    const TTextSelectionRecord* record = TextSelectionRecord(part);
    // A position range tells the same cases from its positions; its flag bits are those of a
    // selection (0x1 the end, 0x2 an insertion point).
    int32_t s = 0, e = 0;
    uint16_t flags = 0;
    const bool positions = ReadCharPositionRange(part, &s, &e, &flags);
    if (!positions && (!record || record->text != this)) {
        CDocument* document = Document();
        return document ? document->HandleTokenAccessor(kTokRequestDescribe, p)
                        : kStatusTokenRequestUnsupported;
    }
    if (!positions) {
        s = textBlocks->PosOfTP(record->start);
        e = textBlocks->PosOfTP(record->end);
        flags = record->flags;
    }
    // An insertion point is described as next, except at position 0, where no character lies
    // before it and previous is used.
    if (s == e && (flags & kSelectionInsertionPoint)) {
        p->elementClass = kElemClassInsertionPoints;
        p->keyForm = kKeyFormRelative;
        if (p->keyData)
            p->keyData->Set(kTypeEnumeration, s != 0 ? kRelativeNext : kRelativePrevious);
        return 0;
    }
    // An empty range stands for the character beside it, counted from 1. At position 5 it is
    // character 6, the one that starts there; with the character flag it is character 5, the one
    // that ends there.
    if (s == e) {
        p->elementClass = kSelectionKindChars;
        p->keyForm = kKeyFormIndex;
        if (p->keyData)
            p->keyData->Set(kTypeIndex,
                            static_cast<uintptr_t>(s + ((flags & kSelectionCharacter) ? 0 : 1)));
        return 0;
    }
    // A proper range: the span between the empty ranges at its ends.
    p->elementClass = kElemClassCharacters;
    // For 3 to 9 the first end is the empty range at 3, described in turn as character 4, and the
    // last is the one at 9 with the end bit, character 9: together the six characters of the
    // range.
    p->keyForm = kKeyFormRange;
    if (p->keyData) {
        const int32_t lo = std::min(s, e), hi = std::max(s, e);
        // The ends keep the form of the part, positions or selections.
        TempRef<TValue> first(positions ? PositionRangeValue(lo, lo, 0) : SpanValue(lo, lo, 0, 0));
        TempRef<TValue> last(positions ? PositionRangeValue(hi, hi, kCharPosRangeEnd)
                                       : SpanValue(hi, hi, 0, kSelectionCharacter));
        TToken start(this, first.Get()), end(this, last.Get());
        // Earlier content goes first, so that the list holds just the two ends.
        p->keyData->Dispose();
        p->keyData->AddToList(&start, true, true);
        p->keyData->AddToList(&end, true, true);
    }
    return 0;
}

int32_t CWordContents::TokenAccessor(int32_t request, void* params) {
    // Without parameters or a block list there is nothing to resolve, and the base class answers.
    if (!params || !textBlocks) return CMivoComponent::TokenAccessor(request, params);
    switch (request) {
    case kTokRequestGetElement:
    case kTokRequestCount:
        return ElementRequest(request, params);
    case kTokRequestPiece:
        return PieceRequest(static_cast<TTokPieceParams*>(params));
    case kTokRequestInsertionPos:
        return InsertionPositionRequest(static_cast<TTokPositionParams*>(params));
    case kTokRequestContainer:
        return ContainerRequest(static_cast<TTokContainerParams*>(params));
    case kTokRequestDescribe: {
        auto* p = static_cast<TTokDescribeParams*>(params);
        // The text as a whole is described by the component; just parts of it are described here.
        if (!p->partCode || p->partCode->IsEmpty() || p->partCode->Type() == kTypeAddressPart)
            return CMivoComponent::TokenAccessor(request, params);
        return DescribeRequest(p);
    }
    default:
        return CMivoComponent::TokenAccessor(request, params);
    }
}
