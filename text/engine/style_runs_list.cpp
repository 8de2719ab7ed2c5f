#include "text/engine/style_runs_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/list_companions.h"
#include "core/persistence/cluster.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

TClass CStyleRunsList::sClass(kCStyleRunsListClassTag, kCFixedListClassTag, 0,
                              &CStyleRunsList::RegisterClass);

namespace {

constexpr uint32_t kFieldRunsContents = 0x15E4815;
constexpr uint32_t kFieldRunStart = 0x15EC815;
constexpr uint32_t kFieldRunStyle = 0x15EC825;
constexpr uint32_t kTypeContentsRef = 0x15E0852;

// The run's layout in memory, for the record type's field offsets.
struct TRunLayout {
    int32_t start;
    int16_t style;
} __attribute__((packed));
static_assert(sizeof(TRunLayout) == kStyleRunBytes, "a run keeps its stored width");

void RegisterStyleRun();
TStruct sStyleRunStruct(kRecordTypeStyleRun, 0, 0, &RegisterStyleRun);

void RegisterStyleRun() {
    const int32_t c = gClassList->RegisterClass(&sStyleRunStruct, 1, kStyleRunBytes, nullptr);
    gClassList->AddField(c, kFieldRunStart, kTypeIndex, 0, offsetof(TRunLayout, start));
    gClassList->AddField(c, kFieldRunStyle, kTypeIndex16, 0, offsetof(TRunLayout, style));
}

// At one position a paragraph run sorts before a character run.
bool RunCompareFilter(TListFilterData* data) {
    if (data->code != kFilterCompare) return false;
    auto* d = reinterpret_cast<TListCompareFilterData*>(data);
    auto* runs = static_cast<CStyleRunsList*>(d->list);
    CTextBlockList* blocks = runs->Blocks();
    if (!blocks || !d->first.handle || !d->second.handle) return false;
    const TStyleRun a = TStyleRun::FromBytes(d->first.handle->Lock());
    const TStyleRun b = TStyleRun::FromBytes(d->second.handle->Lock());
    uint16_t result = static_cast<uint16_t>(blocks->TPList()->CompareTPs(a.start, b.start));
    if (result == 1 && a.style != 0 && b.style != 0 && a.style != b.style) {
        const bool aPara = runs->IsParaRun(a);
        if (aPara != runs->IsParaRun(b)) result = aPara ? 2 : 4;
    }
    d->result = result;
    return true;
}

TRegisterListFilter gStyleRunCompare(&RunCompareFilter, kStyleRunCompareFilter);

} // namespace

void TStyleRun::ToBytes(uint8_t* bytes) const {
    const TRunLayout r{start, style};
    std::memcpy(bytes, &r, sizeof r);
}

TStyleRun TStyleRun::FromBytes(const uint8_t* bytes) {
    TRunLayout r;
    std::memcpy(&r, bytes, sizeof r);
    return {r.start, r.style};
}

void CStyleRunsList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CStyleRunsList), &Make);
    gClassList->AddField(c, kFieldRunsContents, kTypeContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CStyleRunsList, contents));
}

CObject* CStyleRunsList::Make(const RItem& item, TClassInstanceSize size) {
    return new CStyleRunsList(item, size);
}

CStyleRunsList::CStyleRunsList(const CObject* owner)
    : CFixedList(owner, kStyleRunBytes, 0, 0, 0, kRecordTypeStyleRun),
      contents(const_cast<CObject*>(owner)) {
    if (contents) contents->AddRef();
    EnableSorting(false);
    SetFilter(kStyleRunCompareFilter);
    if (const ITextContents* text = Text()) styles = text->TextStyles();
}

CStyleRunsList::CStyleRunsList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

CStyleRunsList::~CStyleRunsList() {
    if (contents) contents->Release();
}

ITextContents* CStyleRunsList::Text() const {
    if (contents != textOf) {
        textOf = contents;
        text = contents ? dynamic_cast<ITextContents*>(contents) : nullptr;
    }
    return text;
}

CTextBlockList* CStyleRunsList::Blocks() const {
    const ITextContents* text = Text();
    return text ? text->TextBlocks() : nullptr;
}

void CStyleRunsList::ResetCaches() {
    foundRun = paraFirst = paraLast = otherFirst = otherLast = 1;
}

namespace {

// A span of the paragraph cache: run first is the paragraph run of every run from it to last.
// Runs come and go one at a time while a text is built (an import adds a run after each piece),
// and a cache dropped at each would make the next look-up walk back over all the character
// runs since the last paragraph run: the spans follow the change instead.
void SpanRunInserted(int32_t& first, int32_t& last, int32_t index, bool para) {
    if (index > last + 1) return;
    if (index <= first) {
        if (first == 1) {
            first = last = 1;
        } else {
            ++first;
            ++last;
        }
    } else if (para) {
        last = std::min(last, index - 1);
    } else {
        ++last;
    }
}

void SpanRunRemoved(int32_t& first, int32_t& last, int32_t index, bool para) {
    if (index > last) return;
    if (index < first) {
        --first;
        --last;
    } else if (index == first || para) {
        first = last = 1;
    } else {
        --last;
    }
}

// Run index became a paragraph run or stopped being one.
void SpanRunChangedKind(int32_t& first, int32_t& last, int32_t index) {
    if (index < first || index > last) return;
    if (index > first) {
        last = index - 1;
    } else {
        first = last = 1;
    }
}

} // namespace

void CStyleRunsList::CacheRunInserted(int32_t index, bool para) {
    foundRun = 1;
    SpanRunInserted(paraFirst, paraLast, index, para);
    SpanRunInserted(otherFirst, otherLast, index, para);
}

void CStyleRunsList::CacheRunRemoved(int32_t index, bool para) {
    foundRun = 1;
    SpanRunRemoved(paraFirst, paraLast, index, para);
    SpanRunRemoved(otherFirst, otherLast, index, para);
}

TStyleRun CStyleRunsList::RunAt(int32_t index) {
    if (index < 1 || index > Count()) return {};
    uint8_t bytes[kStyleRunBytes];
    GetAt(index, bytes);
    return TStyleRun::FromBytes(bytes);
}

CStyle* CStyleRunsList::StyleOf(int32_t index) {
    if (!styles || index < 1 || styles->UseCountAt(index) < 1) return nullptr;
    return styles->CStyleList::StyleAt(index, 0);
}

bool CStyleRunsList::IsParaStyle(int32_t index) {
    const CStyle* style = StyleOf(index);
    return style && style->Kind() == kCParaStyleClassTag;
}

bool CStyleRunsList::IsParaRun(const TStyleRun& run) {
    return IsParaStyle(run.style);
}

CStyle* CStyleRunsList::RunStyle(int32_t index) {
    return StyleOf(RunAt(index).style);
}

CCharStyle* CStyleRunsList::RunCharStyle(int32_t index) {
    CStyle* style = RunStyle(index);
    if (auto* para = dynamic_cast<CParaStyle*>(style)) return para->CharStyleCache();
    if (auto* chars = dynamic_cast<CCharStyle*>(style)) {
        // A run inside a paragraph of a named paragraph style that holds the named style the
        // paragraph style's own characters derive from shows those characters: it was the
        // paragraph's character style when the run was made (the text after a formatted word),
        // and a later change of the paragraph style's characters reaches it.
        if (!chars->Named()) return chars;
        CParaStyle* para = ParaStyleAt(index);
        CCharStyle* own = para && para->Named() ? para->CharStyleCache() : nullptr;
        return own && !own->Named() && own->BasedUpon() == chars->Index() ? own : chars;
    }
    return styles
               ? dynamic_cast<CCharStyle*>(styles->StyleAt(RunAt(index).style, kCCharStyleClassTag))
               : nullptr;
}

CParaStyle* CStyleRunsList::ParaStyleAt(int32_t i, int32_t* paraRun) {
    if (paraRuns == 1) {
        paraFirst = paraLast = 1;
    } else if (i >= otherFirst && i <= otherLast) {
        std::swap(paraFirst, otherFirst);
        std::swap(paraLast, otherLast);
    } else if (i < paraFirst || i > paraLast) {
        // The walk back ends at the nearest span below: look-ups go forward through a text
        // (each link of an import, a merge over a range) and back to a paragraph's end.
        int32_t stop = 1;
        int which = -1;
        if (paraLast < i) {
            stop = paraLast;
            which = 0;
        }
        if (otherLast < i && otherLast > stop) {
            stop = otherLast;
            which = 1;
        }
        int32_t k = i;
        while (k > stop && k >= 2 && !IsParaRun(k))
            --k;
        if (which == 1) {
            std::swap(paraFirst, otherFirst);
            std::swap(paraLast, otherLast);
        }
        if (which >= 0 && k == stop) {
            paraLast = i; // the span below reaches on to i
        } else {
            if (which != 1) {
                otherFirst = paraFirst;
                otherLast = paraLast;
            }
            paraFirst = std::max(k, 1);
            paraLast = i;
        }
    }
    if (paraRun) *paraRun = paraFirst;
    if (!styles) return nullptr;
    return dynamic_cast<CParaStyle*>(styles->StyleAt(RunAt(paraFirst).style, kCParaStyleClassTag));
}

int32_t CStyleRunsList::PosOfRun(int32_t index) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    if (index < 1 || index > Count()) return blocks->CurrentRangeEnd();
    return blocks->PosOfTP(RunAt(index).start);
}

int32_t CStyleRunsList::RunDistance(int32_t i, int32_t j) {
    return PosOfRun(i) - PosOfRun(j);
}

void CStyleRunsList::RunRange(int32_t index, int32_t* start, int32_t* end) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) ThrowError(kStatusBadParameter);
    const int32_t from = PosOfRun(index);
    *start = blocks->NewTPAt(from, 0);
    *end = blocks->NewTPAt(from + std::abs(RunDistance(index + 1, index)), 0);
}

void CStyleRunsList::ParaRunRange(int32_t index, int32_t* start, int32_t* end) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) ThrowError(kStatusBadParameter);
    int32_t next = index + 1;
    while (next <= Count() && !IsParaRun(next))
        ++next;
    *start = blocks->NewTPAt(PosOfRun(index), 0);
    *end = blocks->NewTPAt(PosOfRun(next), 0);
}

bool CStyleRunsList::FindRun(int32_t pointer, TFoundRun* found, int32_t limit) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) ThrowError(kStatusBadParameter);
    if (!merged) MergeRuns(1, INT32_MAX);
    const int32_t n = Count();
    if (n == 0) {
        if (found) *found = {};
        return false;
    }
    CTPList* tps = blocks->TPList();
    if (foundRun > n || foundRun < 1) foundRun = (n + 1) / 2;
    const int32_t c = foundRun;
    auto cmp = [&](int32_t run) { return tps->CompareTPs(pointer, RunAt(run).start); };
    int32_t answer = 0;
    bool exact = false;
    int32_t lo = 0, hi = -1; // a binary search over lo .. hi when set
    const int32_t r = cmp(c);
    if (r == 1) {
        answer = c;
        exact = true;
    } else if (r == 2) {
        if (c < 2) {
            answer = 1;
        } else {
            const int32_t p = cmp(c - 1);
            if (p == 1) {
                answer = c - 1;
                exact = true;
            } else if (p == 4) {
                answer = c - 1;
            } else {
                lo = 1;
                hi = c - 1;
            }
        }
    } else {
        if (c + 1 > n) {
            answer = c;
        } else {
            const int32_t q = cmp(c + 1);
            if (q == 1) {
                answer = c + 1;
                exact = true;
            } else if (q == 4) {
                lo = c + 1;
                hi = n;
            } else {
                answer = c;
            }
        }
    }
    if (hi >= lo) {
        // The last run at or before the position.
        int32_t before = 0;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t m = cmp(mid);
            if (m == 2) {
                hi = mid - 1;
            } else {
                before = mid;
                lo = mid + 1;
            }
        }
        answer = std::max(before, 1);
        exact = cmp(answer) == 1;
    }
    foundRun = answer;
    if (found) {
        found->run = answer;
        const int32_t at = blocks->PosOfTP(pointer);
        int32_t to = answer < n ? PosOfRun(answer + 1) : INT32_MAX;
        const int32_t end = limit ? limit : (Text() ? Text()->EndOfTextTP() : 0);
        to = std::min(to, end ? blocks->PosOfTP(end) : blocks->TextLength());
        found->rest = std::max(to - at, 0);
        found->para = ParaStyleAt(answer, &found->paraRun);
    }
    return exact;
}

void CStyleRunsList::UseStyle(int32_t index) {
    if (styles && index > 0) styles->UseFreeAt(index, true);
}

void CStyleRunsList::ReleaseStyle(int32_t index) {
    if (styles && index > 0) styles->DeleteAt(index);
}

int32_t CStyleRunsList::InsertRun(const TStyleRun& given) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) ThrowError(kStatusBadParameter);
    TStyleRun run = given;
    const ITextContents* text = Text();
    const int32_t position = blocks->PosOfTP(run.start);
    // A run at the end of the text styles nothing; at the end of a main text that footnotes
    // follow it is the first note's paragraph. A paragraph run there that starts the text's
    // last, empty paragraph styles that paragraph (its break before it, its alignment), and the
    // text typed into it.
    const bool atTextEnd = text && text->EndOfTextTP() && position != 0 &&
                           blocks->TPsEqual(run.start, text->EndOfTextTP());
    if (atTextEnd && position >= blocks->TextLength() - 1 &&
        !(IsParaRun(run) && blocks->PrevIsParagraphSeparator(run.start))) {
        ReleaseStyle(run.style);
        blocks->DisposeTP(&run.start);
        return Count();
    }
    // Text before the first run has the first run's style. A run put in front of the first one
    // at a later position would take that text over: the text keeps its style in a run of its
    // own at the text's start.
    if (position > 0 && Count() > 0) {
        const TStyleRun first = RunAt(1);
        if (blocks->PosOfTP(first.start) > position) {
            TStyleRun pin;
            pin.style = first.style;
            UseStyle(pin.style);
            pin.start = blocks->NewTPAt(0, 0);
            InsertRun(pin);
        }
    }
    // The first note's paragraph starts at the main text's end, behind no separator of its
    // own: a paragraph run there is that paragraph's, and text typed at the main text's end
    // goes in front of it.
    const bool afterSeparator = blocks->PrevIsParagraphSeparator(run.start);
    const bool notesStart = atTextEnd && !afterSeparator;
    const bool atStart = notesStart || afterSeparator;
    if (IsParaRun(run)) {
        if (atStart) {
            ++paraRuns;
        } else {
            auto* para = dynamic_cast<CParaStyle*>(StyleOf(run.style));
            CCharStyle* chars = para ? para->CharStyleCache() : nullptr;
            const int32_t charIndex = chars ? chars->Index() : 0;
            UseStyle(charIndex);
            ReleaseStyle(run.style);
            run.style = static_cast<int16_t>(charIndex);
        }
    }
    blocks->TPList()->SetTPFlags(run.start, afterSeparator ? 0 : kTPAfter, kTPAfter);
    uint8_t bytes[kStyleRunBytes];
    run.ToBytes(bytes);
    int32_t index = InsertInOrder(bytes);
    CacheRunInserted(index, IsParaRun(run));
    if (index < Count()) index = MergeWithNeighbour(index, index + 1);
    if (index > 1) index = MergeWithNeighbour(index, index - 1);
    return index;
}

void CStyleRunsList::SetDirectCharStyle(int16_t* slot, int16_t charStyle) {
    if (!styles) return;
    // The variant takes its own use of the character style it carries.
    TValue value(kTypeTextStyleRef, static_cast<uintptr_t>(static_cast<uint16_t>(charStyle)));
    styles->SetDirectProperty(slot, kCCharStyleClassTag, &value, 0);
}

int32_t CStyleRunsList::MergeWithNeighbour(int32_t a, int32_t b) {
    if (b < 1 || b > Count() || a < 1 || a > Count()) return a;
    CTextBlockList* blocks = Blocks();
    TStyleRun ra = RunAt(a), rb = RunAt(b);
    if (!blocks->TPsEqual(ra.start, rb.start)) return a;
    if (!IsParaRun(ra) && IsParaRun(rb)) {
        SetDirectCharStyle(&rb.style, ra.style);
        ReplaceRunAt(b, rb);
        RemoveRun(a, false);
    } else {
        RemoveRun(b, false);
    }
    return std::min(a, b);
}

void CStyleRunsList::RemoveRun(int32_t index, bool keepLastUse) {
    if (index < 1 || index > Count()) return;
    TStyleRun run = RunAt(index);
    const bool para = IsParaRun(run);
    if (para) --paraRuns;
    CacheRunRemoved(index, para);
    DeleteAt(index);
    if (CTextBlockList* blocks = Blocks()) blocks->DisposeTP(&run.start);
    if (!(keepLastUse && styles && styles->UseCountAt(run.style) == 1)) ReleaseStyle(run.style);
}

void CStyleRunsList::ReplaceRunAt(int32_t index, const TStyleRun& run) {
    if (index < 1 || index > Count()) return;
    const TStyleRun was = RunAt(index);
    const bool wasPara = IsParaRun(was);
    // The runs stand in the order of their starts, and at one start by their kind when both
    // have a style: a run that keeps its start, its kind and whether it has a style compares
    // with its neighbours as before, and a list in order stays so without the next look-up
    // sorting it again (a style given to each of many runs would sort the whole list once per
    // run). Only the order mark the list had is given back.
    const bool inOrder = (ListFlags() & kListOrderSettled) && was.start == run.start &&
                         wasPara == IsParaRun(run) && (was.style == 0) == (run.style == 0);
    uint8_t bytes[kStyleRunBytes];
    run.ToBytes(bytes);
    CFixedList::ReplaceAt(index, bytes);
    if (inOrder) SetListFlags(kListOrderSettled);
    // A run that stays of its kind leaves the paragraph cache as it is.
    if (wasPara != IsParaRun(run)) {
        SpanRunChangedKind(paraFirst, paraLast, index);
        SpanRunChangedKind(otherFirst, otherLast, index);
    }
}

void CStyleRunsList::ConvertRunToCharStyle(int32_t index, TStyleRun* given) {
    TStyleRun run = given ? *given : RunAt(index);
    auto* para = dynamic_cast<CParaStyle*>(StyleOf(run.style));
    if (!para) return;
    CCharStyle* chars = para->CharStyleCache();
    const int32_t charIndex = chars ? chars->Index() : 0;
    UseStyle(charIndex);
    ReleaseStyle(run.style);
    run.style = static_cast<int16_t>(charIndex);
    --paraRuns;
    ReplaceRunAt(index, run);
    if (given) *given = run;
}

bool CStyleRunsList::RunsMerge(int32_t r, int32_t s, bool* identical) {
    const TStyleRun a = RunAt(r), b = RunAt(s);
    *identical = a.style == b.style;
    if (*identical) return true;
    const bool aPara = IsParaRun(a), bPara = IsParaRun(b);
    if (!aPara && bPara) return false;
    if (aPara && bPara) {
        CParaStyle* pa = ParaStyleAt(r);
        CParaStyle* pb = ParaStyleAt(s);
        if (pa == pb) return true;
        return pa && pb && (pa->Compare(pb, 2, 0) & 1) && !pa->Named();
    }
    CCharStyle* ca = RunCharStyle(r);
    CCharStyle* cb = RunCharStyle(s);
    if (ca == cb) return true;
    if (!ca || !cb || !(ca->Compare(cb, 2, 0) & 1)) return false;
    if (!cb->Named()) return true;
    if (ca->Named()) return false;
    const CStyle* base = ca->Base();
    return base && base->NameIndex() == cb->NameIndex();
}

void CStyleRunsList::MergeRuns(int32_t first, int32_t last) {
    if (merged) return;
    CTextBlockList* blocks = Blocks();
    if (Count() > 1 && blocks) {
        int32_t r = std::max(1, first - 1);
        for (; r <= Count() && (last == INT32_MAX || r <= last + 1); ++r) {
            bool identical = false;
            while (r + 1 <= Count() && (last == INT32_MAX || r + 1 <= last + 1) &&
                   RunsMerge(r, r + 1, &identical))
                RemoveRun(r + 1, identical);
            TStyleRun run = RunAt(r);
            if (!IsParaRun(run)) continue;
            CParaStyle* para = ParaStyleAt(r);
            CStyle* base = para ? para->Base() : nullptr;
            if (para && !para->Named() && base && base->Named() &&
                (base->Compare(para, 2, 0) & 1)) {
                UseStyle(base->Index());
                ReleaseStyle(run.style);
                run.style = static_cast<int16_t>(base->Index());
                ReplaceRunAt(r, run);
            }
        }
    }
    merged = 1;
}

void CStyleRunsList::ResolveParaStyles(int32_t a, int32_t b) {
    CMivoDocument* document = styles ? styles->StyleDocument() : nullptr;
    if (document) document->SuspendStyleNotifications();
    try {
        for (int32_t i = std::max(a, 1); i < std::min(b, Count());) {
            if (RunDistance(i, i + 1) < 0) {
                ++i;
                continue;
            }
            TStyleRun ri = RunAt(i), rn = RunAt(i + 1);
            const bool iPara = IsParaRun(ri), nPara = IsParaRun(rn);
            if (ri.style && rn.style && iPara != nPara && iPara) {
                SetDirectCharStyle(&ri.style, rn.style);
                ReplaceRunAt(i, ri);
                RemoveRun(i + 1, false);
            } else {
                RemoveRun(i, false);
            }
        }
    } catch (...) {
        if (document) document->ResumeStyleNotifications();
        throw;
    }
    if (document) document->ResumeStyleNotifications();
    merged = 1;
}

int16_t CStyleRunsList::JoinParagraphRuns(const TTextRange& range, bool flag) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    const int32_t s = blocks->PosOfTP(range.start);
    const int32_t e = blocks->PosOfTP(range.end);
    if (e <= s) return 0;
    {
        TBlockCursor cursor(blocks, 0);
        if (cursor.FindParagraphEndIn(s, e - s) == 0) return 0;
    }
    TFoundRun at;
    const bool exact = FindRun(range.start, &at);
    const int32_t k = at.paraRun;
    const int32_t first = exact && k == at.run && !(k == 1 || flag) ? k : k + 1;
    TFoundRun atEnd;
    const bool endExact = FindRun(range.end, &atEnd);
    int32_t last = atEnd.paraRun;
    CParaStyle* keep = atEnd.para;
    // The first note's paragraph starts at the main text's end, behind no separator of its own:
    // a deletion that ends there ends as one at the end of a text without notes. It joins no
    // paragraph with the note (the paragraph end behind it is the note's), and the note's run
    // stays the note's. Without notes the run there is the body's last paragraph's, which the
    // deletion joins.
    const ITextContents* text = Text();
    const bool atNotes = endExact && IsParaRun(atEnd.run) && text && text->HasFootnotes() &&
                         text->EndOfTextTP() && e == blocks->PosOfTP(text->EndOfTextTP()) &&
                         e < blocks->TextLength();
    if (atNotes) last = atEnd.run - 1;
    bool endAtStart = false;
    {
        TBlockCursor cursor(blocks, 0);
        endAtStart = cursor.AtParagraphStart(e);
        if (!endAtStart && !atNotes) {
            int32_t behind = blocks->NewTPAt(cursor.ParagraphEnd(e), kTPTemporary);
            TFoundRun there;
            const bool thereExact = FindRun(behind, &there);
            keep = there.para;
            const int32_t run = thereExact && there.run > 1 ? there.run - 1 : there.run;
            if (run > last) last = run;
            blocks->DisposeTP(&behind);
        }
    }
    const int32_t keepIndex = keep ? keep->Index() : 0;
    UseStyle(keepIndex);
    bool converted = false;
    for (int32_t i = first; i <= last && i <= Count(); ++i) {
        if (IsParaRun(i)) {
            ConvertRunToCharStyle(i);
            converted = true;
        }
        blocks->TPList()->SetTPFlags(RunAt(i).start, 0, kTPAfter);
    }
    ResetCaches();
    if (converted && e < blocks->CurrentRangeEnd()) return static_cast<int16_t>(keepIndex);
    ReleaseStyle(keepIndex);
    return 0;
}

void CStyleRunsList::CopyRunsFrom(const TTextRange& givenTarget, CObject* sourceObject,
                                  const TTextRange& givenSource, bool takeParaStyle) {
    CTextBlockList* blocks = Blocks();
    auto* sourceText = sourceObject ? dynamic_cast<ITextContents*>(sourceObject) : nullptr;
    if (!blocks || !sourceText || !styles) ThrowError(kStatusBadParameter);
    CStyleRunsList* from = sourceText->StyleRuns();
    CTextBlockList* fromBlocks = sourceText->TextBlocks();
    if (!from || !fromBlocks) ThrowError(kStatusBadParameter);
    TTextRange target = givenTarget, source = givenSource;
    if (ITextContents* text = Text()) text->OrderRange(&target);
    sourceText->OrderRange(&source);
    const bool same = from == this;
    TFoundRun first, last;
    from->FindRun(source.start, &first);
    const bool endExact = from->FindRun(source.end, &last);
    int32_t lastRun = last.run;
    if (endExact && lastRun > first.run) --lastRun;
    if (same && first.run == lastRun) {
        TFoundRun t1, t2;
        FindRun(target.start, &t1);
        FindRun(target.end, &t2);
        if (t1.run == first.run && t2.run == first.run) return;
    }
    CStyleList* fromStyles = from->styles;
    // The style in effect at the target end, re-applied afterwards.
    TFoundRun atEnd;
    FindRun(target.end, &atEnd);
    const int16_t heldRun = RunAt(atEnd.run).style;
    const bool heldIsChar = !IsParaStyle(heldRun);
    const int32_t heldPara = heldIsChar && atEnd.para ? atEnd.para->Index() : 0;
    UseStyle(heldRun);
    UseStyle(heldPara);
    CTPList* tps = blocks->TPList();
    int32_t running = tps->CloneTP(target.start, 0, 0);
    bool copiedPara = false;
    int32_t firstInserted = INT32_MAX, lastInserted = 0;
    auto insertAt = [&](int32_t styleIndex) {
        TStyleRun run;
        run.start = tps->CloneTP(running, 0, 0);
        run.style = static_cast<int16_t>(styleIndex);
        const int32_t i = InsertRun(run);
        firstInserted = std::min(firstInserted, i);
        lastInserted = std::max(lastInserted, i);
    };
    try {
        int32_t walk = same ? fromBlocks->TPList()->CloneTP(source.start, 0, 0) : 0;
        const int32_t sourceEnd = fromBlocks->PosOfTP(source.end);
        for (int32_t r = first.run; r <= lastRun && r <= from->Count(); ++r) {
            const TStyleRun run = from->RunAt(r);
            if (r == first.run && takeParaStyle && !from->IsParaRun(run) && first.para) {
                insertAt(styles->DoTransfer(fromStyles, first.para->Index(), kStyleCloneByName, 0,
                                            nullptr));
                copiedPara = true;
            }
            if (from->IsParaRun(run)) copiedPara = true;
            const int32_t piece =
                std::min(r < from->Count() ? from->PosOfRun(r + 1) : sourceEnd, sourceEnd) -
                std::max(from->PosOfRun(r), fromBlocks->PosOfTP(source.start));
            insertAt(styles->DoTransfer(fromStyles, run.style, kStyleCloneByName, 0, nullptr));
            if (same) {
                const int32_t before = blocks->PosOfTP(walk);
                tps->MoveTP(walk, std::max(piece, 0));
                tps->MoveTP(running, blocks->PosOfTP(walk) - before);
            } else {
                tps->MoveTP(running, std::max(piece, 0));
            }
        }
        if (walk) fromBlocks->DisposeTP(&walk);
    } catch (...) {
        blocks->DisposeTP(&running);
        ReleaseStyle(heldRun);
        ReleaseStyle(heldPara);
        throw;
    }
    blocks->DisposeTP(&running);
    // The text after the target keeps its formatting.
    int16_t reapply = heldRun;
    if (copiedPara && heldPara) {
        auto* para = dynamic_cast<CParaStyle*>(StyleOf(heldPara));
        int16_t slot = static_cast<int16_t>(heldPara);
        if (!(para && para->CharStyleCache() && para->CharStyleCache()->Index() == heldRun)) {
            SetDirectCharStyle(&slot, heldRun);
            ReleaseStyle(heldRun);
        } else {
            ReleaseStyle(heldRun);
        }
        reapply = slot;
    } else {
        ReleaseStyle(heldPara);
    }
    TStyleRun tail;
    tail.start = tps->CloneTP(target.end, 0, 0);
    tail.style = reapply;
    const int32_t i = InsertRun(tail);
    firstInserted = std::min(firstInserted, i);
    lastInserted = std::max(lastInserted, i);
    merged = 0;
    MergeRuns(std::max(firstInserted - 1, 1), lastInserted + 1);
}

void CStyleRunsList::ValidateRuns() {
    // The sheet may have been loaded after the runs were read.
    if (!styles) FindStyles();
    ResetCaches();
    paraRuns = 0;
    for (int32_t i = Count(); i >= 1; --i) {
        TStyleRun run = RunAt(i);
        const CStyle* style = StyleOf(run.style);
        const uint32_t kind = style ? style->Kind() : 0;
        const bool live = Blocks() && Blocks()->TPList()->GetTP(run.start).IsLive();
        if (!live || run.style < 1 || !style ||
            (kind != kCParaStyleClassTag && kind != kCCharStyleClassTag)) {
            DeleteAt(i);
            if (live) Blocks()->DisposeTP(&run.start);
            continue;
        }
        if (kind == kCParaStyleClassTag) ++paraRuns;
    }
    CTextBlockList* blocks = Blocks();
    if (!blocks || !styles) return;
    // Stored runs may stand out of order.
    ClearChangedFlag();
    Sort();
    if (Count() == 0 || !IsParaRun(1)) {
        TStyleRun run;
        run.start = blocks->NewTPAt(0, 0);
        run.style = static_cast<int16_t>(styles->DefaultParaStyle());
        InsertRun(run);
    }
}

CObject* CStyleRunsList::Clone(TClonePB* pb) {
    const bool moving = pb->kind == kCloneKindBetweenDocuments;
    if ((pb->kind != 0 && !moving) || pb->phase != kClonePassMake) return CFixedList::Clone(pb);
    const bool made = !pb->result;
    if (made) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CStyleRunsList(pb->destination);
    }
    auto* copy = static_cast<CStyleRunsList*>(pb->result);
    // The runs whose style use the copy holds so far: a failure gives back just those.
    int32_t held = 0;
    try {
        CFixedList::Clone(pb);
        if (moving && copy->styles != styles) {
            // Each style comes over into the target's sheet, with the use the run holds there.
            for (int32_t i = 1; i <= copy->Count(); ++i) {
                TStyleRun run = copy->RunAt(i);
                const int32_t index =
                    copy->styles && styles && run.style > 0
                        ? copy->styles->DoTransfer(styles, run.style, pb->flags, 0, nullptr)
                        : 0;
                held = i;
                if (index != run.style) {
                    run.style = static_cast<int16_t>(index);
                    copy->ReplaceRunAt(i, run);
                }
            }
        } else {
            for (int32_t i = 1; i <= copy->Count(); ++i) {
                copy->UseStyle(copy->RunAt(i).style);
                held = i;
            }
        }
        copy->foundRun = foundRun;
        copy->paraFirst = paraFirst;
        copy->paraLast = paraLast;
        copy->otherFirst = otherFirst;
        copy->otherLast = otherLast;
        copy->paraRuns = paraRuns;
        copy->merged = merged;
        if (moving) copy->ValidateRuns();
    } catch (...) {
        for (int32_t i = held; i >= 1; --i)
            copy->ReleaseStyle(copy->RunAt(i).style);
        if (made) {
            copy->CFixedList::SetArrayCount(0, 0);
            pb->result = nullptr;
            copy->Release();
        }
        throw;
    }
    return copy;
}

void CStyleRunsList::RemoveAllRuns() {
    for (int32_t i = Count(); i >= 1; --i)
        RemoveRun(i, false);
}

void CStyleRunsList::FindStyles() {
    if (const ITextContents* text = Text()) styles = text->TextStyles();
    if (!styles)
        if (CMivoDocument* document = dynamic_cast<CMivoDocument*>(Document()))
            styles = document->TextStyles();
}

void CStyleRunsList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CFixedList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        if (contents && !Text()) ThrowError(kStatusBadCluster);
        if (ElementSize() != kStyleRunBytes) ThrowError(kStatusBadCluster);
        FindStyles();
        EnableSorting(false);
        SetFilter(kStyleRunCompareFilter);
        merged = 0;
        return;
    }
    if (phase == kFlattenTakenOut) RemoveAllRuns();
}
