// Search and replace over a word text as the application's search object runs it: finding from
// the start, a miss, replacing one match and all of them, and the options that reset the walk.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/engine/text_block_list.h"
#include "text/search/search_and_replace.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "runtime/application/application.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "text/style_records/style_bits.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class SearchAndReplaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        saR = new CSaR(nullptr);
        TToken whole(text, nullptr);
        saR->SetScope(&whole, true);
    }
    void TearDown() override {
        saR->Release();
        delete place;
        KernelTest::TearDown();
    }
    void Type(const std::u16string& chars) {
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    std::u16string Text() {
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange body = text->BodyRange();
        const int32_t from = blocks->PosOfTP(body.start), to = blocks->PosOfTP(body.end);
        std::u16string out(static_cast<size_t>(to - from), u'\0');
        TBlockCursor cursor(blocks, from);
        const int32_t got = cursor.ProcessRange(out.data(), to - from, nullptr);
        out.resize(static_cast<size_t>(got));
        return out;
    }
    // The status a search throws, 0 when it throws nothing.
    int32_t NextStatus(bool fromStart) {
        return ErrorStatusOf([&] { saR->Next(fromStart, false); });
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CSaR* saR = nullptr;
};

TEST_F(SearchAndReplaceTest, ASearchFromTheStartFindsTheMatchesAndThenReportsNothingFound) {
    Type(u"one two one");
    saR->SetSearchText(CStr(u"one"));
    EXPECT_TRUE(saR->Next(true, false));
    EXPECT_TRUE(saR->Next(false, false));
    // A miss after matches asks to go on from the start (no application here to ask), and a
    // miss from the start is the not-found error.
    saR->SetSearchText(CStr(u"three"));
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
    EXPECT_EQ(NextStatus(false), kStatusSaRNotFound);
}

TEST_F(SearchAndReplaceTest, ReplaceChangesTheShownMatchAndReplaceAllEveryMatch) {
    Type(u"one two one three one");
    saR->SetSearchText(CStr(u"one"));
    saR->SetReplaceText(CStr(u"1"));
    ASSERT_TRUE(saR->Next(true, false));
    TToken replaced;
    saR->Replace(true, &replaced);
    EXPECT_EQ(Text(), u"1 two one three one");
    // The answer names the text that went in.
    EXPECT_FALSE(replaced.IsEmpty());
    EXPECT_EQ(replaced.Object(), text);
    // The walk goes on behind the replacement.
    ASSERT_TRUE(saR->Next(false, false));
    saR->Replace(true, &replaced);
    EXPECT_EQ(Text(), u"1 two 1 three one");
    saR->SetReplaceText(CStr(u"eins"));
    EXPECT_EQ(saR->ReplaceAll(), 1);
    EXPECT_EQ(Text(), u"1 two 1 three eins");
    // The replacing-all bit is only set while Replace All runs.
    EXPECT_EQ(saR->SearchOptions() & kSearchReplacingAll, 0);
}

TEST_F(SearchAndReplaceTest, AnEmptyReplacementDeletesAndAReplacementContainingTheTextEnds) {
    Type(u"aa b aa");
    saR->SetSearchText(CStr(u"a"));
    saR->SetReplaceText(CStr(u"aa"));
    // Each replacement is passed, not searched again.
    EXPECT_EQ(saR->ReplaceAll(), 4);
    EXPECT_EQ(Text(), u"aaaa b aaaa");
    saR->SetSearchText(CStr(u"aa"));
    saR->SetReplaceText(CStr(u""));
    EXPECT_EQ(saR->ReplaceAll(), 4);
    EXPECT_EQ(Text(), u" b ");
    EXPECT_EQ(saR->ReplaceAll(), 0);
}

TEST_F(SearchAndReplaceTest, OptionsAndTextsAnswerWhetherTheyChanged) {
    Type(u"One one");
    const TValue on(kTypeBoolean, uintptr_t{1});
    EXPECT_EQ(saR->SetProperty(kPropSaRMatchCase, &on, nullptr), kStatusChanged);
    EXPECT_EQ(saR->SetProperty(kPropSaRMatchCase, &on, nullptr), 0);
    saR->SetSearchText(CStr(u"one"));
    ASSERT_TRUE(saR->Next(true, false));
    // The same text again keeps the position: the next search goes on from the match, misses
    // and (nobody here to ask) goes on from the start to the same match.
    saR->SetSearchText(CStr(u"one"));
    EXPECT_TRUE(saR->ShowingMatch());
    EXPECT_TRUE(saR->Next(false, false));
    // A case-blind search finds both.
    const TValue off(kTypeBoolean, uintptr_t{0});
    saR->SetProperty(kPropSaRMatchCase, &off, nullptr);
    EXPECT_TRUE(saR->Next(true, false));
    EXPECT_TRUE(saR->Next(false, false));
    // Whole words only: "on" is inside both words.
    saR->SetSearchText(CStr(u"on"));
    saR->SetProperty(kPropSaRWholeWords, &on, nullptr);
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
}

TEST_F(SearchAndReplaceTest, TheDialogsTextsComeBackAsTheyWereGiven) {
    saR->SetSearchText(CStr(u"x^ty"));
    TValue answer;
    ASSERT_EQ(saR->GetProperty(kPropSaRSearchText, &answer, nullptr, false), 0);
    TempRef<CStr> text(answer.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"x^ty");
    EXPECT_TRUE(saR->NothingToFind() == false);
    saR->SetSearchText(CStr(u""));
    EXPECT_TRUE(saR->NothingToFind());
}

TEST_F(SearchAndReplaceTest, FormatRecordsTakeStyleAttributesOnlyAndGoWhenEmpty) {
    TRecord* formats = nullptr;
    const TValue size(kTypeFixed, uintptr_t{12 << 16});
    // A tag that is no style attribute is refused and makes no record.
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, 0x12345678, &size), kStatusRefused);
    EXPECT_EQ(formats, nullptr);
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, kCharPropSize, &size), kStatusChanged);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, kCharPropSize, &size), 0);
    // An empty value removes the attribute; the last one takes the record along.
    const TValue none;
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, kCharPropSize, &none), kStatusChanged);
    EXPECT_EQ(formats, nullptr);
}

TEST_F(SearchAndReplaceTest, TheMessagesRefuseWhatCannotBeDone) {
    // (message tag, answer of its query) with nothing to search for and no match shown.
    struct TCase {
        uint32_t tag;
        int32_t query;
    } cases[] = {
        {kMsgSaRFindFromDialog, kStatusSaRNothingToFind},
        {kMsgSaRReplaceAll, kStatusSaRNothingToFind},
        {kMsgSaRReplace, kStatusSaRNoMatchShown},
        {kMsgSaRClearSearchFormats, kStatusSaRNoSearchFormats},
        {kMsgSaRClearReplaceFormats, kStatusSaRNoReplaceFormats},
        {kMsgSaRFind, 0},
    };
    for (const TCase& c : cases) {
        TMessage query(c.tag | kMsgQueryBit, nullptr);
        EXPECT_EQ(static_cast<int32_t>(saR->Message(&query)), c.query) << std::hex << c.tag;
    }
    // With a text and a match the same queries are answered yes.
    Type(u"abc");
    saR->SetSearchText(CStr(u"b"));
    ASSERT_TRUE(saR->Next(true, false));
    for (const uint32_t tag : {kMsgSaRFindFromDialog, kMsgSaRReplaceAll, kMsgSaRReplace}) {
        TMessage query(tag | kMsgQueryBit, nullptr);
        EXPECT_EQ(static_cast<int32_t>(saR->Message(&query)), 0) << std::hex << tag;
    }
    // A format record described in words, and dropped by its message.
    TRecord* formats = nullptr;
    const TValue size(kTypeFixed, uintptr_t{12 << 16});
    CTextStyles::SetSaRProp(&formats, kCharPropSize, &size);
    saR->SetReplaceFormats(formats);
    TValue described;
    EXPECT_EQ(saR->GetProperty(kPropSaRReplaceFormatsText, &described, nullptr, false), 0);
    TMessage clear(kMsgSaRClearReplaceFormats, nullptr);
    EXPECT_EQ(static_cast<int32_t>(saR->Message(&clear)), 0);
    EXPECT_EQ(saR->ReplaceFormats(), nullptr);
}

TEST_F(SearchAndReplaceTest, AReplacementWithFormatsOnlyKeepsTheText) {
    Type(u"one two");
    saR->SetSearchText(CStr(u"two"));
    TRecord* formats = nullptr;
    const TValue size(kTypeFixed, uintptr_t{20 << 16});
    CTextStyles::SetSaRProp(&formats, kCharPropSize, &size);
    saR->SetReplaceFormats(formats);
    ASSERT_TRUE(saR->Next(true, false));
    TToken at;
    saR->Replace(true, &at);
    EXPECT_EQ(Text(), u"one two");
}

// A format record asking for the style bits switched on (and, in `off`, switched off).
TRecord* StyleFormats(uint32_t on, uint32_t off = 0) {
    TRecord* formats = nullptr;
    const TOnOffStyleBits bits{on, off};
    const TValue value(kTypeOnOffStyleBits, &bits, sizeof bits, false);
    CTextStyles::SetSaRProp(&formats, kCharPropStyleBits, &value);
    return formats;
}

// The text's style bits over [from, to): those on throughout and those off throughout.
TOnOffStyleBits BitsOver(CWordContents* text, int32_t from, int32_t to) {
    CTextBlockList* blocks = text->TextBlocks();
    TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
    TValue selection;
    text->NewSelectionValue(&range, nullptr, 0, &selection);
    TValue have;
    text->GetProperty(kCharPropStyleBits, &have, &selection, false);
    TOnOffStyleBits bits;
    if (have.Type() == kTypeOnOffStyleBits && have.size >= static_cast<int32_t>(sizeof bits) &&
        have.payload)
        std::memcpy(&bits, reinterpret_cast<const void*>(have.payload), sizeof bits);
    return bits;
}

TEST_F(SearchAndReplaceTest, AWordReplacedByItsBoldFormIsThenFoundByItsFormatAlone) {
    Type(u"a plain word and another word");
    // Replace "word" with "Word" in bold, all of them.
    saR->SetSearchText(CStr(u"word"));
    saR->SetReplaceText(CStr(u"Word"));
    saR->SetReplaceFormats(StyleFormats(kStyleBold));
    EXPECT_EQ(saR->ReplaceAll(), 2);
    EXPECT_EQ(Text(), u"a plain Word and another Word");
    EXPECT_TRUE(BitsOver(text, 8, 12).on & kStyleBold);
    EXPECT_TRUE(BitsOver(text, 25, 29).on & kStyleBold);
    EXPECT_FALSE(BitsOver(text, 2, 7).on & kStyleBold) << "the rest stays plain";
    // The formats in words, without a separator after the last clause.
    TValue described;
    saR->GetProperty(kPropSaRReplaceFormatsText, &described, nullptr, false);
    TempRef<CStr> words(described.AcquireStr());
    ASSERT_TRUE(words);
    const std::u16string shown = words->ToUTF16();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back(), u' ') << std::string(shown.begin(), shown.end());

    // No text to find, only the format: each bold run is a match, and nothing else is.
    saR->SetReplaceFormats(nullptr);
    saR->SetSearchText(CStr(u""));
    saR->SetSearchFormats(StyleFormats(kStyleBold));
    EXPECT_FALSE(saR->NothingToFind());
    std::vector<std::u16string> found;
    TToken at;
    ASSERT_TRUE(saR->Next(true, false));
    do {
        ASSERT_TRUE(saR->CurrentPos(&at));
        TValue* part = at.PartCode();
        TTextRangeInfo info;
        text->ValueToTextRange(part, &info, false, false);
        CTextBlockList* blocks = text->TextBlocks();
        found.push_back(Text().substr(
            static_cast<size_t>(blocks->PosOfTP(info.start)),
            static_cast<size_t>(blocks->PosOfTP(info.end) - blocks->PosOfTP(info.start))));
        blocks->FreeTP(info.start);
        blocks->FreeTP(info.end);
    } while (found.size() < 4 && saR->FindNext(false, nullptr));
    EXPECT_EQ(found, (std::vector<std::u16string>{u"Word", u"Word"}));

    // A text and a format: the text must carry the format.
    saR->SetSearchText(CStr(u"another"));
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
    saR->SetSearchText(CStr(u"word"));
    EXPECT_EQ(NextStatus(true), 0);
    // Asking for bold switched off finds the plain text only.
    saR->SetSearchFormats(StyleFormats(0, kStyleBold));
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
    saR->SetSearchText(CStr(u"plain"));
    EXPECT_EQ(NextStatus(true), 0);
}

TEST_F(SearchAndReplaceTest, TheFormatWindowsFieldsMakeTheFormatsAndShowThemAgain) {
    struct TCase {
        bool bold, italic, underline;
        const char16_t* size;
        uint32_t on;  // the style bits asked for
        Fixed points; // the size asked for, 0 for none
        bool none;    // no record at all
    } cases[] = {
        {true, false, false, u"", kStyleBold, 0, false},
        {true, true, true, u"12", kStyleBold | kStyleItalic | kStyleUnderline, 12 << 16, false},
        {false, false, false, u" 10,5 ", 0, (21 << 16) / 2, false},
        {false, false, false, u"", 0, 0, true},
    };
    const std::vector<TempRef<IVLUnknown>> noFonts;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::u16string(c.size).size() + c.on);
        TRecord fields(kTypeRecord);
        for (const auto& [tag, on] :
             {std::pair{kFormatFieldBold, c.bold}, std::pair{kFormatFieldItalic, c.italic},
              std::pair{kFormatFieldUnderline, c.underline}}) {
            TValue value(kTypeBoolean, on ? uintptr_t{1} : uintptr_t{0});
            fields.SetElement(tag, &value, true);
        }
        TSafeObjPtr size(CStr::Create(CStr(c.size)));
        TValue sizeValue(size.Get(), kCStrClassTag);
        fields.SetElement(kFormatFieldSize, &sizeValue, true);
        TRecord* made = CSaR::FormatsOfFields(nullptr, &fields, noFonts, 1);
        if (c.none) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        TempRef<TValue> bits(made->LookupElement(kCharPropStyleBits));
        EXPECT_EQ(static_cast<bool>(bits), c.on != 0);
        TempRef<TValue> points(made->LookupElement(kCharPropSize));
        EXPECT_EQ(points ? points->GetFixed() : 0, c.points);
        // Shown again, the window's fields are as they were given.
        TRecord shown(kTypeRecord);
        CSaR::FillFormatRecord(made, &shown);
        TempRef<TValue> bold(shown.LookupElement(kFormatFieldBold));
        ASSERT_TRUE(bold);
        EXPECT_EQ(bold->GetBoolean(), c.bold);
        TempRef<TValue> underline(shown.LookupElement(kFormatFieldUnderline));
        ASSERT_TRUE(underline);
        EXPECT_EQ(underline->GetBoolean(), c.underline);
        made->Release();
    }
    // A size that is no size (or none a font can have) is refused and makes no record.
    for (const char16_t* bad : {u"big", u"0", u"12pt", u"5000"}) {
        TRecord fields(kTypeRecord);
        TSafeObjPtr size(CStr::Create(CStr(bad)));
        TValue sizeValue(size.Get(), kCStrClassTag);
        fields.SetElement(kFormatFieldSize, &sizeValue, true);
        EXPECT_EQ(ErrorStatusOf([&] { CSaR::FormatsOfFields(nullptr, &fields, noFonts, 1); }),
                  kStatusBadParameter);
    }
}

// The record of a format window with only a size typed.
TRecord* SizeFormats(const char16_t* size) {
    TRecord fields(kTypeRecord);
    TSafeObjPtr text(CStr::Create(CStr(size)));
    TValue value(text.Get(), kCStrClassTag);
    fields.SetElement(kFormatFieldSize, &value, true);
    return CSaR::FormatsOfFields(nullptr, &fields, {}, 1);
}

TEST_F(SearchAndReplaceTest, ASizeFromTheFormatWindowIsPutInFoundAgainAndDescribed) {
    Type(u"one two three");
    saR->SetSearchText(CStr(u"two"));
    saR->SetReplaceText(CStr(u""));
    saR->SetReplaceFormats(SizeFormats(u"20"));
    EXPECT_EQ(saR->ReplaceAll(), 1);
    EXPECT_EQ(Text(), u"one two three");
    TValue described;
    saR->GetProperty(kPropSaRReplaceFormatsText, &described, nullptr, false);
    TempRef<CStr> words(described.AcquireStr());
    ASSERT_TRUE(words);
    EXPECT_NE(words->ToUTF16().find(u"20"), std::u16string::npos) << "the size is named";
    // By the size alone: the one word of that size.
    saR->SetReplaceFormats(nullptr);
    saR->SetSearchText(CStr(u""));
    saR->SetSearchFormats(SizeFormats(u"20"));
    ASSERT_EQ(NextStatus(true), 0);
    TToken at;
    ASSERT_TRUE(saR->CurrentPos(&at));
    TTextRangeInfo info;
    text->ValueToTextRange(at.PartCode(), &info, false, false);
    CTextBlockList* blocks = text->TextBlocks();
    EXPECT_EQ(blocks->PosOfTP(info.start), 4);
    EXPECT_EQ(blocks->PosOfTP(info.end), 7);
    blocks->FreeTP(info.start);
    blocks->FreeTP(info.end);
    saR->SetSearchFormats(SizeFormats(u"21"));
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
}

// The format windows as the user works them, with the answers scripted: the format window of
// the text to find (bold checked, then OK) and of the replacement (Cancel).
std::vector<int32_t> sSaRDialogAnswers;
std::vector<uint32_t> sSaRDialogsAsked;
int32_t ScriptedAsk(const TSearchDialogAsk& ask) {
    sSaRDialogsAsked.push_back(ask.templateId);
    if (ask.templateId == kFindFormatDialog && ask.record) {
        EXPECT_EQ(ask.formatsTag, kSaRSearchFormats);
        TValue on(kTypeBoolean, uintptr_t{1});
        ask.record->SetElement(kFormatFieldBold, &on, true);
    }
    if (sSaRDialogAnswers.empty()) return kFormatDialogCancel;
    const int32_t answer = sSaRDialogAnswers.front();
    sSaRDialogAnswers.erase(sSaRDialogAnswers.begin());
    return answer;
}

// The open search dialog as the window layer would show it: the window of its template is a
// plain object, its fields are what the user typed and ticked, and what the search object shows
// in it is noted.
struct TFakeSearchDialog {
    CObject* window = nullptr; // the window layer's reference
    std::u16string searchField, replaceField;
    bool matchCase = false;
    // Each showing: the change it was for, and the texts and descriptions it showed.
    struct TShown {
        uint32_t tag;
        std::u16string search, replace, searchFormats;
        bool matchCase;
    };
    std::vector<TShown> shown;
};
TFakeSearchDialog* sFakeDialog = nullptr;

std::u16string RecordString(TRecord* record, uint32_t tag) {
    TempRef<TValue> value(record->LookupElement(tag));
    TempRef<CStr> text(value && !value->IsEmpty() ? value->AcquireStr() : nullptr);
    return text ? text->ToUTF16() : std::u16string();
}

class TFakeSearchWindows final : public ITemplateWindows {
public:
    CObject* FindWindow(uint32_t templateId) override {
        return templateId == kSearchDialog && sFakeDialog ? sFakeDialog->window : nullptr;
    }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t, CObject*) override { return nullptr; }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}
};

void ReadFakeDialog(CObject* dialog, TRecord* record, int32_t* scope) {
    ASSERT_TRUE(sFakeDialog && dialog == sFakeDialog->window);
    for (const auto& [tag, text] : {std::pair{kPropSaRSearchText, &sFakeDialog->searchField},
                                    std::pair{kPropSaRReplaceText, &sFakeDialog->replaceField}}) {
        TSafeObjPtr string(CStr::Create(CStr(text->c_str())));
        TValue value(string.Get(), kCStrClassTag);
        record->SetElement(tag, &value, true);
    }
    TValue on(kTypeBoolean, uintptr_t{sFakeDialog->matchCase ? 1u : 0u});
    record->SetElement(kPropSaRMatchCase, &on, true);
    *scope = 0;
}

void ShowFakeDialog(CObject* dialog, TRecord* record, uint32_t changeTag) {
    ASSERT_TRUE(sFakeDialog && dialog == sFakeDialog->window);
    TempRef<TValue> matchCase(record->LookupElement(kPropSaRMatchCase));
    sFakeDialog->shown.push_back({changeTag, RecordString(record, kPropSaRSearchText),
                                  RecordString(record, kPropSaRReplaceText),
                                  RecordString(record, kPropSaRSearchFormatsText),
                                  matchCase && matchCase->GetBoolean()});
}

const TSearchDialogFace kFakeFace{&ReadFakeDialog, &ShowFakeDialog, nullptr};

class SearchDialogTest : public SearchAndReplaceTest {
protected:
    void SetUp() override {
        SearchAndReplaceTest::SetUp();
        dialog.window = new CObject(nullptr);
        sFakeDialog = &dialog;
        windowsBefore = SetTemplateWindows(&windows);
        faceBefore = SetSearchDialogFace(&kFakeFace);
        askBefore = SetSearchDialogAsker(&ScriptedAsk);
    }
    void TearDown() override {
        SetSearchDialogAsker(askBefore);
        SetSearchDialogFace(faceBefore);
        SetTemplateWindows(windowsBefore);
        CloseDialog();
        sFakeDialog = nullptr;
        sSaRDialogAnswers.clear();
        sSaRDialogsAsked.clear();
        SearchAndReplaceTest::TearDown();
    }
    // The user closes the dialog: the window layer finds it no more and lets it go.
    void CloseDialog() {
        CObject* gone = dialog.window;
        dialog.window = nullptr;
        if (gone) gone->Release();
    }
    int32_t Send(uint32_t tag) {
        TMessage message(tag, nullptr);
        return static_cast<int32_t>(saR->Message(&message));
    }

    TFakeSearchDialog dialog;
    TFakeSearchWindows windows;
    ITemplateWindows* windowsBefore = nullptr;
    const TSearchDialogFace* faceBefore = nullptr;
    TAskWithRecord askBefore = nullptr;
};

TEST_F(SearchDialogTest, TheDialogStaysOpenAcrossFindNextAndReplaceAllAndItsFieldsAreUsed) {
    Type(u"one two one");
    // What the user typed into the open dialog is what its Find Next looks for.
    dialog.searchField = u"one";
    EXPECT_EQ(Send(kMsgSaRFindFromDialog), 0);
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"one");
    EXPECT_TRUE(saR->ShowingMatch());
    EXPECT_EQ(saR->Dialog(), dialog.window) << "the dialog is still the open one";
    // The user types on in the text behind it, then fills in the replacement and the option.
    Type(u"One one One");
    dialog.replaceField = u"1";
    dialog.matchCase = true;
    EXPECT_EQ(Send(kMsgSaRReplaceAll), 0);
    EXPECT_EQ(Text(), u"One 1 One");
    EXPECT_EQ(saR->Dialog(), dialog.window);
    // Replace from the dialog: with no match shown the first one is found and shown, the next
    // press replaces it and shows the one after.
    dialog.searchField = u"One";
    dialog.replaceField = u"2";
    EXPECT_EQ(Send(kMsgSaRReplaceFromDialog), 0);
    EXPECT_EQ(Text(), u"One 1 One");
    EXPECT_EQ(Send(kMsgSaRReplaceFromDialog), 0);
    EXPECT_EQ(Text(), u"2 1 One");
    EXPECT_TRUE(saR->ShowingMatch());
    // The menu's Find Next takes the fields too.
    dialog.searchField = u"1";
    EXPECT_EQ(Send(kMsgSaRFind), 0);
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"1");
    // An empty field is nothing to find: the dialog's Find Next and Replace All refuse.
    dialog.searchField.clear();
    EXPECT_EQ(Send(kMsgSaRFindFromDialog | kMsgQueryBit), kStatusSaRNothingToFind);
    EXPECT_EQ(Send(kMsgSaRReplaceAll | kMsgQueryBit), kStatusSaRNothingToFind);
}

TEST_F(SearchDialogTest, TheSearchObjectsChangesShowInTheOpenDialog) {
    saR->BindDialog();
    dialog.shown.clear();
    // A text set elsewhere (Find Selection sets the search text) shows as that text.
    saR->SetSearchText(CStr(u"found"));
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].tag, kPropSaRSearchText);
    EXPECT_EQ(dialog.shown[0].search, u"found");
    // An option shows under its tag.
    const TValue on(kTypeBoolean, uintptr_t{1});
    saR->SetProperty(kPropSaRMatchCase, &on, nullptr);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[1].tag, kPropSaRMatchCase);
    EXPECT_TRUE(dialog.shown[1].matchCase);
    // The format window of the text to find (bold, OK) makes formats the dialog describes; No
    // Formats clears the description.
    sSaRDialogAnswers = {kFormatDialogOK};
    EXPECT_EQ(Send(kMsgSaRFindFormatsFromDialog), 0);
    EXPECT_EQ(sSaRDialogsAsked, std::vector<uint32_t>{kFindFormatDialog});
    ASSERT_NE(saR->SearchFormats(), nullptr);
    EXPECT_EQ(dialog.shown.back().tag, kPropSaRSearchFormatsText);
    EXPECT_FALSE(dialog.shown.back().searchFormats.empty()) << "the formats in words";
    // The replacement's format window cancelled changes nothing.
    EXPECT_EQ(Send(kMsgSaRReplaceFormatsFromDialog), 0);
    EXPECT_EQ(saR->ReplaceFormats(), nullptr);
    EXPECT_EQ(Send(kMsgSaRNoFormatsFromDialog), 0);
    EXPECT_EQ(saR->SearchFormats(), nullptr);
    EXPECT_TRUE(dialog.shown.back().searchFormats.empty());
    EXPECT_EQ(Send(kMsgSaRNoFormatsFromDialog | kMsgQueryBit), kStatusSaRNoSearchFormats);
    // Taking the fields shows nothing back into them.
    const size_t before = dialog.shown.size();
    dialog.searchField = u"typed";
    saR->BindDialog();
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"typed");
    EXPECT_EQ(dialog.shown.size(), before);
}

TEST_F(SearchDialogTest, AClosedDialogIsForgottenAndItsFieldsNoLongerCount) {
    Type(u"one two");
    dialog.searchField = u"two";
    saR->BindDialog();
    ASSERT_EQ(saR->Dialog(), dialog.window);
    // Closed (its deletion heard), the dialog is neither read nor shown.
    CloseDialog();
    EXPECT_EQ(saR->Dialog(), nullptr);
    dialog.searchField = u"one";
    dialog.shown.clear();
    EXPECT_TRUE(saR->Next(true, false));
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"two") << "the text the dialog last gave";
    saR->SetSearchText(CStr(u"one"));
    EXPECT_TRUE(dialog.shown.empty());
    // A new dialog is found and bound again.
    dialog.window = new CObject(nullptr);
    saR->BindDialog();
    EXPECT_EQ(saR->Dialog(), dialog.window);
    EXPECT_EQ(saR->SearchText().ToUTF16(), u"one");
}

} // namespace
