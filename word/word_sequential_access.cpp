// The word text's sequential text access: runs cut at references, anchors and formulas, their
// characters with replacement texts, and what a run holds besides its characters.
#include "word/word_sequential_access.h"

#include "calc/formula/formula_service.h"
#include "calc/calculator/calc_interface.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"

#include <algorithm>

TClass CWordTextAccess::sClass(kCWordTextAccessClassTag, kCTextAccessClassTag, 0,
                               &CWordTextAccess::RegisterClass);

namespace {

// Both constructors pass this result to the base class before they have checked the text, so a
// null text has to answer null here; the error comes later, from their own checks.
const CObject* RuntimeHomeOf(CWordContents* contents) {
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    return document ? document->RuntimeOnlyHome() : nullptr;
}

} // namespace

// The flag is set before anything is read, so PlusPlus makes no footnote runs and GetRunInfo
// answers false for them; a note's access therefore never opens another note's.
CWordTextAccess::CWordTextAccess(CWordContents* text, const TSimpleTextSelection& from)
    : CTextAccess(RuntimeHomeOf(text)), contents(text), notesExcluded(true) {
    Begin(from);
}

CWordTextAccess::CWordTextAccess(CWordContents* text, const TValue* selection)
    : CTextAccess(RuntimeHomeOf(text)), contents(text) {
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    if (!blocks) ThrowError(kStatusBadParameter);
    if (!selection) {
        const TTextRange body = contents->BodyRange();
        Begin({body.start, body.end});
        return;
    }
    TTextRangeInfo info;
    contents->ValueToTextRange(selection, &info, true, false);
    const TRangeInfoFree freed{blocks, &info};
    // Begin clones both ends, so the access no longer depends on info's pointers once the
    // constructor returns.
    Begin({info.start, info.end});
}

// Orders the ends by text position, so a selection made backwards reads forwards, and clones them;
// the caller's pointers stay the caller's. A zero pointer at either end throws
// kStatusBadParameter.
void CWordTextAccess::Begin(const TSimpleTextSelection& from) {
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    if (!blocks || !from.start || !from.end) ThrowError(kStatusBadParameter);
    CTPList* tps = blocks->TPList();
    int32_t a = from.start, b = from.end;
    if (blocks->PosOfTP(a) > blocks->PosOfTP(b)) std::swap(a, b);
    cursor = tps->CloneTP(a, kTPSourceFlags, 0);
    rangeEnd = tps->CloneTP(b, kTPSourceFlags, 0);
    rangeStart = tps->CloneTP(cursor, kTPSourceFlags, 0);
}

CWordTextAccess::~CWordTextAccess() {
    if (contents && contents->TextBlocks())
        for (int32_t* tp : {&cursor, &rangeEnd, &runStart, &rangeStart})
            Dispose(tp);
}

int32_t CWordTextAccess::Position(int32_t pointer) const {
    return contents->TextBlocks()->PosOfTP(pointer);
}

// Zeroing the field lets the same pointer be disposed of again without a second FreeTP, as happens
// to runStart at the end of the text and then in the destructor.
void CWordTextAccess::Dispose(int32_t* pointer) {
    if (*pointer) contents->TextBlocks()->FreeTP(*pointer);
    *pointer = 0;
}

bool CWordTextAccess::InfoSupported(uint32_t kind) {
    switch (kind) {
    case kTextRunFootnote:
        return !notesExcluded;
    case kTextRunFloatingObject:
    case kTextRunFormula:
    case kTextRunStyles:
        return true;
    default:
        return false;
    }
}

// Starts with all that remains of the range and cuts it shorter at the style run's end, at a
// formula's edge and at special characters. At the end of the range it returns false with runStart
// at zero, and GetCharacters then delivers nothing.
bool CWordTextAccess::PlusPlus(TTextRunDesc* desc) {
    Dispose(&runStart);
    runLength = 0;
    runKind = kTextRunPlain;
    CTextBlockList* blocks = contents->TextBlocks();
    const int32_t a = Position(cursor), b = Position(rangeEnd);
    readShift = 0;
    pending = 0;
    if (a >= b) return false;
    // The style run that holds the cursor bounds the run.
    int32_t len = b - a;
    int32_t styleRun = 0;
    if (CStyleRunsList* runs = contents->StyleRuns(); runs && runs->Runs() > 0) {
        TFoundRun found;
        runs->FindRun(cursor, &found);
        styleRun = found.run;
        if (found.rest > 0) len = std::min(len, found.rest);
    }
    // Taken before the cursor moves on: runStart keeps the run's beginning while the cursor
    // becomes the next run's.
    runStart = blocks->TPList()->CloneTP(cursor, kTPSourceFlags, 0);
    const bool footnotes = !notesExcluded && Wants(kTextRunFootnote);
    const bool anchors = Wants(kTextRunFloatingObject);
    bool inFormula = false;
    if (Wants(kTextRunFormula)) {
        CFormulas* formulas = contents->Formulas(false);
        TTextElemRecord record;
        if (formulas && formulas->FindFirstTextElem(TTextRange{cursor, rangeEnd, 0}, &record)) {
            int32_t fs = Position(record.head.range.start), fe = Position(record.head.range.end);
            if (fs > fe) std::swap(fs, fe);
            // Both stretches are half-open. With a = 10, len = 20 and a formula from 15 to 18,
            // this call gives 10 to 15, and the next one starts in the formula and gives 15 to 18.
            // A formula that outlasts the style run comes in several runs.
            if (fs < a + len && fe > a) {
                if (a < fs) {
                    len = fs - a;
                } else {
                    inFormula = true;
                    if (fe < a + len) len = fe - a;
                }
            }
        }
    }
    if (footnotes || anchors) {
        // Hides the member cursor inside this block; the MoveTP further down moves the member.
        TBlockCursor cursor(blocks, a);
        for (int32_t i = 0; i < len; ++i) {
            const char16_t c = cursor.NextChar();
            const bool special =
                (footnotes && c == kFootnoteReferenceChar) || (anchors && c == kAnchorChar);
            if (!special) continue;
            // Text before a special character is delivered first; the character then stands at
            // index 0 on the next call and becomes a run of one.
            if (i > 0) {
                len = i;
            } else {
                len = 1;
                runKind = c == kFootnoteReferenceChar ? kTextRunFootnote : kTextRunFloatingObject;
            }
            break;
        }
    }
    len = std::min(len, b - a);
    runLength = len;
    blocks->TPList()->MoveTP(cursor, len);
    // A footnote reference or an anchor inside a formula keeps its own kind.
    if (runKind == kTextRunPlain && inFormula) runKind = kTextRunFormula;
    if (desc) {
        desc->kind = runKind;
        desc->encoding = kTextAccessUnicode;
        CCharStyle* style = styleRun ? contents->StyleRuns()->RunCharStyle(styleRun) : nullptr;
        desc->language = style ? static_cast<int16_t>(style->GetStyleInfo(0)->language) : 0;
        desc->length = len;
    }
    return true;
}

void CWordTextAccess::Reset() {
    CTPList* tps = contents->TextBlocks()->TPList();
    Dispose(&cursor);
    cursor = tps->CloneTP(rangeStart, kTPSourceFlags, 0);
}

bool CWordTextAccess::More() {
    return Position(cursor) < Position(rangeEnd);
}

int32_t CWordTextAccess::ProgressUnitsRemaining() {
    return Position(rangeEnd) - Position(cursor);
}

const std::u16string& CWordTextAccess::Replacement(char16_t c) {
    const bool anchor = c == kAnchorChar;
    bool& read = anchor ? anchorRead : footnoteRead;
    std::u16string& text = anchor ? anchorText : footnoteText;
    if (!read) {
        // Set before the string is fetched, so a missing string is asked for only once and the
        // replacement then stays empty.
        read = true;
        TempRef<CStr> s(ResGetString(kStrListWordTexts,
                                     anchor ? kStrAnchorReplacement : kStrFootnoteReplacement,
                                     nullptr, nullptr));
        if (s) text = s->ToUTF16();
    }
    return text;
}

// Offsets count delivered characters; readShift turns them into text offsets. With AxB, where x is
// an anchor with a replacement of three characters, a first call delivers A and two of the three,
// leaving readShift and pending at 1. Offset 3 then gives d = 2: the rest of the replacement comes
// first and B follows. Each call must therefore go on from where the last one ended.
int32_t CWordTextAccess::GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) {
    if (!runStart || !buffer) return 0;
    const int32_t d = offset - readShift;
    if (d < 0 || d > runLength) return 0;
    // Replacements not yet met are not counted, so a call can return fewer than max with
    // characters still to come.
    int32_t n = runLength - d;
    if (pending > 0) n += pending;
    n = std::min(n, max);
    if (n <= 0) return 0;
    const int32_t sourceEnd = Position(runStart) + runLength;
    TBlockCursor cursor(contents->TextBlocks(), Position(runStart) + d);
    int32_t at = Position(runStart) + d;
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (pending <= 0) {
            // A run read to its end delivers nothing more, even when the caller's offset
            // said otherwise.
            if (at >= sourceEnd) break;
            const char16_t c = cursor.NextChar();
            ++at;
            // The run's kind is not asked, so a run that consists of one anchor or reference
            // delivers the replacement text as well.
            if (c == kAnchorChar || c == kFootnoteReferenceChar) {
                replacement = Replacement(c);
                pending = static_cast<int32_t>(replacement.size());
                // The replaced character itself delivers nothing: minus one here and plus one for
                // each replacement character make a net shift of the replacement's length less
                // one.
                readShift -= 1;
                replacementIndex = 0;
            } else {
                buffer[count++] = c;
                pending = 0;
            }
        }
        if (pending-- > 0) {
            readShift += 1;
            buffer[count++] = replacement[static_cast<size_t>(replacementIndex++)];
        }
    }
    if (pending < 0) pending = 0;
    return count;
}

// A null info only asks whether the kind can be answered: styles say yes while there is a run,
// footnotes yes unless excluded, the other two no.
bool CWordTextAccess::GetRunInfo(uint32_t kind, void* info) {
    switch (kind) {
    case kTextRunStyles: {
        if (!runStart) return false;
        if (!info) return true;
        auto* out = static_cast<TStylesRunInfo*>(info);
        out->charStyle = out->paraStyle = 0;
        out->textStyles = contents->TextStyles();
        if (CStyleRunsList* runs = contents->StyleRuns(); runs && runs->Runs() > 0) {
            TFoundRun found;
            runs->FindRun(runStart, &found);
            if (found.run > 0) {
                out->charStyle = runs->RunAt(found.run).style;
                if (CParaStyle* para = runs->ParaStyleAt(found.run))
                    out->paraStyle = static_cast<int16_t>(para->Index());
            }
        }
        return true;
    }
    case kTextRunFootnote:
        if (notesExcluded) return false;
        return !info || FootnoteInfo(static_cast<TFootnoteRunInfo*>(info));
    case kTextRunFloatingObject:
        return info && FloatingObjectInfo(static_cast<TFloatingObjectRunInfo*>(info));
    case kTextRunFormula:
        return info && FormulaInfo(static_cast<TFormulaRunInfo*>(info));
    default:
        return false;
    }
}

bool CWordTextAccess::FootnoteInfo(TFootnoteRunInfo* info) {
    info->present = true;
    info->requested = true;
    info->access = nullptr;
    if (!runStart) return true;
    CTextBlockList* blocks = contents->TextBlocks();
    int32_t after = blocks->TPList()->CloneTP(runStart, kTPSourceFlags, 0);
    // One character on, so that the search for the last footnote before this pointer can find the
    // reference at the run's start.
    blocks->TPList()->MoveTP(after, 1);
    TTextElemRecord note;
    const bool found = contents->LastFootnoteBefore(after, &note);
    blocks->FreeTP(after);
    // Only the footnote whose reference is the run's own character.
    if (!found || Position(note.head.range.start) != Position(runStart)) return true;
    const TSimpleTextSelection own{note.Data<int32_t>(kFootnoteTextAt),
                                   note.Data<int32_t>(kFootnoteTextAt + 4)};
    // Begin would throw on a zero pointer, so a note without both ends leaves access null.
    // Otherwise the new access is handed over through info, and nothing here releases it.
    if (own.start && own.end) info->access = new CWordTextAccess(contents, own);
    return true;
}

bool CWordTextAccess::FloatingObjectInfo(TFloatingObjectRunInfo* info) {
    if (!runStart) return false;
    // The component comes from the element's tenant.
    TToken token;
    TTextElemRecord record;
    if (!contents->FloatingComponentAt(Position(runStart), &token, &record)) return false;
    info->component.Set(&token, true);
    info->width = record.Data<int32_t>(kFloatingSizeAt);
    info->height = record.Data<int32_t>(kFloatingSizeAt + 4);
    info->lineStyle = record.Data<int16_t>(kFloatingLineAt);
    info->fillStyle = record.Data<int16_t>(kFloatingFillAt);
    return true;
}

bool CWordTextAccess::FormulaInfo(TFormulaRunInfo* info) {
    info->source = CStr();
    info->startsFormula = info->endsFormula = false;
    CFormulas* formulas = contents->Formulas(false);
    if (!formulas || !runStart) return false;
    CTextBlockList* blocks = contents->TextBlocks();
    const int32_t at = Position(runStart);
    // The search range is the run's first character alone. Its two pointers are made here and
    // freed before the result is looked at, so both outcomes release them.
    const TTextRange first{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + 1, kTPAfter), 0};
    TTextElemRecord record;
    const bool found = formulas->FindFirstTextElem(first, &record) != 0;
    blocks->FreeTP(first.start);
    blocks->FreeTP(first.end);
    if (!found) return false;
    int32_t fs = Position(record.head.range.start), fe = Position(record.head.range.end);
    if (fs > fe) std::swap(fs, fe);
    CObject* service = CMivoService::LookupService(kServiceCalculator);
    const uint32_t number = static_cast<uint32_t>(record.Data<int32_t>(kFormulaNumberAt));
    // Without a calculator or a number the source stays empty, yet the two flags are filled in and
    // the answer is true.
    if (service && number) {
        auto* text = new CStr;
        try {
            TMessage m(kMsgGetFormulaText, this);
            m.AppendMessage(1, kElemDirectObject, kEncode32, kTypeFormulaIndex, number);
            m.AppendMessage(1, kElemFormulaOwner, kEncodeObject, static_cast<CObject*>(contents),
                            kCObjectClassTag);
            m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(text),
                            kCStrClassTag);
            m.AppendMessage(1, kElemR1C1, kEncode32, kTypeBoolean, uint32_t{1});
            if (static_cast<int32_t>(service->Message(&m)) >= 0) info->source = *text;
        } catch (CException* e) {
            // A formula whose text cannot be had reads as an empty one.
            e->Release();
            info->source = CStr();
        }
        text->Release();
    }
    // A formula from 15 to 18 cut at 16 by a style change gives two runs: the first only starts
    // it, the second, at 16 with length 2, only ends it.
    info->startsFormula = fs == at;
    info->endsFormula = fe == at + runLength;
    return true;
}
