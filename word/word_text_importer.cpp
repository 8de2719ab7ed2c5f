// The import of a text access into a word text: runs, stops at range edges, elements.
#include "word/word_text_importer.h"

#include "core/kernel/exception.h"
#include "core/kernel/first_failure.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/editing/typing_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "ui/progress/progress.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"
#include "storage/documents/index_list.h"
#include "word/index_generation.h"
#include "word/word_text_access.h"
#include "word/word_text_ranges.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>

namespace {

constexpr int32_t kWholeRun = std::numeric_limits<int32_t>::max();
// The element's size as a rectangle (16.16 points).
constexpr uint32_t kPropElementSize = 0x7D0BA;
constexpr uint32_t kTypeSizeRectangle = 0x74840;
// A footnote's own text holds no footnotes: the import of a note text reads none.
constexpr int32_t kNoteDepth = 1;
// A source's characters stand in its fonts' own codes already: a style that gives them a symbol
// font maps none of them again and asks the user nothing.
constexpr int32_t kKeepSourceCharacters = 0;

// An optional hyphen of imported text, and the mark it leaves before the character behind it.
constexpr char16_t kOptionalHyphen = 31;
constexpr uint8_t kMarkOptionalHyphen = 4;

// Whether the application keeps the optional hyphens of imported text (a preference that
// cannot be read: no).
bool ImportedHyphensKept() {
    if (!gApplication) return false;
    TValue value;
    try {
        return gApplication->GetPropertyPreference(kPrefKeepImportedHyphens, &value) == 0 &&
               !value.IsEmpty() && value.GetBoolean();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Characters a source may not bring into a text: they stand for elements or for the text's
// end, which only the text itself makes.
bool Insertable(char16_t c) {
    return c != 0 && c != kOptionalHyphen && c != kAnchorChar && c != kFootnoteReferenceChar &&
           c != kEndOfTextMark;
}

// The offset of a range edge in the current run of n characters, as the stop at h sees it:
// -1 for an edge outside the run, h for an edge the walk has already passed.
int32_t EdgeAt(int32_t offset, int32_t h, int32_t n) {
    if (offset < 0 || offset > n) return -1;
    return std::max(offset, h);
}

void Drop(ISorvexTextRange** range) {
    if (*range) (*range)->Release();
    *range = nullptr;
}

// Releases an exception the import reports and goes on from.
void Swallow(CException* e) {
    if (e) e->Release();
}

// The busy flag off for a while, back as it was afterwards.
struct TNotBusy {
    CWordContents* text;
    bool was;
    explicit TNotBusy(CWordContents* t) : text(t), was(t->Busy()) { text->SetBusy(false); }
    ~TNotBusy() { text->SetBusy(was); }
};

} // namespace

TWordTextImporter::TWordTextImporter(CWordContents* contents, const TTextImportLimits& given)
    : TWordTextImporter(contents, given, nullptr, 0) {}

TWordTextImporter::TWordTextImporter(CWordContents* contents, const TTextImportLimits& given,
                                     TBudget* shared, int32_t level)
    : text(contents), limits(given), budget(shared ? shared : &ownBudget), depth(level) {
    if (!text || !text->TextBlocks()) ThrowError(kStatusBadParameter);
    buffer.resize(kImportBufferChars);
}

TWordTextImporter::~TWordTextImporter() {
    FreeNoteTexts();
    FreeMarks();
    ReleaseAll();
    if (CTextBlockList* blocks = text->TextBlocks()) {
        if (insertion.start) blocks->FreeTP(insertion.start);
        if (insertion.end) blocks->FreeTP(insertion.end);
    }
}

void TWordTextImporter::ReleaseAll() {
    for (int k = 0; k < kKinds; ++k) {
        Drop(&current[k]);
        if (iterators[k]) iterators[k]->Release();
        iterators[k] = nullptr;
        inside[k] = false;
    }
    for (ISorvexTextRangeIterator** held : {&names, &indexes, &urlLinks, &targetLinks}) {
        if (*held) (*held)->Release();
        *held = nullptr;
    }
    if (styleInfo) styleInfo->Release();
    styleInfo = nullptr;
}

int32_t TWordTextImporter::Position(int32_t pointer) const {
    return text->TextBlocks()->PosOfTP(pointer);
}

int32_t TWordTextImporter::TextLength() const {
    return text->TextBlocks()->TextLength();
}

void TWordTextImporter::MoveInsertionTo(int32_t position) {
    CTextBlockList* blocks = text->TextBlocks();
    position = std::clamp(position, 0, blocks->TextLength());
    // What is left of a range still to be replaced stays so.
    const bool keepEnd = Position(insertion.end) > position;
    const int32_t start = blocks->NewTPAt(position, 0);
    blocks->FreeTP(insertion.start);
    insertion.start = start;
    if (keepEnd) return;
    const int32_t end = blocks->NewTPAt(position, 0);
    blocks->FreeTP(insertion.end);
    insertion.end = end;
}

ISorvexTextRange* TWordTextImporter::TakeRange(ISorvexTextRangeIterator* iterator) {
    if (!iterator) return nullptr;
    ISorvexTextRange* range = iterator->AcquireNext();
    if (range && ++budget->ranges > limits.ranges) {
        range->Release();
        ThrowError(kStatusDamagedTextSource);
    }
    return range;
}

void TWordTextImporter::Import(ISorvexTextAccess* from, const TTextRange& range,
                               TProgress* progress, int32_t total) {
    if (!from || !range.start || !range.end) return;
    source = from;
    ReleaseAll();
    CTextBlockList* blocks = text->TextBlocks();
    CTPList* tps = blocks->TPList();
    styleInfo =
        static_cast<IVLTextAccessStyleInfo*>(source->AcquireInterface(IID_IVLTextAccessStyleInfo));
    // A source delivers its optional hyphens only when asked to, and only a text that keeps
    // their marks asks.
    keepHyphens = ImportedHyphensKept();
    source->SetSoftHyphens(keepHyphens);
    auto iteratorOf = [&](const TGUID& kind) {
        return source->AcquireRangeIterator(kind, IID_ISorvexTextRangeIterator);
    };
    if (depth < kNoteDepth) iterators[kFootnote] = iteratorOf(kTextnotesRangeKind);
    iterators[kFormula] = iteratorOf(kFormulaRangeKind);
    iterators[kFloater] = iteratorOf(kFloatingObjectRangeKind);
    names = iteratorOf(kNameRangeKind);
    indexes = iteratorOf(kIndexEntryRangeKind);
    urlLinks = iteratorOf(kURLRefRangeKind);
    targetLinks = iteratorOf(kXRefRangeKind);

    TTextRange ordered = range;
    text->OrderRange(&ordered);
    if (insertion.start) blocks->FreeTP(insertion.start);
    if (insertion.end) blocks->FreeTP(insertion.end);
    insertion.start = tps->CloneTP(ordered.start, 0, 0);
    insertion.end = tps->CloneTP(ordered.end, kTPAfter, 0);

    std::exception_ptr kept;
    int32_t lastPara = 0;
    const int32_t importStart = Position(insertion.start);
    const int32_t followingPara = styleInfo ? ParagraphStyleAt(importStart) : 0;
    try {
        while (source->NextRun()) {
            if (++budget->runs > limits.runs) ThrowError(kStatusDamagedTextSource);
            const int32_t runFrom = Position(insertion.start);
            bool paragraph = false;
            const bool pendingRange = current[kFootnote] || current[kFormula] || current[kFloater];
            // A name or link begun in an earlier run may end in this one.
            const bool markOpen = !openMarks.empty();
            if (pendingRange || markOpen || source->RunHasRanges()) {
                const int32_t n = std::max(source->RunLength(), 0);
                int32_t h = 0;
                BeginRunMarks(n);
                // A run without characters still has its edges, at its only offset.
                do {
                    const int32_t i = NextStop(h, n);
                    if (h < i) {
                        paragraph = CopyCharacters(source, progress, total, i - h) || paragraph;
                        h = i;
                    }
                    HandleEndsAt(i, n);
                    NoteStartsAt(i, n);
                    // A range without characters ends where it starts: at the run's end no
                    // later stop would end it, and the next run's text would go into it.
                    HandleEndsAt(i, n);
                } while (h < n);
                // A mark whose start is not in the run it came with starts in none: a source
                // hands out its ranges with the run that holds their starts.
                runStarts.clear();
                runEnds.clear();
            } else {
                paragraph = CopyCharacters(source, progress, total, kWholeRun);
            }
            ApplyRunStyles(runFrom, Position(insertion.start), &lastPara);
            if (paragraph) lastPara = 0;
        }
        RestoreFollowingParagraph(importStart, followingPara);
    } catch (...) {
        kept = std::current_exception();
    }
    try {
        RecheckImportedWords(importStart);
    } catch (...) {
        KeepFirstFailure(&kept);
    }
    try {
        // The footnotes' texts go in elsewhere in the text: from here on the marks' edges move
        // with the text.
        PinMarks();
        if (!kept) ImportNoteTexts(progress, total);
    } catch (...) {
        KeepFirstFailure(&kept);
    }
    FreeNoteTexts();
    try {
        PinMarks();
        SetMarkers();
    } catch (...) {
        KeepFirstFailure(&kept);
    }
    FreeMarks();
    ReleaseAll();
    source = nullptr;
    if (kept) std::rethrow_exception(kept);
}

bool TWordTextImporter::CopyCharacters(ISorvexTextAccess* from, TProgress* progress, int32_t total,
                                       int32_t count) {
    bool paragraph = false;
    const bool dropped = inside[kFootnote] || inside[kFormula] || inside[kFloater];
    while (count > 0) {
        const int32_t asked = std::min(count, kImportBufferChars);
        const int32_t got = from->GetCharacters(buffer.data(), asked);
        if (got <= 0) break;
        // A source that answers more than it was asked for is broken.
        if (got > asked) ThrowError(kStatusDamagedTextSource);
        budget->characters += got;
        if (budget->characters > limits.characters) ThrowError(kStatusDamagedTextSource);
        count -= got;
        if (progress) progress->Progress(std::max(total - from->ProgressUnitsRemaining(), 0));
        if (dropped) {
            // A formula's characters are its shown result: kept aside in case the formula
            // cannot go in, so that the text never loses them.
            if (inside[kFormula] && !inside[kFootnote] && !inside[kFloater])
                for (int32_t k = 0; k < got; ++k)
                    if (Insertable(buffer[static_cast<size_t>(k)]))
                        formulaResult.push_back(buffer[static_cast<size_t>(k)]);
            continue;
        }
        int32_t kept = 0;
        hyphens.clear();
        // A hyphen that ended the last piece marks this one's first character.
        if (hyphenPending) hyphens.push_back(0);
        hyphenPending = false;
        for (int32_t k = 0; k < got; ++k) {
            const char16_t c = buffer[static_cast<size_t>(k)];
            if (c == kOptionalHyphen && keepHyphens) hyphens.push_back(kept);
            if (!Insertable(c)) continue;
            if (c == kParagraphEnd) paragraph = true;
            buffer[static_cast<size_t>(kept++)] = c;
        }
        InsertCharacters(buffer.data(), kept);
    }
    return paragraph;
}

void TWordTextImporter::RecheckImportedWords(int32_t importStart) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t end = Position(insertion.start);
    if (end < importStart) return;
    int32_t from = blocks->NewTPAt(importStart, 0);
    try {
        // A text that keeps the source's optional hyphens keeps their marks: no hyphenation.
        blocks->RecheckAroundEdit(from, end - importStart, !keepHyphens);
    } catch (...) {
        blocks->FreeTP(from);
        throw;
    }
    blocks->FreeTP(from);
}

void TWordTextImporter::InsertCharacters(const char16_t* characters, int32_t count) {
    if (count <= 0) {
        // A piece of only hyphens and controls: its mark goes to the next character that comes.
        hyphenPending = hyphenPending || !hyphens.empty();
        hyphens.clear();
        return;
    }
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t at = Position(insertion.start);
    // The words' marks are renewed once over the whole import at its end.
    const uint16_t flags = kReplaceCharsOnly | kReplaceNoWordCheck;
    text->ReplaceText(&insertion, nullptr, characters, count, flags);
    blocks->TPList()->MoveTP(insertion.start, count);
    blocks->FreeTP(insertion.end);
    insertion.end = blocks->TPList()->CloneTP(insertion.start, kTPSourceFlags, 0);
    if (hyphens.empty()) return;
    TBlockCursor cursor(blocks, at);
    for (const int32_t offset : hyphens) {
        if (offset < count)
            cursor.SetCharBits(at + offset, kMarkOptionalHyphen, kMarkHyphenation);
        else
            hyphenPending = true; // the character behind it comes with the next piece
    }
    hyphens.clear();
}

void TWordTextImporter::BeginRunMarks(int32_t n) {
    size_t kept = 0;
    for (const size_t index : openMarks) {
        const int32_t end = marks[index].range->RunEndOffset();
        if (end >= 0 && end <= n) {
            runEnds.push_back({end, index});
            std::push_heap(runEnds.begin(), runEnds.end(), std::greater<TMarkEdge>());
        } else {
            openMarks[kept++] = index;
        }
    }
    openMarks.resize(kept);
}

int32_t TWordTextImporter::NextStop(int32_t h, int32_t n) {
    int32_t i = n;
    auto lower = [&](int32_t offset) {
        const int32_t at = EdgeAt(offset, h, n);
        if (at >= 0) i = std::min(i, at);
    };
    for (int k = 0; k < kKinds; ++k) {
        if (!current[k]) current[k] = TakeRange(iterators[k]);
        if (!current[k]) continue;
        lower(inside[k] ? current[k]->RunEndOffset() : current[k]->RunStartOffset());
    }
    const std::pair<ISorvexTextRangeIterator*, TMarkKind> kinds[] = {
        {names, kMarkName},
        {indexes, kMarkIndex},
        {urlLinks, kMarkURLLink},
        {targetLinks, kMarkTargetLink}};
    for (const auto& [iterator, kind] : kinds)
        while (ISorvexTextRange* range = TakeRange(iterator)) {
            TNameMark mark;
            mark.range = range;
            mark.kind = kind;
            try {
                marks.push_back(mark);
            } catch (...) {
                range->Release();
                throw;
            }
            const int32_t start = range->RunStartOffset();
            if (start < 0 || start > n) continue;
            runStarts.push_back({start, marks.size() - 1});
            std::push_heap(runStarts.begin(), runStarts.end(), std::greater<TMarkEdge>());
        }
    if (!runStarts.empty()) lower(runStarts.front().offset);
    if (!runEnds.empty()) lower(runEnds.front().offset);
    return i;
}

void TWordTextImporter::NoteStartsAt(int32_t i, int32_t n) {
    for (int k = 0; k < kKinds; ++k)
        if (current[k] && !inside[k] && EdgeAt(current[k]->RunStartOffset(), i, n) == i)
            inside[k] = true;
    const int32_t at = Position(insertion.start);
    while (!runStarts.empty() && runStarts.front().offset <= i) {
        std::pop_heap(runStarts.begin(), runStarts.end(), std::greater<TMarkEdge>());
        const size_t index = runStarts.back().mark;
        runStarts.pop_back();
        TNameMark& mark = marks[index];
        mark.from = at;
        mark.started = true;
        // Its end in this run, or open until a later run has it.
        const int32_t end = mark.range->RunEndOffset();
        if (end >= 0 && end <= n) {
            runEnds.push_back({end, index});
            std::push_heap(runEnds.begin(), runEnds.end(), std::greater<TMarkEdge>());
        } else {
            openMarks.push_back(index);
        }
    }
}

void TWordTextImporter::HandleEndsAt(int32_t i, int32_t n) {
    auto endsHere = [&](ISorvexTextRange* range) {
        return EdgeAt(range->RunEndOffset(), i, n) == i;
    };
    if (!runEnds.empty() && runEnds.front().offset <= i) {
        const int32_t at = Position(insertion.start);
        while (!runEnds.empty() && runEnds.front().offset <= i) {
            std::pop_heap(runEnds.begin(), runEnds.end(), std::greater<TMarkEdge>());
            TNameMark& mark = marks[runEnds.back().mark];
            runEnds.pop_back();
            mark.to = at;
            mark.ended = true;
        }
    }
    if (current[kFootnote] && inside[kFootnote] && endsHere(current[kFootnote])) EndFootnote();
    if (current[kFormula] && inside[kFormula] && endsHere(current[kFormula])) EndFormula();
    if (current[kFloater] && inside[kFloater] && endsHere(current[kFloater])) EndFloater();
}

void TWordTextImporter::PinMarks() {
    CTextBlockList* blocks = text->TextBlocks();
    for (TNameMark& mark : marks) {
        if (!mark.started || !mark.ended || mark.start) continue;
        mark.start = blocks->NewTPAt(mark.from, 0);
        mark.end = blocks->NewTPAt(mark.to, 0);
    }
}

void TWordTextImporter::EndFootnote() {
    inside[kFootnote] = false;
    ISorvexTextRange* range = current[kFootnote];
    current[kFootnote] = nullptr;
    TempRef<IVLUnknown> hold(range);
    auto* note =
        static_cast<ISorvexTextnoteAccess*>(range->AcquireInterface(IID_ISorvexTextnoteAccess));
    if (!note) return;
    TempRef<IVLUnknown> holdNote(note);
    ISorvexTextAccess* noteText = note->AcquireNoteTextAccess(IID_ISorvexTextAccess);
    if (!noteText) return;
    TempRef<IVLUnknown> holdText(noteText);
    const int32_t at = Position(insertion.start);
    TTextElemRecord element;
    const uint32_t code = text->InsertFootnote(insertion, &element, false, 0);
    if (!code) return;
    // A note whose reference is its own mark ("*") shows that mark, not its number.
    if (note->GetMarkerMode() == kNoteMarkerOwnText) {
        CStr mark;
        note->GetMarkerText(&mark);
        mark.ConvertToUnicode();
        if (!mark.IsEmpty()) text->SetFootnoteMark(code, mark.ToUTF16());
    }
    TTextRange own{element.Data<int32_t>(kFootnoteTextAt),
                   element.Data<int32_t>(kFootnoteTextAt + 4), 0};
    text->OrderRange(&own);
    // Past the reference character.
    MoveInsertionTo(at + 1);
    noteTexts.push_back({noteText, own});
    holdText.Forget();
}

void TWordTextImporter::ImportNoteTexts(TProgress* progress, int32_t total) {
    for (TNoteText& note : noteTexts) {
        TWordTextImporter inner(text, limits, budget, depth + 1);
        inner.Import(note.access, note.own, progress, total);
    }
}

void TWordTextImporter::FreeNoteTexts() {
    for (TNoteText& note : noteTexts)
        if (note.access) note.access->Release();
    noteTexts.clear();
}

void TWordTextImporter::EndFormula() {
    inside[kFormula] = false;
    ISorvexTextRange* range = current[kFormula];
    current[kFormula] = nullptr;
    TempRef<IVLUnknown> hold(range);
    auto* formula =
        static_cast<IVLTextFormulaAccess*>(range->AcquireInterface(IID_IVLTextFormulaAccess));
    std::u16string result;
    result.swap(formulaResult);
    if (!formula) return;
    TempRef<IVLUnknown> holdFormula(formula);
    CStr source;
    formula->GetFormulaText(&source);
    if (source.IsEmpty()) return;
    const int32_t at = Position(insertion.start);
    const int32_t before = TextLength();
    try {
        const TNotBusy notBusy(text);
        CTPList* tps = text->TextBlocks()->TPList();
        const TTextRange empty{tps->CloneTP(insertion.start, 0, 0),
                               tps->CloneTP(insertion.start, 0, 0), 0};
        TempRef<TValue> where(text->NewSelectionValue(&empty, nullptr, 0, nullptr));
        const TValue value(&source, kTypeCStr);
        text->SetProperty(kPropFormulaTextLocal, &value, where.Get());
    } catch (CException* e) {
        // A formula that cannot go in leaves its result as plain text; the import goes on.
        Swallow(e);
    }
    const int32_t grown = std::max(TextLength() - before, 0);
    MoveInsertionTo(at + grown);
    if (grown == 0) InsertCharacters(result.data(), static_cast<int32_t>(result.size()));
}

void TWordTextImporter::EndFloater() {
    inside[kFloater] = false;
    ISorvexTextRange* range = current[kFloater];
    current[kFloater] = nullptr;
    TempRef<IVLUnknown> hold(range);
    auto* object = static_cast<IVLTextAccessFloatingObjectAccess*>(
        range->AcquireInterface(IID_IVLTextAccessFloatingObjectAccess));
    if (!object) return;
    TempRef<IVLUnknown> holdObject(object);
    try {
        TValue token;
        if (object->GetProperty(kPropComponentToken, &token, nullptr, false) < 0 || token.IsEmpty())
            return;
        CTPList* tps = text->TextBlocks()->TPList();
        const int32_t at = Position(insertion.start);
        const int32_t before = TextLength();
        {
            const TTextRange place{tps->CloneTP(insertion.start, 0, 0),
                                   tps->CloneTP(insertion.end, kTPAfter, 0), 0};
            TempRef<TValue> where(text->NewSelectionValue(&place, nullptr, 0, nullptr));
            if (text->PlaceComponent(where.Get(), &token, true, true) < 0) return;
        }
        const int32_t placed = std::max(TextLength() - before, 0);
        MoveInsertionTo(at + placed);
        TValue size;
        if (placed == 0 || object->GetProperty(kPropElementSize, &size, nullptr, false) < 0 ||
            size.Type() != kTypeSizeRectangle || size.size < static_cast<int16_t>(sizeof(TRect)) ||
            !size.payload)
            return;
        TRect rect;
        std::memcpy(&rect, reinterpret_cast<const void*>(size.payload), sizeof rect);
        const int64_t width = int64_t{rect.right} - rect.left;
        const int64_t height = int64_t{rect.bottom} - rect.top;
        if (width <= kImportSmallestObjectSize || height <= kImportSmallestObjectSize ||
            width > std::numeric_limits<int32_t>::max() ||
            height > std::numeric_limits<int32_t>::max())
            return;
        const TRect sized(0, 0, static_cast<Fixed>(width), static_cast<Fixed>(height));
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange objectRange{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + placed, 0), 0};
        TempRef<TValue> where(text->NewSelectionValue(&objectRange, nullptr, 0, nullptr));
        const TValue value(kTypeSizeRectangle, &sized, static_cast<int16_t>(sizeof sized), false);
        text->SetProperty(kPropElementSize, &value, where.Get());
    } catch (CException* e) {
        // An object that cannot be placed or sized is left out; the import goes on.
        Swallow(e);
    }
}

void TWordTextImporter::ApplyRunStyles(int32_t runFrom, int32_t runTo, int32_t* lastPara) {
    // A run that put nothing in leaves the styles around the insertion point as they are.
    if (!styleInfo || runTo <= runFrom) return;
    CDocument* document = text->Document();
    CTextStyles* sheet = text->TextStyles();
    // A style index the sheet does not hold is neither applied nor handed back.
    auto known = [&](int32_t index) {
        return sheet && index > 0 && sheet->UseCountAt(index) > 0 && sheet->StyleAt(index, 0);
    };
    struct THandBack {
        CTextStyles* sheet;
        int32_t index;
        ~THandBack() {
            if (index > 0) sheet->UseFreeAt(index, false);
        }
    };
    const int32_t p = styleInfo->AcquireParaStyle(document);
    const THandBack para{sheet, known(p) ? p : 0};
    const int32_t c = styleInfo->AcquireCharStyle(document);
    const THandBack chars{sheet, known(c) ? c : 0};
    CTextBlockList* blocks = text->TextBlocks();
    // Characters that go into the middle of a paragraph are of that paragraph: its style, and
    // the character styles of the text around them, stay as they are. A footnote's own text
    // is a paragraph of its own that takes the source's style.
    const std::u16string before = runFrom > 0 ? TextChars(blocks, runFrom - 1, 1) : u"";
    const bool paragraphStart = depth > 0 || before.empty() || IsParagraphSeparator(before[0]);
    const bool applyPara = known(p) && p != *lastPara && paragraphStart;
    auto where = [&] {
        const TTextRange run{blocks->NewTPAt(runFrom, 0), blocks->NewTPAt(runTo, kTPAfter), 0};
        return TempRef<TValue>(text->NewSelectionValue(&run, nullptr, 0, nullptr));
    };
    if (applyPara) {
        const TValue style(kTypeTextStyleRef, static_cast<uint32_t>(p));
        text->SetPropertyForRange(kPropApplyParaStyle, &style, where().Get(), false,
                                  kKeepSourceCharacters);
        *lastPara = p;
    }
    // Inserted characters take the formatting before them; a run of plain text (after a
    // group's end, say) has to be given its paragraph's again.
    const int32_t charStyle = known(c) ? c : c == 0 ? ParagraphCharStyleFor(runFrom) : 0;
    if (charStyle > 0) {
        const TValue style(kTypeTextStyleRef, static_cast<uint32_t>(charStyle));
        text->SetPropertyForRange(kPropApplyCharStyle, &style, where().Get(), false,
                                  kKeepSourceCharacters);
    }
}

bool TWordTextImporter::RunAt(int32_t position, TFoundRun* found) {
    CStyleRunsList* runs = text->StyleRuns();
    if (!runs || runs->Runs() == 0) return false;
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t at = blocks->NewTPAt(position, 0);
    try {
        runs->FindRun(at, found);
    } catch (...) {
        blocks->FreeTP(at);
        throw;
    }
    blocks->FreeTP(at);
    return true;
}

int32_t TWordTextImporter::ParagraphStyleAt(int32_t position) {
    TFoundRun found;
    return RunAt(position, &found) && found.para ? found.para->Index() : 0;
}

void TWordTextImporter::RestoreFollowingParagraph(int32_t importStart, int32_t style) {
    CTextStyles* sheet = text->TextStyles();
    if (style <= 0 || !sheet || sheet->UseCountAt(style) <= 0 || !sheet->StyleAt(style, 0)) return;
    // Only an import that ended its last paragraph leads into the paragraph behind it.
    const int32_t end = Position(insertion.start);
    if (end <= importStart) return;
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t tp = blocks->NewTPAt(end, 0);
    const int32_t start = blocks->NewTPAtParagraphStart(tp);
    const bool behind = blocks->PosOfTP(start) == end;
    blocks->FreeTP(start);
    blocks->FreeTP(tp);
    if (!behind || ParagraphStyleAt(end) == style) return;
    const TTextRange paragraph{blocks->NewTPAt(end, 0), blocks->NewTPAt(end, kTPAfter), 0};
    TempRef<TValue> where(text->NewSelectionValue(&paragraph, nullptr, 0, nullptr));
    const TValue value(kTypeTextStyleRef, static_cast<uint32_t>(style));
    text->SetProperty(kPropApplyParaStyle, &value, where.Get());
}

int32_t TWordTextImporter::ParagraphCharStyleFor(int32_t runFrom) {
    TFoundRun found;
    if (!RunAt(runFrom, &found) || found.run <= 0 || !found.para) return 0;
    CStyleRunsList* runs = text->StyleRuns();
    CCharStyle* own = found.para->CharStyleCache();
    if (!own || runs->RunCharStyle(found.run) == own) return 0;
    return own->Index();
}

// The names the source gives its bookmarks and the targets of its links to them.
std::vector<std::u16string> TWordTextImporter::GivenNames() {
    std::vector<std::u16string> names;
    for (const TNameMark& mark : marks) {
        if (!mark.start || !mark.end || mark.kind == kMarkIndex || mark.kind == kMarkURLLink)
            continue;
        CStr given;
        if (mark.kind == kMarkTargetLink) {
            auto* info = static_cast<IVLTextAccessXRefInfo*>(
                mark.range->AcquireInterface(IID_IVLTextAccessXRefInfo));
            if (!info) continue;
            TempRef<IVLUnknown> hold(info);
            info->GetTargetName(&given);
        } else {
            auto* info = static_cast<IVLTextAccessNameInfo*>(
                mark.range->AcquireInterface(IID_IVLTextAccessNameInfo));
            if (!info) continue;
            TempRef<IVLUnknown> hold(info);
            info->GetName(&given);
        }
        given.ConvertToUnicode();
        names.push_back(given.ToUTF16());
    }
    return names;
}

void TWordTextImporter::SetMarkers() {
    // A file written from a text under another name has that name in front of all its names.
    sharedName = SharedObjectName(GivenNames());
    for (TNameMark& mark : marks) {
        if (!mark.start || !mark.end || mark.kind == kMarkURLLink || mark.kind == kMarkTargetLink)
            continue;
        if (mark.kind == kMarkIndex) {
            SetIndexEntry(mark);
            continue;
        }
        auto* info = static_cast<IVLTextAccessNameInfo*>(
            mark.range->AcquireInterface(IID_IVLTextAccessNameInfo));
        if (!info) continue;
        TempRef<IVLUnknown> hold(info);
        CStr given;
        info->GetName(&given);
        // A bookmark written with this text's name in front names a range of this text.
        given.ConvertToUnicode();
        const CStr name(WithoutObjectName(given.ToUTF16(), text, sharedName).c_str());
        if (name.IsEmpty()) continue;
        const TNotBusy notBusy(text);
        const TSimpleTextSelection range{mark.start, mark.end};
        text->CreateTextMarker(&range, &name);
    }
    for (const TNameMark& mark : marks) {
        if (!mark.start || !mark.end || (mark.kind != kMarkURLLink && mark.kind != kMarkTargetLink))
            continue;
        // A link that cannot be made leaves its characters as they came.
        try {
            SetLink(mark);
        } catch (CException* e) {
            Swallow(e);
        }
    }
}

void TWordTextImporter::SetLink(const TNameMark& mark) {
    const bool internal = mark.kind == kMarkTargetLink;
    CStr target;
    if (internal) {
        auto* info = static_cast<IVLTextAccessXRefInfo*>(
            mark.range->AcquireInterface(IID_IVLTextAccessXRefInfo));
        if (!info) return;
        TempRef<IVLUnknown> hold(info);
        info->GetTargetName(&target);
    } else {
        auto* info = static_cast<ISorvexURLRefAccess*>(
            mark.range->AcquireInterface(IID_ISorvexURLRefAccess));
        if (!info) return;
        TempRef<IVLUnknown> hold(info);
        info->GetURL(&target);
    }
    if (target.IsEmpty()) return;
    CHyperLinks* links = CHyperLinks::ListOf(text);
    if (!links) return;
    const TNotBusy notBusy(text);
    const uint32_t code = links->MakeLinkTo({mark.start, mark.end, 0}, target, internal);
    if (!internal || code == 0 || links->HasTarget(code)) return;
    // A target written with its text's name in front is a name of this text.
    target.ConvertToUnicode();
    const std::u16string inside = WithoutObjectName(target.ToUTF16(), text, sharedName);
    if (inside == target.ToUTF16()) return;
    CStr own(inside.c_str());
    const TValue name(&own, kTypeCStr);
    try {
        links->SetElementProperty(code, kPropLinkInternal, &name);
    } catch (CException* e) {
        Swallow(e); // nothing has that name either: the link keeps the one it was given
    }
}

void TWordTextImporter::SetIndexEntry(const TNameMark& mark) {
    auto* info = static_cast<IVLTextAccessIndexEntryInfo*>(
        mark.range->AcquireInterface(IID_IVLTextAccessIndexEntryInfo));
    if (!info) return;
    TempRef<IVLUnknown> hold(info);
    // Each text is its levels' texts: the last is the term, those above it its path; each
    // level may have a sort key of its own.
    struct TText {
        std::u16string term, path, sortKey;
    };
    std::vector<TText> texts;
    const int32_t synonyms = std::min(info->SynonimCount(), kImportMostIndexSynonyms);
    for (int32_t s = 1; s <= synonyms; ++s) {
        const int32_t levels = std::min(info->LevelCount(s), kImportMostIndexLevels);
        if (levels <= 0) continue;
        TText one;
        bool sorted = false;
        // The term's key first, then the path's level keys after a group end.
        std::u16string termKey, pathKeys;
        for (int32_t level = 1; level <= levels; ++level) {
            CStr got;
            info->GetLevelText(s, level, &got);
            got.ConvertToUnicode();
            std::u16string levelText = got.ToUTF16();
            // A level holds no separator of its own: it would make a level of its own.
            std::replace(levelText.begin(), levelText.end(), kIndexPathSeparator, u' ');
            if (level < levels) {
                if (level > 1) one.path.push_back(kIndexPathSeparator);
                one.path += levelText;
            } else {
                one.term = levelText;
            }
            CStr key;
            std::u16string k;
            if (info->GetLevelSortKey(s, level, &key)) {
                key.ConvertToUnicode();
                k = key.ToUTF16();
                std::erase_if(k, [](char16_t c) {
                    return c == kSortKeyGroupEnd || c == kSortKeyLevelSeparator;
                });
            }
            if (level < levels) {
                if (level > 1) pathKeys.push_back(kSortKeyLevelSeparator);
                pathKeys += k;
                sorted = sorted || !k.empty();
            } else {
                termKey = k;
            }
        }
        one.sortKey = termKey;
        if (sorted) one.sortKey += kSortKeyGroupEnd + pathKeys;
        // An entry with no text at all has nothing to list.
        if (one.term.empty() && one.path.empty()) continue;
        texts.push_back(one);
    }
    if (texts.empty()) return;
    const TNotBusy notBusy(text);
    const uint32_t code = text->CreateINDEXEntry({mark.start, mark.end, 0}, 0, 0);
    CINDEXList* list = text->IndexList(false);
    if (!code || !list) return;
    const int32_t entry = list->FindEntry(code);
    if (entry <= 0) return;
    // The entry's own text goes in only where it differs from the text it marks, so that an
    // entry over its own word reads as one marked in the program.
    const TText& first = texts.front();
    const int32_t from = Position(mark.start), to = Position(mark.end);
    const std::u16string marked =
        to > from ? TextChars(text->TextBlocks(), from, to - from) : std::u16string();
    if (first.term != marked) list->SetEntryTerm(entry, first.term);
    list->SetEntryDetails(entry, first.path, first.sortKey);
    for (size_t k = 1; k < texts.size(); ++k) {
        const int32_t n = list->AddNewSynonim(entry, texts[k].term, texts[k].path);
        if (n > 0 && !texts[k].sortKey.empty()) list->ChangeSortKey(entry, n, texts[k].sortKey);
    }
}

void TWordTextImporter::FreeMarks() {
    CTextBlockList* blocks = text->TextBlocks();
    for (TNameMark& mark : marks) {
        if (blocks) {
            if (mark.start) blocks->FreeTP(mark.start);
            if (mark.end) blocks->FreeTP(mark.end);
        }
        if (mark.range) mark.range->Release();
    }
    marks.clear();
    openMarks.clear();
    runStarts.clear();
    runEnds.clear();
}
