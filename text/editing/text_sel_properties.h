// The tags, selectors and statuses through which properties, tokens and commands reach a text
// selection: which part of the selection a request means, which properties the selection
// answers itself, and the command messages it handles.
#pragma once

#include "runtime/application/selections/selection.h"
#include "text/search/selected_text.h"

#include <cstdint>

// The part of the selection a request means (a parameter of value type kTypeSelProperty): the
// selection itself (not passed on to the owner selection), the text's range value of an empty
// record with range flags 0x8 or 0x10, and the range value of the single record with range
// flags 0x40 or 0x80.
constexpr uint32_t kSelectorSelf = 0x57840;
constexpr uint32_t kSelectorEmptyRange8 = 0x15E08EA;
constexpr uint32_t kSelectorEmptyRange10 = 0x15E08FA;
constexpr uint32_t kSelectorSingleRange40 = 0x15E0AEA;
constexpr uint32_t kSelectorSingleRange80 = 0x15E0AFA;
constexpr uint16_t kRangeFlags8 = 0x8;
constexpr uint16_t kRangeFlags10 = 0x10;
constexpr uint16_t kRangeFlags40 = 0x40;
constexpr uint16_t kRangeFlags80 = 0x80;
// The kinds of a record's selection value: a caret, a range.
constexpr uint16_t kSelValueCaret = 35;
constexpr uint16_t kSelValueRange = 32;
// At most this many records give tokens.
constexpr int32_t kMaxSelectionTokens = 0x7FFF;

// Statuses of the selection's answers.
constexpr int32_t kStatusNoTokenRange = static_cast<int32_t>(0x81488028);
constexpr int32_t kStatusNotForThisObject = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusNotForThisObject2 = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusAnsweredWithList = 0x3C0A8;
constexpr int32_t kStatusRangeChanged = 0x3C028;

// View options that keep properties away from the text: a field that keeps its formatting to
// its owner, a view whose formulas the owner answers, and a small text whose owner is not asked
// for its path.
constexpr uint16_t kViewOptionOwnerFormats = 0x1;
constexpr uint16_t kViewOptionOwnerFormulas = 0x200;
constexpr uint16_t kViewOptionOwnPath = 0x400;
constexpr uint16_t kViewOptionKeepsReflow = 0x40;

// The text flag that makes the next change start a new typing record.
constexpr uint32_t kTextFlagClickEndsTyping = 0x400;

// Property information bits of the text style list.
constexpr uint16_t kPropInfoCharacter = 0x1;

// Properties the selection answers itself.
constexpr uint32_t kPropSelOwnComponent = 0x6402A;
constexpr uint32_t kPropSelComponentAlias = 0x145481B;
constexpr uint32_t kPropSelOwnComponentClass = 0x1454842;
constexpr uint32_t kPropSelTextThenOwn[] = {0x7D0DA, 0x7D0EA, 0x7D0FA, 0x8D82A};
constexpr uint32_t kPropSelCanInsertAlias = 0x8785A;
constexpr uint32_t kPropSelHasRange2 = 0x8781A;
constexpr uint32_t kPropSelHasRange3 = 0x8784A;
constexpr uint32_t kPropSelRangeToken = 0x87842;
constexpr uint32_t kPropSelCanInsertTagged = 0x8786A;
constexpr uint32_t kTagCanInsert = 23;
constexpr uint32_t kPropSelRulerKey = 0x8787A;
constexpr uint32_t kPropSelOwnerPath = 0x8788A;
constexpr uint32_t kPropSelTextObject = 0x145A02A;
constexpr uint32_t kPropSelHelpStrings = 0x145F82A;
constexpr uint32_t kPropSelHelpStrings2 = 0x148D82A;
constexpr int16_t kTextSelHelpStringList = 5018;
// The text's context menu.
constexpr int16_t kTextContextMenuList = 5000;
constexpr uint32_t kPropSelNotVerticalText = 0x148701A;
constexpr uint32_t kPropSelNotFlagged = 0x148702A;
constexpr uint32_t kPropSelNotFlagged2 = 0x148704A;
constexpr uint32_t kTextFlagNoSelRanges = 0x2000000;
constexpr uint32_t kTextFlagNoSelRanges2 = 0x400000;
constexpr uint32_t kPropSelElementAtCaret = 0x15E0877;
constexpr uint32_t kTagCaretAtFloating = 0x15E09E7;
constexpr uint32_t kTagCaretAtHyperlink = 0x15E09D7;
constexpr uint32_t kPropSelAlwaysZero = 0x15E282A;
// The owner-formatted tags of a field and the formula tags of a view.
constexpr uint32_t kPropOwnerFormatTags[] = {0x7D0CA, 0x145181A, 0x15E09AA, 0x15E0A2A};
constexpr uint32_t kPropOwnerFormulaTags[] = {0x145A03A, 0x145A04A};
// A single record is needed to set it, and then the text sets it.
constexpr uint32_t kPropSelRevealRange = 0x15E09CA;
// The keyboard's input language changed (value type 0x59840); the character language.
constexpr uint32_t kPropKeyboardLanguage = 0x878BA;
constexpr uint32_t kTypeKeyboardLanguage = 0x59840;
constexpr uint32_t kCharPropLanguageTag = 0x147402A;
constexpr uint32_t kTypeLanguageNumber = 0x34080;
// The character property that applies to the character before a caret.
constexpr uint32_t kPropBeforeCaret = 0x147404A;
// A ruler record is set on the text as a whole.
constexpr uint32_t kRecordTypeRulerRecord = 0x15EE040;
// The small-text tags that have no answer, and the one answered with a record.
constexpr uint32_t kSmallTextRefusedTags[] = {0x147530A, 0x147546A, 0x14750EA,
                                              0x147512A, 0x147548A, 0x147513A};
// Properties after whose change the typing style follows the text.
constexpr uint32_t kPropApplyCharStyleTag = 0x147411A;
constexpr uint32_t kPropApplyParaStyleTag = 0x147517A;
constexpr uint32_t kPropParaStyleRuns = 0x1475042;

// Command messages of a text selection.
constexpr uint32_t kMsgTextSelectAll = 0x678D4;
constexpr uint32_t kMsgRemoveFootnotes = 0x15E2834;
// Makes a footnote at the single record: the selection hands it to its text with a token of
// the record, the text answers (its query tells whether a footnote can go there).
constexpr uint32_t kMsgMakeFootnote = 0x15E09C4;
// Starts a new paragraph at the caret (or takes the paragraph the caret begins) and gives it a
// break before, the item's value (a four-character code, value type 0x8D000): "nxtP" the next
// page, "nxtC" the next column or frame. The number is this program's own.
constexpr uint32_t kMsgInsertBreak = 0x15E2844;
constexpr uint32_t kTypeBreakCode = 0x8D000;
// Puts a ready-made formula (a field: the date, the page number) in place of the single record;
// its number comes as element 0x3B017 or as a menu item's value (type 0x35800).
constexpr uint32_t kMsgInsertSpecialFormula = 0x15E09F4;
// Insert Chapter Number…: the user types the numbering format into the question's field (the
// chapter name property), and a chapter number of it takes the single record's place. The
// numbers are this program's own.
constexpr uint32_t kMsgInsertChapterNumber = 0x15E2854;
constexpr uint32_t kQuestionChapterFormat = 0x15E2867;
constexpr uint32_t kElemChapterFormat = 0x15E09AA;
constexpr char16_t kOfferedChapterFormat[] = u"n+";
// Insert Formula: the formula palette for the selection.
constexpr uint32_t kMsgInsertFormula = 0x1487034;
constexpr uint32_t kElemSpecialFormulaIndex = 0x3B017;
// The text refuses a footnote in its note area.
constexpr int32_t kStatusFootnoteInNoteArea = static_cast<int32_t>(0x815E0848);
// Makes an index entry over each record that is not a caret (the flag element goes to the
// text); 0x80087818 when no record is a range.
constexpr uint32_t kMsgMakeIndexEntries = 0x1484014;
// Text > Make Hyperlink: each selected run becomes a hyperlink.
constexpr uint32_t kMsgMakeHyperlink = 0x160F854;
constexpr uint32_t kElemIndexEntryFlag = 0x1484027;
constexpr int32_t kStatusNoRangeSelected = static_cast<int32_t>(0x80087818);
// Selects the paragraphs around the first record (the tag 0x1475042) or its style run.
constexpr uint32_t kMsgSelectStyleRange = 0x1487024;
constexpr uint32_t kElemSelectStyleTag = 0x7D047;
