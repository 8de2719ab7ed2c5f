/*
 * Changes the reader's property sets one control word at a time: an Apply takes the word's id and
 * parameter and sets a field or a flag bit, and an id that its set does not list changes nothing.
 * The document format also supplies defaults. A section's or a character set's Reset copies the
 * document's current values, so a document word applied later reaches them only at their next
 * Reset. Some words work together through state left in the set, such as the column index, the tab
 * being built and the font slot, and there the order of the words decides the result.
 */
#include "extensions/rtfio/rtf_properties.h"

#include <cstdlib>

namespace {

// Keeps the low 16 bits and does not clamp: 70000 becomes 4464 and 40000 becomes -25536. Fields of
// type int16_t take their parameters this way unless a range is tested first.
int16_t Low16(int32_t p) {
    return int16_t(uint16_t(uint32_t(p)));
}

// Widened to 64 bits because the lowest int32_t has no positive counterpart in 32. The cut to 16
// bits comes last.
int16_t Absolute16(int32_t p) {
    return Low16(int32_t(std::llabs(int64_t(p))));
}

// Touches the one bit only, so the other toggles held in the same word keep their state.
void SetBit(uint32_t* word, uint32_t bit, bool on) {
    *word = on ? (*word | bit) : (*word & ~bit);
}

} // namespace

// Words that name a choice store a fixed value and ignore p; the others store p. Every case
// returns, so the id ranges after the switch see only ids with no case of their own.
void TRTFDocumentFormat::Apply(int16_t id, int32_t p) {
    switch (id) {
    case 2: encoding = 512; return;
    case 8: encoding = 256; return;
    case 9: encoding = 1024; return;
    case 10: encoding = 1874; return;
    case 4: defaultFont = Low16(p); return;
    case 40: defaultTabWidth = Low16(p); return;
    case 47: valueA = Low16(p); return;
    case 46: valueB = Low16(p); return;
    case 185: valueC = p; return;
    case 39: defaultLanguage = Low16(p); return;
    case 193: valueE = Low16(p); return;
    case 199: modeF = 1; return;
    case 200: modeF = 2; return;
    case 201: modeF = 3; return;
    case 42: modeF = 4; return;
    case 36: modeG = 1; return;
    case 34: modeG = 2; return;
    case 202: modeG = 3; return;
    case 37: modeG = 4; return;
    case 203: valueH = p; return;
    case 204: valueI = p; return;
    case 205: modeJ = 1; return;
    case 206: modeJ = 2; return;
    case 207: modeJ = 4; return;
    case 208: modeK = 3; return;
    case 209: modeK = 4; return;
    case 54: paperWidth = Low16(p); return;
    case 53: paperHeight = Low16(p); return;
    case 222: valueN = Low16(p); return;
    case 49: leftMargin = Low16(p); return;
    case 51: rightMargin = Low16(p); return;
    // Top and bottom margins lose their sign, so -1440 is stored as 1440; left and right margins
    // keep theirs.
    case 52: topMargin = Absolute16(p); return;
    case 48: bottomMargin = Absolute16(p); return;
    case 43: gutter = Low16(p); return;
    case 224: valueO = Low16(p); return;
    case 245: valueP = Low16(p); return;
    case 246: valueQ = Low16(p); return;
    // Flag words add their bit and leave the rest. Bit 0x1 is already set by the default of
    // flags1.
    case 45: flags1 |= 0x1; return;
    case 44: flags1 |= 0x2; return;
    case 186: flags1 |= 0x4; return;
    case 189: flags1 |= 0x8; return;
    case 190: flags1 |= 0x10; return;
    case 191: flags1 |= 0x20; return;
    case 192: flags1 |= 0x40; return;
    case 41: flags1 |= kFacingPages; return;
    case 50: flags1 |= kMirrorMargins; return;
    case 223: flags1 |= 0x200; return;
    case 55: flags1 |= 0x400; return;
    case 225: flags1 |= 0x800; return;
    // 248 and 249 set and clear the same bit, so the later of the two wins.
    case 248: flags1 |= 0x1000; return;
    case 249: flags1 &= ~0x1000u; return;
    case 238: flags3 |= 0x1; return;
    case 239: flags3 |= 0x2; return;
    case 240: flags3 |= 0x4; return;
    case 241: flags3 |= 0x8; return;
    // 242 and 243 assign where their neighbours add: 238 followed by 242 leaves just 0x10, while
    // 242 followed by 238 leaves 0x11.
    case 242: flags3 = 0x10; return;
    case 243: flags3 = 0x20; return;
    case 244: flags3 |= 0x40; return;
    case 247: flags3 |= 0x80; return;
    // The character set takes the same id for its own count; this one becomes the starting value
    // at a character Reset.
    case 406: unicodeSkip = p; return;
    default: break;
    }
    // Consecutive ids become consecutive values: 210 to 215 give 1 to 6, so 212 stores 3. The next
    // range does the same for modeM, where 221 stores 6.
    if (id >= 210 && id <= 215) modeL = int16_t(id - 209);
    else if (id >= 216 && id <= 221) modeM = int16_t(id - 215);
    else if (id >= 226 && id <= 237) flags2 |= 1u << (id - 226);
}

void TRTFFontEntry::Apply(int16_t id, int32_t p) {
    switch (id) {
    // A negative number becomes 0 and is not wrapped; larger ones still lose their high bits.
    case 12: number = p < 0 ? 0 : Low16(p); break;
    case 14: charset = Low16(p); break;
    // Parameters 0, 1 and 2 are stored one higher, as 1, 2 and 3, which leaves 0 for any other
    // parameter.
    case 18: pitch = p == 0 ? 1 : p == 1 ? 2 : p == 2 ? 3 : 0; break;
    case 333: codePage = Low16(p); break;
    // The family words carry their value in the id, and the ids do not run in the order of the
    // values.
    case 17: family = 0; break;
    case 19: family = 1; break;
    case 21: family = 2; break;
    case 16: family = 3; break;
    case 20: family = 4; break;
    case 15: family = 5; break;
    case 22: family = 6; break;
    case 13: family = 7; break;
    default: break;
    }
}

// The blank set has to be assigned first, as it would wipe the values copied from the document. It
// also clears the column widths and sets the column index back to 0.
void TRTFSectionProperties::Reset(const TRTFDocumentFormat& document) {
    *this = TRTFSectionProperties{};
    pageWidth = document.paperWidth;
    pageHeight = document.paperHeight;
    leftMargin = document.leftMargin;
    rightMargin = document.rightMargin;
    topMargin = document.topMargin;
    bottomMargin = document.bottomMargin;
    gutter = document.gutter;
}

void TRTFSectionProperties::Apply(int16_t id, int32_t p, const TRTFDocumentFormat& document) {
    // Worked out from the index an earlier word left, so the index word must come before the width
    // and space words of its column.
    const bool column = columnIndex >= 0 && columnIndex < kRtfMaxColumns;
    switch (id) {
    case 250: valueA = Low16(p); return;
    case 251: valueB = Low16(p); return;
    case 252: sectionStyle = p; return;
    case 253: valueC = Low16(p); return;
    case 69: sectionBreak = 0; return;
    case 255: sectionBreak = 1; return;
    case 256: sectionBreak = 2; return;
    case 257: sectionBreak = 3; return;
    case 258: sectionBreak = 4; return;
    case 56: columns = Low16(p); return;
    case 57: columnSpace = p; return;
    // Tested before the cut to 16 bits: 65541 would wrap to 5 and address a real column, but here
    // it becomes 128, which the column test rejects.
    case 259: columnIndex = p > 127 ? int16_t(kRtfMaxColumns) : Low16(p); return;
    case 260:
        if (column) columnWidths[columnIndex] = Low16(p);
        return;
    case 261:
        if (column) columnRightSpaces[columnIndex] = Low16(p);
        return;
    case 61: valueD = Low16(p); return;
    case 62: valueE = p; return;
    case 263: valueF = Low16(p); return;
    // Page lengths are kept in full 32 bits here, and a negative top or bottom margin stays
    // negative, unlike in the document format.
    case 68: pageWidth = p; return;
    case 67: pageHeight = p; return;
    case 64: leftMargin = p; return;
    case 65: rightMargin = p; return;
    case 66: topMargin = p; return;
    case 63: bottomMargin = p; return;
    case 267: gutter = p; return;
    case 60: valueG = p; return;
    case 59: valueH = p; return;
    case 270: valueI = Low16(p); return;
    case 273: valueJ = p; return;
    case 274: valueK = p; return;
    case 280: valueM = Low16(p); return;
    case 58: flags |= 0x1; return;
    case 254: flags |= 0x2; return;
    case 262: flags |= 0x4; return;
    case 265: flags |= 0x8; return;
    case 266: flags |= 0x10; return;
    case 268: flags |= 0x20; return;
    case 269: flags |= 0x40; return;
    case 290: flags |= 0x100; return;
    case 291: flags &= ~0x100u; return;
    // Puts flags back to its default value, 0x80, and so drops every bit gathered before, 0x100
    // included.
    case 271: flags = 0x80; return;
    case 70: Reset(document); return;
    default: break;
    }
    // 275 to 279 give 0 to 4 and 286 to 289 give 0 to 3; both ranges start at 0, unlike those of
    // the document format.
    if (id >= 275 && id <= 279) modeL = id - 275;
    else if (id >= 286 && id <= 289) modeN = int16_t(id - 286);
}

// Written out field by field because the constructor calls it: assigning a fresh
// TRTFParagraphProperties here would call the constructor again without end.
void TRTFParagraphProperties::Reset() {
    styleNumber = -1;
    basedOn = -1;
    valueA = 0;
    alignment = 0;
    firstIndent = leftIndent = rightIndent = spaceBefore = spaceAfter = 0;
    lineSpacing = lineSpacingMultiple = valueB = 0;
    tabCount = 0;
    // Clears every slot, not just the counted ones, because the words for a tab's leader and
    // alignment write to a slot before it is counted.
    for (int i = 0; i < kRtfMaxTabs; ++i) {
        tabPositions[i] = 0;
        tabLeaders[i] = 0;
        tabLeaderChars[i] = 32;
        tabAlignments[i] = 0;
    }
    flags = 0;
    contentsLevel = 0;
}

void TRTFParagraphProperties::Apply(int16_t id, int32_t p) {
    // The slot at tabCount is the tab being built. Once all 50 are stored there is no such slot,
    // and further tab words are ignored.
    const bool tab = tabCount < kRtfMaxTabs;
    switch (id) {
    case 28: styleNumber = Low16(p); return;
    case 297: valueA = Low16(p); return;
    case 85: alignment = 0; return;
    case 86: alignment = 1; return;
    case 84: alignment = 2; return;
    case 83: alignment = 3; return;
    case 79: firstIndent = p; return;
    case 80: leftIndent = p; return;
    case 87: rightIndent = p; return;
    case 89: spaceBefore = p; return;
    case 88: spaceAfter = p; return;
    case 91: lineSpacing = Low16(p); return;
    case 92: lineSpacingMultiple = Low16(p); return;
    case 300: valueB = Low16(p); return;
    case 104:
        // Completes the tab. From a fresh set, 103, 96 and then 104 with 1440 fill slot 0 with
        // alignment 1, leader 1 and position 1440, and tabCount becomes 1. A tab with no
        // describing words keeps the defaults from Reset.
        if (tab) tabPositions[tabCount++] = Low16(p);
        return;
    case 96:
    case 98:
    case 100:
    case 99:
    case 97:
        // The leader values do not follow the order of the ids: 96, 98, 100, 99, 97 give 1 to 5.
        if (tab) tabLeaders[tabCount] = id == 96 ? 1 : id == 98 ? 2 : id == 100 ? 3 : id == 99 ? 4 : 5;
        return;
    case 997:
        if (tab) {
            tabLeaders[tabCount] = 6;
            // Codes outside 1 to 0xFFFE fall back to a space. Codes from 0x8000 up are stored as
            // negative int16_t values, so a reader of the field must go back through uint16_t.
            tabLeaderChars[tabCount] = p >= 1 && p <= 0xFFFE ? int16_t(uint16_t(p)) : 32;
        }
        return;
    case 103:
        if (tab) tabAlignments[tabCount] = 1;
        return;
    case 101:
        if (tab) tabAlignments[tabCount] = 2;
        return;
    case 102:
        if (tab) tabAlignments[tabCount] = 3;
        return;
    case 292: flags |= 0x1; return;
    case 293: flags |= 0x2; return;
    case 294: flags |= 0x4; return;
    case 295: flags |= 0x8; return;
    case 296: flags |= 0x10; return;
    case 298: flags |= 0x20; return;
    case 81: flags |= 0x40; return;
    case 299: flags |= 0x80; return;
    case 301: flags |= 0x100; return;
    case 302: flags &= ~0x100u; return;
    // Drops the stored tabs, a half-described tab and the contents level along with the rest.
    case 82: Reset(); return;
    case 426:
        // Outline levels 0 to 8 make headings of the contents, levels 1 to 9; others none.
        contentsLevel = p >= 0 && p <= 8 ? uint8_t(p + 1) : 0;
        return;
    default: return;
    }
}

// Starts from a blank set, so the style number, a pending font slot and the run's character set go
// too; the document's values must be copied after that.
void TRTFCharacterProperties::Reset(const TRTFDocumentFormat& document) {
    *this = TRTFCharacterProperties{};
    font = document.defaultFont;
    language = document.defaultLanguage;
    unicodeSkip = document.unicodeSkip;
}

void TRTFCharacterProperties::Apply(int16_t id, int32_t p, const TRTFDocumentFormat& document) {
    // Toggle words read parameter 0 as off and any other as on.
    const bool on = p != 0;
    switch (id) {
    case 27: styleNumber = Low16(p); return;
    case 128: verticalOffset = p; return;
    // Negated as unsigned, since negating the lowest int32_t would overflow: 6 becomes -6. It
    // shares its field with 128, so the later word wins.
    case 108: verticalOffset = int32_t(0u - uint32_t(p)); return;
    case 995: spacingA = p; return;
    case 996: spacingA = int32_t(0u - uint32_t(p)); return;
    case 114: positionKind = 0; return;
    case 121: positionKind = 1; return;
    case 122: positionKind = 2; return;
    // Parameters 57 to 63 stand for -7 to -1, so 60 gives -20 while 4 gives 20. Word 110 writes
    // the same field without the factor of 5.
    case 109: spacing = int32_t(5 * int64_t(p >= 57 && p <= 63 ? p - 64 : p)); return;
    case 110: spacing = p; return;
    case 304: valueB = p; return;
    case 12:
        // Also ends a pending slot: 396 and then 12 with 4 set both font and slotFonts[1] to 4.
        // The slot is cleared whether used or not, so a slot word serves one font word.
        font = Low16(p);
        charset = kRtfNoRunCharset;
        if (fontSlot >= 1 && fontSlot <= 3) slotFonts[fontSlot - 1] = Low16(p);
        fontSlot = 0;
        return;
    case 394:
        // Sets the font of the pending slot alone and leaves the run's font and character set as
        // they are; with no slot pending it stores nothing.
        if (fontSlot >= 1 && fontSlot <= 3) slotFonts[fontSlot - 1] = Low16(p);
        fontSlot = 0;
        return;
    case 395: fontSlot = 1; return;
    case 396: fontSlot = 2; return;
    case 397: fontSlot = 3; return;
    case 111: fontSize = Low16(p); return;
    case 306: valueC = Low16(p); return;
    case 307: valueD = p; return;
    // Only this underline word looks at its parameter; those below set their value whatever it is.
    case 123: underline = on ? 1 : 0; return;
    case 124: underline = 2; return;
    case 125: underline = 3; return;
    case 126: underline = 0; return;
    case 127: underline = 4; return;
    case 107: colour = Low16(p); return;
    case 309: valueE = Low16(p); return;
    case 312: charset = p; return;
    case 113: language = Low16(p); return;
    case 105: SetBit(&flags, kBold, on); return;
    case 106: SetBit(&flags, 0x2, on); return;
    case 303: SetBit(&flags, 0x4, on); return;
    case 112: SetBit(&flags, kItalic, on); return;
    case 115: SetBit(&flags, 0x10, on); return;
    case 305: SetBit(&flags, 0x20, on); return;
    case 118: SetBit(&flags, 0x40, on); return;
    case 119: SetBit(&flags, 0x80, on); return;
    case 120: SetBit(&flags, 0x100, on); return;
    case 308: SetBit(&flags, kHidden, on); return;
    case 310: flags |= 0x400; return;
    case 311: flags &= ~0x400u; return;
    case 406: unicodeSkip = p; return;
    case 117: Reset(document); return;
    default: return;
    }
}

void TRTFPictureProperties::Apply(int16_t id, int32_t p) {
    switch (id) {
    // The last kind word wins. pictureSeen becomes true with each kind here except 3, which sets
    // it back to false.
    case 366: kind = 1; pictureSeen = true; return;
    case 393: kind = 3; pictureSeen = false; return;
    case 399: kind = 6; pictureSeen = true; return;
    case 400: kind = 7; pictureSeen = true; return;
    case 408: kind = 8; pictureSeen = true; return;
    case 407: kind = 10; pictureSeen = true; return;
    case 368: width = p; return;
    case 367: height = p; return;
    case 404:
    case 411: goalWidth = p; return;
    case 403:
    case 412: goalHeight = p; return;
    case 382: scaleX = p; return;
    case 383: scaleY = p; return;
    // A separate flag records that the word was met, so a length of 0 still counts as binary data.
    case 157: binaryLength = p; binary = true; return;
    default: return;
    }
}
