// The word text's text access: runs, delivered characters, offsets, footnote markers, styles.
#include "word/word_text_access.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "components/styles/style_list.h"
#include "text/styles/text_styles.h"
#include "word/word_contents.h"
#include "word/word_module.h"
#include "word/word_text_ranges.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr char16_t kMarkerCycleSeparator = u',';
// Stands for a footnote that is not found or whose marker text comes out empty.
constexpr char16_t kNoMarker[] = u"*";

} // namespace

XMivoWordTextAccessInterface::XMivoWordTextAccessInterface(CWordContents* text,
                                                           const TSimpleTextSelection& from)
    : range(from), contents(text) {
    // Checked before AddRef, since the destructor does not run for a constructor that throws and
    // the reference would stay.
    if (!contents || !contents->TextBlocks()) ThrowError(kStatusBadParameter);
    contents->AddRef();
    CTextBlockList* blocks = contents->TextBlocks();
    // Its own copies of the range's ends: the caller's pointers may go before it does.
    CTPList* tps = blocks->TPList();
    range.start = tps->CloneTP(from.start, kTPSourceFlags, 0);
    range.end = tps->CloneTP(from.end, kTPSourceFlags, 0);
    current = tps->CloneTP(range.start, kTPSourceFlags, 0);
    endPosition = blocks->PosOfTP(range.end);
    sourceLeft = std::max(0, endPosition - blocks->PosOfTP(current));
    if (CMivoDocument* document = contents->MivoDocument()) textStyles = document->TextStyles();
    if (!textStyles) textStyles = contents->TextStyles();
}

// The text is released last, since the blocks that free the pointers are reached through it.
XMivoWordTextAccessInterface::~XMivoWordTextAccessInterface() {
    for (XMivoWordRangeIterator*& it : iterators)
        if (it) {
            it->Release();
            it = nullptr;
        }
    if (CTextBlockList* blocks = contents->TextBlocks())
        for (int32_t tp : {current, range.start, range.end})
            if (tp) blocks->FreeTP(tp);
    contents->Release();
}

CStyleRunsList* XMivoWordTextAccessInterface::Runs() const {
    return contents->StyleRuns();
}

int32_t XMivoWordTextAccessInterface::CurrentPosition() const {
    return contents->TextBlocks()->PosOfTP(current);
}

int32_t XMivoWordTextAccessInterface::StartPosition() const {
    return contents->TextBlocks()->PosOfTP(range.start);
}

void XMivoWordTextAccessInterface::Reset() {
    // With the run length at zero, the next NextRun starts at the fresh pointer instead of
    // stepping over a run first.
    runSourceLength = runOutputLength = outputLeft = 0;
    readIndex = 0;
    CTextBlockList* blocks = contents->TextBlocks();
    const int32_t fresh = blocks->TPList()->CloneTP(range.start, kTPSourceFlags, 0);
    blocks->FreeTP(current);
    current = fresh;
    sourceLeft = std::max(0, endPosition - blocks->PosOfTP(current));
    std::fill(std::begin(runFlags), std::end(runFlags), false);
    offsetMap.clear();
    // Characters held back from a run not read to the end belong to that run alone.
    heldBack.clear();
}

bool XMivoWordTextAccessInterface::HyphenPointBefore(TBlockCursor* cursor, int32_t position) {
    return (cursor->CharBits(position) & kMarkHyphenation) != 0;
}

// Walks the notes in order and answers the code of the first whose range holds the position, or 0.
// A range from 7 to 8 holds 7 alone, and so does an empty one at 7, which the plain half-open test
// would miss.
uint32_t XMivoWordTextAccessInterface::FootnoteAt(int32_t position) {
    CFootnotes* notes = contents->Footnotes(false);
    if (!notes) return 0;
    CTextBlockList* blocks = contents->TextBlocks();
    TTextElemIter it(notes);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        int32_t a = blocks->PosOfTP(record.head.range.start);
        int32_t b = blocks->PosOfTP(record.head.range.end);
        if (a > b) std::swap(a, b);
        if (a <= position && (position < b || (a == b && a == position))) return it.CurrentCode();
    }
    return 0;
}

// Fixes the run's bounds, then walks its characters once without delivering any, to count what
// GetCharacters will put out and to note where text positions and output offsets drift apart.
bool XMivoWordTextAccessInterface::NextRun() {
    offsetMap.clear();
    // What the caller did not fetch of the last run is not delivered as the next run's.
    heldBack.clear();
    CTextBlockList* blocks = contents->TextBlocks();
    // The step over the last run is left until now, so that current marks the run's start for as
    // long as the run is read and mapped to offsets.
    if (runSourceLength > 0) {
        blocks->TPList()->MoveTP(current, runSourceLength);
        sourceLeft -= runSourceLength;
        runSourceLength = 0;
    }
    const int32_t p = blocks->PosOfTP(current);
    if (p >= endPosition) return false;
    readIndex = 0;
    {
        TFoundRun found;
        const bool haveRuns = Runs() && Runs()->Runs() > 0;
        if (haveRuns) Runs()->FindRun(current, &found);
        runSourceLength =
            haveRuns && found.rest > 0 ? std::min(found.rest, endPosition - p) : endPosition - p;
    }
    std::fill(std::begin(runFlags), std::end(runFlags), false);

    // The starts and ends of counting elements inside the run, in the order a walk over the
    // positions meets them: (step position, list order, element order, 0 start / 1 end).
    struct TEvent {
        int32_t at;
        int32_t list;
        int32_t element;
        int32_t end;
        int32_t kind;
    };
    std::vector<TEvent> events;
    const int32_t runEnd = p + runSourceLength;
    // Notes only kinds whose iterator has been acquired, so iterators have to be acquired before
    // the NextRun whose ranges they are to see.
    auto collect = [&](CCalculatedText* list, int32_t order, auto kindOf) {
        if (!list) return;
        TTextElemIter it(list);
        TTextElemRecord record;
        int32_t element = 0;
        while (it.NextValid(&record)) {
            ++element;
            const int32_t kind = kindOf(record.head.flags);
            if (kind < 0 || !iterators[kind]) continue;
            int32_t a = blocks->PosOfTP(record.head.range.start);
            int32_t b = blocks->PosOfTP(record.head.range.end);
            if (a > b) std::swap(a, b);
            if (a >= p && a < runEnd) events.push_back({a, order, element, 0, kind});
            // An end is filed under the element's last character, as the walk stops before runEnd.
            // In a run from 10 to 20, an element from 12 to 15 gives a start at 12 and an end at
            // 14; one from 5 to 12 gives only an end, at 11.
            if (b > p && b <= runEnd) events.push_back({b - 1, order, element, 1, kind});
        }
    };
    if (iterators[kWordRangeURLRefs] || iterators[kWordRangeXRefs])
        collect(contents->HyperLinks(false), 0, [](uint16_t flags) {
            return static_cast<int32_t>((flags & kElemSubKind) ? kWordRangeXRefs
                                                               : kWordRangeURLRefs);
        });
    if (iterators[kWordRangeNames] || iterators[kWordRangeIndexEntries])
        collect(contents->TextMarkers(false), 1, [](uint16_t flags) {
            return static_cast<int32_t>((flags & kElemSubKind) ? kWordRangeNames
                                                               : kWordRangeIndexEntries);
        });
    if (iterators[kWordRangeFormulas])
        collect(contents->Formulas(false), 2,
                [](uint16_t) { return static_cast<int32_t>(kWordRangeFormulas); });
    if (iterators[kWordRangeFloaters])
        collect(contents->FloatingObjects(false), 3,
                [](uint16_t) { return static_cast<int32_t>(kWordRangeFloaters); });
    // The keys leave no ties between different events, so the order is fixed although std::sort is
    // not stable; for an element of one character the start comes before the end.
    std::sort(events.begin(), events.end(), [](const TEvent& x, const TEvent& y) {
        return std::tie(x.at, x.list, x.element, x.end) < std::tie(y.at, y.list, y.element, y.end);
    });

    runOutputLength = 0;
    const bool notes = iterators[kWordRangeTextNotes] != nullptr;
    size_t next = 0;
    TBlockCursor cursor(blocks, p);
    // The choices here have to match those of GetCharacters: a character delivered there but not
    // counted here would be cut off by outputLeft.
    for (int32_t i = p; i < runEnd; ++i) {
        // Counted before the events, so an element that starts here begins after the soft hyphen.
        if (softHyphens && HyphenPointBefore(&cursor, i)) ++runOutputLength;
        for (; next < events.size() && events[next].at == i; ++next) {
            const TEvent& e = events[next];
            if (!e.end) {
                offsetMap.emplace_back(i, runOutputLength);
                runFlags[e.kind] = true;
            } else {
                // The character at i is not counted yet, hence the one added; a floating object's
                // anchor delivers nothing and adds none.
                offsetMap.emplace_back(i + 1, e.kind == kWordRangeFloaters ? runOutputLength
                                                                           : runOutputLength + 1);
            }
        }
        const char16_t c = cursor.NextChar();
        if (c == kAnchorChar) continue;
        if (c == kFootnoteReferenceChar) {
            if (!notes) continue;
            runFlags[kWordRangeTextNotes] = true;
            const uint32_t code = FootnoteAt(i);
            const int32_t length = code ? static_cast<int32_t>(FootnoteMarkerText(code).size()) : 0;
            offsetMap.emplace_back(i, runOutputLength);
            runOutputLength += length;
            // With a reference at 12, two characters already counted and the marker 10, the
            // entries are (12, 2) and (13, 4).
            offsetMap.emplace_back(i + 1, runOutputLength);
            continue;
        }
        ++runOutputLength;
    }
    outputLeft = runOutputLength;
    return true;
}

// The last entry at or before the position sets the base, and from there text and output are taken
// one to one: after the entry (13, 4), position 14 gives 5. Of entries with the same position the
// later wins. Positions outside the run give -1, and so does its end unless allowEnd is true.
int32_t XMivoWordTextAccessInterface::RunOffsetOf(int32_t a, bool allowEnd) const {
    const int32_t s = contents->TextBlocks()->PosOfTP(current);
    const int32_t e = s + runSourceLength;
    if (a < s || a > e || (a == e && !allowEnd)) return -1;
    int32_t q = s, o = 0;
    for (const auto& [source, offset] : offsetMap)
        if (source <= a) q = source, o = offset;
    return o + (a - q);
}

// For a run from 10 to 20: 12 to 15 gives 1, 12 to 25 gives 2, 5 to 25 gives 3, 5 to 15 gives 4,
// and 5 to 10 gives 5, as ends are exclusive.
int32_t XMivoWordTextAccessInterface::RunRelationOf(int32_t a, int32_t b) const {
    const int32_t s = contents->TextBlocks()->PosOfTP(current);
    const int32_t e = s + runSourceLength;
    if (a >= s) return b <= e ? 1 : 2;
    if (b > s) return b <= e ? 4 : 3;
    return 5;
}

bool XMivoWordTextAccessInterface::RunHasRanges() {
    for (int32_t k = 0; k < kWordRangeKinds; ++k)
        if (iterators[k] && runFlags[k]) return true;
    return false;
}

int32_t XMivoWordTextAccessInterface::WriteFootnoteMarker(int32_t position, char16_t* buffer,
                                                          int32_t avail) {
    const uint32_t code = FootnoteAt(position);
    if (!code) return 0;
    const std::u16string marker = FootnoteMarkerText(code);
    const int32_t length = static_cast<int32_t>(marker.size());
    // A marker too long for the buffer is split: with three characters and room for one, one is
    // written and two go to heldBack, which the next GetCharacters empties first. The room can be
    // zero when a soft hyphen has just taken the last place.
    if (length > avail) {
        const int32_t written = std::max(avail, 0);
        std::copy_n(marker.data(), written, buffer);
        heldBack.append(marker, static_cast<size_t>(written), std::u16string::npos);
        return written;
    }
    std::copy_n(marker.data(), length, buffer);
    return length;
}

// Resumes at readIndex, which counts text positions, not output. One position can yield several
// characters, so what does not fit is kept in heldBack rather than the position being read again.
int32_t XMivoWordTextAccessInterface::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer || most <= 0) return 0;
    int32_t n = 0;
    if (!heldBack.empty()) {
        n = std::min<int32_t>(most, static_cast<int32_t>(heldBack.size()));
        std::copy_n(heldBack.data(), n, buffer);
        heldBack.erase(0, static_cast<size_t>(n));
        if (!heldBack.empty()) return n;
    }
    if (readIndex >= runSourceLength) return n;
    int32_t space = std::min(outputLeft, most - n);
    CTextBlockList* blocks = contents->TextBlocks();
    const int32_t start = blocks->PosOfTP(current);
    const bool notes = iterators[kWordRangeTextNotes] != nullptr;
    TBlockCursor cursor(blocks, start + readIndex);
    while (space > 0 && readIndex < runSourceLength) {
        const int32_t at = start + readIndex;
        auto deliver = [&](char16_t c) {
            if (space > 0) {
                buffer[n++] = c;
                --space;
            } else {
                // Reached when a soft hyphen took the last place: with most = 1 the hyphen is
                // returned now and its character at the next call.
                heldBack.push_back(c);
            }
            --outputLeft;
        };
        if (softHyphens && HyphenPointBefore(&cursor, at)) deliver(kSoftHyphenChar);
        const char16_t c = cursor.NextChar();
        if (c == kFootnoteReferenceChar) {
            if (notes) {
                const int32_t k = WriteFootnoteMarker(at, buffer + n, space);
                n += k;
                space -= k;
                outputLeft -= k;
            }
        } else if (c != kAnchorChar) {
            deliver(c);
        }
        ++readIndex;
    }
    return n;
}

// NextRun takes the marker's length from here and GetCharacters its text, so both calls have to
// give the same result for a note.
std::u16string XMivoWordTextAccessInterface::FootnoteMarkerText(uint32_t code) {
    std::u16string out;
    CFootnotes* notes = contents->Footnotes(false);
    TTextElemRecord record;
    if (!notes || !notes->GetTextElem(code, &record)) return kNoMarker;
    const int16_t own = record.Data<int16_t>(kFootnoteMarkAt);
    int16_t index = own;
    // A mark of the note's own comes first; the module's string applies only under the flag, and
    // an index still at 0 means the plain number.
    if (own == 0 && (contents->TextFlags() & kTextFlagFootnoteMarks))
        index = contents->ModuleStringIndex();
    const int32_t number = ElementIndex(code);
    if (index != 0) {
        CWordModuleDocument* module = contents->WordModuleDocument();
        CStrList* strings = module ? module->StrList(false) : nullptr;
        if (strings && strings->ElementValid(index)) {
            CStr stored;
            strings->GetAt(index, &stored);
            out = stored.ToUTF16();
        }
        if (own == 0 && !out.empty()) {
            // A marker cycle: the element the footnote's number picks.
            std::vector<std::u16string> cycle(1);
            for (char16_t c : out)
                if (c == kMarkerCycleSeparator)
                    cycle.emplace_back();
                else
                    cycle.back().push_back(c);
            const auto count = static_cast<int32_t>(cycle.size());
            // For a,b,c and the number 5, (5 - 1) % 3 = 1 picks b. The list starts with one
            // element, so the divisor is at least 1.
            out = cycle[static_cast<size_t>((std::max(number, 1) - 1) % count)];
        }
    } else {
        const std::string digits = std::to_string(number);
        out.assign(digits.begin(), digits.end());
    }
    // Also catches an index with no valid string and an empty element of a cycle, such as the
    // middle one of a,,b.
    if (out.empty()) out = kNoMarker;
    return out;
}

XMivoWordRangeIterator* XMivoWordTextAccessInterface::MakeIterator(int32_t kind) {
    switch (kind) {
    case kWordRangeTextNotes:
        return new XMivoWordFootnoteRangeIterator(this, kind);
    case kWordRangeURLRefs:
        return new XMivoWordURLRefRangeIterator(this, kind);
    case kWordRangeXRefs:
        return new XMivoWordXRefRangeIterator(this, kind);
    case kWordRangeNames:
        return new XMivoWordNameRangeIterator(this, kind);
    case kWordRangeIndexEntries:
        return new XMivoWordIndexRangeIterator(this, kind);
    case kWordRangeFormulas:
        return new XMivoWordFormulaRangeIterator(this, kind);
    default:
        return new XMivoWordFloaterRangeIterator(this, kind);
    }
}

// Builds an iterator on the first request for its slot and hands the same one out afterwards, so
// callers who ask twice share it. An unknown kind or interface gives null.
ISorvexTextRangeIterator* XMivoWordTextAccessInterface::AcquireRangeIterator(const TGUID& kind,
                                                                             const TGUID& iid) {
    if (!(iid == IID_ISorvexTextRangeIterator)) return nullptr;
    const bool noteArea = (contents->TextFlags() & kTextFlagFootnoteArea) != 0;
    int32_t slot = -1;
    if (kind == kTextnotesRangeKind) {
        // All notes together and footnotes or endnotes alone share one slot, so an access serves
        // one way of asking; changing to the other throws.
        if (noteKind == kNoteKindFootnotes || noteKind == kNoteKindEndnotes)
            ThrowError(kStatusBadParameter);
        if (!iterators[kWordRangeTextNotes]) noteKind = kNoteKindAll;
        slot = kWordRangeTextNotes;
    } else if (kind == kFootnotesRangeKind || kind == kEndnotesRangeKind) {
        const bool endnotes = kind == kEndnotesRangeKind;
        // The flag decides which of the two kinds this text answers; asking for the other gives
        // null, not an error.
        if (noteArea != endnotes) return nullptr;
        if (noteKind == kNoteKindAll) ThrowError(kStatusBadParameter);
        if (!iterators[kWordRangeTextNotes])
            noteKind = endnotes ? kNoteKindEndnotes : kNoteKindFootnotes;
        slot = kWordRangeTextNotes;
    } else if (kind == kURLRefRangeKind) {
        slot = kWordRangeURLRefs;
    } else if (kind == kXRefRangeKind) {
        slot = kWordRangeXRefs;
    } else if (kind == kNameRangeKind) {
        slot = kWordRangeNames;
    } else if (kind == kIndexEntryRangeKind) {
        slot = kWordRangeIndexEntries;
    } else if (kind == kFormulaRangeKind) {
        slot = kWordRangeFormulas;
    } else if (kind == kFloatingObjectRangeKind) {
        slot = kWordRangeFloaters;
    } else {
        return nullptr;
    }
    if (!iterators[slot]) iterators[slot] = MakeIterator(slot);
    // The slot keeps the first reference until the destructor; the caller gets one of its own.
    iterators[slot]->AddRef();
    return iterators[slot];
}

int32_t XMivoWordTextAccessInterface::CurrentStyleRun() const {
    CStyleRunsList* runs = Runs();
    if (!runs || runs->Runs() == 0) return 0;
    TFoundRun found;
    runs->FindRun(current, &found);
    return found.run;
}

int16_t XMivoWordTextAccessInterface::RunLanguage() {
    const int32_t run = CurrentStyleRun();
    CCharStyle* style = run ? Runs()->RunCharStyle(run) : nullptr;
    return style ? static_cast<int16_t>(style->GetStyleInfo(0)->language) : 0;
}

// Gives an index that holds in the sheet the caller works with: for another document with a
// different sheet the style is transferred and the index there returned, otherwise this text's own
// index. Index 0 stands for no style: characters get the default, paragraphs stay at 0.
int32_t XMivoWordTextAccessInterface::HandOutStyle(int32_t index, CDocument* target,
                                                   bool paragraph) {
    auto* other = dynamic_cast<CMivoDocument*>(target);
    CTextStyles* into = other && other != contents->MivoDocument() ? other->TextStyles() : nullptr;
    if (into && into != textStyles) {
        if (index == 0) return paragraph ? 0 : into->DefaultCharStyle();
        return into->Transfer(textStyles, index, kStyleTransferPieceCopy, 0);
    }
    if (!textStyles) return 0;
    if (index == 0) return paragraph ? 0 : textStyles->DefaultCharStyle();
    textStyles->UseFreeAt(index, true);
    return index;
}

int32_t XMivoWordTextAccessInterface::AcquireCharStyle(CDocument* target) {
    const int32_t run = CurrentStyleRun();
    CCharStyle* style = run ? Runs()->RunCharStyle(run) : nullptr;
    return HandOutStyle(style ? style->Index() : 0, target, false);
}

int32_t XMivoWordTextAccessInterface::AcquireParaStyle(CDocument* target) {
    const int32_t run = CurrentStyleRun();
    CParaStyle* style = run ? Runs()->ParaStyleAt(run) : nullptr;
    return HandOutStyle(style ? style->Index() : 0, target, true);
}

IVLUnknown* CWordContents::AcquireTextAccessInterface(const TValue* rangeValue, const TGUID& iid) {
    if (!textBlocks) return nullptr;
    TSimpleTextSelection selection;
    // Only the pointers from ValueToTextRange are entered here; the body's ends belong to the text
    // and must not be freed, so their places stay 0.
    int32_t owned[2] = {};
    if (rangeValue) {
        TTextRangeInfo info;
        ValueToTextRange(rangeValue, &info, true, false);
        owned[0] = selection.start = info.start;
        owned[1] = selection.end = info.end;
    } else {
        selection.start = bodyRange.start;
        selection.end = bodyRange.end;
    }
    IVLUnknown* face = nullptr;
    try {
        auto* access = new XMivoWordTextAccessInterface(this, selection);
        face = access->AcquireInterface(iid);
        // Gives up the reference from construction, so the object lives on by the one
        // AcquireInterface gave out, or goes away when there was none.
        static_cast<ISorvexTextAccess*>(access)->Release();
    } catch (...) {
        for (int32_t tp : owned)
            if (tp) textBlocks->FreeTP(tp);
        throw;
    }
    // The text access keeps its own copies of where the range lies.
    for (int32_t tp : owned)
        if (tp) textBlocks->FreeTP(tp);
    return face;
}
