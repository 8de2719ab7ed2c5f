// Typing into a text selection: the buffer of ten characters, one typing undo step per
// burst, the characters not taken, smart quotes, overtype, symbol-font mapping, special
// characters, transposing and the next paragraph style; keys that move and extend the record;
// and the input-method client's compositions with a scripted context.
#include "core/dictionaries/tagged_access.h"
#include "components/commands/bool_prop_command.h"
#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/services/service_registry.h"
#include "core/kernel/token_iterator.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "host/alerts/beep.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/quick_typer_service.h"
#include "text/editing/quick_typer_state.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/typing_settings.h"
#include "text/editing/undo_word.h"
#include "text/editing/word_im_client.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/style_records/para_records.h"
#include "text/styles/para_style.h"
#include "word/text_selection_value.h"
#include "word/word_contents.h"
#include "word/testing/typing_place.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include <string>
#include <vector>

namespace {

// The characters of one key event, delivered one after another.
class TTestCharEvents final : public TCharEvents {
public:
    explicit TTestCharEvents(const std::u16string& chars) : pending(chars) { PlusPlus(); }
    bool PlusPlus() override {
        if (next >= pending.size()) return false;
        current = pending[next++];
        return true;
    }
    int32_t MoreChars() const override { return static_cast<int32_t>(pending.size() - next); }

private:
    std::u16string pending;
    size_t next = 0;
};

// Settings a test installs for its own time.
class TSettingsScope {
public:
    explicit TSettingsScope(const TTypingSettings& s) : before(SetTypingSettings(s)) {}
    ~TSettingsScope() { SetTypingSettings(before); }

private:
    TTypingSettings before;
};

bool sOvertype = false;
uint32_t sMapping = kSymbolMappingAsk;
int sAsked = 0;
bool sAccept = false;

TTypingSettings TestSettings() {
    TTypingSettings s;
    s.overtype = [] { return sOvertype; };
    s.symbolMapping = [] { return sMapping; };
    s.askSymbolMapping = [](const CStr&) {
        ++sAsked;
        return sAccept;
    };
    s.symbolFont = [](CCharStyle*, CStr*) { return true; };
    s.mapSymbol = [](CCharStyle*, char16_t c) { return c == u'a' ? char16_t(0x3B1) : c; };
    s.obscureCursor = [](bool) {};
    return s;
}

// The selection the text holds in its list of selections (as a window's target puts it there)
// while the guard lasts.
struct TShowingSelection {
    TShowingSelection(CWordContents* text_, CMivoSel* selection) : text(text_) {
        text->SetSelections(selection);
    }
    ~TShowingSelection() { text->SetSelections(nullptr); }
    TShowingSelection(const TShowingSelection&) = delete;
    TShowingSelection& operator=(const TShowingSelection&) = delete;
    CWordContents* text;
};

class TextTypingTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        sOvertype = false;
        sMapping = kSymbolMappingNo;
        sAsked = 0;
        sAccept = false;
        settings = new TSettingsScope(TestSettings());
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
    }
    void TearDown() override {
        // A test may run TearDown and SetUp again between its cases: nothing is let go twice.
        if (selection) selection->Release();
        selection = nullptr;
        if (reflow) CObject::ZombieFree(reflow);
        reflow = nullptr;
        // The reflow thread and the refresh timers end with the loom's threads; the program's
        // reference to the reflow thread goes too, so that no later test finds it.
        loom->KillThreads();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        CTimedAction::FlushCache();
        delete typing;
        delete settings;
        DispatchTest::TearDown();
    }
    void Make(const std::u16string& chars, int32_t from, int32_t to, uint16_t options = 0) {
        typing->place.Insert(0, chars);
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        // A test that makes a second selection lets go of the first.
        if (selection) selection->Release();
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &r, options);
    }
    // A flow of the text laid out in an area `width` points wide.
    CTextReflow* ShowLaidOut(int32_t width) {
        auto* r = new CTextReflow(text, 1, 1);
        const TRect area(0, 0, width << 16, 20 * kComposedLineHeight);
        r->SetArea(&area);
        text->AddReflow(r);
        r->ReflowAll();
        if (reflow) CObject::ZombieFree(reflow);
        reflow = r;
        reflow->ZombieHold();
        selection->SetReflow(reflow, nullptr);
        return r;
    }
    void ShowInReflow() {
        auto* r = new CTextReflow(text, 1, 1);
        text->AddReflow(r);
        if (reflow) CObject::ZombieFree(reflow);
        reflow = r;
        reflow->ZombieHold();
        selection->SetReflow(reflow, nullptr);
    }
    // One key event of characters in an undo group of its own.
    bool Type(const std::u16string& chars) {
        main->OpenGroup(true);
        TTestCharEvents events(chars);
        const bool took = selection->HandleChar(&events);
        main->CloseGroup(true);
        return took;
    }
    int32_t Key(uint16_t key, uint8_t modifiers = 0) {
        main->OpenGroup(true);
        const int32_t r = selection->HandleKeyEvent(false, key, modifiers, nullptr, nullptr);
        main->CloseGroup(true);
        return r;
    }
    std::u16string Chars() { return typing->Chars(); }
    // The hyperlink look of the character at the position.
    int32_t LinkLookAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
        const TRCharProp* prop = style ? style->GetStyleInfo(0) : nullptr;
        return prop ? prop->hyperlink : -1;
    }
    int32_t Pos(int32_t tp) { return blocks->PosOfTP(tp); }
    // The selection becomes one caret at the position.
    void CaretAt(int32_t p) {
        TTextSelection caret;
        caret.range.start = blocks->NewTPAt(p, 0);
        caret.range.end = blocks->NewTPAt(p, 0);
        selection->RemoveAllSelections();
        selection->AddSelection(caret, false);
    }
    std::pair<int32_t, int32_t> Range() {
        const TTextSelection r = selection->RecordAt(1);
        return {Pos(r.range.start), Pos(r.range.end)};
    }
    void LoadMovementModifications() {
        // Shift extends, Ctrl words, Alt line ends (as the program's resources have them).
        LoadModifications(
            kModsArrowKeys,
            {{0x02, kModExtend}, {0x10, kModWordOrParagraph}, {0x01, kModLineOrFrameEnd}});
    }
    // One group of key modifications: each modifier bits with what they mean.
    void LoadModifications(uint32_t group, std::vector<std::pair<uint16_t, uint32_t>> records) {
        std::vector<uint8_t> bytes;
        // The compiled resource holds the numbers in the machine's order.
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto put16 = [&](uint16_t v) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        };
        put32(group);
        put16(static_cast<uint16_t>(records.size()));
        for (const auto& a : records) {
            put16(a.first);
            put16(0);
            bytes.push_back(0);
            bytes.push_back(0);
            put32(a.second);
        }
        ASSERT_TRUE(app->Modifications()->AddResource(bytes.data(), bytes.size()));
    }

    TSettingsScope* settings = nullptr;
    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextSelList* selection = nullptr;
    CObject* reflow = nullptr;
};

TEST_F(TextTypingTest, ABurstIsOneReplaceAndOneUndoStep) {
    Make(u"xy", 1, 1);
    const int32_t before = text->ChangeBroadcasts();
    EXPECT_TRUE(Type(u"abc"));
    EXPECT_EQ(Chars(), u"xabcy");
    const int32_t one = text->ChangeBroadcasts() - before;
    EXPECT_EQ(Range(), std::make_pair(4, 4)) << "the caret stands behind the typed text";
    EXPECT_EQ(typing->undo->Undoers().size(), 1u);
    typing->undo->Undo();
    EXPECT_EQ(Chars(), u"xy") << "undo removes the burst whole";

    // Eleven characters of one event go in as ten and then one: two replacements.
    typing->undo->KillUndo();
    const int32_t start = text->ChangeBroadcasts();
    EXPECT_TRUE(Type(u"0123456789A"));
    EXPECT_EQ(text->ChangeBroadcasts() - start, 2 * one);
}

TEST_F(TextTypingTest, ControlCharactersAreNotTakenAndFieldsLeaveOnReturnAndTab) {
    Make(u"ab", 1, 1);
    for (char16_t c : {char16_t(3), char16_t(27), char16_t(28), char16_t(29), char16_t(30),
                       char16_t(31), char16_t(1), char16_t(0)}) {
        EXPECT_FALSE(Type(std::u16string(1, c))) << int(c);
    }
    EXPECT_EQ(Chars(), u"ab");
    // Typing stops at the first character not taken; what came before it is in.
    EXPECT_FALSE(Type(u"x\x1B"
                      u"y"));
    EXPECT_EQ(Chars(), u"axb");
    EXPECT_TRUE(Type(u"\t"));
    EXPECT_EQ(Chars(), u"ax\tb");

    selection->Release();
    selection = nullptr;
    delete typing;
    typing = new word_testing::TTypingPlace(main);
    text = typing->Text();
    blocks = typing->Blocks();
    Make(u"ab", 1, 1, kViewOptionTextField | kViewOptionReturnLeaves | kViewOptionTabLeaves);
    EXPECT_FALSE(Type(u"\r"));
    EXPECT_FALSE(Type(u"\t"));
    EXPECT_EQ(Chars(), u"ab");
}

TEST_F(TextTypingTest, BackspaceAndDeleteDeleteThroughTheText) {
    Make(u"abcd", 2, 2);
    EXPECT_TRUE(Type(u"\b"));
    EXPECT_EQ(Chars(), u"acd");
    EXPECT_TRUE(Type(u"\x7F"));
    EXPECT_EQ(Chars(), u"ad");
    EXPECT_EQ(Key(8), kKeyHandled);
    EXPECT_EQ(Chars(), u"d");
    // At the text's start Backspace deletes nothing and leaves the caret.
    EXPECT_EQ(selection->DeleteChar(false), 1);
    EXPECT_EQ(Chars(), u"d");
    EXPECT_EQ(Range(), std::make_pair(0, 0));
}

TEST_F(TextTypingTest, StraightQuotesBecomeOpeningOrClosingQuotes) {
    struct TCase {
        const char16_t* text;
        int32_t at;
        const char16_t* want;
    } cases[] = {
        {u"", 0, u"\u201C"},         // start of the text
        {u"ab", 2, u"ab\u201D"},     // after a letter
        {u"ab", 0, u"\u201Cab"},     // before a letter
        {u"a b", 2, u"a \u201Cb"},   // after a space
        {u"a\rb", 2, u"a\r\u201Cb"}, // at a paragraph start
        {u"a.", 2, u"a.\u201D"},     // after punctuation
    };
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        Make(c.text, c.at, c.at);
        EXPECT_TRUE(Type(u"\""));
        EXPECT_EQ(Chars(), c.want) << "typed into \"" << std::string(c.text, c.text + 0) << "\"";
    }
    // Both configured quotes plain: the quote goes in unchanged.
    TTypingSettings plain = TestSettings();
    plain.doubleQuotes = [](char16_t out[2]) { out[0] = out[1] = u'"'; };
    TSettingsScope scope(plain);
    Type(u"\"");
    EXPECT_EQ(Chars(), u"a.\u201D\"") << "typed into the last case's text";
}

TEST_F(TextTypingTest, OvertypeReplacesButNeverAParagraphEnd) {
    sOvertype = true;
    Make(u"ab\rcd", 0, 0);
    EXPECT_TRUE(Type(u"x"));
    EXPECT_EQ(Chars(), u"xb\rcd");
    EXPECT_TRUE(Type(u"yz"));
    EXPECT_EQ(Chars(), u"xyz\rcd") << "at the paragraph's end the character is inserted";
    EXPECT_TRUE(Type(u"\r"));
    EXPECT_EQ(Chars(), u"xyz\r\rcd") << "a Return is inserted, not put over a character";
}

TEST_F(TextTypingTest, SymbolMappingNeverMapsOrAsksOnce) {
    Make(u"", 0, 0);
    sMapping = kSymbolMappingNo;
    Type(u"a");
    EXPECT_EQ(Chars(), u"a");
    EXPECT_EQ(sAsked, 0);

    sMapping = kSymbolMappingAsk;
    sAccept = false;
    Type(u"a");
    Type(u"a");
    EXPECT_EQ(sAsked, 1) << "a refusal is kept for the selection";
    EXPECT_EQ(Chars(), u"aaa");
    EXPECT_EQ(selection->WordSelection()->SymbolMapAnswer(), kSymbolMapRefused);
    // A caret moved replaces the selection's record: the question may come again.
    ShowInReflow();
    Key(37);
    EXPECT_EQ(selection->WordSelection()->SymbolMapAnswer(), 0);
    Key(39);
    Type(u"a");
    EXPECT_EQ(sAsked, 2) << "asked again after the selection was replaced";
    EXPECT_EQ(Chars(), u"aaaa");

    selection->WordSelection()->SetSymbolMapAnswer(0);
    sAccept = true;
    Type(u"ba");
    EXPECT_EQ(sAsked, 3);
    EXPECT_EQ(Chars(), u"aaaab\u03B1");
}

TEST_F(TextTypingTest, SpecialCharacterMessagesTypeTheirCharacters) {
    Make(u"ab", 1, 1);
    for (uint32_t tag : {kMsgTypeLineBreak, kMsgTypeNonBreakingHyphen, kMsgTypeNoBreakSpace}) {
        auto* message = new TMessage(tag, nullptr);
        EXPECT_EQ(selection->Message(message), 0);
        message->Release();
    }
    EXPECT_EQ(Chars(), u"a\u000B\u2011\u00A0b");
    auto* query = new TMessage(kMsgTypeLineBreak | kMsgQueryBit, nullptr);
    EXPECT_EQ(selection->Message(query), 0);
    query->Release();
    EXPECT_EQ(Chars(), u"a\u000B\u2011\u00A0b") << "a query changes nothing";
    auto* quick = new TMessage(kMsgUseQuickTyper, nullptr);
    EXPECT_EQ(selection->Message(quick), kStatusNotAvailable) << "no input-method client";
    quick->Release();
}

TEST_F(TextTypingTest, TransposingSwapsAtTheCaretOrBeforeTheEnd) {
    struct TCase {
        int32_t at;
        const char16_t* want;
    } cases[] = {{2, u"acbd"}, {4, u"abdc"}, {3, u"acbd"}, {0, u"bacd"}};
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        Make(u"abcd", c.at, c.at);
        auto* message = new TMessage(kMsgTransposeChars, nullptr);
        EXPECT_EQ(selection->Message(message), 0) << c.at;
        message->Release();
        EXPECT_EQ(Chars(), c.want) << c.at;
        typing->undo->Undo();
        EXPECT_EQ(Chars(), u"abcd") << "the swap is one undo step";
    }
}

TEST_F(TextTypingTest, ReturnAtAParagraphEndGivesTheNextStyle) {
    word_testing::TStyledTextPlace& place = typing->place;
    // "Heading" names "Body" as the style that follows it.
    TTaggedMallocAccess access(0);
    access.SetTypedData(kParaPropLinked, kTypeStyleRef, &place.body, sizeof place.body);
    place.sheet->UseFreeAt(place.bodyText, true);
    access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &place.bodyText,
                        sizeof place.bodyText);
    CStr name(u"Heading");
    const int32_t heading = place.sheet->AddStyleElement(
        kCParaStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    Make(u"Title\rText", 5, 5);
    const int32_t a = blocks->NewTPAt(0, 0), b = blocks->NewTPAt(6, 0);
    text->ApplyParagraphStyle(a, b, heading);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    EXPECT_TRUE(Type(u"\r"));
    EXPECT_EQ(Chars(), u"Title\r\rText");
    const int32_t second = blocks->NewTPAt(6, 0);
    TFoundRun found;
    text->StyleRuns()->FindRun(second, &found);
    blocks->FreeTP(second);
    ASSERT_TRUE(found.para);
    EXPECT_EQ(found.para->Index(), place.body) << "the new paragraph";
    const int32_t third = blocks->NewTPAt(7, 0);
    text->StyleRuns()->FindRun(third, &found);
    blocks->FreeTP(third);
    ASSERT_TRUE(found.para);
    EXPECT_EQ(found.para->Index(), heading) << "the paragraph behind it keeps its style";
}

TEST_F(TextTypingTest, ReturnAfterAParagraphThatBreaksBeforeGivesTheNewOneNoBreak) {
    word_testing::TStyledTextPlace& place = typing->place;
    // "Chapter" starts on a new page and names no style to follow it.
    constexpr uint32_t kNextPage = 0x6E787450; // "nxtP"
    constexpr uint32_t kNoBreak = 0x2D2D2D2D;  // "----"
    TTaggedMallocAccess access(0);
    access.SetTypedData(kParaPropBreakBefore, kTypeEnumeration, &kNextPage, sizeof kNextPage);
    place.sheet->UseFreeAt(place.bodyText, true);
    access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &place.bodyText,
                        sizeof place.bodyText);
    CStr name(u"Chapter");
    const int32_t chapter = place.sheet->AddStyleElement(
        kCParaStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    Make(u"One\rText", 3, 3);
    const int32_t a = blocks->NewTPAt(0, 0), b = blocks->NewTPAt(4, 0);
    text->ApplyParagraphStyle(a, b, chapter);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    auto breakAt = [&](int32_t position) -> uint32_t {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        return found.para ? found.para->GetStyleInfo(0)->breakBefore : 0;
    };
    ASSERT_EQ(breakAt(0), kNextPage);
    EXPECT_TRUE(Type(u"\r"));
    EXPECT_EQ(Chars(), u"One\r\rText");
    EXPECT_EQ(breakAt(4), kNoBreak) << "the new paragraph";
    EXPECT_EQ(breakAt(0), kNextPage) << "the paragraph before keeps its break";
    EXPECT_EQ(breakAt(5), kNextPage) << "the paragraph behind keeps its style";
}

// ---- keys ----

// A selection read back with none of its records sound has no caret; keys and typing give it
// one at the start of its part instead of failing.
TEST_F(TextTypingTest, ASelectionWithoutRecordsTakesACaretAtItsStartForKeysAndTyping) {
    Make(u"one two", 4, 4);
    ShowInReflow();
    selection->RemoveAllSelections();
    ASSERT_EQ(selection->Count(), 0);
    EXPECT_TRUE(Type(u"x"));
    EXPECT_EQ(Chars().substr(0, 8), u"xone two");
    EXPECT_EQ(Range(), std::make_pair(1, 1));
    selection->RemoveAllSelections();
    EXPECT_EQ(Key(39), kKeyHandled);
    EXPECT_EQ(selection->Count(), 1);
    EXPECT_EQ(Range(), std::make_pair(1, 1));
}

TEST_F(TextTypingTest, ArrowsCollapseARangeAndMoveByCharacter) {
    Make(u"one two", 2, 5);
    ShowInReflow();
    EXPECT_EQ(Key(37), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(2, 2)) << "Left collapses to the start";
    Key(39);
    EXPECT_EQ(Range(), std::make_pair(3, 3));
    EXPECT_EQ(selection->RecordAt(1).endAffinity, 1) << "past a letter: the line before";
    Key(39);
    EXPECT_EQ(Range(), std::make_pair(4, 4));
    EXPECT_EQ(selection->RecordAt(1).endAffinity, 0) << "past a space: the next line";
    Key(36);
    EXPECT_EQ(Range().first, 0);
}

// With a range selected, End goes to the end of the line of the range's end, Home to the start
// of the line of its start: they do not stop at the range's ends as the arrows do.
TEST_F(TextTypingTest, HomeAndEndWithARangeGoToTheLinesEnds) {
    const struct {
        uint16_t key;
        int32_t from, to, at;
    } cases[] = {{35, 0, 3, 7}, {36, 4, 7, 0}};
    for (const auto& c : cases) {
        Make(u"one two", c.from, c.to);
        ShowInReflow();
        EXPECT_EQ(Key(c.key), kKeyHandled);
        EXPECT_EQ(Range(), std::make_pair(c.at, c.at)) << c.key;
    }
}

TEST_F(TextTypingTest, ShiftExtendsAndCtrlMovesByWords) {
    LoadMovementModifications();
    Make(u"one two three", 4, 4);
    ShowInReflow();
    Key(39, 0x02);
    Key(39, 0x02);
    EXPECT_EQ(Range(), std::make_pair(4, 6));
    Key(39, 0x10);
    EXPECT_EQ(Range(), std::make_pair(6, 6));
    Key(39, 0x10);
    EXPECT_EQ(Range(), std::make_pair(7, 7)) << "the end of the next word";
    Key(39, 0x10);
    EXPECT_EQ(Range(), std::make_pair(13, 13));
    Key(37, 0x10);
    EXPECT_EQ(Range(), std::make_pair(8, 8)) << "the start of the previous word";

    // A range made backwards moves its start.
    Key(37, 0x02);
    Key(37, 0x02);
    EXPECT_EQ(Range(), std::make_pair(6, 8));
    EXPECT_TRUE(selection->RecordAt(1).backwards);
    Key(37, 0x02);
    EXPECT_EQ(Range(), std::make_pair(5, 8));
}

TEST_F(TextTypingTest, WordMovementInPunctuationReachesThePartEnds) {
    LoadMovementModifications();
    Make(u"!?;,.--!", 3, 3);
    ShowInReflow();
    Key(39, 0x10);
    EXPECT_EQ(Range().first, 8);
    Key(37, 0x10);
    EXPECT_EQ(Range().first, 0);
}

TEST_F(TextTypingTest, UpOnTheFirstLineLeavesTheSelection) {
    Make(u"one", 1, 1);
    ShowInReflow();
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(Key(38), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(1, 1));
    EXPECT_EQ(HostBeepCount(), beeps + 1) << "no line above: a beep";
}

TEST_F(TextTypingTest, VerticalTextMovesAlongTheLineWithUpAndDown) {
    Make(u"abc", 1, 1);
    text->SetTextFlags(kTextFlagVertical, kTextFlagVertical);
    ShowInReflow();
    Key(40);
    EXPECT_EQ(Range(), std::make_pair(2, 2));
    Key(38);
    EXPECT_EQ(Range(), std::make_pair(1, 1));
}

TEST_F(TextTypingTest, TheFootnoteKeyJumpsToTheNoteTextAndBack) {
    // The reference is the character at 2; the footnote's text is "NOTE" at 6.
    Make(u"ab*cd\rNOTE", 3, 3);
    ShowInReflow();
    CFootnotes* notes = text->Footnotes(true);
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(2, 0);
    record.head.range.end = blocks->NewTPAt(3, 0);
    record.SetData<int32_t>(kFootnoteTextAt, blocks->NewTPAt(6, 0));
    record.SetData<int32_t>(kFootnoteTextAt + 4, blocks->NewTPAt(10, 0));
    notes->CreateTextElem(&record);
    // Scripts hear the jump as a select message to the text.
    dispatcher->Start();
    static std::vector<std::pair<uint32_t, CObject*>> heard;
    heard.clear();
    const TMessageRecorder before = app->SetRecorder([](int phase, TMessage* m, CObject* to) {
        if (phase == 1 && m) heard.push_back({m->MessageTag(), to});
    });
    EXPECT_EQ(Key(kKeyFootnoteJump), kKeyHandled);
    EXPECT_TRUE(Settle());
    app->SetRecorder(before);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, kMsgSelect);
    EXPECT_EQ(heard[0].second, static_cast<CObject*>(text));
    EXPECT_EQ(Range(), std::make_pair(10, 10)) << "the end of the footnote's text";
    Key(37);
    EXPECT_EQ(Key(kKeyFootnoteJump), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(9, 9)) << "the caret waits for the select message";
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Range(), std::make_pair(3, 3)) << "back at the reference";
    // With a modifier the key is no jump.
    Key(kKeyFootnoteJump, 0x10);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Range(), std::make_pair(3, 3));
}

// A footnote whose own text stands in the note area behind the body, as the text makes it: a
// caret there stays there (the body's range does not hold it), typing and deleting change the
// note and nothing of the body, the footnote key goes from the reference to the note's end and
// back, and deleting never leaves the note's own text.
TEST_F(TextTypingTest, TheCaretTypingAndTheFootnoteKeyReachANoteBehindTheBody) {
    typing->place.Insert(0, u"one two");
    text->SetTextFlags(0, kTextFlagNotesAtEnd);
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    // The selection of a text that already has its notes, as after opening a document.
    selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr, 0);
    ShowInReflow();
    const std::u16string body = u"one\uE824 two";
    auto note = [&] {
        int32_t from = 0;
        int32_t to = 0;
        EXPECT_TRUE(text->FootnoteTextRange(1, &from, &to));
        return std::make_pair(from, to);
    };
    auto bodyChars = [&] {
        return Chars().substr(0, static_cast<size_t>(Pos(text->BodyRange().end)));
    };
    ASSERT_EQ(bodyChars(), body);
    const int32_t end = note().second;
    ASSERT_GT(end, Pos(text->BodyRange().end));
    // A caret at the note's end is kept where it was put.
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(end, 0);
    caret.range.end = blocks->NewTPAt(end, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(caret, false);
    ASSERT_EQ(Range(), std::make_pair(end, end));
    EXPECT_TRUE(Type(u"Hi"));
    selection->FlushTyping();
    EXPECT_EQ(bodyChars(), body) << "the body is untouched";
    EXPECT_EQ(note().second, end + 2);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(end), 3), u"Hi\r") << "typed into the note";
    EXPECT_EQ(Range(), std::make_pair(end + 2, end + 2));
    EXPECT_EQ(Key(8), kKeyHandled);
    EXPECT_EQ(note().second, end + 1);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(end), 2), u"H\r") << "deleted in the note";
    EXPECT_EQ(bodyChars(), body);
    // The footnote key: from the note to its reference, and back to the note's end.
    dispatcher->Start();
    EXPECT_EQ(Key(kKeyFootnoteJump), kKeyHandled);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Range(), std::make_pair(4, 4)) << "behind the reference";
    EXPECT_EQ(Key(kKeyFootnoteJump), kKeyHandled);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Range(), std::make_pair(end + 1, end + 1)) << "the note's end";
    // Deleting stays inside the note's own text: its number, its paragraph end and the body's
    // end before it stay.
    const std::u16string all = Chars();
    EXPECT_EQ(Key(46), kKeyHandled);
    EXPECT_EQ(Chars(), all) << "nothing after the note's end";
    const int32_t start = note().first;
    // The arrows keep the caret inside the note.
    EXPECT_EQ(Key(39), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(end + 1, end + 1));
    CaretAt(start);
    EXPECT_EQ(Key(37), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(start, start));
    EXPECT_EQ(Key(39), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(start + 1, start + 1));
    EXPECT_EQ(Key(8), kKeyHandled);
    EXPECT_EQ(Key(8), kKeyHandled);
    EXPECT_EQ(Key(8), kKeyHandled);
    EXPECT_EQ(bodyChars(), body);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(start - 1)), u"\uE824H\r") << "its number stays";
    EXPECT_EQ(Key(46), kKeyHandled);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(start - 1)), u"\uE824\r");
    // A range from the body into the note is neither deleted nor typed over.
    TTextSelection across;
    across.range.start = blocks->NewTPAt(5, 0);
    across.range.end = blocks->NewTPAt(start, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(across, false);
    const std::u16string kept = Chars();
    EXPECT_EQ(Key(8), kKeyHandled);
    EXPECT_EQ(Chars(), kept);
    int32_t refused = 0;
    try {
        const char16_t x = u'x';
        selection->TypeCharacters(&x, 1);
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        refused = error ? error->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(refused, kStatusInsertRefused);
    EXPECT_EQ(Chars(), kept);
    // A caret put behind the notes is held at the end of the note area.
    TTextSelection behind;
    behind.range.start = blocks->NewTPAt(blocks->TextLength(), 0);
    behind.range.end = blocks->NewTPAt(blocks->TextLength(), 0);
    selection->RemoveAllSelections();
    selection->AddSelection(behind, false);
    EXPECT_EQ(Range().first, Pos(text->NoteArea().end));
}

// A caret in the body stays in it on its way to the end: Ctrl+End, Ctrl+Down, Right and their
// extending forms stop at the body's end, where typing goes into the body; a caret behind the
// notes, where nothing is typed, only beeps, and Delete at the body's end deletes nothing.
TEST_F(TextTypingTest, KeysFromTheBodyStopAtItsEndAndTypingBehindTheNotesIsRefusedQuietly) {
    typing->place.Insert(0, u"one two");
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr, 0);
    ShowInReflow();
    LoadMovementModifications();
    // Ctrl goes to the part's end, Shift+Ctrl extends to it.
    LoadModifications(kModsHomeEndKeys, {{0x10, kModPartRange}, {0x02, kModExtend}});
    const int32_t bodyEnd = Pos(text->BodyRange().end);
    ASSERT_EQ(bodyEnd, 8);
    struct TCase {
        uint16_t key;
        uint8_t modifiers;
        int32_t from;
        std::pair<int32_t, int32_t> range;
    };
    const TCase cases[] = {
        {35, 0x10, 1, {bodyEnd, bodyEnd}}, // Ctrl+End
        {35, 0x12, 1, {1, bodyEnd}},       // Shift+Ctrl+End
        {40, 0x10, 5, {bodyEnd, bodyEnd}}, // Ctrl+Down: the body's last paragraph ends there
        {39, 0, bodyEnd, {bodyEnd, bodyEnd}}, {39, 0x10, 5, {bodyEnd, bodyEnd}}, // Ctrl+Right
    };
    for (const TCase& c : cases) {
        CaretAt(c.from);
        EXPECT_EQ(Key(c.key, c.modifiers), kKeyHandled);
        EXPECT_EQ(Range(), c.range) << c.key << " " << int(c.modifiers) << " from " << c.from;
    }
    const std::u16string notes = Chars().substr(static_cast<size_t>(bodyEnd));
    // Typed over the range Shift+Ctrl+End selected, and at the end Ctrl+End reaches.
    CaretAt(5);
    Key(35, 0x12);
    EXPECT_TRUE(Type(u"ten"));
    selection->FlushTyping();
    CaretAt(1);
    Key(35, 0x10);
    EXPECT_TRUE(Type(u"!"));
    selection->FlushTyping();
    EXPECT_EQ(Chars().substr(0, static_cast<size_t>(Pos(text->BodyRange().end))),
              u"one\uE824 ten!");
    EXPECT_EQ(Chars().substr(static_cast<size_t>(Pos(text->BodyRange().end))), notes);
    // Delete at the body's end leaves the notes whole.
    Key(46);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(Pos(text->BodyRange().end))), notes);
    // Behind the notes a typed key changes nothing and throws nothing.
    CaretAt(blocks->TextLength());
    const std::u16string all = Chars();
    EXPECT_NO_THROW(Type(u"x"));
    selection->FlushTyping();
    EXPECT_EQ(Chars(), all);
    // Nor do the commands that insert there, or over a range from the body into a note: a line
    // break, a page break, a field (Insert Date), each only beeps.
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    auto noteText = [&] {
        EXPECT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
        return Chars().substr(static_cast<size_t>(noteStart),
                              static_cast<size_t>(noteEnd - noteStart));
    };
    const std::u16string note = noteText();
    struct TFormulaCallGuard {
        CTextSelList::TSpecialFormulaCall before =
            CTextSelList::SetSpecialFormulaCall([](int32_t, CObject*, TValue*) { return 0; });
        ~TFormulaCallGuard() { CTextSelList::SetSpecialFormulaCall(before); }
    } formulas;
    for (const uint32_t tag : {kMsgTypeLineBreak, kMsgInsertBreak, kMsgInsertSpecialFormula})
        for (const int32_t from : {blocks->TextLength(), 5}) {
            TTextSelection place;
            place.range.start = blocks->NewTPAt(from, 0);
            place.range.end = blocks->NewTPAt(from == 5 ? noteStart : from, 0);
            selection->RemoveAllSelections();
            selection->AddSelection(place, false);
            TempRef<TMessage> insert(new TMessage(tag, nullptr));
            TValue which(kTypeIndex, static_cast<uintptr_t>(1));
            if (tag == kMsgInsertSpecialFormula)
                insert->AddElement(kElemPerformParameter, &which, true);
            int32_t answer = -1;
            EXPECT_NO_THROW(answer = selection->Message(insert.Get())) << tag << " from " << from;
            EXPECT_EQ(answer, 0) << tag << " from " << from;
            EXPECT_EQ(Chars(), all) << tag << " from " << from;
        }
    // Select All's range, body and notes, collapses with Right to the last note's end, where
    // typing goes into the note.
    TTextSelection everything;
    everything.range.start = blocks->NewTPAt(0, 0);
    everything.range.end = blocks->NewTPAt(Pos(text->NoteArea().end), 0);
    selection->RemoveAllSelections();
    selection->AddSelection(everything, false);
    ASSERT_GT(Range().second, noteEnd);
    EXPECT_EQ(Key(39), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(noteEnd, noteEnd));
    EXPECT_TRUE(Type(u"n"));
    selection->FlushTyping();
    EXPECT_EQ(noteText(), note + u"n") << "typed into the note";
}

// Text typed for a command as keys type it (the quick typer palette's Insert): behind the notes,
// or over a range from the body into a note, it only beeps and changes nothing, throwing
// nothing; in the body it is typed.
TEST_F(TextTypingTest, TextTypedAsKeysBehindTheNotesOnlyBeeps) {
    typing->place.Insert(0, u"one two");
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr, 0);
    ShowInReflow();
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    const std::u16string all = Chars();
    struct TCase {
        int32_t from, to;
    };
    // Behind the notes, and from the body into the note.
    for (const TCase& c :
         {TCase{blocks->TextLength(), blocks->TextLength()}, TCase{5, noteStart}}) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        TTextSelection place;
        place.range.start = blocks->NewTPAt(c.from, 0);
        place.range.end = blocks->NewTPAt(c.to, 0);
        selection->RemoveAllSelections();
        selection->AddSelection(place, false);
        const uint32_t beeps = HostBeepCount();
        bool typed = true;
        EXPECT_NO_THROW(typed = selection->TypeAsKeys(u"brb", 3));
        EXPECT_FALSE(typed);
        EXPECT_EQ(HostBeepCount(), beeps + 1);
        EXPECT_EQ(Chars(), all);
    }
    CaretAt(1);
    const uint32_t beeps = HostBeepCount();
    EXPECT_TRUE(selection->TypeAsKeys(u"brb", 3));
    EXPECT_EQ(HostBeepCount(), beeps);
    EXPECT_EQ(Chars().substr(0, 4), u"obrb");
}

// The footnote command: the reference stands behind the selected word (which stays) and the
// caret goes into the new note, where typing writes the note; a note made earlier in the text takes
// number 1 and the other becomes 2; undo takes the later footnote away whole, reference and note.
TEST_F(TextTypingTest, TheFootnoteCommandPutsAReferenceAtTheCaretAndTheCaretInTheNote) {
    Make(u"one two", 0, 3);
    ShowInReflow();
    dispatcher->Start();
    auto command = [&](bool query) {
        TempRef<TMessage> m(new TMessage(kMsgMakeFootnote | (query ? kMsgQueryBit : 0), nullptr));
        main->OpenGroup(true);
        const int32_t r = selection->Message(m.Get());
        main->CloseGroup(true);
        return r;
    };
    auto body = [&] { return Chars().substr(0, static_cast<size_t>(Pos(text->BodyRange().end))); };
    auto note = [&](int32_t n) {
        int32_t from = 0, to = 0;
        EXPECT_TRUE(text->FootnoteTextRange(n, &from, &to));
        return std::make_pair(from, to);
    };
    auto number = [&](int32_t position) {
        int32_t n = 0;
        std::u16string marks;
        EXPECT_TRUE(text->FootnoteReference(position, &n, &marks)) << position;
        return n;
    };
    EXPECT_GE(command(true), 0) << "a caret in the body may take a footnote";
    EXPECT_GE(command(false), 0);
    EXPECT_TRUE(Settle());
    ASSERT_EQ(text->FootnoteCount(), 1);
    EXPECT_EQ(body(), u"one\uE824 two");
    EXPECT_EQ(Range(), std::make_pair(note(1).second, note(1).second))
        << "the caret is in the note";
    EXPECT_TRUE(Type(u"First"));
    selection->FlushTyping();
    EXPECT_EQ(body(), u"one\uE824 two") << "the note's text is not the body's";
    const auto first = note(1);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(first.first),
                             static_cast<size_t>(first.second - first.first)),
              u"\tFirst");
    EXPECT_EQ(number(3), 1);
    // A note made in front of it takes its number.
    CaretAt(1);
    EXPECT_GE(command(false), 0);
    EXPECT_TRUE(Settle());
    ASSERT_EQ(text->FootnoteCount(), 2);
    EXPECT_EQ(body(), u"o\uE824ne\uE824 two");
    EXPECT_EQ(number(1), 1);
    EXPECT_EQ(number(4), 2);
    // Undo takes the second footnote away whole: its reference and its note; the caret comes
    // back where the reference was, not where the note's own text went.
    {
        const TShowingSelection showing(text, selection);
        typing->undo->Undo();
    }
    EXPECT_EQ(Range(), std::make_pair(1, 1)) << "the caret is back in the body";
    ASSERT_EQ(text->FootnoteCount(), 1);
    EXPECT_EQ(body(), u"one\uE824 two");
    EXPECT_EQ(number(3), 1);
    const auto kept = note(1);
    EXPECT_EQ(Chars().substr(static_cast<size_t>(kept.first),
                             static_cast<size_t>(kept.second - kept.first)),
              u"\tFirst");
    EXPECT_EQ(Chars(), u"one\uE824 two\uE824\tFirst\r") << "the note is gone too";
    // The body's very end, where the note area opens, takes a footnote too.
    CaretAt(Pos(text->BodyRange().end));
    EXPECT_GE(command(true), 0) << "the end of the body";
    EXPECT_GE(command(false), 0);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(text->FootnoteCount(), 2);
    EXPECT_EQ(body(), u"one\uE824 two\uE824");
    EXPECT_EQ(number(8), 2);
    EXPECT_EQ(Range(), std::make_pair(note(2).second, note(2).second));
    EXPECT_TRUE(Type(u"Last"));
    selection->FlushTyping();
    EXPECT_EQ(body(), u"one\uE824 two\uE824");
    EXPECT_EQ(Chars().substr(static_cast<size_t>(note(2).first)), u"\tLast\r");
}

// Undo of the footnote command puts the caret back where the reference went, from a caret and
// from a selected word that is not the last (the reference stood behind it), in a text that had
// no note and in one whose note comes after the new one.
TEST_F(TextTypingTest, UndoOfTheFootnoteCommandPutsTheCaretBackAtTheReference) {
    Make(u"one two", 2, 2);
    ShowInReflow();
    dispatcher->Start();
    const TShowingSelection showing(text, selection);
    auto command = [&] {
        TempRef<TMessage> m(new TMessage(kMsgMakeFootnote, nullptr));
        main->OpenGroup(true);
        const int32_t r = selection->Message(m.Get());
        main->CloseGroup(true);
        return r;
    };
    auto select = [&](int32_t from, int32_t to) {
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        selection->RemoveAllSelections();
        selection->AddSelection(r, false);
    };
    struct TCase {
        const char* what;
        int32_t from, to; // the selection before the command
        int32_t caret;    // where the caret is after the undo
    };
    for (const TCase& c : {TCase{"a caret", 2, 2, 2}, TCase{"a selected word", 0, 3, 3},
                           TCase{"in front of a note", 1, 1, 1}}) {
        SCOPED_TRACE(c.what);
        if (c.from == 1) {
            // A note of its own behind "two" first, which the new one comes in front of.
            CaretAt(7);
            ASSERT_GE(command(), 0);
            ASSERT_TRUE(Settle());
            ASSERT_TRUE(Type(u"Note"));
            selection->FlushTyping();
        }
        select(c.from, c.to);
        const std::u16string all = Chars();
        ASSERT_GE(command(), 0);
        ASSERT_TRUE(Settle());
        ASSERT_GT(Range().first, c.caret) << "the caret is in the note";
        typing->undo->Undo();
        EXPECT_EQ(Chars(), all);
        EXPECT_EQ(Range(), std::make_pair(c.caret, c.caret));
    }
}

// Text > Collect Notes at End of Text: an on/off command of the text's setting, aimed at its
// selection, checked while the notes stand after the text; each turn is one step of Edit > Undo,
// and the setting changed outside a user's step (as an import makes it) is no step.
TEST_F(TextTypingTest, CollectingTheNotesAtTheEndIsAnOnOffCommandAndOneUndoStep) {
    Make(u"one two", 3, 3);
    ShowInReflow();
    dispatcher->Start();
    auto atEnd = [&] {
        TValue value;
        EXPECT_GE(text->GetProperty(kPropNotesAtEnd, &value, nullptr, false), 0);
        return value.GetBoolean();
    };
    TempRef<CBoolPropCommand> command(new CBoolPropCommand(
        0, selection, 0, nullptr, kPropNotesAtEnd, nullptr, nullptr, nullptr, 0));
    // As a menu does when it opens: the command reads the setting anew.
    auto state = [&] {
        command->MarkStateDirty(true);
        command->DoSetup(nullptr, 0);
        return command->State();
    };
    auto perform = [&] {
        state();
        main->OpenGroup(true);
        command->Perform(nullptr, nullptr, 0, 0);
        main->CloseGroup(true);
        EXPECT_TRUE(Settle());
    };
    typing->undo->KillUndo();
    ASSERT_FALSE(atEnd());
    EXPECT_EQ(state(), kBoolOff);
    perform();
    EXPECT_TRUE(atEnd());
    EXPECT_EQ(state(), kBoolOn) << "checked while the notes stand at the end";
    ASSERT_TRUE(typing->undo->CanUndo());
    typing->undo->Undo();
    EXPECT_FALSE(atEnd());
    EXPECT_FALSE(typing->undo->CanUndo()) << "one step";
    typing->undo->Redo();
    EXPECT_TRUE(atEnd());
    typing->undo->Undo();
    perform();
    perform();
    EXPECT_FALSE(atEnd()) << "a second turn takes it away";
    typing->undo->Undo();
    EXPECT_TRUE(atEnd()) << "each turn its own step";
    typing->undo->KillUndo();
    const TValue off(kTypeBoolean, 0);
    text->SetProperty(kPropNotesAtEnd, &off, nullptr);
    EXPECT_FALSE(atEnd());
    EXPECT_FALSE(typing->undo->CanUndo()) << "no user's step: nothing to undo";
}

// With the notes collected at the end the text's flow runs on past its last line through the
// notes, and no container's foot keeps an area for them; put back, the flow ends with the body
// again and the note stands at the foot.
TEST_F(TextTypingTest, NotesCollectedAtTheEndFollowTheTextsLastLineInItsFlow) {
    Make(u"one two", 3, 3);
    CTextReflow* flow = ShowLaidOut(200);
    dispatcher->Start();
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    main->OpenGroup(true);
    EXPECT_GE(selection->Message(make.Get()), 0);
    main->CloseGroup(true);
    EXPECT_TRUE(Settle());
    ASSERT_TRUE(Type(u"Note"));
    selection->FlushTyping();
    ASSERT_EQ(text->FootnoteCount(), 1);
    // The flow's end once the background reflow has laid out what the change left to it
    // (laying out now only lays out a flow that has no lines yet).
    auto flowEnd = [&] {
        EXPECT_TRUE(flow->WaitForReflow()) << "no reflow work left for the flow";
        int32_t end = flow->EndTP();
        const int32_t at = Pos(end);
        blocks->DisposeTP(&end);
        return at;
    };
    auto footArea = [&] {
        CFootnoteReflow* notes = flow->FootnoteReflow();
        return notes && notes->InUse();
    };
    const int32_t bodyEnd = Pos(text->BodyRange().end);
    EXPECT_EQ(flowEnd(), bodyEnd) << "the note behind the body is the foot's";
    const struct {
        bool atEnd;
        int32_t end;
        bool foot;
    } cases[] = {{true, blocks->TextLength(), false}, {false, bodyEnd, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atEnd ? "at the end" : "at the foot");
        const TValue value(kTypeBoolean, static_cast<uintptr_t>(c.atEnd ? 1 : 0));
        text->SetProperty(kPropNotesAtEnd, &value, nullptr);
        // The flow is laid out anew, as the text does with the flows of its containers.
        text->ResetReflowLayout(flow);
        EXPECT_TRUE(Settle());
        EXPECT_EQ(flowEnd(), c.end);
        EXPECT_EQ(footArea(), c.foot);
    }
}

// The footnote command is refused where no footnote can go: with two ranges selected, in the
// note area behind the body (a note in a note), and over a range from the body into a note.
TEST_F(TextTypingTest, TheFootnoteCommandIsRefusedWithTwoRangesOrInANote) {
    Make(u"one two", 3, 3);
    ShowInReflow();
    dispatcher->Start();
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    ASSERT_GE(selection->Message(make.Get()), 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(text->FootnoteCount(), 1);
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    ASSERT_EQ(Range(), std::make_pair(to, to));
    const std::u16string before = Chars();
    auto record = [&](int32_t a, int32_t b) {
        TTextSelection r;
        r.range.start = blocks->NewTPAt(a, 0);
        r.range.end = blocks->NewTPAt(b, 0);
        selection->AddSelection(r, true);
    };
    for (const bool query : {true, false}) {
        const uint32_t tag = kMsgMakeFootnote | (query ? kMsgQueryBit : 0);
        // A caret in the new note, then that caret with a range of the body.
        selection->RemoveAllSelections();
        record(to, to);
        TempRef<TMessage> inNote(new TMessage(tag, nullptr));
        EXPECT_ERROR_STATUS(selection->Message(inNote.Get()), kStatusFootnoteInNoteArea);
        record(0, 1);
        TempRef<TMessage> two(new TMessage(tag, nullptr));
        EXPECT_ERROR_STATUS(selection->Message(two.Get()), kStatusNeedsSingleSelection);
    }
    // A range from the body into the note (Select All in the text's own window) takes none:
    // the reference would go into the notes, behind the selection.
    for (const bool query : {true, false}) {
        selection->RemoveAllSelections();
        record(0, to + 1);
        TempRef<TMessage> across(
            new TMessage(kMsgMakeFootnote | (query ? kMsgQueryBit : 0), nullptr));
        EXPECT_ERROR_STATUS(selection->Message(across.Get()), kStatusFootnoteInNoteArea);
    }
    // Sent past the command's question, the text itself makes none over that range, nor over
    // one that starts in the note and ends in the body.
    for (const auto& [a, b] : {std::make_pair(0, to + 1), std::make_pair(to, 1)}) {
        TTextElemRecord element;
        const TTextRange given{blocks->NewTPAt(a, 0), blocks->NewTPAt(b, 0), 0};
        EXPECT_EQ(text->InsertFootnote(given, &element, false, 0), 0u) << a << ".." << b;
    }
    EXPECT_EQ(text->FootnoteCount(), 1);
    EXPECT_EQ(Chars(), before) << "nothing changed";
    // Asked by no text selection, the text does not answer that it can make one.
    TempRef<TMessage> asked(new TMessage(kMsgMakeFootnote | kMsgQueryBit, nullptr));
    EXPECT_NE(text->MakeFootnoteMsg(asked.Get()), 0);
}

// A footnote taken away by Undo comes back whole with Redo, its note with it; and a Backspace
// over a footnote's number takes its note along, and Undo brings both back, with the words
// typed into the note.
TEST_F(TextTypingTest, RedoAndTheUndoOfABackspaceBringAFootnoteBackWithItsNote) {
    Make(u"one two", 3, 3);
    ShowInReflow();
    dispatcher->Start();
    auto body = [&] { return Chars().substr(0, static_cast<size_t>(Pos(text->BodyRange().end))); };
    auto noteText = [&](int32_t n) {
        int32_t from = 0, to = 0;
        if (!text->FootnoteTextRange(n, &from, &to)) return std::u16string(u"(none)");
        return Chars().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    main->OpenGroup(true);
    ASSERT_GE(selection->Message(make.Get()), 0);
    main->CloseGroup(true);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(text->FootnoteCount(), 1);
    const std::u16string made = Chars();
    ASSERT_EQ(made, u"one\uE824 two\uE824\t\r");
    typing->undo->Undo();
    ASSERT_EQ(text->FootnoteCount(), 0);
    ASSERT_EQ(Chars(), u"one two");
    typing->undo->Redo();
    EXPECT_EQ(text->FootnoteCount(), 1) << "the footnote is back";
    EXPECT_EQ(Chars(), made) << "with its note";
    EXPECT_EQ(noteText(1), u"\t");

    // Words typed into the note; a Backspace behind the number deletes the footnote with its
    // note, and Undo brings both back.
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    CaretAt(to);
    EXPECT_TRUE(Type(u"Note"));
    selection->FlushTyping();
    ASSERT_EQ(noteText(1), u"\tNote");
    const std::u16string whole = Chars();
    CaretAt(4);
    EXPECT_TRUE(Type(u"\b"));
    selection->FlushTyping();
    EXPECT_EQ(text->FootnoteCount(), 0);
    EXPECT_EQ(Chars(), u"one two") << "the note went with its number";
    typing->undo->Undo();
    EXPECT_EQ(text->FootnoteCount(), 1) << "Undo brings the footnote back";
    EXPECT_EQ(body(), u"one\uE824 two");
    EXPECT_EQ(noteText(1), u"\tNote") << "with the words of its note";
    EXPECT_EQ(Chars(), whole);
    typing->undo->Redo();
    EXPECT_EQ(text->FootnoteCount(), 0) << "Redo deletes it again";
    EXPECT_EQ(Chars(), u"one two");
}

// Remove Footnotes takes the chosen references and their notes away as an undo step: Undo
// brings the footnote back with the words the user wrote in its note.
TEST_F(TextTypingTest, UndoOfRemoveFootnotesBringsTheNotesBackWithTheirWords) {
    Make(u"one two", 3, 3);
    ShowInReflow();
    dispatcher->Start();
    auto noteText = [&](int32_t n) {
        int32_t from = 0, to = 0;
        if (!text->FootnoteTextRange(n, &from, &to)) return std::u16string(u"(none)");
        return Chars().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    auto select = [&](int32_t a, int32_t b) {
        selection->RemoveAllSelections();
        TTextSelection r;
        r.range.start = blocks->NewTPAt(a, 0);
        r.range.end = blocks->NewTPAt(b, 0);
        selection->AddSelection(r, false);
    };
    auto send = [&](uint32_t tag) {
        main->OpenGroup(true);
        TempRef<TMessage> m(new TMessage(tag, nullptr));
        const int32_t answer = selection->Message(m.Get());
        main->CloseGroup(true);
        return answer;
    };
    ASSERT_GE(send(kMsgMakeFootnote), 0);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Type(u"First"));
    selection->FlushTyping();
    select(8, 8);
    ASSERT_GE(send(kMsgMakeFootnote), 0);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Type(u"Second"));
    selection->FlushTyping();
    ASSERT_EQ(text->FootnoteCount(), 2);
    ASSERT_EQ(noteText(1), u"\tFirst");
    ASSERT_EQ(noteText(2), u"\tSecond");
    const std::u16string whole = Chars();
    // (the selection, what stays): each footnote alone, then both.
    const struct {
        int32_t from, to;
        std::u16string kept;
    } cases[] = {{2, 5, u"one two\uE824\uE824\tSecond\r"}, {8, 9, u"one\uE824 two\uE824\tFirst\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        select(c.from, c.to);
        ASSERT_GE(send(kMsgRemoveFootnotes), 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Chars(), c.kept) << "the chosen references and their notes are gone";
        typing->undo->Undo();
        EXPECT_EQ(text->FootnoteCount(), 2) << "one Undo brings the footnotes back";
        EXPECT_EQ(noteText(1), u"\tFirst");
        EXPECT_EQ(noteText(2), u"\tSecond");
        EXPECT_EQ(Chars(), whole);
        if (::testing::Test::HasFailure()) break;
    }
}

// Deleting a footnote takes only its own note along, even when the user has joined its note
// to the next one or deleted its note's number: the other note and the body keep every
// character.
TEST_F(TextTypingTest, DeletingAFootnoteKeepsTheNeighboursOfAnEditedNote) {
    Make(u"ab", 1, 1);
    ShowInReflow();
    dispatcher->Start();
    auto noteText = [&](int32_t n) {
        int32_t from = 0, to = 0;
        if (!text->FootnoteTextRange(n, &from, &to)) return std::u16string(u"(none)");
        return Chars().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    auto make = [&](int32_t at, const std::u16string& words) {
        CaretAt(at);
        main->OpenGroup(true);
        TempRef<TMessage> m(new TMessage(kMsgMakeFootnote, nullptr));
        EXPECT_GE(selection->Message(m.Get()), 0);
        main->CloseGroup(true);
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(Type(words));
        selection->FlushTyping();
    };
    // "a" ref1 "b" ref2, then the notes: number, tab, words, paragraph end each.
    make(1, u"X");
    make(3, u"Y");
    ASSERT_EQ(Chars(), u"a\uE824b\uE824\uE824\tX\r\uE824\tY\r");
    // The paragraph end of the first note is deleted: the two notes are joined.
    const int32_t join = 7;
    ASSERT_EQ(Chars()[join], u'\r');
    {
        main->OpenGroup(true);
        const TTextRange r{blocks->NewTPAt(join, 0), blocks->NewTPAt(join + 1, 0), 0};
        text->ReplaceText(&r, nullptr, nullptr, 0, 0);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        main->CloseGroup(true);
    }
    ASSERT_EQ(Chars(), u"a\uE824b\uE824\uE824\tX\uE824\tY\r");
    // The first footnote goes: its number and words, not the second note's number.
    CaretAt(2);
    EXPECT_TRUE(Type(u"\b"));
    selection->FlushTyping();
    ASSERT_EQ(text->FootnoteCount(), 1);
    EXPECT_EQ(Chars(), u"ab\uE824\uE824\tY\r");
    EXPECT_EQ(noteText(1), u"\tY");
    // Its note's number deleted, the last footnote goes with its words and paragraph end, and
    // the body's characters stay.
    {
        main->OpenGroup(true);
        const TTextRange r{blocks->NewTPAt(3, 0), blocks->NewTPAt(4, 0), 0};
        text->ReplaceText(&r, nullptr, nullptr, 0, 0);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        main->CloseGroup(true);
    }
    ASSERT_EQ(Chars(), u"ab\uE824\tY\r");
    CaretAt(3);
    EXPECT_TRUE(Type(u"\b"));
    selection->FlushTyping();
    EXPECT_EQ(text->FootnoteCount(), 0);
    EXPECT_EQ(Chars(), u"ab");
}

// Deleting a range that holds several footnotes' references takes all their notes along, and
// one Undo brings each footnote back with its own note, its words and its number.
TEST_F(TextTypingTest, OneUndoOfDeletingSeveralFootnotesBringsEachBackWithItsNote) {
    Make(u"one two six", 3, 3);
    ShowInReflow();
    dispatcher->Start();
    auto noteText = [&](int32_t n) {
        int32_t from = 0, to = 0;
        if (!text->FootnoteTextRange(n, &from, &to)) return std::u16string(u"(none)");
        return Chars().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    auto select = [&](int32_t a, int32_t b) {
        selection->RemoveAllSelections();
        TTextSelection r;
        r.range.start = blocks->NewTPAt(a, 0);
        r.range.end = blocks->NewTPAt(b, 0);
        selection->AddSelection(r, false);
    };
    auto make = [&](int32_t at, const std::u16string& words) {
        select(at, at);
        main->OpenGroup(true);
        TempRef<TMessage> m(new TMessage(kMsgMakeFootnote, nullptr));
        EXPECT_GE(selection->Message(m.Get()), 0);
        main->CloseGroup(true);
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(Type(words));
        selection->FlushTyping();
    };
    auto number = [&](int32_t position) {
        int32_t n = 0;
        std::u16string marks;
        return text->FootnoteReference(position, &n, &marks) ? n : 0;
    };
    // "one" 1 " two" 2 " six" 3: three notes.
    make(3, u"A");
    make(8, u"B");
    make(13, u"C");
    ASSERT_EQ(text->FootnoteCount(), 3);
    ASSERT_EQ(Chars().substr(0, 14), u"one\uE824 two\uE824 six\uE824");
    const std::u16string whole = Chars();
    // (the selection, the key, what the body keeps): the whole body, two references with the
    // words around them, by Backspace and by typing over them, and the last two. Each deletion
    // after an Undo is a step of its own.
    const struct {
        int32_t from, to;
        std::u16string key, body;
    } cases[] = {{0, 14, u"\b", u""},
                 {2, 9, u"\b", u"on six\uE824"},
                 {3, 9, u"x", u"onex six\uE824"},
                 {4, 14, u"\b", u"one\uE824"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        select(c.from, c.to);
        EXPECT_TRUE(Type(c.key));
        selection->FlushTyping();
        EXPECT_TRUE(Settle());
        EXPECT_EQ(Chars().substr(0, c.body.size()), c.body);
        typing->undo->Undo();
        EXPECT_TRUE(Settle());
        EXPECT_EQ(text->FootnoteCount(), 3) << "one Undo brings every footnote back";
        EXPECT_EQ(noteText(1), u"\tA");
        EXPECT_EQ(noteText(2), u"\tB");
        EXPECT_EQ(noteText(3), u"\tC");
        EXPECT_EQ(number(3), 1);
        EXPECT_EQ(number(8), 2);
        EXPECT_EQ(number(13), 3);
        EXPECT_EQ(Chars(), whole);
        if (::testing::Test::HasFailure()) return;
    }
    // Typed at the body's end, behind the last reference, text stays in the body: the notes,
    // and the flow at the foot that shows them from the first note's number, start behind it.
    auto* notes = new CFootnoteReflow(text, 1);
    notes->SetWindow(1, 3);
    static_cast<CTextReflow*>(reflow)->SetFootnoteReflow(notes);
    ASSERT_EQ(Pos(notes->FirstTP(true)), 14);
    select(14, 14);
    EXPECT_TRUE(Type(u"!"));
    selection->FlushTyping();
    EXPECT_EQ(Pos(text->BodyRange().end), 15);
    EXPECT_EQ(Pos(text->NoteArea().start), 15) << "the notes start behind the body";
    EXPECT_EQ(Pos(notes->FirstTP(false)), 15) << "the foot shows the notes alone";
    EXPECT_EQ(noteText(1), u"\tA");
}

TEST_F(TextTypingTest, TheSelectMessageOfARangeSelectsItInTheText) {
    Make(u"one two three", 1, 1);
    TTextSelection extra;
    extra.range.start = blocks->NewTPAt(5, 0);
    extra.range.end = blocks->NewTPAt(6, 0);
    selection->AddSelection(extra, true);
    ASSERT_EQ(selection->Count(), 2);
    // (from, to, the sender is the selection): a multiple selection becomes the one range.
    const struct {
        int32_t from, to;
        bool fromSelection;
        std::pair<int32_t, int32_t> expected;
    } cases[] = {{4, 7, true, {4, 7}}, {9, 2, true, {2, 9}}, {13, 13, false, {13, 13}}};
    for (const auto& c : cases) {
        const int32_t from = blocks->NewTPAt(c.from, 0), to = blocks->NewTPAt(c.to, 0);
        TempRef<TValue> value(new TValue);
        text->RangeValueOf({from, to, 0}, value.Get());
        blocks->FreeTP(from);
        blocks->FreeTP(to);
        TToken token(text, value.Get());
        TMessage select(kMsgSelect, c.fromSelection ? selection : nullptr);
        select.SetElement(kElemDirectObject, &token, true);
        // Without a sender the text's selection is the one it holds in its list.
        if (!c.fromSelection) text->SetSelections(selection);
        EXPECT_EQ(text->SelectRangeMsg(&select), 0);
        text->SetSelections(nullptr);
        ASSERT_EQ(selection->Count(), 1);
        EXPECT_EQ(Range(), c.expected) << c.from << ".." << c.to;
    }
    // A token of the whole text names no range: the component selects it.
    TToken whole(text, nullptr);
    TMessage select(kMsgSelect, selection);
    select.SetElement(kElemDirectObject, &whole, true);
    EXPECT_EQ(text->SelectRangeMsg(&select), kStatusPassToBase);
    EXPECT_EQ(Range(), std::make_pair(13, 13));
}

TEST_F(TextTypingTest, ALetterAtAHyperlinksEndExtendsItAndASpaceDoesNot) {
    Make(u"see link here", 8, 8);
    CHyperLinks* links = text->HyperLinks(true);
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(4, 0);
    record.head.range.end = blocks->NewTPAt(8, 0);
    const uint32_t code = links->CreateTextElem(&record);
    links->PrepareForPassiveStorage(&record);
    links->ReplaceTextElem(code, &record);
    // The link's characters have its look.
    const TValue url(kTypeCharCount, 1);
    EXPECT_EQ(text->ChangeCharProperty(kCharPropHyperlink, &url, record.head.range.start,
                                       record.head.range.end),
              kStatusStyleChanged);
    EXPECT_EQ(text->ChangeCharProperty(kCharPropHyperlink, &url, record.head.range.start,
                                       record.head.range.start),
              kStatusNoTextRange)
        << "an empty range";
    EXPECT_EQ(LinkLookAt(3), 0);
    EXPECT_EQ(LinkLookAt(4), 1);
    EXPECT_EQ(LinkLookAt(7), 1);
    EXPECT_EQ(LinkLookAt(8), 0) << "the text behind the link keeps its style";
    // The caret comes to the link's end (a move forgets the element at the caret).
    ShowInReflow();
    Key(37);
    Key(39);
    auto span = [&] {
        TTextElemRecord now;
        EXPECT_TRUE(links->GetTextElem(code, &now));
        return std::make_pair(Pos(now.head.range.start), Pos(now.head.range.end));
    };
    EXPECT_TRUE(Type(u"s"));
    EXPECT_EQ(span(), std::make_pair(4, 9)) << "a letter goes into the link";
    EXPECT_TRUE(Type(u" "));
    EXPECT_EQ(Chars(), u"see links  here");
    EXPECT_EQ(span(), std::make_pair(4, 9)) << "a space ends it";
    EXPECT_EQ(LinkLookAt(8), 1) << "the letter took the link's look";
    EXPECT_EQ(LinkLookAt(9), 0) << "the space has none";
    EXPECT_EQ(LinkLookAt(10), 0);
    EXPECT_TRUE(Type(u"x"));
    EXPECT_EQ(LinkLookAt(10), 0) << "typing goes on without the look";
}

class TScriptedContext final : public Sorvex::IIMContext {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    void Activate() override {}
    void CloseCandidateList() override {}
    void EndComposition(bool) override {}
    void Reserved() override {}
    bool ClauseInfo(int32_t index, int32_t* start, int32_t* end, int32_t* attribute) override {
        if (index >= static_cast<int32_t>(clauses.size())) return false;
        *start = clauses[index][0];
        *end = clauses[index][1];
        *attribute = clauses[index][2];
        return true;
    }
    int32_t CursorOffset() override { return cursor; }
    std::vector<std::array<int32_t, 3>> clauses;
    int32_t cursor = -1;
    int32_t refs = 1;
};

TEST_F(TextTypingTest, UpAndDownStepBetweenLaidOutLinesAndEndGoesToTheLineEnd) {
    Make(u"one\rtwo", 1, 1);
    CTextReflow* flow = ShowLaidOut(400);
    ASSERT_EQ(flow->LineCount(), 2);
    Key(40);
    EXPECT_EQ(Range().first, 5) << "the same place on the next line";
    Key(40);
    EXPECT_EQ(Range().first, 5) << "no line below: nothing moves";
    Key(38);
    EXPECT_EQ(Range().first, 1);
    Key(38);
    EXPECT_EQ(Range().first, 1) << "the first line of the first container";
    Key(35);
    EXPECT_EQ(Range().first, 3) << "End stops before the paragraph end";
    EXPECT_EQ(selection->RecordAt(1).endAffinity, 1);
    Key(36);
    EXPECT_EQ(Range().first, 0);
}

TEST_F(TextTypingTest, RightAtASoftBreakStaysOnTheLineAfterALetterAndLeavesItAfterASpace) {
    Make(u"aaaa bbbb", 3, 3);
    CTextReflow* flow = nullptr;
    for (int32_t width = 60; width > 8; width -= 4) {
        if (reflow) CObject::ZombieFree(reflow);
        reflow = nullptr;
        flow = ShowLaidOut(width);
        if (flow->LineCount() == 2) break;
    }
    ASSERT_EQ(flow->LineCount(), 2) << "the line breaks after the space";
    Key(39);
    EXPECT_EQ(Range(), std::make_pair(4, 4));
    EXPECT_EQ(selection->RecordAt(1).endAffinity, 1) << "the end of the first line";
    Key(39);
    EXPECT_EQ(Range(), std::make_pair(5, 5));
    EXPECT_EQ(selection->RecordAt(1).endAffinity, 0) << "the start of the next line";
    Key(38);
    EXPECT_LT(Range().first, 5) << "up to the first line";
}

TEST_F(TextTypingTest, ShiftUpGoesOnUpAcrossTheEndOfAColumn) {
    LoadMovementModifications();
    std::u16string words;
    for (int32_t i = 0; i < 40; ++i)
        words += u"word ";
    Make(words, 0, 0);
    // Two columns of three lines in one container, as the paragraph's style asks.
    constexpr Fixed kGap = 10 << 16;
    word_testing::TStyledTextPlace& place = typing->place;
    TTaggedMallocAccess access(0);
    access.SetTypedData(kParaPropLinked, kTypeStyleRef, &place.body, sizeof place.body);
    place.sheet->UseFreeAt(place.bodyText, true);
    access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &place.bodyText,
                        sizeof place.bodyText);
    const uint8_t columns = 2;
    access.SetTypedData(kParaPropColumns, kTypeInt8, &columns, sizeof columns);
    access.SetTypedData(kParaPropColumnGap, kTypeParaPoints, &kGap, sizeof kGap);
    CStr name(u"Columns");
    const int32_t style = place.sheet->AddStyleElement(
        kCParaStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    const int32_t a = blocks->NewTPAt(0, 0), b = blocks->NewTPAt(blocks->TextLength(), 0);
    text->ApplyParagraphStyle(a, b, style);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    auto* r = new CTextReflow(text, 1, 1);
    const TRect area(0, 0, 2 * (60 << 16) + kGap, 3 * kComposedLineHeight);
    r->SetArea(&area);
    text->AddReflow(r);
    r->ReflowAll();
    reflow = r;
    reflow->ZombieHold();
    TReflowLines* lines = r->Lines();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->BoxCount(), 2);
    ASSERT_EQ(lines->LineCount(1), 3);
    ASSERT_GE(lines->LineCount(2), 2);
    auto span = [&](int32_t box, int32_t line) {
        const TComposedLine* composed = lines->LineAt(LinePosition(box, line));
        const int32_t start = Pos(composed->Run(0).start);
        return std::make_pair(start, start + composed->Length());
    };
    const int32_t columnEnd = span(1, 3).second;
    ASSERT_EQ(columnEnd, span(2, 1).first) << "the first column ends where the second starts";
    // A caret inside the second column's second line, extended upward line by line.
    selection->Release();
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(span(2, 2).first + 1, 0);
    caret.range.end = blocks->NewTPAt(span(2, 2).first + 1, 0);
    selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &caret, 0);
    selection->SetReflow(reflow, nullptr);
    const uint32_t beeps = HostBeepCount();
    Key(38, 0x02);
    EXPECT_GE(Range().first, span(2, 1).first);
    EXPECT_LT(Range().first, span(2, 1).second);
    EXPECT_TRUE(selection->RecordAt(1).backwards);
    Key(38, 0x02);
    EXPECT_EQ(Range().first, columnEnd) << "the end of the first column";
    EXPECT_EQ(selection->RecordAt(1).startAffinity, 1) << "that end belongs to the line before";
    Key(38, 0x02);
    EXPECT_GE(Range().first, span(1, 2).first) << "on up through the first column";
    EXPECT_LT(Range().first, span(1, 2).second);
    Key(38, 0x02);
    EXPECT_GE(Range().first, span(1, 1).first);
    EXPECT_LT(Range().first, span(1, 1).second);
    EXPECT_EQ(Range().second, span(2, 2).first + 1) << "the other end stays";
    EXPECT_EQ(HostBeepCount(), beeps) << "every step found a line";
    // Extending backward by a character still marks the end as reached so.
    Key(37, 0x02);
    EXPECT_EQ(selection->RecordAt(1).startAffinity, 2);
}

TEST_F(TextTypingTest, TheCaretGeometryOfALaidOutCompositionPosition) {
    Make(u"abc", 1, 1);
    // The text is set at 24 points, which the composition's style shows.
    const TValue size(kTypePoints, static_cast<uint32_t>(24 << 16));
    const int32_t from = blocks->NewTPAt(0, 0), to = blocks->NewTPAt(3, 0);
    ASSERT_EQ(text->ChangeCharProperty(kCharPropSize, &size, from, to), kStatusStyleChanged);
    blocks->FreeTP(from);
    blocks->FreeTP(to);
    selection->WordSelection()->UpdateSelection(nullptr);
    ShowLaidOut(400);
    auto* client = new XWordIMClient(selection, nullptr);
    TScriptedContext context;
    client->SetContext(&context);
    const char16_t kana[] = u"\u304B";
    Sorvex::TIMReplacement r{0, 0, 1, kana};
    ASSERT_TRUE(client->UpdateComposition(&r, 1, 0));
    CReflowThread::Get(true)->RunAll();
    float x = 0, y = 0, h = 0, a = 0, angle = 0;
    ASSERT_EQ(client->CaretGeometry(0, &x, &y, &h, &a, &angle), 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(a, h - static_cast<int32_t>(h) / 3);
    EXPECT_EQ(angle, 90);
    RStyle drawn;
    client->StyleAt(&drawn, 0);
    EXPECT_GT(drawn.UseCount(), 0);
    EXPECT_EQ(drawn.GetSize(), 24 << 16) << "the drawing style at the composition's start";
    client->StyleAt(&drawn, 1);
    EXPECT_EQ(drawn.GetSize(), 24 << 16) << "behind it";

    // Points: over another text's view 2, after the composition with the clamp its length.
    static char views[2];
    static CView* under = nullptr;
    under = reinterpret_cast<CView*>(&views[1]);
    TIMPointCalls calls;
    calls.viewAt = [](float, float) { return under; };
    calls.flowView = [](CObject*) { return reinterpret_cast<CView*>(&views[0]); };
    calls.toFlow = [](CView*, float px, float py, TPoint* out) {
        *out = TPoint(static_cast<Fixed>(px * 65536), static_cast<Fixed>(py * 65536));
        return true;
    };
    const TIMPointCalls before = SetIMPointCalls(calls);
    int32_t offset = -1, second = -1;
    EXPECT_EQ(client->OffsetFromPoint(300, 5, true, &offset, &second), 2);
    under = reinterpret_cast<CView*>(&views[0]);
    EXPECT_EQ(client->OffsetFromPoint(300, 5, true, &offset, &second), 0);
    EXPECT_EQ(offset, 1) << "clamped to the composition's end";
    EXPECT_EQ(second, 0);
    EXPECT_EQ(client->OffsetFromPoint(300, 5, false, &offset, &second), 1);
    EXPECT_EQ(offset, 4) << "the absolute position behind the text";
    SetIMPointCalls(before);
    client->Detach();
    client->Release();
}

TEST_F(TextTypingTest, TheCaretOfAVerticalTextIsTurnedTo180Degrees) {
    Make(u"abc", 1, 1);
    text->SetTextFlags(kTextFlagVertical, kTextFlagVertical);
    CTextReflow* flow = ShowLaidOut(400);
    flow->SetFlags(kReflowVertical, kReflowVertical);
    ASSERT_TRUE(flow->Vertical());
    auto* client = new XWordIMClient(selection, nullptr);
    TScriptedContext context;
    client->SetContext(&context);
    const char16_t kana[] = u"\u304B";
    Sorvex::TIMReplacement r{0, 0, 1, kana};
    ASSERT_TRUE(client->UpdateComposition(&r, 1, 0));
    CReflowThread::Get(true)->RunAll();
    float x = 0, y = 0, h = 0, a = 0, angle = 0;
    ASSERT_EQ(client->CaretGeometry(0, &x, &y, &h, &a, &angle), 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(a, h - static_cast<int32_t>(h) / 3);
    EXPECT_EQ(angle, 180);
    client->Detach();
    client->Release();
}

// ---- input-method client ----

std::string sQuickUserFile;
std::string QuickUserFile() {
    return sQuickUserFile;
}

TEST_F(TextTypingTest, AQuickTypedKeyBecomesItsResultInOneUndoStep) {
    TestChild::TTempFolder folder;
    sQuickUserFile = folder.path + "/AutoText.xml";
    std::ofstream(sQuickUserFile)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>AutoText</key><array><dict><key>Key</key><string>vl</string><key>Result"
           "</key><string>Vorlano</string></dict></array></dict></plist>\n";
    TQuickTyperHooks hooks;
    hooks.userFile = &QuickUserFile;
    // The service and the hooks go back as they were, however the test ends.
    struct TRestore {
        TQuickTyperHooks before;
        ~TRestore() {
            EndQuickTyperService();
            SetQuickTyperHooks(before, true);
        }
    } restore{SetQuickTyperHooks(hooks, true)};
    ASSERT_TRUE(StartQuickTyperService());
    Make(u"ab", 1, 1);
    auto* client = new XWordIMClient(selection, nullptr);
    // The quick-typing driver is the text's input context while the key is typed.
    TScriptedContext context;
    client->SetContext(&context);
    auto* state = new XQTState(client);
    state->Refresh();
    state->InsertChar(u'v');
    EXPECT_EQ(Chars(), u"avb") << "the key as it is typed";
    state->InsertChar(u'l');
    EXPECT_EQ(Chars(), u"aVorlanob") << "the result as soon as the key has one";
    state->Commit();
    EXPECT_EQ(Chars(), u"aVorlanob");
    EXPECT_EQ(Range(), std::make_pair(8, 8)) << "the caret behind the result";
    EXPECT_EQ(typing->undo->Undoers().size(), 1u) << "one typing undo";
    typing->undo->Undo();
    EXPECT_EQ(Chars(), u"ab") << "undo takes the result out whole";
    state->Release();
    client->Detach();
    client->Release();
}

// A quick typer that hands out its one context.
class TQuickTyperStandIn final : public Sorvex::IIMService {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_IIMService) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    Sorvex::IIMContext* CreateContext(Sorvex::IIMClient*, Sorvex::IIMContext*) override {
        context.AddRef();
        return &context;
    }
    int32_t refs = 1;
    TScriptedContext context;
};

// Text > Quick Type behind the text's notes, or over a range from the body into a note, only
// beeps: the quick typer would type there, and a range's composition would first delete into
// the note. In the body it takes over the text's input.
TEST_F(TextTypingTest, QuickTypeWhereTheTextTakesNoTypingOnlyBeeps) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TQuickTyperStandIn typer;
    struct TRegistered {
        ISorvexServiceRegistry* registry;
        IVLUnknown* service;
        ~TRegistered() { registry->UnregisterService(Sorvex::kQuickTyperServiceId, service); }
    } registered{registry.Get(), &typer};
    registry->RegisterService(Sorvex::kQuickTyperServiceId, &typer);
    typing->place.Insert(0, u"one two");
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    const std::u16string all = Chars();
    // The current selection of a context target has the text's input-method client.
    const struct {
        int32_t from;
        int32_t to;
        bool takes;
    } cases[] = {
        {blocks->TextLength(), blocks->TextLength(), false}, {5, noteStart, false}, {1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        TempRef<CContextTarget> target(new CContextTarget);
        TTextSelection place;
        place.range.start = blocks->NewTPAt(c.from, 0);
        place.range.end = blocks->NewTPAt(c.to, 0);
        TempRef<CTextSelList> quick(
            new CTextSelList(text, nullptr, target.Get(), 0, nullptr, &place));
        target->SetSelection(quick.Get(), 0);
        quick->Notify(0, 0x4, 0, nullptr);
        ASSERT_NE(quick->IMClient(), nullptr);
        const uint32_t beeps = HostBeepCount();
        TempRef<TMessage> use(new TMessage(kMsgUseQuickTyper, nullptr));
        int32_t answer = -1;
        EXPECT_NO_THROW(answer = quick->Message(use.Get()));
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(quick->IMClient()->QuickTyping(), c.takes);
        EXPECT_EQ(HostBeepCount(), beeps + (c.takes ? 0 : 1));
        if (!c.takes) {
            // What the quick typer would have done with its key.
            quick->IMClient()->UpdateComposition(nullptr, 0, 0);
            EXPECT_EQ(Chars(), all);
        }
        quick->Detach();
    }
}

TEST_F(TextTypingTest, CompositionReplacesTheRangeAndShowsItsClauses) {
    Make(u"abXYcd", 2, 4);
    auto* client = new XWordIMClient(selection, nullptr);
    TScriptedContext context;
    client->SetContext(&context);
    context.clauses = {{0, 1, 1}, {1, 2, 8}};
    context.cursor = 2;
    const char16_t kana[] = u"\u304B\u306A";
    Sorvex::TIMReplacement r{0, 0, 2, kana};
    EXPECT_TRUE(client->UpdateComposition(&r, 1, 0));
    EXPECT_EQ(Chars(), u"ab\u304B\u306Acd") << "the range went first";
    ASSERT_EQ(selection->Count(), 3);
    EXPECT_EQ(selection->RecordAt(1).range.kind, 12);
    EXPECT_EQ(selection->RecordAt(2).range.kind, 13);
    EXPECT_EQ(selection->RecordAt(3).range.kind, 1);

    float x, y, h, a, angle;
    EXPECT_EQ(client->CaretGeometry(0, &x, &y, &h, &a, &angle), -2) << "no reflow";
    RStyle drawn;
    client->StyleAt(&drawn, 0);
    EXPECT_EQ(drawn.UseCount(), 0) << "an empty style without a reflow";
    int32_t offset = -1, second = -1;
    EXPECT_EQ(client->OffsetFromPoint(0, 0, true, &offset, &second), 2);

    // Everything committed: a caret behind the composed text, no clause records.
    EXPECT_TRUE(client->UpdateComposition(nullptr, 0, 2));
    EXPECT_FALSE(client->CompositionActive());
    ASSERT_EQ(selection->Count(), 1);
    EXPECT_EQ(Range(), std::make_pair(4, 4));
    EXPECT_EQ(typing->undo->Undoers().size(), 1u) << "one typing undo";
    typing->undo->Undo();
    EXPECT_EQ(Chars(), u"abXYcd");

    // Detached, late calls answer as a client without owner.
    client->Detach();
    EXPECT_FALSE(client->UpdateComposition(&r, 1, 0));
    EXPECT_EQ(client->CaretGeometry(0, &x, &y, &h, &a, &angle), -1);
    client->StyleAt(&drawn, 0);
    EXPECT_EQ(drawn.UseCount(), 0);
    EXPECT_EQ(client->OffsetFromPoint(0, 0, false, &offset, &second), 2);
    client->Release();
    EXPECT_EQ(context.refs, 1);
}

// A composition over a range from the body into a note is refused with a beep, as typing there
// is: nothing is deleted, and the selection stays as it was.
TEST_F(TextTypingTest, ACompositionOverARangeFromTheBodyIntoANoteIsRefused) {
    Make(u"one two", 3, 3);
    TTextElemRecord element;
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    TTextSelection across;
    across.range.start = blocks->NewTPAt(1, 0);
    across.range.end = blocks->NewTPAt(to, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(across, false);
    const std::u16string kept = Chars();
    auto* client = new XWordIMClient(selection, nullptr);
    TScriptedContext context;
    client->SetContext(&context);
    const char16_t kana[] = u"\u304B";
    Sorvex::TIMReplacement r{0, 0, 1, kana};
    const uint32_t beeps = HostBeepCount();
    EXPECT_FALSE(client->UpdateComposition(&r, 1, 1));
    EXPECT_FALSE(client->CompositionActive());
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(Chars(), kept);
    EXPECT_EQ(Range(), std::make_pair(1, to));
    // With two ranges, the first from the body into the note, it is refused as typing is, and
    // so it is with two ranges in the body: it would compose over the first and drop the other.
    for (const int32_t second : {to, 5}) {
        selection->RemoveAllSelections();
        TTextSelection first;
        first.range.start = blocks->NewTPAt(1, 0);
        first.range.end = blocks->NewTPAt(second == to ? from + 1 : 2, 0);
        selection->AddSelection(first, true);
        TTextSelection other;
        other.range.start = blocks->NewTPAt(second, 0);
        other.range.end = blocks->NewTPAt(second == to ? to : 6, 0);
        selection->AddSelection(other, true);
        ASSERT_EQ(selection->Count(), 2);
        const uint32_t before = HostBeepCount();
        EXPECT_FALSE(client->UpdateComposition(&r, 1, 1)) << second;
        EXPECT_FALSE(client->CompositionActive());
        EXPECT_EQ(HostBeepCount(), before + 1);
        EXPECT_EQ(Chars(), kept) << "nothing deleted, " << second;
        EXPECT_EQ(selection->Count(), 2);
    }
    // Inside the note the composition goes in as before.
    CaretAt(to);
    EXPECT_TRUE(client->UpdateComposition(&r, 1, 1));
    EXPECT_EQ(Chars().substr(static_cast<size_t>(to), 1), u"\u304B");
    client->Detach();
    client->Release();
}

} // namespace

TEST_F(TextTypingTest, ABurstWithAReturnInsideGoesInWholeAndTheCaretStandsAfterIt) {
    Make(u"Abc", 3, 3);
    ShowLaidOut(200);
    EXPECT_TRUE(Type(u"\rSecond (2"));
    EXPECT_EQ(Chars(), u"Abc\rSecond (2");
    EXPECT_EQ(Range(), std::make_pair(13, 13));
    EXPECT_TRUE(Type(u")."));
    EXPECT_EQ(Chars(), u"Abc\rSecond (2).");
}

TEST_F(TextTypingTest, ALaidOutTextKeepsUpWithBurstsTypedAtItsEnd) {
    Make(u"Abc", 3, 3);
    CTextReflow* laidOut = ShowLaidOut(200);
    for (const std::u16string burst : {u"\r", u"S", u"ec", u"on", u"d", u" (2", u")."}) {
        EXPECT_TRUE(Type(burst));
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
        const int32_t last = laidOut->LastTP();
        EXPECT_EQ(Pos(last), blocks->TextLength()) << "after typing " << burst.size();
    }
}

// The first line of a paragraph stands from the line before it by the larger spacing of both
// paragraphs, so a change of one paragraph's line spacing moves the next paragraph's first line
// too: it is laid out again with the change, where a fresh layout would put it.
TEST_F(TextTypingTest, ALineSpacingChangeMovesTheNextParagraphsFirstLine) {
    Make(u"one\rtwo\rthree", 1, 1);
    CTextReflow* shown = ShowLaidOut(300);
    auto topOf = [&](CTextReflow* r, int32_t line) {
        const TComposedLine* composed = r->Lines()->LineAt(LinePosition(1, line));
        return composed ? composed->bounds.top : -1;
    };
    ASSERT_EQ(shown->Lines()->LineCount(1), 3);
    const Fixed before = topOf(shown, 2);
    TRLineInfo doubled{kSpacingFraction, 2 * 0x10000};
    void* block = SiMalloc(sizeof doubled);
    std::memcpy(block, &doubled, sizeof doubled);
    TValue value;
    value.Set(kTypeLineInfo, block, static_cast<int16_t>(sizeof doubled), true);
    const TTextRange first{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
    ASSERT_GE(text->ApplyParagraphStyle(kParaPropLineSpacing, &value, &first), 0);
    blocks->FreeTP(first.start);
    blocks->FreeTP(first.end);
    CReflowThread::Get(true)->RunAll();
    const Fixed second = topOf(shown, 2), third = topOf(shown, 3);
    shown->ReflowAll(); // the whole text laid out afresh
    EXPECT_GT(topOf(shown, 2), before) << "the doubled spacing reaches the next paragraph";
    EXPECT_EQ(second, topOf(shown, 2)) << "the change laid out the next paragraph's first line";
    EXPECT_EQ(third, topOf(shown, 3));
}

// The first footnote of a text, made at the very end of its body: the reference stays the body's
// last character and the note opens the note area behind it.
TEST_F(TextTypingTest, TheFirstFootnoteAtTheEndOfTheBodyOpensTheNoteAreaBehindIt) {
    Make(u"one.", 4, 4);
    ShowInReflow();
    dispatcher->Start();
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    ASSERT_GE(selection->Message(make.Get()), 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(text->FootnoteCount(), 1);
    EXPECT_EQ(Chars().substr(0, static_cast<size_t>(Pos(text->BodyRange().end))), u"one.\uE824");
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    EXPECT_EQ(Range(), std::make_pair(to, to));
    EXPECT_EQ(Chars(), u"one.\uE824\uE824\t\r") << "the reference, then the note";
    EXPECT_TRUE(Type(u"Note"));
    selection->FlushTyping();
    EXPECT_EQ(Chars(), u"one.\uE824\uE824\tNote\r");
    EXPECT_EQ(Pos(text->BodyRange().end), 5);
}

// The break commands: inside a paragraph the paragraph is split at the caret and the second part
// takes the break before it; a caret that begins a paragraph gives that paragraph the break and
// adds no paragraph; the paragraph before keeps none; a code other than page or column is refused.
TEST_F(TextTypingTest, TheBreakCommandsStartAParagraphWithItsBreakBefore) {
    Make(u"one two\rend", 3, 3);
    ShowInReflow();
    auto breakAt = [&](int32_t p) {
        CaretAt(p);
        TValue out;
        EXPECT_GE(selection->GetProperty(kParaPropBreakBefore, &out, nullptr, false), 0);
        return static_cast<uint32_t>(out.payload);
    };
    auto command = [&](int32_t caret, uint32_t code) {
        CaretAt(caret);
        TempRef<TMessage> make(new TMessage(kMsgInsertBreak, nullptr));
        TValue value(kTypeBreakCode, code);
        make->SetElement(kElemPerformParameter, &value, true);
        main->OpenGroup(true);
        const int32_t answer = selection->Message(make.Get());
        main->CloseGroup(true);
        return answer;
    };
    // Typed just before, the break is still a step of its own.
    CaretAt(3);
    EXPECT_TRUE(Type(u"s"));
    EXPECT_GE(command(5, kBreakNextPage), 0);
    EXPECT_EQ(Chars(), u"ones \rtwo\rend") << "split at the caret";
    typing->undo->Undo();
    EXPECT_EQ(Chars(), u"ones two\rend") << "undo takes the break only";
    typing->undo->Redo();
    EXPECT_EQ(Chars(), u"ones \rtwo\rend");
    EXPECT_EQ(breakAt(6), kBreakNextPage);
    EXPECT_NE(breakAt(0), kBreakNextPage) << "the paragraph before has no break";
    // "end" begins a paragraph: it takes the column break, and no paragraph is added.
    EXPECT_GE(command(10, kBreakNextContainer), 0);
    EXPECT_EQ(Chars(), u"ones \rtwo\rend");
    EXPECT_EQ(breakAt(10), kBreakNextContainer);
    EXPECT_EQ(breakAt(6), kBreakNextPage);
    const std::u16string before = Chars();
    EXPECT_ERROR_STATUS(command(1, kBreakNextOdd), kStatusBadParameter);
    EXPECT_EQ(Chars(), before);
}

// A piece of the body with a footnote's reference copied into a note comes in as characters:
// a note holds no footnote, so no note is made for it, and the text keeps its one note, as
// when the piece comes from the text itself or from a copy of it (the clipboard's).
TEST_F(TextTypingTest, APieceWithAReferenceCopiedIntoANoteMakesNoSecondNote) {
    Make(u"one two", 3, 3);
    ShowInReflow();
    dispatcher->Start();
    TempRef<TMessage> m(new TMessage(kMsgMakeFootnote, nullptr));
    main->OpenGroup(true);
    ASSERT_GE(selection->Message(m.Get()), 0);
    main->CloseGroup(true);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Type(u"N"));
    selection->FlushTyping();
    ASSERT_EQ(Chars(), u"one\uE824 two\uE824\tN\r");
    // The copy is a hidden text of the document, as the clipboard's and the undo store's are.
    auto* clip = dynamic_cast<CWordContents*>(text->NewScrapText());
    ASSERT_NE(clip, nullptr);
    clip->ClusterItem()->AddRef();
    struct TDropCopy {
        RClusterItem cluster;
        ~TDropCopy() { cluster.DeleteCluster(); }
    } dropCopy{RClusterItem(RItem(clip->ClusterItem()))};
    {
        const TTextRange from{blocks->NewTPAt(2, 0), blocks->NewTPAt(6, 0), 0};
        const TTextRange body = clip->BodyRange();
        clip->CopyTextFrom({body.end, body.end, 0}, text, from);
        blocks->FreeTP(from.start);
        blocks->FreeTP(from.end);
    }
    ASSERT_EQ(clip->FootnoteCount(), 1) << "the copy has the footnote with its note";
    // (the source, the copy goes to the note's start rather than its end, what the note holds).
    const struct {
        bool fromCopy, atNoteStart;
        std::u16string note;
    } cases[] = {{false, false, u"\tNe\uE824 t"},
                 {true, false, u"\tNe\uE824 te\uE824 t"},
                 {false, true, u"e\uE824 t\tNe\uE824 te\uE824 t"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromCopy);
        SCOPED_TRACE(c.atNoteStart);
        int32_t from = 0, to = 0;
        ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
        const int32_t at = c.atNoteStart ? from : to;
        main->OpenGroup(true);
        const TTextRange into{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        if (c.fromCopy) {
            const TTextRange body = clip->BodyRange();
            text->CopyTextFrom(into, clip, body);
        } else {
            const TTextRange piece{blocks->NewTPAt(2, 0), blocks->NewTPAt(6, 0), 0};
            text->CopyTextFrom(into, text, piece);
            blocks->FreeTP(piece.start);
            blocks->FreeTP(piece.end);
        }
        blocks->FreeTP(into.start);
        blocks->FreeTP(into.end);
        main->CloseGroup(true);
        EXPECT_TRUE(Settle());
        EXPECT_EQ(text->FootnoteCount(), 1) << "no footnote is made in a note";
        ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
        EXPECT_EQ(Chars().substr(static_cast<size_t>(from), static_cast<size_t>(to - from)),
                  c.note);
        EXPECT_EQ(Chars().substr(0, 9), u"one\uE824 two\uE824");
        EXPECT_EQ(Chars().substr(static_cast<size_t>(to)), u"\r") << "one note, once";
    }
}

namespace {

// A text typed over something else opens with the configured opening quote (here the usual
// curly ones) for a straight quotation mark or apostrophe; any other character stays.
TEST(OpeningQuoteTest, AStraightQuoteBecomesTheOpeningQuote) {
    const TSettingsScope scope{TTypingSettings{}};
    const std::pair<char16_t, char16_t> cases[] = {
        {u'"', u'\u201C'}, {u'\'', u'\u2018'}, {u'a', u'a'}, {u'\u201D', u'\u201D'}, {0, 0}};
    for (const auto& [typed, opened] : cases)
        EXPECT_EQ(CWordContents::TransformOpenQoute(typed), opened) << int(typed);
}

} // namespace
