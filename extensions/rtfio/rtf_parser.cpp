/*
 * Keeps a linked stack of property states, one for each open group up to a limit, and lets control
 * words change the innermost one. HandleControlWord is the entry: a destination word that opens a
 * group goes to HandleDestinationWord, and other words are sorted by the current destination into
 * document, font, colour, style, picture or text properties. The caller pushes a state when a
 * group opens and pops it when the group closes, so formatting set inside a group ends with it.
 * PeekDestination looks ahead through the reader's queue without changing any state. The static
 * functions only map word ids to characters, formulas and classes.
 */
#include "extensions/rtfio/rtf_parser.h"

#include "core/kernel/exception.h"

namespace {

bool Between(int v, int low, int high) {
    return v >= low && v <= high;
}

// The excluded ids of category 49 belong to no other group here either. A word with category 49
// and id 196 therefore changes nothing, in the header or in the body.
bool IsDocumentWord(const TRTFControlWordEntry& e) {
    if (e.id == 4 || e.category == 2) return true;
    return e.category == 49 && e.id != 38 && e.id != 187 && e.id != 188 &&
           !Between(e.id, 194, 198);
}
bool IsSectionWord(const TRTFControlWordEntry& e) {
    return e.category == 51 || e.id == 252;
}
bool IsParagraphWord(const TRTFControlWordEntry& e) {
    return e.category == 58 || Between(e.category, 70, 73) || e.id == 28;
}
bool IsCharacterWord(const TRTFControlWordEntry& e) {
    return e.category == 122 || e.id == 12 || e.id == 27 || e.id == 310 || e.id == 311;
}
// Id 12 is also a character word. The destination decides which it is: in the font table it goes
// to the font entry, elsewhere to the character properties.
bool IsFontEntryWord(const TRTFControlWordEntry& e) {
    return Between(e.category, 6, 8) || e.id == 12;
}
bool IsStyleEntryWord(const TRTFControlWordEntry& e) {
    return Between(e.category, 28, 30);
}
bool IsPictureWord(const TRTFControlWordEntry& e) {
    return e.category == 130 || e.category == 132 || e.id == kRtfIdBin;
}
bool IsStyleWord(int16_t id) {
    return id == 27 || id == 28 || id == 252;
}

// Going through unsigned keeps the result within 0 to 255 for negative numbers too: -1 gives 255
// and 256 gives 0.
int16_t LowByte(int32_t p) {
    return int16_t(uint32_t(p) & 0xFF);
}

// Runs while the reader's arguments are evaluated, so a null stream throws before the reader is
// constructed.
const CRTFControlWordTable* TableFor(TStream* input) {
    if (!input) ThrowError(kRtfStatusBadObject);
    return LoadControlWordTable(kRtfControlWordTableId);
}

} // namespace

TRTFParser::TRTFParser(TStream* input)
    : reader(input, TableFor(input)), current(std::make_unique<TRTFPropertyState>()) {
    ResetProperties(current.get());
}

TRTFParser::~TRTFParser() {
    // Unlinked one by one, so that a deep stack is not freed by recursion.
    while (current) current = std::move(current->enclosing);
}

// The destination and the link to the enclosing state are left alone. A new state starts before
// the header by its initializer, and ResetState sets that destination itself.
void TRTFParser::ResetProperties(TRTFPropertyState* state) {
    state->section.Reset(document);
    state->paragraph.Reset();
    state->character.Reset(document);
    state->picture.Reset();
}

// The new state starts as a copy of the current one, so a group inherits the formatting and the
// destination around it. At depth 512 the next group only raises overflow to 1, and the matching
// PopState lowers it again.
void TRTFParser::PushState() {
    if (depth >= kMaxGroupDepth) {
        ++overflow;
        return;
    }
    // The copy is complete before current is moved into it, so an exception while it is made
    // leaves the stack and depth unchanged.
    auto copy = std::make_unique<TRTFPropertyState>();
    copy->section = current->section;
    copy->paragraph = current->paragraph;
    copy->character = current->character;
    copy->picture = current->picture;
    copy->destination = current->destination;
    copy->enclosing = std::move(current);
    current = std::move(copy);
    ++depth;
}

void TRTFParser::PopState() {
    // Groups without a state are the innermost ones, so they must close before a real state is
    // dropped.
    if (overflow > 0) {
        --overflow;
        return;
    }
    if (!current->enclosing) return;
    // The closed state is held to the end of the function, because its destination and picture
    // flag are still read below.
    std::unique_ptr<TRTFPropertyState> inner = std::move(current);
    current = std::move(inner->enclosing);
    --depth;
    const int32_t q = inner->destination;
    const int32_t r = current->destination;
    // The flag would be lost with the closed group's copy. Carrying it outward lets a following
    // group, which copies the outer state, learn that a picture was seen.
    if ((q == kRtfDestPicture || q == kRtfDestPictureContainer) &&
        (r == kRtfDestBody || r == kRtfDestFootnote || r == kRtfDestFootnoteText ||
         r == kRtfDestPicture || r == kRtfDestPictureContainer))
        current->picture.pictureSeen = inner->picture.pictureSeen;
    // The change from header to body touches only the group in which it happens. In body mode this
    // brings an outer state that still says header into line when the inner group closes.
    if (bodyMode && (r == kRtfDestBeforeHeader || r == kRtfDestHeader))
        current->destination = kRtfDestBody;
}

// Resets the current state and the style and colour values only. Enclosing states, the group
// depth, the document format and the font entry are kept.
void TRTFParser::ResetState() {
    red = green = blue = 0;
    styleNumber = 0;
    styleKind = 0;
    basedOn = -1;
    nextStyle = -1;
    linkedCharStyle = -1;
    ResetProperties(current.get());
    current->destination = kRtfDestBeforeHeader;
}

// The three tests are independent, so a word that belongs to more than one group is applied to
// each.
bool TRTFParser::ApplyStateWord(const TRTFControlWordEntry& e, int32_t p) {
    bool applied = false;
    if (IsSectionWord(e)) {
        current->section.Apply(e.id, p, document);
        applied = true;
    }
    if (IsParagraphWord(e)) {
        current->paragraph.Apply(e.id, p);
        applied = true;
    }
    if (IsCharacterWord(e)) {
        current->character.Apply(e.id, p, document);
        applied = true;
    }
    return applied;
}

// The result is true only for a word that is first in its group. The caller must have pushed the
// group's state already, since destinations are set on the current state, and must still pass
// first as true for the word after an ignorable mark.
bool TRTFParser::HandleControlWord(const TRTFControlWordEntry& e, int32_t p, bool first,
                                   bool* pending) {
    if (e.id == kRtfIdIgnorable) {
        if (first) *pending = true;
        return false;
    }
    // The mark holds for one word only, so it is cleared here whatever that word turns out to be,
    // even beyond the depth limit.
    const bool wasPending = *pending;
    *pending = false;
    // Inside groups beyond the depth limit every word is ignored.
    if (overflow > 0) return false;
    // A word with id 0 opens a group to be skipped if the ignorable mark stood before it or the
    // group lies in a field. Otherwise just the word is dropped and the group's contents are read.
    if (e.id == 0) return first && (wasPending || current->destination == kRtfDestField);
    // Counts only before the header. A later one changes nothing, so it cannot send the parser
    // back to the header.
    if (e.id == kRtfIdRtf) {
        if (current->destination == kRtfDestBeforeHeader) {
            info = p;
            current->destination = kRtfDestHeader;
        }
        return false;
    }
    // A destination word that is not first in its group falls through and is treated like an
    // ordinary word.
    if (first && e.kind == kRtfKindDestination) return HandleDestinationWord(e.id, p);

    switch (current->destination) {
    case kRtfDestBeforeHeader:
        return false;
    case kRtfDestHeader:
        if (IsTextWord(e) || IsFieldWord(e.id)) {
            // The word itself is left for the text pass.
            current->destination = kRtfDestBody;
            return false;
        }
        // In the header a document word is also offered to the state groups, while in the body it
        // goes to the document alone.
        if (IsDocumentWord(e)) document.Apply(e.id, p);
        if (e.id == 406) current->character.Apply(e.id, p, document);
        else ApplyStateWord(e, p);
        return false;
    case kRtfDestFontTable:
        // "\uc" counts the fallback characters of a font name's "\u" words.
        if (IsFontEntryWord(e)) font.Apply(e.id, p);
        else if (e.id == 406) current->character.Apply(e.id, p, document);
        return false;
    case kRtfDestColourTable:
        if (e.category == 23) {
            if (e.id == 23) blue = LowByte(p);
            else if (e.id == 24) green = LowByte(p);
            else if (e.id == 25) red = LowByte(p);
        }
        return false;
    case kRtfDestStyleSheet:
        // Only the first word of a group can open a style entry. Later words directly in the style
        // sheet are ignored.
        if (!first) return false;
        if (IsStyleWord(e.id) || e.id == 29 || e.id == 325) {
            current->destination = kRtfDestStyleEntry;
            HandleStyleEntryWord(e.id, p);
        } else if (IsParagraphWord(e) || IsCharacterWord(e)) {
            // An entry may begin with formatting and no style number. The number and kind then
            // stay as they were.
            current->destination = kRtfDestStyleEntry;
            if (IsParagraphWord(e)) current->paragraph.Apply(e.id, p);
            if (IsCharacterWord(e)) current->character.Apply(e.id, p, document);
        }
        return false;
    case kRtfDestStyleEntry:
        // "\uc" counts the fallback characters of a name's "\u" words.
        if (IsStyleEntryWord(e)) HandleStyleEntryWord(e.id, p);
        else if (e.id == 406) current->character.Apply(e.id, p, document);
        else ApplyStateWord(e, p);
        return false;
    case kRtfDestBody:
    case kRtfDestFootnote:
    case kRtfDestFootnoteText:
    case kRtfDestFieldInstruction:
    case kRtfDestIndexEntry:
        // Tested first, so that the fallback count reaches the character state whatever its
        // category is.
        if (e.id == 406) {
            current->character.Apply(e.id, p, document);
        } else if (e.id == 409 && current->destination == kRtfDestFootnote) {
            if (footnotesWanted) current->destination = kRtfDestFootnoteText;
        } else if (IsDocumentWord(e)) {
            document.Apply(e.id, p);
        } else {
            ApplyStateWord(e, p);
        }
        return false;
    case kRtfDestField:
    case kRtfDestPictureContainer:
        return false;
    case kRtfDestPicture:
    case kRtfDestLinkedPicture:
        if (IsPictureWord(e)) current->picture.Apply(e.id, p);
        return false;
    default:
        // Each destination constant has a case above, so this is reached only if SetDestination
        // was given some other value.
        ThrowError(kRtfStatusBadStructure);
    }
}

// True tells the caller to skip the group. Ids without a case are skipped with all they contain,
// so a new destination needs a case here and one in HandleControlWord.
bool TRTFParser::HandleDestinationWord(int16_t id, int32_t p) {
    int32_t& destination = current->destination;
    TRTFPictureProperties& picture = current->picture;
    switch (id) {
    case kRtfIdRtf:
        if (destination == kRtfDestBeforeHeader) destination = kRtfDestHeader;
        return false;
    // These groups keep the inherited destination, so their contents are read as part of the
    // enclosing group.
    case 159:
    case 161:
    case 346:
    case 350:
        return false;
    case 3:
    case 6:
    case 11:
        // The three tables are read only while the header lasts. Once text has moved the state to
        // the body, a late table is skipped.
        if (destination != kRtfDestHeader) return true;
        destination = id == 3 ? kRtfDestColourTable : id == 6 ? kRtfDestFontTable
                                                              : kRtfDestStyleSheet;
        return false;
    case 27:
    case 28:
    case 252:
        if (destination == kRtfDestStyleSheet) {
            destination = kRtfDestStyleEntry;
            styleNumber = int16_t(p);
        }
        return false;
    case kRtfIdLinkedCharStyle:
        // Its group holds nothing more: the number is kept and the group skipped.
        if (destination == kRtfDestStyleEntry) linkedCharStyle = int16_t(p);
        return true;
    case 158:
        if (!picturesWanted) return true;
        destination = kRtfDestPicture;
        return false;
    case 339:
        // A footnote inside a footnote is skipped, because the destination is then no longer the
        // body.
        if (destination != kRtfDestBody || !footnotesWanted) return true;
        destination = kRtfDestFootnote;
        return false;
    case 341:
        destination = kRtfDestField;
        return false;
    case 342:
        if (destination != kRtfDestField) return true;
        destination = kRtfDestFieldInstruction;
        return false;
    case 355:
    case 356:
    case 357:
        if (!indexEntriesWanted) return true;
        destination = kRtfDestIndexEntry;
        return false;
    // Ids 401 and 402 work as a pair of alternatives. If the 401 group closes with pictureSeen
    // true, PopState copies it to the outer state, the 402 group inherits it and is skipped; if it
    // is false, the 402 group is read as the picture.
    case 401:
        if (!picturesWanted) return true;
        picture.insideContainer = true;
        picture.pictureSeen = false;
        destination = kRtfDestPictureContainer;
        return false;
    case 402:
        if (!picturesWanted) return true;
        picture.insideContainer = false;
        if (!picture.pictureSeen) {
            destination = kRtfDestPicture;
            return false;
        }
        picture.pictureSeen = false;
        return true;
    case 410:
        if (!picturesWanted) return true;
        destination = kRtfDestLinkedPicture;
        return false;
    default:
        return true;
    }
}

// The style word must come before id 29, because styleKind chooses which properties receive the
// base style. Id 28 with 5, then id 29 with 3, gives kind 1, number 5, and basedOn 3 here and in
// the paragraph properties.
void TRTFParser::HandleStyleEntryWord(int16_t id, int32_t p) {
    switch (id) {
    case 27:
        styleKind = 2;
        styleNumber = int16_t(p);
        break;
    case 28:
        styleKind = 1;
        styleNumber = int16_t(p);
        break;
    case 252:
        styleKind = 3;
        styleNumber = int16_t(p);
        break;
    case 325:
        nextStyle = int16_t(p);
        break;
    case 29:
        basedOn = int16_t(p);
        if (styleKind == 1) current->paragraph.basedOn = int16_t(p);
        else if (styleKind == 2) current->character.basedOn = int16_t(p);
        else if (styleKind == 3) current->section.basedOn = int16_t(p);
        break;
    default:
        break;
    }
}

// Tokens read here stay queued for the reader, and while some are left the earlier answer is
// repeated. The scan stops at text, at a destination word opening a group, at the end or when the
// queue is full. An opening brace, the ignorable mark and id 339 give the footnote destination, as
// the mark leaves first unchanged.
int32_t TRTFParser::PeekDestination(bool first) {
    if (!reader.QueueEmpty()) return peekedDestination;
    peekedDestination = current->destination;
    while (!reader.QueueFull()) {
        TRTFToken token;
        reader.ReadToken(&token);
        reader.Enqueue(token);
        switch (token.kind) {
        case kRtfTokenEnd:
            peekedDestination = kRtfDestBeforeHeader;
            return peekedDestination;
        case kRtfTokenWord:
            if (IsTextWord(token.entry) || IsFieldWord(token.entry.id))
                return peekedDestination;
            if (token.entry.id == kRtfIdIgnorable) break;
            if (first && token.entry.kind == kRtfKindDestination) {
                if (token.entry.id == 339) peekedDestination = kRtfDestFootnote;
                return peekedDestination;
            }
            first = false;
            break;
        case kRtfTokenGroupClose:
            first = false;
            break;
        case kRtfTokenGroupOpen:
            first = true;
            break;
        default:
            return peekedDestination;
        }
    }
    return peekedDestination;
}

// Zero means that the word gives no character. Id 130 gives one only when bit 0 of the flags is
// set.
uint16_t TRTFParser::SpecialCharacter(int16_t id, int32_t p, uint32_t flags) {
    switch (id) {
    case 90:
    case 116:
    case 149:
    case 163:
    case 313: return 13;
    case 147: return 11;
    case 153:
    case 162: return 9;
    case 131: return ':';
    case 135: return '\\';
    case 361: return '*';
    case 398: return 30;
    case 133: return 0x2011;
    case 137: return 0x00A0;
    case 138: return 0x2022;
    case 142: return 0x2014;
    case 143: return 0x2003;
    case 144: return 0x2013;
    case 145: return 0x2002;
    case 146: return 0x201C;
    case 148: return 0x2018;
    case 151: return 0x201D;
    case 152: return 0x2019;
    case 413: return 0x2005;
    case 130: return (flags & 0x1) ? 31 : 0;
    case 405:
        // Codes above 32767 may be written as negative 16-bit numbers: -3913 becomes 61623
        // (0xF0B7) by the cast. Control codes are mapped below instead of passed on, so 12 gives
        // 13, and 0 or 127 gives a question mark.
        if (p < -32768 || p > 65535) return 0;
        if ((p < 0 || p > 31) && p != 127) return uint16_t(p);
        switch (p) {
        case 9: return 9;
        case 10:
        case 12:
        case 13:
        case 14: return 13;
        case 11: return 11;
        case 30: return 0x2011;
        case 31: return SpecialCharacter(130, 0, flags);
        default: return '?';
        }
    default: return 0;
    }
}

bool TRTFParser::IsFieldWord(int16_t id) {
    return (id >= 139 && id <= 141) || id == 150 || id == 154 || id == 330;
}

// These are the ids that HandleDestinationWord accepts only when pictures are wanted, so the two
// lists must agree.
bool TRTFParser::BeginsPicture(int16_t id) {
    return id == 158 || id == 401 || id == 402 || id == 410;
}

// A text word ends the header and stops PeekDestination. The ignorable mark must not count as one,
// or the look-ahead would stop before the destination word behind it.
bool TRTFParser::IsTextWord(const TRTFControlWordEntry& e) {
    if (e.id == 90 || e.id == 116 || e.id == 162 || e.id == 163) return true;
    if (e.category != 125) return false;
    return !IsFieldWord(e.id) && e.id != 360 && !(e.id >= 362 && e.id <= 365) &&
           e.id != kRtfIdIgnorable;
}

// The date and time words share one formula and differ only in the picture from FieldPicture. Id
// 330 is a field word too, but gets an empty formula and an empty picture.
CStr TRTFParser::FieldFormula(int16_t id) {
    switch (id) {
    case 139:
    case 140:
    case 141:
    case 154: return CStr("NOW()");
    case 150: return CStr("VLPAGE()");
    default: return CStr();
    }
}

CStr TRTFParser::FieldPicture(int16_t id) {
    switch (id) {
    case 139: return CStr("D'.'MMMM' 'YYYY");
    case 140: return CStr("SYSLONGDATE");
    case 141: return CStr("SYSABBRDATE");
    case 154: return CStr("hh':'mm");
    default: return CStr();
    }
}
