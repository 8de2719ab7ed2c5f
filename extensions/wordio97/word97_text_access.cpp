// Pulling a Word 97 story block by block, and the note ranges of the main text.
#include "extensions/wordio97/word97_text_access.h"

#include "core/kernel/exception.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_page_layout.h"
#include "extensions/wordio97/word97_tables.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "calc/format/format_list.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/word_text_access.h"

#include <algorithm>

namespace Word97 {

namespace {

// A run is read in pieces of at most this many CPs, so that a story without paragraph pages
// costs no more per block than one with them.
constexpr int32_t kMostCpsPerRead = 4096;

// In a field the separator may be missing: begin, code, separator, result, end, or just begin,
// code, end. PlaceField handles both shapes.
constexpr char16_t kFieldBegin = 19;
constexpr char16_t kFieldSeparator = 20;
constexpr char16_t kFieldEnd = 21;
constexpr char16_t kNoteReference = 2;
constexpr char16_t kParagraphEnd = 13;
constexpr char16_t kOptionalHyphen = 31;
constexpr char16_t kSpecialSymbol = 40;
constexpr char16_t kNonBreakingHyphen = 0x2011;

// These codes stand for objects only in runs with the kChpSpec flag. Without it, 7 is a cell or
// row mark and 1 and 8 are ignored.
constexpr char16_t kPictureChar = 1;
constexpr char16_t kHandAnnotationChar = 7;
constexpr char16_t kDrawnObjectChar = 8;
constexpr char16_t kSectionNumberChar = 12;
// Half a point in 16.16, so dividing a 16.16 height by it gives half points: 12 points are
// 0xC0000, and 0xC0000 / 0x8000 = 24.
constexpr int32_t kHalfPointFixed = 0x8000;

// The special characters that stand for a page, a date, a time or a section number: their
// placeholder, the formula that computes them and the picture that formats its value.
struct TSpecialChar {
    char16_t code;
    const char16_t* placeholder;
    // Handed to the formula iterator, if one was asked for; otherwise the placeholder alone stays
    // as text.
    const char16_t* formula;
    // Goes into formatPicture, from which AcquireCharStyle makes a value format; an empty picture
    // sets no format.
    const char16_t* picture;
};
constexpr const char16_t* kNow = u"NOW()";
// The section number has a row so that FindSpecial recognises its code; its strings stay empty
// because PlaceSpecial writes the number itself.
constexpr TSpecialChar kSpecialChars[] = {
    {0, u"{PAGENUMBER}", u"VLPAGE()", u""},
    {10, u"{DATE}", kNow, u"SYSABBRDATE"},
    {11, u"{TIME}", kNow, u"SYSLONGTIME"},
    {kSectionNumberChar, u"", u"", u""},
    {14, u"{DAY}", kNow, u"DDD"},
    {15, u"{DAY}", kNow, u"DDDD"},
    {16, u"{DAY}", kNow, u"DD"},
    {22, u"{HOUR}", kNow, u"h"},
    {23, u"{HOUR}", kNow, u"hh"},
    {24, u"{MINUTE}", kNow, u"m"},
    {25, u"{MINUTE}", kNow, u"mm"},
    {26, u"{SECOND}", kNow, u"s"},
    {27, u"{AM/PM}", kNow, u""},
    {28, u"{TIME}", kNow, u"SYSLONGTIME"},
    {29, u"{DATE}", kNow, u"D'. 'MMMM' 'YYYY"},
    {30, u"{DATE}", kNow, u"SYSSHORTDATE"},
    {31, u"{NEXT PAGENUMBER}", u"VLPAGE()+1", u""},
    {33, u"{MONTH}", kNow, u"MM"},
    {34, u"{YEAR}", kNow, u"YYYY"},
    {35, u"{YEAR}", kNow, u"YY"},
    {36, u"{MONTH}", kNow, u"MMM"},
    {37, u"{MONTH}", kNow, u"MMMM"},
    {38, u"{TIME}", kNow, u"SYSSHORTTIME"},
    {39, u"{DATE}", kNow, u"SYSLONGDATE"},
};

// Gives null for a code not in the table. FillBlock makes this test before it calls PlaceSpecial,
// which uses the entry without testing again.
const TSpecialChar* FindSpecial(char16_t c) {
    for (const TSpecialChar& s : kSpecialChars)
        if (s.code == c) return &s;
    return nullptr;
}

// Codes that give no text in a run without the special flag. Codes 2 to 4 are missing here because
// FillBlock deals with them earlier, whatever the flag.
bool IsPlainIgnored(char16_t c) {
    return c == 0 || c == 1 || c == 5 || c == 6 || c == 8 || c == 10 || (c >= 15 && c <= 18) ||
           (c >= 22 && c <= 29);
}

// Digits are put in front one by one, so 305 grows as 5, 05, 305. The loop tests at its end so
// that zero still gives one digit.
std::u16string Decimal(int32_t n) {
    std::u16string out;
    do {
        out.insert(out.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n > 0);
    return out;
}

// Letter numbers run a .. z, then aa .. zz and so on; past this many letters a number shows
// its digits, so that a mark stays short.
constexpr int32_t kMostNoteLetters = 4;
constexpr int32_t kLettersInAlphabet = 26;
constexpr int kRomanRoom = 48;

// A note's number in the format of its kind.
std::u16string NoteNumberText(int32_t n, uint8_t format) {
    switch (format) {
    case kNoteFormatUpperRoman:
    case kNoteFormatLowerRoman: {
        char roman[kRomanRoom];
        const int length = TArithmetic::Arabic2MCMLX(n, roman, format == kNoteFormatLowerRoman);
        return std::u16string(roman, roman + length);
    }
    case kNoteFormatUpperLetter:
    case kNoteFormatLowerLetter: {
        // The number of equal letters: 28 gives 27 / 26 + 1 = 2 and the letter at 27 % 26 = 1, so
        // "bb". 104 is "zzzz"; 105 would need five letters and leaves the switch for digits, as do
        // numbers below 1.
        const int32_t repeats = (n - 1) / kLettersInAlphabet + 1;
        if (n < 1 || repeats > kMostNoteLetters) break;
        const char16_t first = format == kNoteFormatUpperLetter ? u'A' : u'a';
        return std::u16string(size_t(repeats), char16_t(first + (n - 1) % kLettersInAlphabet));
    }
    default:
        break;
    }
    return Decimal(n);
}

} // namespace

// Negative starts and lengths become zero, so the position arithmetic begins from a valid, perhaps
// empty, span. The reference taken on the reader is held until the destructor.
XWord97TextAccess::XWord97TextAccess(TWord97HeaderHandler* r, int k, int32_t s, int32_t l)
    : reader(r), kind(k), start(std::max(s, 0)), length(std::max(l, 0)) {
    reader->AddRef();
    block.reserve(kBlockBufferStart);
}

// Drops the access's own reference on each iterator that was made; the reader goes last, since the
// iterators work through this access and its reader.
XWord97TextAccess::~XWord97TextAccess() {
    if (notes) notes->Release();
    if (formulas) formulas->Release();
    if (floaters) floaters->Release();
    if (indexEntries) indexEntries->Release();
    reader->Release();
}

// Iterators are made on first request, and the pointer kept here also steers the reading: without
// `formulas` field code is dropped, without `floaters` tables are read as text. An iterator has to
// be asked for before the blocks whose ranges it should hold are read. The access keeps one
// reference and the caller gets another; an unknown kind or interface gives null.
ISorvexTextRangeIterator* XWord97TextAccess::AcquireRangeIterator(const TGUID& rangeKind,
                                                                  const TGUID& iid) {
    if (iid != IID_ISorvexTextRangeIterator) return nullptr;
    ISorvexTextRangeIterator* answer = nullptr;
    if (rangeKind == kTextnotesRangeKind && kind == kStoryMain) {
        if (!notes) notes = new XWord97FootnoteRangeIterator(this);
        answer = notes;
    } else if (rangeKind == kFormulaRangeKind) {
        if (!formulas) formulas = new XWord97FormulaRangeIterator(this);
        answer = formulas;
    } else if (rangeKind == kFloatingObjectRangeKind) {
        if (!floaters) floaters = new XWord97FloatingObjectRangeIterator(this);
        answer = floaters;
    } else if (rangeKind == kIndexEntryRangeKind) {
        if (!indexEntries) indexEntries = new XWord97IndexRangeIterator(this);
        answer = indexEntries;
    }
    if (answer) answer->AddRef();
    return answer;
}

// Counted from the start of the current block, so the block being delivered still counts as
// remaining.
int32_t XWord97TextAccess::ProgressUnitsRemaining() {
    return std::max(length - blockStart, 0);
}

// Drains the current block over as many calls as the buffer needs, with readIndex keeping the
// place, and returns 0 once the block is used up. No terminator is written; an optional hyphen
// that is not wanted is passed over without using room in the buffer.
int32_t XWord97TextAccess::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer || most <= 0) return 0;
    int32_t copied = 0;
    while (readIndex < block.size() && copied < most) {
        const char16_t c = block[readIndex++];
        if (c == kOptionalHyphen && !keepOptionalHyphens) continue;
        buffer[copied++] = c;
    }
    return copied;
}

// The general text has no notes to match; the main text overrides this with a search by CP.
bool XWord97TextAccess::PlaceNoteReference(int32_t, bool* found) {
    *found = false;
    return false;
}

// Builds a run's properties in layers, later ones overriding earlier ones: the style, the run's
// own exceptions, then the piece's modifier in a complex file. The order matters, as each step
// works on what the one before it left.
void LoadRunProperties(TWord97HeaderHandler* reader, const TWordRun& run, CWordParagraphStyle* para,
                       CWordCharacterStyle* chars, uint16_t* istd) {
    CWordStyleSheet* sheet = reader->StyleSheet();
    // A run without paragraph properties of its own leaves `para` and `istd` as the previous run
    // set them, so the caller must pass the same objects from run to run.
    if (run.hasPapx) {
        para->props.Reset();
        *istd = run.istd < kIstdLimit ? run.istd : 0;
        if (sheet) sheet->GetParaRecord(*istd, para->props);
        para->ApplySprms(uint16_t(run.papx.size()), run.papx.data(), nullptr);
        reader->ApplySectionProperties(run, *para);
        reader->NoteColumns(para->props.sep);
        if (reader->Complex()) reader->ApplyPieceModifier(run.piece, *para);
    }
    // Character properties, unlike the paragraph's, start afresh from the paragraph style for each
    // run.
    chars->current.Reset();
    if (sheet) sheet->GetCharRecord(*istd, chars->current);
    // Copied before the run's own exceptions are applied, so `reference` holds what the style
    // alone gives.
    chars->reference = chars->current;
    chars->ApplySprms(uint16_t(run.chpx.size()), run.chpx.data(), nullptr);
    if (reader->Complex()) reader->ApplyPieceModifier(run.piece, *chars);
}

void XWord97TextAccess::LoadProperties(const TWordRun& run) {
    LoadRunProperties(reader, run, &para, &chars, &istd);
}

// Moves the position back to the start of the span. The block, the read index and the pending
// flags need no clearing here, as NextRun does that before it reads.
void XWord97TextAccess::Reset() {
    blockStart = nextPosition = 0;
    paragraphStartPending = true;
    entriesAhead.clear();
}

// Moves to the next block that has text and returns true, or false at the end of the span. Runs
// that deliver nothing are passed over inside the loop. blockStart and nextPosition count from the
// start of the span, FindRun takes a CP within the story, and run.cp counts from the start of the
// whole text, hence the different sums below.
bool XWord97TextAccess::NextRun() {
    readIndex = 0;
    notePending = formulaPending = floatingPending = indexPending = false;
    const int32_t storyStart = reader->StoryStart(kind);
    for (;;) {
        blockStart = nextPosition;
        block.clear();
        // Entries after the last character have no block to stand at.
        if (blockStart >= length) return false;
        TWordRun run;
        if (!FindRun(start + blockStart, run)) return false;
        // The exclusive end of the span; where ClipsFinalMark says so, the last CP is left out of
        // the delivered text.
        const int32_t last = storyStart + start + length - (ClipsFinalMark() ? 1 : 0);
        if (run.cp >= last) return false;
        // A run of 10000 CPs is read as 4096, 4096 and 1808 unless FillBlock stops sooner.
        run.end = std::min({run.end, last, run.cp + kMostCpsPerRead});
        firstBlockOfParagraph = paragraphStartPending;
        paragraphStartPending = false;
        if (firstBlockOfParagraph) ScanLineHeight(start + blockStart);
        LoadProperties(run);
        const bool hidden = (chars.current.flags0 & kChpVanish) != 0;
        if (kind == kStoryMain || kind == kStoryHeaders) {
            // bkc survives only on the run that follows one ending a section; the other runs of
            // the section have it zeroed, so they do not repeat the break.
            if (!lastRunEndedSection) para.props.sep.bkc = 0;
            lastRunEndedSection = run.sectionEnds;
        }
        if (hidden && DropsHidden()) {
            // Index entries are hidden text as a rule: they are kept all the same.
            if (indexEntries) KeepHiddenIndexEntries(run);
            nextPosition += run.end - run.cp;
            // The dropped run hands its paragraph start on, so the first visible run after it
            // still counts as the first of the paragraph.
            paragraphStartPending = firstBlockOfParagraph;
            continue;
        }
        // Needs the floating object iterator, for without it nobody could fetch the table. When
        // TableLength gives 0 the cells are read as ordinary text below.
        if (floaters && para.props.pap.fInTable && MakesTables()) {
            // A table is one floating object over all of its rows.
            const int32_t tableLength =
                TableLength(reader, kind, start + blockStart, start + length);
            if (tableLength > 0) {
                TWord97Object table;
                table.type = kObjectTable;
                // A table has no shape id, so its length in CPs travels here; with kind and
                // textStart it says which span to read when the object is made.
                table.id = uint32_t(tableLength);
                table.kind = kind;
                table.textStart = start + blockStart;
                // The object stands at this one space, and the paragraph end added below gives it
                // a paragraph of its own.
                block.assign(1, u' ');
                floaters->Place(table);
                floatingPending = true;
                block.push_back(kParagraphEnd);
                paragraphStartPending = true;
                nextPosition += tableLength;
                return true;
            }
        }
        const std::u16string text =
            reader->ReadRunText(run.fc, run.end - run.cp, run.wide, chars.current.ftcAscii);
        // At least one CP is used up even when no text came back, or the loop would stand still. A
        // converted field can use up more than the run, since its end may lie in a later one.
        const int32_t consumed = std::max(FillBlock(run, text), 1);
        nextPosition += consumed;
        // A note with its own mark has ordinary text as its reference, so it is found by the
        // block's CP and not by a special character in the text.
        if (!notePending && notes && !block.empty()) PlaceMarkedNote(run.cp);
        if (block.empty()) {
            lineAtLeast = 0;
            continue;
        }
        // A single character whose ysr is 1 to 6 gets an optional hyphen behind it. Formula blocks
        // are left alone because their length was already given to the iterator.
        if (keepOptionalHyphens && !formulaPending && block.size() == 1 && chars.current.ysr >= 1 &&
            chars.current.ysr <= 6)
            block.push_back(kOptionalHyphen);
        // Reached only by a block that delivers text, so dropped hidden runs and empty blocks do
        // not supply the section's properties.
        if (TakesSection() && !reader->SectionTaken()) {
            reader->TakeSectionProperties(para.props.sep);
        }
        // Entries gathered from blocks that delivered nothing have waited in entriesAhead through
        // the turns of the loop; they are placed at the start of this block.
        if (indexEntries && !entriesAhead.empty()) {
            for (const auto& [fieldCp, entry] : entriesAhead)
                indexEntries->Place(fieldCp, entry);
            indexPending = true;
        }
        entriesAhead.clear();
        return true;
    }
}

// Turns a run's text into the block and returns how many CPs it used. Returning i leaves the
// character at i to open the next block, returning i + 1 takes it as well. For "ab", a picture,
// "cd" the calls use 2, 1 and 2 CPs, so the picture gets a block to itself.
int32_t XWord97TextAccess::FillBlock(const TWordRun& run, const std::u16string& text) {
    const bool special = (chars.current.flags1 & kChpSpec) != 0;
    TPX::IUCS2Mapper* mapper = reader->SymbolMapper(chars.current.ftcAscii);
    const bool inNoteStory = kind == kStoryFootnotes || kind == kStoryEndnotes;
    const int32_t n = int32_t(text.size());
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text[size_t(i)];
        if (c == kFieldBegin) {
            pendingOleId = 0;
            // PlaceField takes the run's first CP as the place of the begin mark, so the mark must
            // open the run, even when nothing before it gave text.
            if (i > 0) return i;
            return PlaceField(run.cp);
        }
        if (c == kFieldSeparator) {
            // The separator of an embedded object's field carries the object's id in fcPic. It is
            // kept for the picture character in the field's result and dropped at the field's end.
            if (chars.current.flags1 & kChpOle2) pendingOleId = chars.current.fcPic;
            continue;
        }
        if (c == kFieldEnd) {
            pendingOleId = 0;
            continue;
        }
        // The special flag widens the range to 41, so that codes 33 to 41, printable elsewhere,
        // are treated as placeholders and symbols.
        const bool control = c < 32 || (special && c < 42);
        if (!control) {
            // A replacement character becomes U+F8FF without going through the font's symbol
            // mapper.
            block.push_back(c == 0xFFFD ? char16_t(0xF8FF)
                                        : TWord97HeaderHandler::MapSymbol(mapper, c));
            continue;
        }
        if (c >= 2 && c <= 4) {
            // In a note's own story these codes repeat the note's mark, which is shown with the
            // note already.
            if (inNoteStory) continue;
            if (c != kNoteReference) {
                block.push_back(u' ');
                continue;
            }
            if (i > 0 && !block.empty()) return i;
            bool found = false;
            if (PlaceNoteReference(run.cp + i, &found)) return i + 1;
            // Without a notes iterator a reference gives nothing; with one, a reference in the
            // main text that matches no note leaves a space.
            if (!found && kind == kStoryMain && !notes) continue;
            if (!found && kind == kStoryMain) block.push_back(u' ');
            continue;
        }
        if (special && (c == kPictureChar || c == kHandAnnotationChar || c == kDrawnObjectChar)) {
            // Objects stand alone in their block; one that cannot be found gives nothing.
            if (i > 0 && !block.empty()) return i;
            PlaceObject(run.cp + i, c);
            return i + 1;
        }
        // Tested before the switch because the flag changes the meaning of a code: 12 is a section
        // number here and a break there, 30 a date or a non-breaking hyphen, 31 the next page
        // number or an optional hyphen.
        if (special && FindSpecial(c)) {
            if (i > 0 && !block.empty()) return i;
            PlaceSpecial(run.cp + i, c);
            return i + 1;
        }
        if (special && (c == 5 || c == 6 || c == 17 || c == 18 || c == 41)) continue;
        if (!special && IsPlainIgnored(c)) continue;
        switch (c) {
        case 9:
            block.push_back(9);
            break;
        case 11:
            block.push_back(11);
            break;
        case 7:
            if (para.props.pap.fInTable) {
                // Cell marks become tabs and the row's closing mark ends the paragraph, so a row
                // with cells a and b reads as a, tab, b, tab, paragraph end.
                block.push_back(para.props.pap.fTtp ? kParagraphEnd : char16_t(9));
                if (para.props.pap.fTtp) {
                    paragraphStartPending = true;
                    return i + 1;
                }
            }
            break;
        case 12:
            // A section break that opens a paragraph, where the section ends inside the run,
            // is the break alone and delivers nothing.
            if (run.sectionEnds && !run.sectionEndsAtEnd && firstBlockOfParagraph && i == 0) {
                paragraphStartPending = true;
                return i + 1;
            }
            [[fallthrough]];
        case 13:
        case 14:
            block.push_back(kParagraphEnd);
            paragraphStartPending = true;
            return i + 1;
        case 30:
            block.push_back(kNonBreakingHyphen);
            break;
        case kOptionalHyphen:
            if (keepOptionalHyphens) block.push_back(kOptionalHyphen);
            break;
        case 32:
            block.push_back(u' ');
            break;
        case kSpecialSymbol:
            // A symbol stands in a block of its own, in its own font.
            if (!block.empty()) return i;
            if (chars.current.xchSym) {
                // The run's font is changed in chars.current itself, so that AcquireCharStyle
                // gives this block the symbol's font; the next LoadProperties sets it back. A
                // symbol code of zero gives no text.
                chars.current.ftcAscii = chars.current.ftcSym;
                block.push_back(TWord97HeaderHandler::MapSymbol(
                    reader->SymbolMapper(chars.current.ftcSym), chars.current.xchSym));
            }
            return i + 1;
        default:
            break;
        }
    }
    return n;
}

// Looks ahead to the paragraph's end for its least line height and its tallest visible character
// or object, which WantsSingleLineSpacing compares later. LoadProperties overwrites the current
// run's state on the way, so that state is saved first and put back at the end.
void XWord97TextAccess::ScanLineHeight(int32_t storyCp) {
    lineAtLeast = 0;
    largestHeight = 0;
    const TWordParaProps savedPara = para.props;
    const TWordCharProps savedChars = chars.current, savedReference = chars.reference;
    const uint16_t savedIstd = istd;
    const int32_t storyStart = reader->StoryStart(kind);
    const int32_t last = storyStart + start + length;
    TWordRun run;
    while (FindRun(storyCp, run) && run.cp < last) {
        LoadProperties(run);
        const TWordPap& pap = para.props.pap;
        // A table that becomes an object is no line of this text.
        if (pap.fInTable && floaters && MakesTables()) break;
        if (!pap.fMultLinespace) {
            // A positive dyaLine is a least height in twips. Zero or a negative value sets no
            // least height, so there is nothing to compare and the scan ends.
            if (pap.dyaLine <= 0) {
                lineAtLeast = 0;
                break;
            }
            lineAtLeast = pap.dyaLine;
        }
        const int32_t end = std::min({run.end, last, run.cp + kMostCpsPerRead});
        const std::u16string text = reader->ReadText(run.fc, end - run.cp, run.wide);
        if (!(chars.current.flags0 & kChpVanish)) {
            largestHeight = std::max(largestHeight, chars.current.hps);
            if (chars.current.flags1 & kChpSpec) {
                // Pictures and shapes raise the line as characters do, in half points.
                for (size_t i = 0; i < text.size(); ++i) {
                    if (text[i] != kPictureChar && text[i] != kDrawnObjectChar) continue;
                    const int32_t height =
                        ObjectHeight(*reader, kind, text[i], run.cp + int32_t(i),
                                     chars.current.fcPic, chars.current.flags1 & kChpOle2);
                    // A picture 36 points high is 0x240000 / 0x8000 = 72 half points. The clamp
                    // keeps the largest height so far as its lower bound and stops at what 16 bits
                    // hold.
                    largestHeight = uint16_t(
                        std::clamp<int32_t>(height / kHalfPointFixed, largestHeight, 0xFFFF));
                }
            }
        }
        if (text.find(kParagraphEnd) != std::u16string::npos) break;
        storyCp += end - run.cp;
    }
    para.props = savedPara;
    chars.current = savedChars;
    chars.reference = savedReference;
    istd = savedIstd;
}

// Style information is refused when neither character nor paragraph styles were asked for; other
// interfaces go to the base class.
IVLUnknown* XWord97TextAccess::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLTextAccessStyleInfo &&
        !(reader->Options() & (kStyleOptionCharStyles | kStyleOptionParaStyles)))
        return nullptr;
    return XBase::AcquireInterface(iid);
}

namespace {

// Null when the reader's document is not of the kind that has text styles; both style methods then
// answer 0.
CTextStyles* ReceivingStyles(const TWord97HeaderHandler* reader) {
    auto* document = dynamic_cast<CMivoDocument*>(reader->Document());
    return document ? document->TextStyles() : nullptr;
}

} // namespace

// The styles come from the reader's document, not from the argument. The slot returned is the
// caller's to release, except where it is the default style.
int32_t XWord97TextAccess::AcquireCharStyle(CDocument*) {
    CTextStyles* styles = ReceivingStyles(reader);
    if (!styles) return 0;
    const CWordStyleSheet* sheet = reader->StyleSheet();
    if (!(reader->Options() & kStyleOptionCharStyles) || !sheet) return styles->DefaultCharStyle();
    const std::vector<TWordFont>& fonts = reader->Fonts();
    int16_t slot =
        chars.ToTextStyle(styles, *sheet, fonts.data(), fonts.size(), reader->Languages(), istd,
                          (reader->Options() & kStyleOptionCreate) != 0);
    // A field's number or date picture becomes the value format of its text.
    auto* document = static_cast<CMivoDocument*>(reader->Document());
    CFormatList* formats =
        formulaPending && !formatPicture.empty() ? document->FormatList() : nullptr;
    // A picture that yields no format gives 0 here, and the style is returned without one.
    if (const int16_t format =
            formats ? formats->AcquirePictureFormat(CStr(formatPicture.c_str())) : 0;
        format > 0) {
        TValue value(kTypeFormatRef, &format, sizeof format, false);
        try {
            styles->SetDirectProperty(&slot, kCharPropFormat, &value, 0);
        } catch (...) {
            // If the property cannot be set, the format and the new style are both given back
            // before the exception goes on, so neither stays behind in the document.
            formats->DeleteAt(format);
            styles->DeleteAt(slot);
            throw;
        }
        formats->DeleteAt(format); // the style holds its own
    }
    return slot;
}

int32_t XWord97TextAccess::AcquireParaStyle(CDocument*) {
    CTextStyles* styles = ReceivingStyles(reader);
    if (!styles) return 0;
    const CWordStyleSheet* sheet = reader->StyleSheet();
    const uint16_t options = reader->Options();
    if (!(options & kStyleOptionParaStyles) || !sheet) return styles->DefaultParaStyle();
    // When character styles are asked for too, the later blocks of a paragraph answer 0 and leave
    // the paragraph's style to its first block.
    if (!firstBlockOfParagraph && (options & kStyleOptionCharStyles)) return 0;
    int16_t slot = para.ToTextStyle(styles, *sheet, istd, (options & kStyleOptionCreate) != 0);
    // An at-least line height below the paragraph's tallest character would cut it.
    if (WantsSingleLineSpacing()) SetSingleLineSpacing(styles, &slot);
    // Clearing both makes a second call for the same block behave as for a later block.
    lineAtLeast = 0;
    firstBlockOfParagraph = false;
    return slot;
}

// With a least height of 240 twips, a tallest character of 28 half points needs 280 and asks for
// single spacing; one of 24 needs exactly 240 and keeps the height.
bool XWord97TextAccess::WantsSingleLineSpacing() const {
    // Twips against half points: ten times the half points is the height in twips.
    return lineAtLeast > 0 && int32_t(lineAtLeast) < 10 * int32_t(largestHeight);
}

// The section number is worked out now and stays plain text. The others show their placeholder,
// and with a formula iterator the formula covers its whole length, 12 characters for {PAGENUMBER}.
void XWord97TextAccess::PlaceSpecial(int32_t cp, char16_t c) {
    const TSpecialChar* special = FindSpecial(c);
    if (c == kSectionNumberChar) {
        block += Decimal(SectionNumberAt(cp));
        return;
    }
    block += special->placeholder;
    if (!formulas) return;
    formatPicture = special->picture;
    formulaPending = true;
    formulas->Place(int32_t(block.size()), special->formula);
}

namespace {

// The fonts a SYMBOL field names, from the reader's font table and mappers.
class TReaderFieldFonts final : public IWord97FieldFonts {
public:
    explicit TReaderFieldFonts(TWord97HeaderHandler* reader) : reader(reader) {}
    uint16_t FindOrAddSymbolFont(const std::u16string& name) override {
        return reader->FindOrAddSymbolFont(name);
    }
    bool MapSymbol(uint16_t ftc, char16_t c, char16_t* mapped) override {
        TPX::IUCS2Mapper* mapper = reader->SymbolMapper(ftc);
        // A font without a symbol mapper answers false and leaves *mapped untouched.
        if (!mapper) return false;
        *mapped = TWord97HeaderHandler::MapSymbol(mapper, c);
        return true;
    }

private:
    TWord97HeaderHandler* reader;
};

} // namespace

// Skips a field that has no usable entry in the field table. It searches for the first end mark
// and returns the CPs before it: with the begin mark at 100 and the end mark at 110 that is 10, so
// the end mark opens the next read and clears pendingOleId. Without an end mark only the begin
// mark goes, and the rest is read as text.
int32_t XWord97TextAccess::DropDamagedField(int32_t cp) {
    const int32_t textEnd = reader->StoryStart(kind) + start + length;
    // The code as far as an entry would read it: an index entry that the field table does not
    // list (as some writers leave it) is known by its code alone.
    std::u16string code;
    const size_t mostCode = 4 * kMaxIndexEntryUnits;
    for (int32_t at = cp + 1; at < textEnd;) {
        TWordRun run;
        run.cp = at;
        run.end = std::min(textEnd, at + kMostCpsPerRead);
        if (reader->FindPiece(run) == kNoPiece) break;
        const std::u16string text = reader->ReadText(run.fc, run.end - run.cp, run.wide);
        const size_t end = text.find(kFieldEnd);
        if (indexEntries && code.size() < mostCode)
            code.append(text, 0, std::min(end, mostCode - code.size()));
        if (end != std::u16string::npos) {
            block.clear();
            TWord97IndexEntry entry;
            // A code with another field inside is not taken as an entry; otherwise the part before
            // the separator is parsed.
            if (indexEntries && code.find(kFieldBegin) == std::u16string::npos &&
                ParseIndexEntryField(code.substr(0, code.find(kFieldSeparator)), &entry))
                entriesAhead.emplace_back(cp, std::move(entry));
            return at + int32_t(end) - cp;
        }
        at = run.end;
    }
    return 1;
}

// The answer says whether the field table has an index entry field beginning at cp, which holds
// even when its code does not parse and no entry is kept. `cp` counts from the start of the whole
// text, the field table from the start of the story.
bool XWord97TextAccess::KeepIndexEntry(int32_t cp) {
    const int32_t beginCp = cp - reader->StoryStart(kind);
    const std::vector<TWordField>& table = reader->Fields(kind);
    size_t b = 0, e = 0;
    if (!MatchField(table, beginCp, &b, &e) || table[b].flt != kFieldIndexEntry) return false;
    // When begin and end are neighbours in the table, e is b + 1 and the entry before the end is
    // the begin mark itself, so the distance is tested first.
    const bool separated = e > b + 1 && table[e - 1].ch == kFieldChSeparator;
    const int32_t codeEnd = separated ? table[e - 1].cp : table[e].cp;
    // More of a code than an entry keeps is not read.
    const int32_t codeLength =
        std::clamp<int32_t>(codeEnd - beginCp - 1, 0, int32_t(4 * kMaxIndexEntryUnits));
    TWord97IndexEntry entry;
    if (ParseIndexEntryField(reader->ReadCps(cp + 1, codeLength), &entry))
        entriesAhead.emplace_back(cp, std::move(entry));
    return true;
}

// The hidden run is dropped whole, so just its begin marks matter; each entry's code is read
// through the field table and may reach beyond this run. The entries wait in entriesAhead for the
// next block with text.
void XWord97TextAccess::KeepHiddenIndexEntries(const TWordRun& run) {
    const std::u16string text = reader->ReadText(run.fc, run.end - run.cp, run.wide);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == kFieldBegin) KeepIndexEntry(run.cp + int32_t(i));
}

// Returns the CPs to use up, counted from the begin mark. A field that converts delivers its
// stored result with a formula over it and is used up whole; one that does not leaves the block
// empty and gives up its begin mark and code alone.
int32_t XWord97TextAccess::PlaceField(int32_t cp) {
    // Otherwise the picture of an earlier field could format this one's text.
    formatPicture.clear();
    const int32_t storyStart = reader->StoryStart(kind);
    const int32_t beginCp = cp - storyStart;
    const std::vector<TWordField>& table = reader->Fields(kind);
    size_t b = 0, e = 0;
    if (!MatchField(table, beginCp, &b, &e)) return DropDamagedField(cp);
    const int32_t endCp = table[e].cp;
    const bool separated = e > b + 1 && table[e - 1].ch == kFieldChSeparator;
    const int32_t separatorCp = separated ? table[e - 1].cp : endCp;
    // A field that runs past its text, or whose separator lies outside it, is damaged.
    if (int64_t(storyStart) + endCp >= int64_t(storyStart) + start + length ||
        separatorCp <= beginCp || separatorCp > endCp)
        return DropDamagedField(cp);
    const int32_t codeLength = separatorCp - beginCp - 1;
    if (table[b].flt == kFieldIndexEntry && indexEntries) {
        // An index entry shows nothing: the whole field goes, the entry stands where the
        // next characters begin.
        KeepIndexEntry(cp);
        block.clear();
        return endCp - beginCp + 1;
    }
    // Unconverted, the field's code goes and its result is read as text.
    const int32_t unconverted = 1 + codeLength;
    const TWord97FieldLists* lists = reader->FieldLists();
    if (!formulas || !lists || !lists->Template(table[b].flt)) {
        block.clear();
        return unconverted;
    }
    const std::u16string code = reader->ReadCps(cp + 1, codeLength);
    const std::u16string result =
        separated ? reader->ReadCps(storyStart + separatorCp + 1, endCp - separatorCp - 1) : u"";
    // Control characters in the stored result, such as paragraph or cell marks, become spaces so
    // that the formula's text stays in one piece.
    for (const char16_t c : result)
        block.push_back(c < 32 || c == 127 ? u' ' : c);
    // The formula needs at least one character to stand on.
    if (result.empty()) block.push_back(u' ');
    TReaderFieldFonts fonts(reader);
    std::u16string formula, picture;
    if (!TWord97FieldConverter(*lists, table, &fonts)
             .Convert(table[b].flt, beginCp, code, chars.current, &formula, &picture) ||
        formula.empty()) {
        // The result put in the block above must go, since it will be read again as text.
        block.clear();
        return unconverted;
    }
    formatPicture = picture;
    formulaPending = true;
    formulas->Place(int32_t(block.size()), formula);
    return endCp - beginCp + 1;
}

// Works out which object the character stands for and leaves a space for it in the block. False
// means no object was found; FillBlock uses up the character in both cases.
bool XWord97TextAccess::PlaceObject(int32_t cp, char16_t c) {
    TWord97Object object;
    object.kind = kind;
    object.textStart = start;
    const TWordCharProps& props = chars.current;
    if (c == kPictureChar) {
        // An id on the picture character itself takes the place of one remembered from the field
        // separator.
        if (props.flags1 & kChpOle2) pendingOleId = props.fcPic;
        const bool inData = reader->HasData() && props.fcPic < reader->Data().size();
        if (pendingOleId) {
            object.type = kObjectOle;
            object.id = pendingOleId;
            // fcPic leads to a picture that can stand in for the object only where the flag does
            // not make it the object's id.
            object.alternative = inData && !(props.flags1 & kChpOle2);
            object.alternativeFcPic = object.alternative ? props.fcPic : 0;
            // Used once, so that a further picture in the same field is not taken for the same
            // object.
            pendingOleId = 0;
        } else if (inData) {
            object.type = kObjectInlinePicture;
            object.id = props.fcPic;
        } else {
            return false;
        }
    } else if (c == kDrawnObjectChar) {
        // The main text and its text boxes look in one list of anchors, the other stories in the
        // headers' list.
        const bool headers = kind != kStoryMain && kind != kStoryTextBoxes;
        // The headers' anchors count from the start of the header story.
        const int32_t anchorCp = kind == kStoryHeaders ? cp - reader->StoryStart(kind) : cp;
        const TWordAnchor* anchor = nullptr;
        for (const TWordAnchor& a : reader->Anchors(headers))
            if (a.cp == anchorCp) {
                anchor = &a;
                break;
            }
        if (!anchor) return false;
        const TWordDrawingGroup& drawing = reader->DrawingGroup();
        object.id = anchor->shapeId;
        if (drawing.IsPictureFrame(anchor->shapeId))
            object.type = kObjectPictureShape;
        else if (drawing.IsTextBox(anchor->shapeId) &&
                 (kind == kStoryMain || kind == kStoryHeaders))
            object.type = kObjectShape;
        else
            return false;
    } else {
        return false;
    }
    block.push_back(u' ');
    // The space stays in the text even when nobody asked for floating objects.
    if (floaters) {
        floaters->Place(object);
        floatingPending = true;
    }
    return true;
}

// The main story begins at CP 0, so its end is also its length.
XWord97MainTextAccess::XWord97MainTextAccess(TWord97HeaderHandler* r)
    : XWord97TextAccess(r, kStoryMain, 0, r->StoryEnd(kStoryMain)) {}

// Footnotes are searched before endnotes. The number is the note's place added to the first
// number: with numbering from 5, the third note is 7. Without a match the outputs stay as they
// were.
const TWordNote* XWord97MainTextAccess::NoteAt(int32_t cp, int* noteKind, int32_t* number) const {
    const std::vector<TWordNote>& foot = reader->Footnotes();
    const std::vector<TWordNote>& end = reader->Endnotes();
    for (size_t i = 0; i < foot.size(); ++i)
        if (foot[i].refCp == cp) {
            *noteKind = kStoryFootnotes;
            *number = reader->FootnoteNumbering().first + int32_t(i);
            return &foot[i];
        }
    for (size_t i = 0; i < end.size(); ++i)
        if (end[i].refCp == cp) {
            *noteKind = kStoryEndnotes;
            *number = reader->EndnoteNumbering().first + int32_t(i);
            return &end[i];
        }
    return nullptr;
}

void XWord97MainTextAccess::PlaceMarkedNote(int32_t cp) {
    int noteKind = 0;
    int32_t number = 0;
    const TWordNote* note = NoteAt(cp, &noteKind, &number);
    // Automatically numbered notes are placed by PlaceNoteReference from their reference
    // character. For the others the block's whole text is the mark. NextRun calls this only when
    // `notes` exists.
    if (!note || note->autoNumbered) return;
    notePending = true;
    notes->Place(noteKind, false, block, note->textStart, note->textLength);
}

bool XWord97MainTextAccess::PlaceNoteReference(int32_t cp, bool* found) {
    *found = false;
    if (!notes) return false;
    int noteKind = 0;
    int32_t number = 0;
    const TWordNote* note = NoteAt(cp, &noteKind, &number);
    if (!note) return false;
    *found = true;
    // Numbers start again at 1 after each full cycle: one past the cycle gives 1, and twice the
    // cycle gives the cycle's own last number.
    if (number > kNoteNumberCycle) number = (number - kNoteNumberCycle - 1) % kNoteNumberCycle + 1;
    const TWordNoteNumbering& numbering =
        noteKind == kStoryEndnotes ? reader->EndnoteNumbering() : reader->FootnoteNumbering();
    // FillBlock calls this with an empty block, so the block now holds just the mark and can be
    // passed to Place as such.
    block += NoteNumberText(number, numbering.format);
    notePending = true;
    // A note numbered in a sequence the text does not count itself keeps its number as its mark.
    const bool counted = note->autoNumbered && !OwnNumberMark(noteKind);
    notes->Place(noteKind, counted, block, note->textStart, note->textLength);
    return true;
}

bool XWord97MainTextAccess::OwnNumberMark(int noteKind) const {
    // Footnotes and endnotes together are two sequences; the text counts only one.
    if (!reader->Footnotes().empty() && !reader->Endnotes().empty()) return true;
    const TWordNoteNumbering& numbering =
        noteKind == kStoryEndnotes ? reader->EndnoteNumbering() : reader->FootnoteNumbering();
    // Counted notes are shown by their ordinal in decimal digits from 1, so another first number
    // or format has to be kept as text.
    return numbering.first != 1 || numbering.format != kNoteFormatDecimal;
}

XWord97HeaderTextAccess::XWord97HeaderTextAccess(TWord97HeaderHandler* r, int32_t index)
    : XWord97TextAccess(r, kStoryHeaders, 0, 0),
      sectionNumber(WrapSectionNumber(std::max(index, 0) / kHeaderStoriesPerSection + 1)) {
    int32_t at = 0, count = 0;
    // A header that has no span leaves start and length at zero, and the access delivers no text.
    if (r->HeaderStorySpan(index, &at, &count)) {
        start = at;
        length = count;
    }
}

XWord97TableTextAccess::XWord97TableTextAccess(TWord97HeaderHandler* r, int k, int32_t s, int32_t l)
    : XWord97TextAccess(r, k, 0, 0) {
    TakeSpan(s, l);
}

XWord97TextBoxTextAccess::XWord97TextBoxTextAccess(TWord97HeaderHandler* r, int k, int32_t s,
                                                   int32_t l)
    : XWord97TextAccess(r, k, 0, 0) {
    TakeSpan(s, l);
}

// Takes a span only if it lies wholly inside the story; otherwise the access stays empty as
// constructed. In a story of 100 CPs a start of 90 takes a length of 10 but not 11. The sum is
// made in 64 bits so that large values cannot overflow past the test.
void XWord97TextAccess::TakeSpan(int32_t s, int32_t l) {
    const int64_t story = int64_t(reader->StoryEnd(kind)) - reader->StoryStart(kind);
    if (s >= 0 && l > 0 && int64_t(s) + l <= story) {
        start = s;
        length = l;
    }
}

XWord97FootnoteRangeIterator::~XWord97FootnoteRangeIterator() = default;

// Asks by the start of the current block, so the answer follows NextRun and not a position of its
// own.
ISorvexTextRange* XWord97FootnoteRangeIterator::AcquireNext() {
    return list.Next(access->BlockStart());
}

void XWord97FootnoteRangeIterator::Place(int noteKind, bool autoNumbered,
                                         const std::u16string& marker, int32_t textStart,
                                         int32_t textLength) {
    const int32_t at = access->BlockStart();
    // One range for each block start: a block that is read again after Reset adds no second note
    // and does not shift the ordinals.
    if (list.HasAt(at)) return;
    auto* range = new XWord97FootnoteRange(this, list.Count() + 1, at);
    range->marker = marker;
    range->noteKind = noteKind;
    range->autoNumbered = autoNumbered;
    range->textStart = textStart;
    range->textLength = textLength;
    list.Add(range);
}

// A range may outlive its iterator's hold on it; once `holder` is null the methods that call this
// throw.
void XWord97FootnoteRange::CheckAttached() const {
    if (!holder) ThrowError(kWordErrorNoInput);
}

int32_t XWord97FootnoteRange::GetMarkerMode() {
    CheckAttached();
    return autoNumbered ? kNoteMarkerNumber : kNoteMarkerOwnText;
}

// A counted note shows its ordinal, the others their own mark, or a star where the mark is empty.
// Without `out` the caller gets a new string to own.
CStr* XWord97FootnoteRange::GetMarkerText(CStr* out) {
    CheckAttached();
    const std::u16string text = autoNumbered ? Decimal(ordinal) : marker.empty() ? u"*" : marker;
    if (!out) return new CStr(text.c_str());
    *out = text.c_str();
    return out;
}

ISorvexTextAccess* XWord97FootnoteRange::AcquireNoteTextAccess(const TGUID&) {
    CheckAttached();
    TWord97HeaderHandler* reader = holder->Access()->Reader();
    int32_t start = textStart;
    int32_t length = textLength;
    // Word repeats a note's own mark at the start of the note's text; the note shows its mark
    // before its text already, so the repeated mark is left out.
    const auto size = int32_t(marker.size());
    // A note whose text is no longer than its mark is left whole, so that it does not end up
    // empty.
    if (!autoNumbered && size > 0 && length > size) {
        try {
            if (reader->ReadCps(reader->StoryStart(noteKind) + start, size) == marker) {
                start += size;
                length -= size;
            }
        } catch (CException* e) {
            e->Release(); // a damaged piece table: the text as it stands
        }
    }
    // Each call makes a new access with its own reading position, and its reference belongs to the
    // caller.
    return new XWord97FootnoteTextAccess(reader, noteKind, start, length);
}

} // namespace Word97
