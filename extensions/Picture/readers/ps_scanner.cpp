/*
 * Scans the structured comments of PostScript data and hands their values to a list of infos.
 * ScanSection offers each comment to the infos whose mask covers the section; an info either
 * recognises its keyword and reads the value, or the scanner is set back for the next one. They
 * all share the scanner's stream position, its one pushed-back character and its last token.
 * ReadHeaderLine comes before Scan, which passes over the header section if no comment followed
 * that line. Values deferred in the header are fetched by a second pass from the trailer.
 */
#include "extensions/Picture/readers/ps_scanner.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "core/numeric/fixed_point.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Character classes.
constexpr uint8_t kCharBlank = 0x01;
constexpr uint8_t kCharDigit = 0x02;
constexpr uint8_t kCharLetter = 0x04;
constexpr uint8_t kCharBackslash = 0x08;
constexpr uint8_t kCharLineEnd = 0x10;
constexpr uint8_t kCharParen = 0x20;
constexpr uint8_t kCharPercent = 0x40;
constexpr uint8_t kCharControl = 0x80;

// Gives each byte at most one class, since the entries are assigned and not combined. Bytes named
// nowhere below, such as most punctuation and those above 0x7F, keep 0 and belong to no class.
struct TCharClasses {
    uint8_t of[256] = {};
    constexpr TCharClasses() {
        // This has to come first: the next lines take tab, line feed and carriage return out of
        // the control range again.
        for (int c = 0; c < 0x20; ++c)
            of[c] = kCharControl;
        of[int('\t')] = of[int(' ')] = kCharBlank;
        of[int('\n')] = of[int('\r')] = kCharLineEnd;
        of[int('%')] = kCharPercent;
        of[int('(')] = of[int(')')] = kCharParen;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kCharDigit;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = of[c + 'a' - 'A'] = kCharLetter;
        of[int('\\')] = kCharBackslash;
    }
};
constexpr TCharClasses kClasses;

bool Is(int c, uint8_t klass) {
    // The end of the data, -1, is in no class. A loop that runs while a class matches therefore
    // stops there by itself, but one that runs until a class matches needs its own test for c < 0.
    return c >= 0 && (kClasses.of[c & 0xFF] & klass) != 0;
}

int Lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + 'a' - 'A' : c;
}

// Folds only A to Z; bytes above 0x7F must be identical. The casts keep such bytes from turning
// negative where char is signed.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(uint8_t(a[i])) != Lower(uint8_t(b[i]))) return false;
    return true;
}

// The bytes of the trailer search read at a time.
constexpr int32_t kBackBlockBytes = 4096;

// The 1-based index of the name in the list, or 0.
int32_t IndexOfName(CStrList* names, const std::string& name) {
    const int32_t n = names->Count();
    for (int32_t i = 1; i <= n; ++i) {
        CStr entry;
        if (names->GetAt(i, &entry) && entry.ToUTF8() == name) return i;
    }
    return 0;
}

// The name inserted in order, the colour at the same place of the colour list, so that the two
// lists stay parallel.
void InsertColor(CStrList* names, CFixedList* colors, const std::string& name,
                 const TDirectColor& colour) {
    const int32_t index = names->InsertInOrder(CStr(name.c_str()));
    if (!colors) return;
    // Holds the place within the colour list if that is shorter than the name list: with 2 colours
    // an index of 5 becomes 3, the end.
    const int32_t at = std::clamp<int32_t>(index, 1, colors->Count() + 1);
    colors->InsertBefore(at, &colour, true);
}

} // namespace

// ---- the comment scanners ----

TCommentScanInfo::~TCommentScanInfo() {
    // Iteratively, so that a long list does not recurse deeply.
    TCommentScanInfo* rest = next;
    next = nullptr;
    while (rest) {
        TCommentScanInfo* after = rest->next;
        // Cut before the delete, or this node's destructor would free the nodes that `after` still
        // points to.
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

int TEndHeaderInfo::Scan(TPSScanner* scanner) {
    const int r = scanner->MatchKeyword(kKeyEndComments);
    if (!(r & kScanRead)) return r;
    // Not kScanRead but the code EndValue also gives when no comment follows a value, so both ways
    // of ending the header look the same to ScanSection.
    return kScanHeaderEnd;
}

// Reads the four numbers of the box and keeps their text as written. The line is gone over more
// than once, so the saved positions matter: first to measure the span, then by CheckAtEnd for a
// deferred value, then for the numbers and last for the text.
int TBoundingBoxInfo::Scan(TPSScanner* scanner) {
    int r = scanner->MatchKeyword(kKeyBoundingBox);
    if (!(r & kScanRead)) return r;
    const int32_t afterName = scanner->Position();
    // The span a deferred value leaves in the header: from after the colon to its line end.
    int32_t spanStart = afterName;
    int32_t spanEnd = afterName;
    // For a colon followed by " (atend)" the span is those 8 characters, the blank included.
    if (scanner->NextChar() == ':') {
        spanStart = scanner->Position();
        scanner->ReadWord(true);
        spanEnd = scanner->Position();
    }
    // CheckAtEnd expects the colon as the next character, so the measuring above has to be undone.
    scanner->SetPosition(afterName);
    r = scanner->CheckAtEnd();
    if (r == kScanReadDeferred) {
        deferredStart = spanStart;
        deferredEnd = spanEnd;
        return r;
    }
    const int32_t valueStart = scanner->Position();
    // Collected aside, so that box keeps its old content when one of the four numbers cannot be
    // read.
    Fixed values[4];
    for (Fixed& value : values) {
        scanner->SkipBlanks();
        r = scanner->ReadFixed(&value);
        if (!(r & kScanRead)) return r;
    }
    const int32_t valueEnd = scanner->Position();
    // The value text, read again from the data.
    valueText.clear();
    // The text starts right after the colon, so "0 0 612 792" is kept with the blank before it. If
    // the numbers run over a continuation line, its line end and mark are in the text as well.
    scanner->SetPosition(valueStart);
    while (scanner->Position() < valueEnd) {
        const int c = scanner->NextChar();
        if (c < 0) break;
        valueText += char(c);
    }
    scanner->SetPosition(valueEnd);
    std::copy(values, values + 4, box);
    r = scanner->EndValue();
    // A value read through to its end marks the info as done, in place of the section bits that
    // ScanSection tests.
    if (r & kScanRead) mask = kScanSectionDone;
    return r;
}

int TFontInfo::Scan(TPSScanner* scanner) {
    int r = scanner->MatchKeyword(keyword);
    if (!(r & kScanRead)) return r;
    r = scanner->CheckAtEnd();
    if (r == kScanReadDeferred) return r;
    for (;;) {
        // SkipBlanks also steps onto a continuation line, so this one loop takes the names of the
        // whole list; ReadWord finds nothing at the final line end and stops it.
        scanner->SkipBlanks();
        if (!(scanner->ReadWord(false) & kScanRead)) break;
        // emplace leaves a name that is already there as it is. A font once marked supplied thus
        // stays so when a later comment lists it as needed, while a needed one is raised to
        // supplied below.
        auto [at, fresh] = fonts->emplace(scanner->Token(), kFontNeeded);
        (void)fresh;
        if (mark == kFontSupplied) at->second = kFontSupplied;
    }
    return scanner->EndValue();
}

// Collects font names from a resource list in which every line, the continuation lines too, starts
// with the kind of resource. Lines of another kind are passed over, and the loop goes on for as
// long as NextLine reports a continuation.
int TResFontInfo::Scan(TPSScanner* scanner) {
    int r = scanner->MatchKeyword(keyword);
    if (!(r & kScanRead)) return r;
    r = scanner->CheckAtEnd();
    if (r == kScanReadDeferred || !(r & kScanRead)) return r;
    scanner->SkipBlanks();
    for (;;) {
        const int open = scanner->CountOpenParens();
        if (scanner->MatchKeyword(kKeyFontResource) == kScanRead) {
            scanner->SkipCloseParens(open);
            // The font names up to the line end.
            for (;;) {
                int c;
                // SkipBlanks would not do here: it moves on to a continuation line, whose first
                // word is a resource kind and would be taken for a font name.
                do
                    c = scanner->NextChar();
                while (Is(c, kCharBlank));
                scanner->PushBack();
                if (c < 0 || Is(c, kCharLineEnd)) break;
                if (!(scanner->ReadWord(false) & kScanRead)) {
                    // Not a word (a control character): the rest of the line is skipped.
                    scanner->NextChar();
                    continue;
                }
                auto [at, fresh] = fonts->emplace(scanner->Token(), kFontNeeded);
                (void)fresh;
                if (mark == kFontSupplied) at->second = kFontSupplied;
            }
        } else {
            // Another kind of resource: the rest of the line.
            int c;
            do
                c = scanner->NextChar();
            while (c >= 0 && !Is(c, kCharLineEnd));
            scanner->PushBack();
        }
        const int32_t lineEnd = scanner->Position();
        r = scanner->NextLine();
        if (r == kScanContinuation) {
            scanner->SkipBlanks();
            continue;
        }
        // NextLine has moved past the line end. The scanner goes back to it, from where
        // SkipToNextComment still finds the comment that follows.
        scanner->SetPosition(lineEnd);
        return r;
    }
}

TColorValueInfo::TColorValueInfo(CStrList* names, CFixedList* colors, bool cmyk)
    : names(names), colors(colors), kind(cmyk ? kColorCMYK : kColorRGB), components(cmyk ? 4 : 3),
      keyword(cmyk ? kKeyCMYKCustomColor : kKeyRGBCustomColor) {}

// Reads one colour per line: its components as numbers, then its name in parentheses. Further
// colours come on continuation lines.
int TColorValueInfo::Scan(TPSScanner* scanner) {
    int r = scanner->MatchKeyword(keyword);
    if (!(r & kScanRead)) return r;
    r = scanner->CheckAtEnd();
    if (r == kScanReadDeferred) return r;
    for (;;) {
        TDirectColor colour(kind, 0);
        for (int i = 0; i < components; ++i) {
            scanner->SkipBlanks();
            Fixed value = 0;
            if (!(scanner->ReadFixed(&value) & kScanRead)) break;
            // 1.0 gives 0xFFFF; out-of-range values are held to the component's range.
            const int64_t scaled = (int64_t(value) * 0xFFFF) / kFixedOne;
            // 0.5 is 0x8000 in 16.16 and gives 0x7FFF, the division dropping the half. The product
            // needs 64 bits, since a signed 32-bit one would overflow for values above 0.5.
            colour.components[i] = uint16_t(std::clamp<int64_t>(scaled, 0, 0xFFFF));
        }
        scanner->SkipBlanks();
        // Without a name, or a list to put it in, the comment still counts as recognised, so
        // ScanSection does not offer it to the other infos.
        if (!(scanner->ReadString() & kScanRead) || !names) return kScanRead;
        const std::string name = scanner->Token();
        // A name already listed gets the new colour in place, so a repeated name lengthens neither
        // list. This is also how the black that TColorNameInfo puts in is replaced by the real
        // values.
        if (const int32_t index = IndexOfName(names, name)) {
            if (colors && index <= colors->Count()) colors->ReplaceAt(index, &colour);
        } else {
            InsertColor(names, colors, name, colour);
        }
        const int32_t lineEnd = scanner->Position();
        r = scanner->NextLine();
        if (r == kScanContinuation) continue;
        scanner->SetPosition(lineEnd);
        return r;
    }
}

int TColorNameInfo::Scan(TPSScanner* scanner) {
    int r = scanner->MatchKeyword(keyword);
    if (!(r & kScanRead)) return r;
    r = scanner->CheckAtEnd();
    if (r == kScanReadDeferred) return r;
    scanner->SkipBlanks();
    for (;;) {
        while (scanner->ReadString() & kScanRead) {
            const std::string name = scanner->Token();
            // A new name gets full black for the time being. One already listed is left alone, so
            // a colour that TColorValueInfo has read is not overwritten, whichever comment comes
            // first.
            if (names && !IndexOfName(names, name))
                InsertColor(names, colors, name, TDirectColor(kColorCMYK, 0, 0, 0, 0xFFFF));
            int c;
            do
                c = scanner->NextChar();
            while (Is(c, kCharBlank));
            scanner->PushBack();
        }
        // The rest of the line.
        int c;
        do
            c = scanner->NextChar();
        while (c >= 0 && !Is(c, kCharLineEnd));
        scanner->PushBack();
        const int32_t lineEnd = scanner->Position();
        r = scanner->NextLine();
        if (r == kScanContinuation) {
            scanner->SkipBlanks();
            continue;
        }
        scanner->SetPosition(lineEnd);
        return r;
    }
}

TDCSInfo::TDCSInfo(TDCSPlate* plate, bool* ownFiles) : plate(plate), ownFiles(ownFiles) {
    // Cleared here because Scan only sets it to true.
    if (ownFiles) *ownFiles = false;
}

// Works in two ways. With a plate it looks for the comment of the focus's current plate and notes
// where that plate's data lies. Without one it accepts the first plate comment of any kind, just
// to settle ownFiles. Answering 0 leaves the comment to the other infos.
int TDCSInfo::Scan(TPSScanner* scanner) {
    const int32_t start = scanner->Position();
    int state = 0;
    int r = 0;
    if (plate) {
        if (!plate->focus) ThrowError(static_cast<int32_t>(0x80041018));
        TempRef<Sorvex::IFocusColorSep> separation;
        if (!separation.AcquireFrom(plate->focus, Sorvex::kIID_IFocusColorSep))
            ThrowMissingInterface(Sorvex::kIID_IFocusColorSep);
        const int16_t current = separation->GetPlate();
        const int magnitude = std::abs(int(current));
        if (current != 0) {
            // The plate keywords follow one another from firstPlateKeyword, so plate 1 or -1 takes
            // the first and plate 3 the one two further on. The same magnitude picks the list of
            // plate names below.
            r = scanner->MatchKeyword(firstPlateKeyword + magnitude - 1);
            if (r == kScanRead && scanner->NextChar() == ':') state = kDCSPlateComment;
        }
        if (!state) {
            // The match above has used up characters, so the second keyword needs the start of the
            // comment again.
            scanner->SetPosition(start);
            r = scanner->MatchKeyword(kKeyPlateFile);
            if (r & kScanEnd) return r;
            if (r == kScanRead && scanner->NextChar() == ':') {
                scanner->SkipBlanks();
                if (scanner->ReadString() & kScanRead) {
                    const std::string name = scanner->Token();
                    if (current != 0) {
                        TStringList plateNames(int16_t(kPictStrPlateNames + magnitude),
                                               PictModuleDomain());
                        // Any entry of the plate's list will do, since a plate can go by several
                        // names; case does not matter.
                        for (int32_t i = 1; i <= plateNames.Count() && !state; ++i) {
                            CStr entry;
                            plateNames.GetString(i, &entry);
                            if (EqualIgnoringCase(entry.ToUTF8(), name)) state = kDCSPlateFile;
                        }
                    } else if (separation->IsPlateNamed(CStr(name.c_str()))) {
                        state = kDCSPlateFile;
                    }
                }
            }
        }
        if (!state) return 0;
    } else {
        // Counts on kKeyPlateFile being the last of the consecutive plate keywords: those before
        // it are comments of a single plate, and it alone is followed by a name in parentheses.
        for (int k = firstPlateKeyword; k <= kKeyPlateFile && !state; ++k) {
            scanner->SetPosition(start);
            r = scanner->MatchKeyword(k);
            if (r & kScanEnd) return r;
            if (r != kScanRead || scanner->NextChar() != ':') continue;
            if (k < kKeyPlateFile) {
                state = kDCSPlateComment;
            } else {
                scanner->SkipBlanks();
                if (scanner->ReadString() & kScanRead) state = kDCSPlateFile;
            }
        }
        if (!state) return 0;
    }
    if (ownFiles) {
        if (state == kDCSPlateComment) {
            *ownFiles = true;
        } else {
            // "EPS" not followed by "#": the plate lies in a file of its own.
            const int32_t at = scanner->Position();
            // Only a look ahead: the position is restored afterwards because the plate branch
            // below reads the same words again.
            scanner->SkipBlanks();
            if ((scanner->ReadWord(false) & kScanRead) &&
                EqualIgnoringCase(scanner->Token(), "EPS")) {
                scanner->SkipBlanks();
                const int c = scanner->NextChar();
                if (c != '#') *ownFiles = true;
            }
            scanner->SetPosition(at);
        }
    }
    if (plate) {
        const auto fileName = [&] {
            scanner->SkipBlanks();
            // Read to the line end, so that a file name with blanks in it stays whole. Without a
            // name the plate keeps the one it had.
            if (!(scanner->ReadWord(true) & kScanRead)) return;
            if (!plate->fileName) plate->fileName = new CStr();
            *plate->fileName = CStr(scanner->Token().c_str());
        };
        plate->state = uint8_t(state);
        if (state == kDCSPlateComment) {
            fileName();
        } else {
            scanner->SkipBlanks();
            if ((scanner->ReadWord(false) & kScanRead) &&
                EqualIgnoringCase(scanner->Token(), "EPS")) {
                scanner->SkipBlanks();
                const int c = scanner->NextChar();
                if (c == '#') {
                    // After the plate's name, "EPS #1024 2048" gives offset 1024 and length 2048:
                    // the plate lies in this same file. A number that is missing leaves its field
                    // as it was.
                    int32_t value = 0;
                    if (scanner->ReadInteger(&value) & kScanRead) plate->offset = value;
                    scanner->SkipBlanks();
                    if (scanner->ReadInteger(&value) & kScanRead) plate->length = value;
                } else {
                    // The character tested for "#" is the first letter of the next word, so it
                    // must go back before that word is read.
                    scanner->PushBack();
                    if ((scanner->ReadWord(false) & kScanRead) &&
                        EqualIgnoringCase(scanner->Token(), "LOCAL"))
                        fileName();
                }
            }
        }
    } else {
        // With no plate to fill, the first plate comment has settled ownFiles and the info need
        // not be asked again.
        mask = kScanSectionDone;
    }
    return scanner->EndValue();
}

// Finds the block of hexadecimal lines between the begin and end keywords and notes where it lies,
// without decoding it. It walks the percent lines itself through NextPercentLine, because these
// lines start with a single percent sign, which NextLine would skip.
int TEPSPhotoShopInfo::Scan(TPSScanner* scanner) {
    int r;
    while ((r = scanner->MatchKeyword(kKeyBeginPhotoshop)) != kScanRead) {
        if (r & kScanEnd) return r;
        r = scanner->NextPercentLine(false);
        if (!(r & kScanRead) && r != kScanContinuation) return r;
    }
    scanner->SkipBlanks();
    int32_t count = 0;
    r = scanner->ReadInteger(&count);
    if (!(r & kScanRead)) return r;
    if (count < 1) return 0;
    r = scanner->NextPercentLine(true);
    if (!(r & kScanRead)) return r;
    // NextPercentLine stops just after the percent sign, so the range starts with the first line's
    // own text and not with its sign.
    const int32_t start = scanner->Position();
    int64_t lines = 0;
    int32_t endLine = start;
    for (;;) {
        endLine = scanner->Position();
        r = scanner->MatchKeyword(kKeyEndPhotoshop);
        if (r == kScanRead) break;
        scanner->SetPosition(endLine);
        do {
            r = scanner->SkipHexLine();
            ++lines;
        } while (r == kScanContinuation);
        if (!(r & kScanRead)) return 0;
    }
    // endLine lies just after the percent sign of the end line; the 1 takes that sign off the
    // range.
    const int64_t length = int64_t(endLine) - start - 1;
    // The least room the block can take: two digits per byte, a line end for each line and a
    // percent sign for each line but the first. 40 bytes on 2 lines need 80 + 2 + 1 = 83, which is
    // 2 * (40 + 2) - 1. A shorter block cannot hold the count it announces, and range is left
    // untouched.
    if (2 * (int64_t(count) + lines) - 1 > length) return 0;
    range->byteCount = count;
    range->start = start;
    range->length = int32_t(length);
    mask = kScanSectionDone;
    return scanner->EndValue();
}

// ---- the scanner ----

TPSScanner::TPSScanner(TStream* stream) : stream(stream) {
    // A throw here means the destructor does not run, so it never meets a null stream; the AddRef
    // below pairs with its Release.
    if (!stream) ThrowError(static_cast<int32_t>(0x80041018));
    stream->AddRef();
}

TPSScanner::~TPSScanner() {
    // The infos belong to the scanner, so those given to AddInfo must come from new. Deleting the
    // first one frees the whole chain.
    delete infos;
    stream->Release();
}

int TPSScanner::NextChar() {
    if (pushedBack) {
        pushedBack = false;
        return current;
    }
    // Once the end is met, the answer stays -1 until SetPosition moves the scanner.
    if (atEnd || stream->GetPos() >= stream->EoF()) {
        atEnd = true;
        current = -1;
        return -1;
    }
    current = stream->ReadByte();
    return current;
}

int32_t TPSScanner::Position() const {
    // A pushed-back character counts as not yet read: with the stream at 120 the position is 119.
    // Passing the result to SetPosition therefore brings the same character again.
    return stream->GetPos() - (pushedBack ? 1 : 0);
}

void TPSScanner::SetPosition(int32_t position) {
    position = std::clamp(position, 0, stream->EoF());
    stream->SetPos(position);
    // Otherwise NextChar would first deliver a character from the old place.
    pushedBack = false;
    atEnd = position >= stream->EoF();
    current = -1;
}

bool TPSScanner::AtEnd() {
    if (!atEnd && Remaining() <= 0) atEnd = true;
    return atEnd;
}

int32_t TPSScanner::Remaining() const {
    return stream->EoF() - Position();
}

const std::string& TPSScanner::Keyword(int index) {
    // Only the last keyword asked for is held. The reference returned therefore shows another text
    // once a different index is requested, and a caller that needs it longer must copy it.
    if (index == keywordIndex) return keyword;
    keywordIndex = index;
    keyword.clear();
    TempRef<CStr> text;
    text.Attach(ResGetString(kPictStrPostScript, index, nullptr, PictModuleDomain()));
    if (text.Get()) keyword = text->ToUTF8();
    const size_t longest =
        index == kKeyTrailer ? size_t(kScanLongestTrailerKeyword) : size_t(kScanLongestKeyword);
    if (keyword.size() > longest) keyword.resize(longest);
    return keyword;
}

// Compares exactly as many characters as the keyword has, case included. What follows is the
// caller's to check, as TDCSInfo does with the colon. After a mismatch the scanner stands past the
// differing character, so trying another keyword needs SetPosition first.
int TPSScanner::MatchKeyword(int index) {
    const std::string& word = Keyword(index);
    if (AtEnd()) return kScanEnd;
    // A keyword the resources lack matches nothing.
    if (word.empty() || Remaining() < int32_t(word.size())) return 0;
    for (const char k : word)
        if (NextChar() != uint8_t(k)) return 0;
    return kScanRead;
}

// Must be called at a line end; any other character is used up and answers 0. It goes on to the
// next line that matters and stops just after "%%" for a comment, after "%%+" for a continuation,
// or at the first character of an ordinary line. Empty lines and lines with a single percent sign
// are skipped, and in trailer mode ordinary lines are too.
int TPSScanner::NextLine() {
    // A further comment takes at least four bytes: a line end, two percent signs and one
    // character.
    if (AtEnd() || Remaining() <= 3) return kScanEnd;
    int c = NextChar();
    if (c < 0) return kScanEnd;
    if (!Is(c, kCharLineEnd)) return 0;
    for (;;) {
        // Line-end bytes are taken as a run, so CR LF needs no case of its own.
        do {
            c = NextChar();
            if (c < 0) return kScanEnd;
        } while (Is(c, kCharLineEnd));
        if (c == '%') {
            c = NextChar();
            if (c < 0) return kScanEnd;
            if (c == '%') {
                c = NextChar();
                if (c < 0) return kScanEnd;
                if (c == '+') return kScanContinuation;
                PushBack();
                return kScanReadAtComment;
            }
        } else if (!trailerMode) {
            PushBack();
            return kScanNoComment;
        }
        // A line to skip.
        while (!Is(c, kCharLineEnd)) {
            // The loop tests before it reads, because after a lone "%" c may already be the line
            // end, and reading on would swallow the following line.
            c = NextChar();
            if (c < 0) return kScanEnd;
        }
    }
}

// Crosses a line end only if a continuation line follows, which lets a value be spread over lines:
// "0 0" and then "%%+ 612 792" read as four numbers in a row. At any other line end the scanner
// stays in front of it, as NextLine and EndValue need.
void TPSScanner::SkipBlanks() {
    for (;;) {
        const int c = NextChar();
        if (c < 0) return;
        if (Is(c, kCharBlank)) continue;
        PushBack();
        if (!Is(c, kCharLineEnd)) return;
        const int32_t at = Position();
        if (NextLine() == kScanContinuation) continue;
        SetPosition(at);
        return;
    }
}

void TPSScanner::SkipDashesAndBlanks() {
    int c;
    do
        c = NextChar();
    while (c == '-');
    PushBack();
    SkipBlanks();
}

int TPSScanner::SkipToNextComment() {
    int r;
    // Continuation lines belong to the comment being left, so the loop passes over them as well.
    do {
        if (Remaining() < 4) return kScanEnd;
        // To the line end; control characters belong to the line, so that binary data between
        // comments cannot hold the scan in one place.
        int c;
        do
            c = NextChar();
        while (c >= 0 && !Is(c, kCharLineEnd));
        PushBack();
        r = NextLine();
    } while (r == kScanContinuation);
    return r;
}

// Also passes the blanks around the parentheses. The count goes to SkipCloseParens, which asks for
// as many closing ones.
int TPSScanner::CountOpenParens() {
    int n = 0;
    for (;;) {
        const int c = NextChar();
        if (c == '(')
            ++n;
        else if (!Is(c, kCharBlank)) {
            PushBack();
            return n;
        }
    }
}

int TPSScanner::SkipCloseParens(int count) {
    for (int i = 0; i < count; ++i) {
        int c;
        do
            c = NextChar();
        while (Is(c, kCharBlank));
        if (c != ')') {
            PushBack();
            return kScanNoCloseParen;
        }
    }
    return kScanRead;
}

// Finishes a value and moves to the next comment. Anything but blanks left on the line makes
// NextLine, and so this method, answer 0.
int TPSScanner::EndValue() {
    SkipBlanks();
    const int r = NextLine();
    // A line that is no comment ends the header there.
    if (r == kScanNoComment) return kScanHeaderEnd;
    // Too few bytes for another comment is no fault of the value, so it still counts as read.
    if (r == kScanEnd) return kScanReadAtComment;
    return r;
}

// Reads an optional sign, which blanks may follow, then digits and, if asked, a fraction. Without
// a digit it answers 0 and leaves both results alone. The character that ends the number is pushed
// back for the next reader.
int TPSScanner::ReadNumber(int32_t* integer, Fixed* fraction, bool withFraction) {
    int c = NextChar();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        do
            c = NextChar();
        while (Is(c, kCharBlank));
    }
    bool digits = false;
    int64_t whole = 0;
    while (Is(c, kCharDigit)) {
        digits = true;
        whole = whole * 10 + (c - '0');
        // Beyond 32 bits the number is refused, not wrapped.
        if (whole > INT32_MAX) ThrowError(kStatusEPSNumberOverflow);
        c = NextChar();
    }
    // The fraction exactly to the nearest 1/65536 (0.5 is 0x8000), from its first nine digits.
    int64_t part = 0;
    if (withFraction && c == '.') {
        constexpr int kMostFractionDigits = 9;
        int64_t numerator = 0;
        int64_t denominator = 1;
        c = NextChar();
        for (int n = 0; Is(c, kCharDigit); ++n) {
            digits = true;
            // Later digits are read but not used. With nine, the numerator stays below 10^9, and
            // its product with twice kFixedOne is about 1.3 * 10^14, well within 64 bits.
            if (n < kMostFractionDigits) {
                numerator = numerator * 10 + (c - '0');
                denominator *= 10;
            }
            c = NextChar();
        }
        // Doubling both sides and adding the denominator rounds to the nearest. For 12.5 this is
        // (5 * 65536 * 2 + 10) / 20 = 32768, and with the whole part the result is 12 * 65536 +
        // 32768 = 819200.
        part = (numerator * kFixedOne * 2 + denominator) / (denominator * 2);
    }
    PushBack();
    if (!digits) return 0;
    *integer = negative ? -int32_t(whole) : int32_t(whole);
    // Whole parts up to 32767 keep their value here; 40000 becomes -25536, while the plain integer
    // result stays 40000.
    if (fraction) {
        // The integer part modulo 2^16 as a signed 16-bit value, in 16.16.
        const int64_t value = int64_t(int16_t(uint16_t(whole & 0xFFFF))) * kFixedOne + part;
        *fraction = Fixed(negative ? -value : value);
    }
    return kScanRead;
}

int TPSScanner::ReadFixed(Fixed* out) {
    int32_t integer = 0;
    Fixed value = 0;
    const int r = ReadNumber(&integer, &value, true);
    if (r == kScanRead && out) *out = value;
    return r;
}

int TPSScanner::ReadInteger(int32_t* out) {
    int32_t integer = 0;
    const int r = ReadNumber(&integer, nullptr, false);
    if (r == kScanRead && out) *out = integer;
    return r;
}

// Reads a string in parentheses into token. One that is not closed ends before the line end with
// what it has, and an empty one answers 0, just like a missing one.
int TPSScanner::ReadString() {
    token.clear();
    int c = NextChar();
    if (c != '(') {
        PushBack();
        return 0;
    }
    const auto keep = [&](int byte) {
        // Characters beyond the limit are dropped but still read, so the scanner ends up behind
        // the whole string.
        if (token.size() < size_t(kScanLongestToken)) token += char(byte);
    };
    // Counts only the parentheses inside the string: "(a(b)c)" gives "a(b)c", and the one met at
    // depth 0 is the end.
    int depth = 0;
    for (;;) {
        c = NextChar();
        if (c < 0) break;
        if (Is(c, kCharLineEnd)) {
            PushBack();
            break;
        }
        if (c == '(') {
            ++depth;
            keep(c);
        } else if (c == ')') {
            if (depth == 0) break;
            --depth;
            keep(c);
        } else if (c == '\\') {
            c = NextChar();
            if (c < 0) break;
            if (Is(c, kCharLineEnd)) continue;
            if (c >= '0' && c <= '7') {
                // Takes one to three octal digits: 101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A. A
                // character that is no octal digit ends the code early and goes back.
                int value = c - '0';
                for (int i = 1; i < 3; ++i) {
                    c = NextChar();
                    if (c < '0' || c > '7') {
                        PushBack();
                        break;
                    }
                    value = value * 8 + (c - '0');
                }
                if (value > 255) break;
                keep(value);
                continue;
            }
            // PostScript's other escapes; before any other character the backslash is dropped.
            switch (c) {
            case 'n':
                keep('\n');
                break;
            case 'r':
                keep('\r');
                break;
            case 't':
                keep('\t');
                break;
            case 'b':
                keep('\b');
                break;
            case 'f':
                keep('\f');
                break;
            default:
                keep(c);
                break;
            }
        } else {
            keep(c);
        }
    }
    return token.empty() ? 0 : kScanRead;
}

// A word ends at a blank or, with toLineEnd, only at the line end, which stays unread. An overlong
// word is cut in token but read to its end.
int TPSScanner::ReadWord(bool toLineEnd) {
    token.clear();
    for (;;) {
        const int c = NextChar();
        if (c < 0) break;
        if (Is(c, kCharLineEnd) || (!toLineEnd && Is(c, kCharBlank))) {
            PushBack();
            break;
        }
        if (token.size() < size_t(kScanLongestToken)) token += char(c);
    }
    return token.empty() ? 0 : kScanRead;
}

// Tells a value deferred to the trailer from one given on the spot. For a deferred one it answers
// kScanReadDeferred, on which ScanSection sets the info's mask to the trailer. Otherwise the
// scanner goes back to just after the colon, where the caller starts reading. Parentheses around
// the keyword are accepted if they balance.
int TPSScanner::CheckAtEnd() {
    if (NextChar() != ':') return 0;
    const int32_t afterColon = Position();
    SkipBlanks();
    const int open = CountOpenParens();
    if (MatchKeyword(kKeyAtEnd) == kScanRead && SkipCloseParens(open) == kScanRead) {
        // The value must end its line; the scan then goes on from this line's end.
        const int32_t valueEnd = Position();
        if (EndValue() & kScanRead) {
            SetPosition(valueEnd);
            ++deferrals;
            return kScanReadDeferred;
        }
    }
    SetPosition(afterColon);
    return kScanRead;
}

// The counterpart of NextLine for lines with a single percent sign. It goes from anywhere in a
// line to the next line, which must follow at once and begin with "%", and stops after that sign.
// With blanksOnly, text left on the current line is refused.
int TPSScanner::NextPercentLine(bool blanksOnly) {
    int c;
    for (;;) {
        c = NextChar();
        if (c < 0) return kScanEnd;
        if (Is(c, kCharLineEnd)) break;
        if (Is(c, kCharControl) && !Is(c, kCharBlank)) return kScanNoComment;
        if (blanksOnly && !Is(c, kCharBlank)) return kScanNoComment;
    }
    const int first = c;
    c = NextChar();
    if (c < 0) return kScanEnd;
    if (c == first) return kScanNoComment; // an empty line
    // CR LF is one line end. Two equal bytes were caught above, since they enclose an empty line.
    if (first == '\r' && c == '\n') {
        c = NextChar();
        if (c < 0) return kScanEnd;
    }
    if (c != '%') {
        PushBack();
        return kScanNoComment;
    }
    c = NextChar();
    if (c < 0) return kScanEnd;
    if (c == '+') return kScanContinuation;
    PushBack();
    return kScanReadAtComment;
}

// Passes one run of hexadecimal digits, with blanks allowed on both sides, and ends after the
// percent sign of the next line. Digits are not counted here; the Photoshop info checks the total
// length instead.
int TPSScanner::SkipHexLine() {
    int c;
    do
        c = NextChar();
    while (Is(c, kCharBlank));
    while (c >= 0 && std::isxdigit(c))
        c = NextChar();
    if (c < 0) return kScanEnd;
    PushBack();
    return NextPercentLine(true);
}

int TPSScanner::ReadHeaderLine(bool* isEPSF, int32_t* endPosition, Fixed* version) {
    int r = MatchKeyword(kKeyHeaderStart);
    if (r != kScanRead) return r;
    SkipDashesAndBlanks();
    r = MatchKeyword(kKeyPostScriptVersion);
    if (r != kScanRead) return r;
    // The dash before the version number must go first, or ReadFixed would take it for a minus
    // sign and 3.0 would come out as -3.0 instead of 0x30000.
    SkipDashesAndBlanks();
    Fixed value = 0;
    r = ReadFixed(&value);
    if (r != kScanRead) return r;
    if (version) *version = value;
    SkipDashesAndBlanks();
    const int32_t before = Position();
    bool epsf = false;
    if (MatchKeyword(kKeyEPSF) == kScanRead) {
        SkipDashesAndBlanks();
        // Only reads past the number after the EPSF keyword, so that endPosition lies behind it;
        // the number itself is not kept.
        ReadFixed(nullptr);
        epsf = true;
    } else {
        SetPosition(before);
    }
    if (isEPSF) *isEPSF = epsf;
    if (endPosition) *endPosition = Position();
    r = EndValue();
    // Kept for Scan: EndValue has then found an ordinary line, and there is no header section to
    // go through.
    headerEndedAtLine = r == kScanHeaderEnd;
    return r;
}

// Serves SeekTrailer, which asks for falling positions, so the block is filled to end at the
// position asked for: 10000 loads bytes 5905 to 10000. This moves the stream behind the scanner's
// back, and SetPosition must follow before normal reading goes on.
int32_t TPSScanner::ReadBackwards(int32_t position) {
    if (position < backStart || position >= backStart + int32_t(backBlock.size())) {
        backStart = std::max(0, position - kBackBlockBytes + 1);
        backBlock.assign(size_t(position - backStart + 1), '\0');
        stream->SetPos(backStart);
        stream->Read(int32_t(backBlock.size()), backBlock.data());
    }
    return uint8_t(backBlock[size_t(position - backStart)]);
}

// Searches from the end of the data down to the current position, so the last trailer is the one
// found. The scanner is then at the first comment after it. If there is none, it moves on to the
// next comment from where it was and still answers kScanRead, so the deferred values are looked
// for in the rest of the data.
int TPSScanner::SeekTrailer() {
    const int32_t p = Position();
    const std::string word = Keyword(kKeyTrailer);
    const int32_t end = stream->EoF();
    const int last = int(word.size()) - 1;
    if (last >= 1 && end - p >= 2) {
        int k = last;
        for (int32_t at = end - 1; at > p; --at) {
            const int c = ReadBackwards(at);
            if (c != uint8_t(word[size_t(k)])) {
                // The byte that broke a partial match may itself be the keyword's last character,
                // so it is compared once more before the search moves down.
                k = last;
                if (c != uint8_t(word[size_t(k)])) continue;
            }
            // The keyword's first character is not compared itself; in its place either line-end
            // byte is accepted.
            if (--k > 0) continue;
            // All but the first matched: the byte before must end a line.
            if (at - 1 > p && Is(ReadBackwards(at - 1), kCharLineEnd)) {
                backBlock.clear();
                backStart = -1;
                SetPosition(at);
                // From here on NextLine skips ordinary lines instead of reporting them.
                trailerMode = true;
                return SkipToNextComment();
            }
            k = last;
        }
    }
    backBlock.clear();
    backStart = -1;
    SetPosition(p);
    SkipToNextComment();
    return kScanRead;
}

// Goes from comment to comment while the section lasts and answers the section reached. The infos
// are asked in list order until one claims the comment.
int TPSScanner::ScanSection(uint16_t section) {
    uint16_t state = section;
    int32_t lastStart = -1;
    for (;;) {
        const int32_t pos = Position();
        // Every round moves on; a round at the same place ends the section.
        if (pos <= lastStart) break;
        lastStart = pos;
        if (section == kScanSectionTrailer) {
            if (MatchKeyword(kKeyEOF) == kScanRead) break;
            SetPosition(pos);
        }
        int r = 0;
        bool asked = false;
        for (TCommentScanInfo* info = infos; info; info = info->next) {
            if (!(info->mask & state)) continue;
            asked = true;
            r = info->Scan(this);
            // From now on the info is asked only in the trailer, and deferredSeen makes Scan go
            // there.
            if (r & kScanDeferred) {
                info->mask = kScanSectionTrailer;
                deferredSeen = true;
                break;
            }
            if (r & kScanEnd) break;
            if (r & kScanNoComment) {
                if (section == kScanSectionTrailer)
                    r |= kScanEnd;
                else
                    state = kScanSectionBody;
                break;
            }
            if (r & kScanBody) {
                state = kScanSectionTrailer;
                break;
            }
            if (r & kScanRead) break;
            // The info did not claim the comment but may have read part of it; the next one must
            // start at the same place.
            SetPosition(pos);
        }
        // If no info's mask covers the section, for instance because they are all done, there is
        // nothing left to look for and the scan stops early.
        if (!asked || (r & kScanEnd) || AtEnd() || state != section) break;
        // The info has already moved to the next comment, which SkipToNextComment would pass over.
        if (r & kScanAtComment) continue;
        r = SkipToNextComment();
        if (r & kScanNoComment) {
            if (section == kScanSectionTrailer) break;
            state = kScanSectionBody;
        } else if (r & kScanBody) {
            state = kScanSectionTrailer;
        }
        if ((r & kScanEnd) || AtEnd() || state != section) break;
    }
    return state;
}

int TPSScanner::Scan() {
    // A header line followed by no comment has no header comments.
    int r = headerEndedAtLine ? kScanSectionBody : ScanSection(kScanSectionHeader);
    // Without a deferred value the trailer is not searched for, which spares reading the data from
    // its end.
    if (deferredSeen && (SeekTrailer() & kScanRead)) r = ScanSection(kScanSectionTrailer);
    return r;
}

void TPSScanner::AddInfo(TCommentScanInfo* info) {
    if (!info) return;
    // Put in front, so the info added last is asked first.
    info->next = infos;
    infos = info;
}
