// The entries of the CSS word list (21462) and the style list (21469) of the module's
// resources that the style-sheet rules are made of, by their role.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>
#include <string>

// The values are positions in the resource list, so the resource fixes them and not the order
// here. Numbers missing from the sequence are entries without a name in this enum. A changed value
// still compiles but puts a different word into the rules.
enum : int32_t {
    kCssFontFamily = 1,
    kCssFontStyle = 2,
    kCssBit10 = 3,
    kCssFontWeight = 4,
    kCssFontSize = 5,
    kCssColor = 7,
    kCssBackgroundColor = 8,
    kCssBackgroundImage = 9,
    kCssRepeat = 10,
    kCssTextDecoration = 16,
    kCssVerticalShift = 17,
    kCssTextAlign = 19,
    kCssLastLineAlign = 20,
    kCssFirstLineIndent = 21,
    kCssLineHeight = 22,
    kCssRightIndent = 24,
    kCssLeftIndent = 26,
    kCssZeroProperty = 32,
    kCssBorderTop = 40,
    kCssBorderRight = 41,
    kCssBorderBottom = 42,
    kCssBorderLeft = 43,
    kCssTd1 = 44,
    kCssWidth = 45,
    kCssHeight = 46,
    kCssSide1 = 47,
    kCssSide2 = 48,
    kCssTd2 = 49,
    kCssLineKind1 = 50,
    kCssLineKind2 = 51,
    kCssLineKindOther = 52,
    kCssBit10Set = 58,
    kCssEnd = 60,
    kCssUnit = 61,
    kCssPercent = 62,
    kCssPosition1 = 63,
    kCssTop = 65,
    kCssBox1 = 66,
    kCssPrinting = 67,
    kCssPosition2 = 71,
    kCssLeftValue = 75,
    kCssRightValue = 76,
    kCssOpacity1 = 77,
    kCssOpacity2 = 79,
    kCssFilter = 80,
    kCssNormal = 82,
    kCssNoDecoration = 83,
    kCssBold = 84,
    kCssItalic = 87,
    kCssUnderline = 89,
    kCssStyleBit9 = 91,
    kCssBox2 = 101,
    kCssTable1 = 103,
    kCssTable2 = 104,
    kCssPrinted = 110,
    kCssNotPrinted = 111,
    kCssRepeatColor = 113,
    kCssRepeatBackground = 116
};

// Positions again, this time in the style list. The open and close entries enclose the body of a
// rule, the two link entries are class names, and the two block entries are added to a style tag.
enum : int32_t {
    kStyleElement = 1,
    kStyleType = 2,
    kStyleSheetRelation = 3,
    kStyleClassSeparator = 4,
    kStyleOpen = 5,
    kStyleClose = 6,
    kStyleWebLinks = 7,
    kStyleReferenceLinks = 8,
    kStyleLinkBlock1 = 9,
    kStyleLinkBlock2 = 10
};

// Passes on the reference it receives without copying. Joining words with + makes a new string, so
// the list entry itself is not changed.
inline const std::string& CSSWord(int32_t entry) {
    return CHTMLTranslator::CSSWord(entry);
}
