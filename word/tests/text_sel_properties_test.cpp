// The properties, tokens and commands of a text selection: character properties at a caret and
// over ranges, the part selectors, the selection's own answers, the owner selection of a field,
// select-all and the recorder's description.
#include "core/collections/property_dict.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/tests/exception_expect.h"
#include "storage/documents/index_list.h"
#include "text/calculated/text_element_kinds.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/editing/char_replace_undoer.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/text_selection.h"
#include "text/editing/typing_settings.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/style_records/char_records.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/std_style_commands.h"
#include "text/style_records/style_bits.h"
#include "text/tests/styles/fake_fonts.h"
#include "word/text_selection_value.h"
#include "word/testing/typing_place.h"
#include "word/word_style_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The owner selection of a field: it notes what it is asked.
class TOwnerSelection final : public CSelection {
public:
    int32_t GetProperty(uint32_t tag, TValue*, const TValue*, bool) override {
        asked.push_back(tag);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue*, const TValue*) override {
        set.push_back(tag);
        return 0;
    }
    std::vector<uint32_t> asked;
    std::vector<uint32_t> set;
};

// A character property over a range value: the text's own per-run change.
int32_t SetCharOverRange(CWordContents* text, uint32_t tag, const TValue* value,
                         const TValue* range, bool, int32_t) {
    TTextRangeInfo info;
    if (!text->ValueToTextRange(range, &info, false, false)) return kStatusRefused;
    const int32_t answer = text->ChangeCharProperty(tag, value, info.start, info.end);
    text->TextBlocks()->FreeTP(info.start);
    text->TextBlocks()->FreeTP(info.end);
    return answer == kStatusRangeChanged ? 1 : answer;
}

class TextSelPropertiesTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
        TStylePropertyCalls calls;
        calls.setCharProperty = &SetCharOverRange;
        calls.applyParagraphStyle = [](CWordContents*, uint32_t, const TValue*, const TValue*,
                                       bool) { return static_cast<int32_t>(kStatusRefused); };
        previousCalls = SetStylePropertyCalls(calls);
    }
    void TearDown() override {
        SetStylePropertyCalls(previousCalls);
        if (selection) selection->Release();
        selection = nullptr;
        loom->KillThreads();
        CTimedAction::FlushCache();
        delete typing;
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
    void AddRecord(int32_t from, int32_t to) {
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        selection->AddSelection(r, true);
    }
    // The character style of the run at the position.
    CCharStyle* StyleAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        return found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
    }
    // The baseline offset and the tracking of the character at the position.
    int32_t OffsetAt(int32_t position) {
        CCharStyle* style = StyleAt(position);
        const TRCharProp* prop = style ? style->GetStyleInfo(0) : nullptr;
        return prop ? prop->baselineOffset.amount : -1;
    }
    int32_t TrackingAt(int32_t position) {
        CCharStyle* style = StyleAt(position);
        const TRCharProp* prop = style ? style->GetStyleInfo(0) : nullptr;
        return prop ? prop->tracking.amount : -1;
    }
    static TValue Track(int32_t amount) { return TValue(kTypePoints, amount); }
    std::pair<int32_t, int32_t> Range(int32_t index = 1) {
        const TTextSelection r = selection->RecordAt(index);
        return {blocks->PosOfTP(r.range.start), blocks->PosOfTP(r.range.end)};
    }
    bool Type(const std::u16string& chars) {
        main->OpenGroup(true);
        selection->TypeCharacters(chars.data(), static_cast<int32_t>(chars.size()));
        main->CloseGroup(true);
        return true;
    }

    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextSelList* selection = nullptr;
    TStylePropertyCalls previousCalls;
};

TEST_F(TextSelPropertiesTest, ACharacterPropertyAtACaretChangesOnlyTheTypingStyle) {
    Make(u"hello world", 5, 5);
    const int32_t before = OffsetAt(2);
    const size_t undoersBefore = typing->undo->Undoers().size();
    const bool couldUndo = typing->undo->CanUndo();
    const TValue raised = Track(4 << 16);
    EXPECT_GE(selection->SetProperty(kCharPropBaselineOffset, &raised, nullptr), 0);
    EXPECT_EQ(typing->Chars(), u"hello world");
    EXPECT_EQ(OffsetAt(2), before);
    EXPECT_EQ(OffsetAt(6), before);
    EXPECT_EQ(typing->undo->Undoers().size(), undoersBefore);
    EXPECT_EQ(typing->undo->CanUndo(), couldUndo);
    // Reading at the caret answers the typing style, and typing uses it.
    TValue read;
    ASSERT_GE(selection->GetProperty(kCharPropBaselineOffset, &read, nullptr, false), 0);
    EXPECT_FALSE(read.IsEmpty());
    CCharStyle* typingStyle = selection->WordSelection()->TypingCharStyle();
    ASSERT_NE(typingStyle, nullptr);
    EXPECT_EQ(typingStyle->GetStyleInfo(0)->baselineOffset.amount, 4 << 16);
    Type(u"X");
    EXPECT_EQ(typing->Chars(), u"helloX world");
    EXPECT_EQ(OffsetAt(5), 4 << 16);
    EXPECT_EQ(OffsetAt(2), before);
}

TEST_F(TextSelPropertiesTest, TrackingAtACaretAppliesToTheCharacterBefore) {
    Make(u"hello world", 5, 5);
    const int32_t before = TrackingAt(4);
    const TValue tracking = Track(3 << 16);
    EXPECT_GE(selection->SetProperty(kCharPropTracking, &tracking, nullptr), 0);
    EXPECT_EQ(TrackingAt(4), 3 << 16);
    EXPECT_EQ(TrackingAt(2), before);
    EXPECT_EQ(TrackingAt(6), before);
    // The caret is a caret at its place again.
    EXPECT_EQ(Range(), std::make_pair(5, 5));
    EXPECT_EQ(selection->Count(), 1);
}

TEST_F(TextSelPropertiesTest, ACharacterPropertyOverARangeChangesTheText) {
    Make(u"hello world", 0, 5);
    const int32_t before = OffsetAt(7);
    const TValue raised = Track(2 << 16);
    EXPECT_GE(selection->SetProperty(kCharPropBaselineOffset, &raised, nullptr), 0);
    EXPECT_EQ(OffsetAt(0), 2 << 16);
    EXPECT_EQ(OffsetAt(4), 2 << 16);
    EXPECT_EQ(OffsetAt(7), before);
    EXPECT_EQ(Range(), std::make_pair(0, 5));
}

TEST_F(TextSelPropertiesTest, TheSelectedTextGivesAtMostTheFirst1024Characters) {
    std::u16string chars;
    for (int i = 0; i < 5000; ++i)
        chars.push_back(static_cast<char16_t>(u'a' + i % 26));
    Make(chars, 0, 5000);
    TValue out;
    ASSERT_EQ(selection->GetProperty(kPropSelText, &out, nullptr, false), 0);
    ASSERT_EQ(out.Type(), kTypeUnicodeText);
    ASSERT_EQ(out.size, 2048);
    const auto* got = reinterpret_cast<const char16_t*>(out.payload);
    EXPECT_EQ(std::u16string(got, 1024), chars.substr(0, 1024));
    // A caret has no selected text to give.
    selection->RemoveAllSelections();
    AddRecord(3, 3);
    EXPECT_EQ(selection->GetProperty(kPropSelText, &out, nullptr, false), kStatusRefused);
}

TEST_F(TextSelPropertiesTest, TheSelectionsOwnAnswersDependOnItsRecords) {
    Make(u"hello world", 0, 5);
    struct TCase {
        uint32_t tag;
        int32_t one, two;
    };
    const TCase cases[] = {
        {kPropSelRangeToken, 0, kStatusNoTokenRange},
        {kPropSelHasRange, 0, kStatusNeedsSingleSelection},
        {kPropSelHasRange2, 0, kStatusNeedsSingleSelection},
        {kPropSelCanInsert, 0, kStatusNeedsSingleSelection},
        {kPropSelCanInsertAlias, 0, kStatusNeedsSingleSelection},
    };
    for (const TCase& c : cases) {
        TValue out;
        EXPECT_EQ(selection->GetProperty(c.tag, &out, nullptr, false), c.one) << std::hex << c.tag;
    }
    AddRecord(7, 9);
    ASSERT_EQ(selection->Count(), 2);
    for (const TCase& c : cases) {
        TValue out;
        EXPECT_EQ(selection->GetProperty(c.tag, &out, nullptr, false), c.two) << std::hex << c.tag;
    }
    selection->SetInsertRefused(true);
    TValue out;
    EXPECT_EQ(selection->GetProperty(kPropSelCanInsert, &out, nullptr, false),
              kStatusInsertRefused);
    // A caret has no range.
    selection->RemoveAllSelections();
    AddRecord(3, 3);
    EXPECT_EQ(selection->GetProperty(kPropSelHasRange, &out, nullptr, false),
              kStatusNothingSelected);
    EXPECT_EQ(selection->GetProperty(kPropSelRangeToken, &out, nullptr, false),
              kStatusNoTokenRange);
    selection->RemoveAllSelections();
    EXPECT_EQ(selection->GetProperty(kCharPropSize, &out, nullptr, false), kStatusNothingSelected);
    EXPECT_EQ(selection->SetProperty(kCharPropSize, &out, nullptr), kStatusNothingSelected);
}

class TextSelOwnerTagsTest : public TextSelPropertiesTest,
                             public testing::WithParamInterface<int> {};

TEST_P(TextSelOwnerTagsTest, TagsKeptFromTheTextGoToTheOwnerSelection) {
    struct TCase {
        uint16_t options;
        std::vector<uint32_t> tags;
    };
    const TCase cases[] = {
        {kViewOptionOwnerFormats, {0x7D0CA, 0x145181A, 0x15E09AA, 0x15E0A2A}},
        {kViewOptionOwnerFormulas, {0x145A03A, 0x145A04A}},
    };
    const TCase& c = cases[GetParam()];
    Make(u"field", 0, 2, c.options);
    auto* owner = new TOwnerSelection;
    selection->SetPushed(owner);
    for (uint32_t tag : c.tags) {
        TValue out;
        EXPECT_EQ(selection->GetProperty(tag, &out, nullptr, false), 0) << std::hex << tag;
    }
    EXPECT_EQ(owner->asked, c.tags);
    if (c.options == kViewOptionOwnerFormulas) {
        // Named by its selector, the selection itself answers: the owner is not asked.
        owner->asked.clear();
        TValue self(kTypeSelProperty, kSelectorSelf);
        TValue out;
        try {
            selection->GetProperty(c.tags[0], &out, &self, false);
        } catch (CException* e) {
            e->Release(); // the text's own answer for its formulas
        }
        EXPECT_TRUE(owner->asked.empty());
    }
    selection->SetPushed(nullptr);
    owner->Release();
}

INSTANTIATE_TEST_SUITE_P(Options, TextSelOwnerTagsTest, testing::Values(0, 1));

// A property of the selection itself named by its selector: the text refuses its name for its
// records, so the selection answers with its name; the records' refusal read as an answer of 0
// with no name.
TEST_F(TextSelPropertiesTest, TheSelectionItselfAnswersWhatItsRecordsRefuse) {
    Make(u"hello world", 1, 4);
    TValue self(kTypeSelProperty, kSelectorSelf);
    TValue name;
    EXPECT_EQ(selection->GetProperty(kPropSelName, &name, &self, false), 0);
    EXPECT_EQ(name.Type(), kTypeCStr) << "the selection's name";
}

TEST_F(TextSelPropertiesTest, SelectorsGiveTheSelectionOrRangeValues) {
    Make(u"hello world", 1, 4);
    TToken destination;
    TValue part(kTypeSelProperty, kSelectorSelf);
    TTokPieceParams piece{&part, 0, &destination};
    ASSERT_EQ(selection->TokenAccessor(kTokRequestPiece, &piece), 0);
    EXPECT_EQ(*destination, static_cast<CObject*>(selection));
    struct TCase {
        uint32_t selector;
        uint16_t flags;
    };
    for (const TCase& c :
         {TCase{kSelectorEmptyRange8, kRangeFlags8}, TCase{kSelectorEmptyRange10, kRangeFlags10},
          TCase{kSelectorSingleRange40, kRangeFlags40}}) {
        TToken token;
        TValue named(kTypeSelProperty, c.selector);
        TTokPieceParams p{&named, 0, &token};
        ASSERT_EQ(selection->TokenAccessor(kTokRequestPiece, &p), 0) << std::hex << c.selector;
        EXPECT_EQ(*token, static_cast<CObject*>(text));
        const TTextSelectionRecord* record = TextSelectionRecord(token.PartCode());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags & c.flags, c.flags);
    }
    AddRecord(6, 8);
    TToken token;
    TValue single(kTypeSelProperty, kSelectorSingleRange40);
    TTokPieceParams p{&single, 0, &token};
    EXPECT_EQ(selection->TokenAccessor(kTokRequestPiece, &p), kStatusNeedsSingleSelection);
    TValue out;
    EXPECT_EQ(selection->GetProperty(kCharPropSize, &out, &single, false),
              kStatusNeedsSingleSelection);
}

TEST_F(TextSelPropertiesTest, TheSelectionTokenNamesEachRecordByItsKind) {
    Make(u"hello world", 3, 3);
    TValue tokens;
    selection->GetSelectionToken(&tokens);
    std::vector<uint16_t> kinds;
    std::vector<CObject*> owners;
    auto collect = [&] {
        kinds.clear();
        owners.clear();
        TValueListIterator it(&tokens, false);
        for (TValue* element = nullptr; it.PlusPlus(&element);) {
            const TTextSelectionRecord* r =
                TextSelectionRecord(static_cast<TToken*>(element)->PartCode());
            ASSERT_NE(r, nullptr);
            kinds.push_back(r->flags & 0xFF);
            owners.push_back(r->owner);
        }
    };
    collect();
    EXPECT_EQ(kinds, (std::vector<uint16_t>{kSelValueCaret}));
    EXPECT_EQ(owners, (std::vector<CObject*>{selection}));
    selection->RemoveAllSelections();
    AddRecord(0, 2);
    AddRecord(5, 5);
    selection->GetSelectionToken(&tokens);
    collect();
    EXPECT_EQ(kinds, (std::vector<uint16_t>{kSelValueRange, kSelValueCaret}));
    // Only a single caret names the selection.
    EXPECT_EQ(owners, (std::vector<CObject*>{nullptr, nullptr}));
}

TEST_F(TextSelPropertiesTest, SelectAllSelectsTheWholeTextAndResetsTheMappingAnswer) {
    Make(u"hello world", 2, 3);
    selection->WordSelection()->SetSymbolMapAnswer(kSymbolMapAccepted);
    TempRef<TMessage> all(new TMessage(kMsgTextSelectAll, nullptr));
    EXPECT_EQ(selection->Message(all.Get()), 0);
    EXPECT_EQ(selection->Count(), 1);
    EXPECT_EQ(Range(), std::make_pair(0, 11));
    EXPECT_EQ(selection->WordSelection()->SymbolMapAnswer(), 0);
    EXPECT_TRUE(text->TextFlags() & kTextFlagClickEndsTyping);
}

TEST_F(TextSelPropertiesTest, SelectAllInAPartSelectsThePartOnly) {
    typing->place.Insert(0, u"first|second|third");
    TSimpleTextSelection part;
    part.start = blocks->NewTPAt(6, 0);
    part.end = blocks->NewTPAt(12, 0);
    TTextSelection r;
    r.range.start = blocks->NewTPAt(7, 0);
    r.range.end = blocks->NewTPAt(7, 0);
    selection = new CTextSelList(text, &part, nullptr, 0, nullptr, &r, 0);
    blocks->FreeTP(part.start);
    blocks->FreeTP(part.end);
    TempRef<TMessage> all(new TMessage(kMsgTextSelectAll, nullptr));
    EXPECT_EQ(selection->Message(all.Get()), 0);
    EXPECT_EQ(Range(), std::make_pair(6, 12));
}

TEST_F(TextSelPropertiesTest, TheParagraphsAroundTheFirstRecordAreSelected) {
    Make(u"one two\rthree four\rfive", 10, 12);
    AddRecord(20, 21);
    TempRef<TMessage> select(new TMessage(kMsgSelectStyleRange, nullptr));
    TValue paragraphs(kTypeTag, kPropParaStyleRuns);
    select->SetElement(kElemSelectStyleTag, &paragraphs, true);
    EXPECT_EQ(selection->Message(select.Get()), 0);
    ASSERT_EQ(selection->Count(), 1);
    EXPECT_EQ(Range(), std::make_pair(8, 19));
    selection->RemoveAllSelections();
    EXPECT_EQ(selection->Message(select.Get()), kStatusNothingSelected);
}

TEST_F(TextSelPropertiesTest, TheRecorderDescriptionRecordsTheSelectionOnce) {
    static int sRecorded = 0;
    sRecorded = 0;
    const TMessageRecorder before = app->SetRecorder([](int, TMessage* m, CObject*) {
        if ((m->MessageTag() & ~0xFu) == (kMsgSelect & ~0xFu)) ++sRecorded;
    });
    Make(u"hello world", 1, 4);
    selection->InvalRecorded();
    TValue key;
    TTokDescribeParams p{nullptr, 1, 0, 0, &key};
    EXPECT_EQ(selection->TokenAccessor(kTokRequestDescribe, &p), 0);
    EXPECT_EQ(p.keyForm, kKeyFormProperty);
    EXPECT_EQ(key.GetTag(), kPropSelDescription);
    EXPECT_EQ(sRecorded, 1);
    EXPECT_EQ(selection->TokenAccessor(kTokRequestDescribe, &p), 0);
    EXPECT_EQ(sRecorded, 1);
    app->SetRecorder(before);
}

} // namespace

namespace {

// A set-data message as a menu command sends it: the property token and the value.
int32_t SetData(CObject* to, const TToken& property, const TValue* value) {
    TMessage m(kMsgSetData, nullptr);
    m.SetElement(kElemDirectObject, const_cast<TToken*>(&property), true);
    m.SetElement(kElemSetDataValue, const_cast<TValue*>(value), true);
    return static_cast<int32_t>(to->Message(&m));
}

// The user's answers to the question whether to map characters for a symbol font.
int gAskedToMap = 0;
bool AnswerMap(const CStr&) {
    ++gAskedToMap;
    return true;
}

class TextSelUndoTest : public TextSelPropertiesTest {
protected:
    void SetUp() override {
        TextSelPropertiesTest::SetUp();
        // The text's own workers, as the program has them.
        SetStylePropertyCalls(TStylePropertyCalls());
        CWordContents::InstallEditingWorkers();
    }
    // A selection whose commands record their undo in the text's undo, as a view passes them
    // on to the document that holds both.
    void MakeInText(const std::u16string& chars, int32_t from, int32_t to) {
        Make(chars, from, to);
        selection->SetNextActor(text);
    }
    int32_t IndentAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        CParaStyle* para = text->StyleRuns()->ParaStyleAt(found.run);
        TValue out;
        if (!para || para->GetProperty(kParaPropLeftIndent, &out, nullptr, false) < 0) return -1;
        return static_cast<int32_t>(out.payload);
    }
};

TEST_F(TextSelUndoTest, AParagraphPropertyOverThreeParagraphsIsOneStepRestoredForEach) {
    // one 0-2, two 4-6, three 8-12; the middle paragraph has an indent of its own.
    MakeInText(u"one\rtwo\rthree", 1, 10);
    const TValue own(kTypeParaPoints, static_cast<uint32_t>(36 << 16));
    const TTextRange middle{blocks->NewTPAt(5, 0), blocks->NewTPAt(5, 0), 0};
    ASSERT_EQ(text->ApplyParagraphStyle(kParaPropLeftIndent, &own, &middle), kStatusStyleChanged);
    blocks->FreeTP(middle.start);
    blocks->FreeTP(middle.end);
    const int32_t before[] = {IndentAt(1), IndentAt(5), IndentAt(10)};
    ASSERT_NE(before[1], before[0]);
    const TValue indent(kTypeParaPoints, static_cast<uint32_t>(9 << 16));
    main->OpenGroup(true);
    EXPECT_GE(SetData(selection, TToken(selection, kParaPropLeftIndent, nullptr), &indent), 0);
    main->CloseGroup(true);
    for (int32_t p : {1, 5, 10})
        EXPECT_EQ(IndentAt(p), 9 << 16) << p;
    EXPECT_EQ(typing->undo->Undoers().size(), 1u);
    typing->undo->Undo();
    EXPECT_EQ(IndentAt(1), before[0]);
    EXPECT_EQ(IndentAt(5), before[1]);
    EXPECT_EQ(IndentAt(10), before[2]);
    typing->undo->Redo();
    for (int32_t p : {1, 5, 10})
        EXPECT_EQ(IndentAt(p), 9 << 16) << p;
}

// The text's styles resolve their fonts in a collection whose symbol font maps a to z to A to Z.
class TextSelSymbolFontTest : public TextSelUndoTest {
protected:
    void SetUp() override {
        TextSelUndoTest::SetUp();
        CFontDescriptor::RegisterClass();
        fonts = new text_test::TRegisteredFakeFonts;
        for (auto& face : fonts->fonts->faces)
            face->mapsCharacters = face->symbol;
        // A text whose style sheet finds its fonts in that collection.
        delete typing;
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
    }
    void TearDown() override {
        TextSelUndoTest::TearDown();
        delete fonts;
    }
    text_test::TRegisteredFakeFonts* fonts = nullptr;
};

TEST_F(TextSelSymbolFontTest, ASymbolFontMappingIsUndoneWithTheFontChangeInOneStep) {
    TTypingSettings settings;
    settings.askSymbolMapping = &AnswerMap;
    const TTypingSettings previous = SetTypingSettings(settings);
    gAskedToMap = 0;
    MakeInText(u"abc def", 4, 7);
    CCharStyle* plain = StyleAt(5);
    text_test::TFontName symbol(u"Symbol");
    main->OpenGroup(true);
    EXPECT_GE(SetData(selection, TToken(selection, kCharPropFont, nullptr), &symbol.value), 0);
    main->CloseGroup(true);
    EXPECT_EQ(gAskedToMap, 1);
    EXPECT_EQ(typing->Chars(), u"abc DEF");
    CCharStyle* mapped = StyleAt(5);
    EXPECT_NE(mapped, plain);
    // One step: the font change and the record of the three characters it replaced.
    ASSERT_EQ(typing->undo->Undoers().size(), 2u);
    auto* replaced = dynamic_cast<CCharReplaceUndoer*>(typing->undo->Undoers()[1]);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->Chars().size(), 3u);
    typing->undo->Undo();
    EXPECT_EQ(typing->Chars(), u"abc def");
    EXPECT_EQ(StyleAt(5), plain);
    typing->undo->Redo();
    EXPECT_EQ(typing->Chars(), u"abc DEF");
    EXPECT_EQ(StyleAt(5), mapped);
    EXPECT_EQ(gAskedToMap, 1);
    SetTypingSettings(previous);
}

TEST_F(TextSelUndoTest, AnEmptySelectionChangesOnlyItsTypingStyle) {
    Make(u"hello world", 5, 5);
    CMivoWordSelection* caret = selection->WordSelection();
    caret->UpdateSelection(nullptr);
    const int16_t typingBefore = caret->TypingStyle();
    ASSERT_NE(typingBefore, 0);
    const int32_t runs = text->StyleRuns()->Runs();
    CCharStyle* before = StyleAt(4);
    const size_t undoers = typing->undo->Undoers().size();
    const TTextSelection record = selection->RecordAt(1);
    const TTextRange r{record.range.start, record.range.end, 0};
    TValue at;
    text->SelectionValueOf(&r, selection, kSelValueCaret, &at);
    const TValue raised = Track(3 << 16);
    EXPECT_EQ(text->SetCharProperty(kCharPropBaselineOffset, &raised, false, &at, 0),
              kStatusStyleChanged);
    EXPECT_NE(caret->TypingStyle(), typingBefore);
    auto* made = dynamic_cast<CCharStyle*>(
        typing->place.sheet->StyleAt(caret->TypingStyle(), kCCharStyleClassTag));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetStyleInfo(0)->baselineOffset.amount, 3 << 16);
    // The text is as it was.
    EXPECT_EQ(text->StyleRuns()->Runs(), runs);
    EXPECT_EQ(StyleAt(4), before);
    EXPECT_EQ(StyleAt(5), before);
    EXPECT_EQ(typing->Chars(), u"hello world");
    EXPECT_EQ(typing->undo->Undoers().size(), undoers);
}

// A default request for a character property at a caret (as the font menu asks) is answered by
// the caret's typing style, also when the style has no answer (this text's fonts are not
// installed); the text that the caret's token reaches hands such a request back to the selection,
// which once went round without end.
TEST_F(TextSelUndoTest, ADefaultRequestAtACaretIsAnsweredByTheTypingStyle) {
    Make(u"hello world", 5, 5);
    for (uint32_t tag : {kCharPropFont, kCharPropSize, kCharPropBaselineOffset}) {
        TValue read;
        const int32_t status = selection->GetProperty(tag, &read, nullptr, true);
        CCharStyle* typingStyle = selection->WordSelection()->TypingCharStyle();
        ASSERT_NE(typingStyle, nullptr);
        TValue expected;
        EXPECT_EQ(status, typingStyle->GetProperty(tag, &expected, nullptr, true))
            << std::hex << tag;
        EXPECT_TRUE(read.Equal(expected)) << std::hex << tag;
    }
}

// Mark Index Entry: an entry over each record that is a range, taken back in one undo step and
// made again by redo; a caret alone makes none.
TEST_F(TextSelUndoTest, IndexEntriesAreMadeOverTheSelectedRangesInOneUndoStep) {
    MakeInText(u"hello world", 0, 5);
    auto entries = [&] {
        CINDEXList* list = text->IndexList(false);
        return list ? list->Count() : 0;
    };
    TempRef<TMessage> mark(new TMessage(kMsgMakeIndexEntries | kMsgQueryBit, nullptr));
    EXPECT_EQ(selection->Message(mark.Get()), 0) << "a range: the command is there";
    EXPECT_EQ(entries(), 0);
    mark = TempRef<TMessage>(new TMessage(kMsgMakeIndexEntries, nullptr));
    main->OpenGroup(true);
    EXPECT_GE(selection->Message(mark.Get()), 0);
    main->CloseGroup(true);
    ASSERT_EQ(entries(), 1);
    const uint32_t marker = text->IndexList(false)->EntryMarker(1);
    CTextMarkersList* markers = text->TextMarkers(false);
    TTextElemRecord record;
    ASSERT_TRUE(markers && markers->GetTextElem(marker, &record));
    EXPECT_EQ(blocks->PosOfTP(record.head.range.start), 0);
    EXPECT_EQ(blocks->PosOfTP(record.head.range.end), 5);
    typing->undo->Undo();
    EXPECT_EQ(entries(), 0);
    typing->undo->Redo();
    EXPECT_EQ(entries(), 1);
    // A caret makes no entry.
    Make(u"hello world", 3, 3);
    mark = TempRef<TMessage>(new TMessage(kMsgMakeIndexEntries, nullptr));
    EXPECT_EQ(ErrorStatusOf([&] {
                  const int32_t status = selection->Message(mark.Get());
                  if (status < 0) ThrowError(status);
              }),
              kStatusNoRangeSelected);
}

// Text > Make Hyperlink: the selected run becomes a link with its look, one undo step that
// takes the link and its look away; redo makes it again. A caret, or a run that already holds
// a link, makes none.
TEST_F(TextSelUndoTest, MakeHyperlinkLinksTheSelectedRunInOneUndoStep) {
    MakeInText(u"see www.example.org now", 4, 19);
    auto linkCount = [&] {
        CHyperLinks* links = text->HyperLinks(false);
        return links ? links->ValidCount() : 0;
    };
    auto look = [&](int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
        const TRCharProp* prop = style ? style->GetStyleInfo(0) : nullptr;
        return prop ? prop->hyperlink : -1;
    };
    auto refused = [&] {
        TempRef<TMessage> make(new TMessage(kMsgMakeHyperlink | kMsgQueryBit, nullptr));
        return ErrorStatusOf([&] {
            const int32_t status = selection->Message(make.Get());
            if (status < 0) ThrowError(status);
        });
    };
    EXPECT_EQ(refused(), 0) << "a range: the command is there";
    TempRef<TMessage> make(new TMessage(kMsgMakeHyperlink, nullptr));
    main->OpenGroup(true);
    EXPECT_GE(selection->Message(make.Get()), 0);
    main->CloseGroup(true);
    ASSERT_EQ(linkCount(), 1);
    const uint32_t code = text->HyperLinks(false)->FindFirstTextElem(text->BodyRange());
    TValue address;
    ASSERT_EQ(text->HyperLinks(false)->GetElementProperty(code, kPropLinkURL, &address), 0);
    TempRef<CStr> got(address.AcquireStr());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ToUTF16(), u"http://www.example.org");
    EXPECT_EQ(look(3), kLinkLookNone);
    EXPECT_EQ(look(4), kLinkLookURL);
    EXPECT_EQ(look(18), kLinkLookURL);
    EXPECT_EQ(look(19), kLinkLookNone);
    EXPECT_EQ(refused(), kStatusNoRangeSelected) << "the run holds a link already";
    typing->undo->Undo();
    EXPECT_EQ(linkCount(), 0);
    EXPECT_EQ(look(4), kLinkLookNone) << "the look goes with the link";
    typing->undo->Redo();
    EXPECT_EQ(linkCount(), 1);
    EXPECT_EQ(look(4), kLinkLookURL);
    Make(u"hello world", 3, 3);
    EXPECT_EQ(refused(), kStatusNoRangeSelected) << "a caret";
}

// Edit > Clear: the delete message naming the selection takes the selected text away in one
// undo step; at a bare caret there is nothing to clear and the command is refused.
TEST_F(TextSelUndoTest, ClearDeletesTheSelectedTextInOneUndoStep) {
    MakeInText(u"hello", 5, 5);
    // Typed just before: the clearing is not undone with the typing.
    typing->Key(5, 5, u" ");
    typing->Key(6, 6, u"world");
    selection->RemoveAllSelections();
    AddRecord(2, 5);
    const auto clear = [&](bool query) {
        TempRef<TMessage> m(new TMessage(kMsgSelDelete | (query ? kMsgQueryBit : 0), nullptr));
        TToken self(selection, nullptr);
        m->SetElement(kElemDirectObject, &self, true);
        main->OpenGroup(true);
        const int32_t answer = static_cast<int32_t>(selection->Message(m.Get()));
        main->CloseGroup(true);
        return answer;
    };
    EXPECT_GE(clear(true), 0) << "a range: Clear is there";
    EXPECT_EQ(typing->Chars(), u"hello world") << "the query changes nothing";
    EXPECT_GE(clear(false), 0);
    EXPECT_EQ(typing->Chars(), u"he world");
    ASSERT_EQ(selection->Count(), 1);
    EXPECT_EQ(Range(), std::make_pair(2, 2)) << "a caret where the text was";
    // One undo takes the clearing back, and only it.
    typing->undo->Undo();
    EXPECT_EQ(typing->Chars(), u"hello world");
    typing->undo->Redo();
    EXPECT_EQ(typing->Chars(), u"he world");
    // Now at a bare caret: refused, and the character before it stays.
    EXPECT_LT(clear(true), 0);
    EXPECT_LT(clear(false), 0);
    EXPECT_EQ(typing->Chars(), u"he world");
    // Without the selection named, the delete message is not the selection's.
    TempRef<TMessage> bare(new TMessage(kMsgSelDelete | kMsgQueryBit, nullptr));
    EXPECT_EQ(static_cast<int32_t>(selection->Message(bare.Get())), kStatusNotHandled);
}

} // namespace

// The palette reads the character properties of what is selected: over one style run the run's
// value, over runs that differ the list of their values, at a caret the typing style's.
TEST_F(TextSelUndoTest, CharacterPropertiesReadOneValuePerRunAndAListOverMixedRuns) {
    Make(u"hello world", 0, 5);
    const TValue big(kTypePoints, static_cast<uint32_t>(18 << 16));
    ASSERT_GE(selection->SetProperty(kCharPropSize, &big, nullptr), 0);
    // The size of the rest of the text, as it was.
    TValue plainSize;
    {
        CCharStyle* rest = StyleAt(8);
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(rest->GetProperty(kCharPropSize, &plainSize, nullptr, false), 0);
    }
    const struct {
        const char* name;
        int32_t from, to;
        std::vector<Fixed> sizes;
    } cases[] = {
        {"one run", 0, 5, {18 << 16}},
        {"inside one run", 1, 3, {18 << 16}},
        {"mixed runs", 3, 8, {18 << 16, static_cast<Fixed>(plainSize.payload)}},
        {"the other run", 6, 11, {static_cast<Fixed>(plainSize.payload)}},
    };
    for (const auto& t : cases) {
        selection->RemoveAllSelections();
        AddRecord(t.from, t.to);
        for (uint32_t tag : {kCharPropSize, kCharPropStyleObject}) {
            TValue read;
            ASSERT_GE(selection->GetProperty(tag, &read, nullptr, false), 0) << t.name;
            const int32_t count =
                read.Kind() == kKindList && read.Type() != kTypeRecord
                    ? static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&read))
                          ->ElementCount()
                    : (read.IsEmpty() ? 0 : 1);
            EXPECT_EQ(count, static_cast<int32_t>(t.sizes.size())) << t.name << std::hex << tag;
            if (tag != kCharPropSize) continue;
            TValueListIterator it(&read, false);
            std::vector<Fixed> got;
            for (TValue* element = nullptr; it.PlusPlus(&element);)
                got.push_back(static_cast<Fixed>(element->payload));
            EXPECT_EQ(got, t.sizes) << t.name;
        }
    }
}

namespace {

// What the formatting palette shows at a caret: each character property as the character whose
// style typing there takes has it (inside a run, at a run's end, at the start of a paragraph),
// the style bits read through the typing style's form relative to its base.
TEST_F(TextSelUndoTest, ACaretAnswersTheCharacterPropertiesOfTheStyleItTypesIn) {
    Make(u"one\rtwo words", 4, 13);
    const TOnOffStyleBits bold{kStyleBold | kStyleUnderline, 0};
    const TValue boldValue(kTypeOnOffStyleBits, &bold, int16_t{sizeof bold}, false);
    ASSERT_GE(selection->SetProperty(kCharPropStyleBits, &boldValue, nullptr), 0);
    const TValue big(kTypePoints, static_cast<uint32_t>(18 << 16));
    ASSERT_GE(selection->SetProperty(kCharPropSize, &big, nullptr), 0);
    const struct {
        const char* what;
        int32_t caret;
        int32_t like; // the character whose style the caret types in
        bool bold;
    } cases[] = {
        {"inside the bold run", 6, 5, true},
        {"at the bold run's end", 13, 12, true},
        {"at the start of the bold paragraph", 4, 4, true},
        {"at the end of the plain line", 3, 2, false},
        {"inside the plain line", 2, 1, false},
        {"at the start of the text", 0, 0, false},
    };
    // (The font is left out: this text's sheet names fonts through no typefaces of its own.)
    const uint32_t tags[] = {kCharPropStyleBits, kCharPropSize, kCharPropStyleObject,
                             kParaPropAlignment};
    for (const auto& c : cases) {
        for (uint32_t tag : tags) {
            selection->RemoveAllSelections();
            AddRecord(c.caret, c.caret);
            // As the refresh after a click does.
            selection->WordSelection()->UpdateSelection(nullptr);
            TValue atCaret;
            const int32_t caretStatus = selection->GetProperty(tag, &atCaret, nullptr, false);
            selection->RemoveAllSelections();
            AddRecord(c.like, c.like + 1);
            TValue over;
            const int32_t rangeStatus = selection->GetProperty(tag, &over, nullptr, false);
            ASSERT_GE(caretStatus, 0) << c.what << std::hex << " " << tag;
            ASSERT_GE(rangeStatus, 0) << c.what << std::hex << " " << tag;
            if (tag == kCharPropStyleBits) {
                const uint32_t shown = kStyleBold | kStyleItalic | kStyleUnderline;
                EXPECT_EQ(StyleBitsOnThroughout(atCaret) & shown,
                          StyleBitsOnThroughout(over) & shown)
                    << c.what;
                EXPECT_EQ((StyleBitsOnThroughout(atCaret) & kStyleBold) != 0, c.bold) << c.what;
                EXPECT_EQ((StyleBitsOnThroughout(atCaret) & kStyleUnderline) != 0, c.bold)
                    << c.what;
            } else {
                EXPECT_TRUE(atCaret.Equal(over)) << c.what << std::hex << " " << tag;
            }
        }
    }
    // A style bit switched on at a caret changes the typing style, which then shows it.
    for (const auto& c : cases) {
        for (uint32_t bit : {kStyleItalic, kStyleUnderline}) {
            selection->RemoveAllSelections();
            AddRecord(c.caret, c.caret);
            selection->WordSelection()->UpdateSelection(nullptr);
            const TOnOffStyleBits on{bit, 0};
            const TValue onValue(kTypeOnOffStyleBits, &on, int16_t{sizeof on}, false);
            ASSERT_GE(selection->SetProperty(kCharPropStyleBits, &onValue, nullptr), 0) << c.what;
            TValue atCaret;
            ASSERT_GE(selection->GetProperty(kCharPropStyleBits, &atCaret, nullptr, false), 0);
            EXPECT_EQ(StyleBitsOnThroughout(atCaret) & (bit | kStyleBold),
                      bit | (c.bold ? kStyleBold : 0))
                << c.what << std::hex << " " << bit;
        }
    }
}

// A character property that every selected character has already changes nothing: the text
// counts no change (a quit asks nothing), and no undo step is made, so that Edit > Undo still
// takes back the change before it. The first setting is a change and its own step.
TEST_F(TextSelUndoTest, TheSameCharacterPropertyAgainChangesNothingAndLeavesTheUndoAsItWas) {
    MakeInText(u"hello world", 0, 5);
    const TOnOffStyleBits boldBits{kStyleBold, 0};
    const TValue bold(kTypeOnOffStyleBits, &boldBits, int16_t{sizeof boldBits}, false);
    const TValue big(kTypePoints, static_cast<uint32_t>(18 << 16));
    const auto set = [&](uint32_t tag, const TValue* value) {
        main->OpenGroup(true);
        const int32_t answer = SetData(selection, TToken(selection, tag, nullptr), value);
        main->CloseGroup(true);
        return answer;
    };
    for (const uint32_t tag : {kCharPropStyleBits, kCharPropSize}) {
        SCOPED_TRACE(tag);
        const TValue* value = tag == kCharPropStyleBits ? &bold : &big;
        CCharStyle* before = StyleAt(2);
        int32_t counted = text->Document()->ChangeCount();
        EXPECT_GT(set(tag, value), 0) << "a change";
        EXPECT_GT(text->Document()->ChangeCount(), counted);
        ASSERT_TRUE(typing->undo->CanUndo());
        const int16_t step = typing->undo->StepGroup();
        CCharStyle* changed = StyleAt(2);
        EXPECT_NE(changed, before);
        counted = text->Document()->ChangeCount();
        EXPECT_EQ(set(tag, value), 0) << "the same again";
        EXPECT_EQ(StyleAt(2), changed);
        EXPECT_EQ(text->Document()->ChangeCount(), counted) << "nothing to save";
        EXPECT_EQ(typing->undo->StepGroup(), step) << "no step of its own";
        ASSERT_TRUE(typing->undo->CanUndo());
        typing->undo->Undo();
        EXPECT_EQ(StyleAt(2), before) << "the change before is undone";
    }
}

// A character change counts once, and its undo takes that count back: after Bold (or a size)
// and Edit > Undo the document is as clean as it was, and the saving question agrees with
// undo's count of unsaved changes. Redo counts it again.
TEST_F(TextSelUndoTest, ACharacterChangeCountsOnceAndItsUndoLeavesTheDocumentClean) {
    MakeInText(u"hello world", 0, 5);
    const TOnOffStyleBits boldBits{kStyleBold, 0};
    const TValue bold(kTypeOnOffStyleBits, &boldBits, int16_t{sizeof boldBits}, false);
    const TValue big(kTypePoints, static_cast<uint32_t>(18 << 16));
    CDocument* const document = text->Document();
    for (const uint32_t tag : {kCharPropStyleBits, kCharPropSize}) {
        SCOPED_TRACE(tag);
        document->DocuResetDirty();
        main->OpenGroup(true);
        EXPECT_GT(SetData(selection, TToken(selection, tag, nullptr),
                          tag == kCharPropStyleBits ? &bold : &big),
                  0);
        main->CloseGroup(true);
        EXPECT_EQ(document->ChangeCount(), 1) << "counted once";
        ASSERT_TRUE(typing->undo->CanUndo());
        typing->undo->Undo();
        EXPECT_EQ(document->ChangeCount(), 0) << "undone: clean";
        typing->undo->Redo();
        EXPECT_EQ(document->ChangeCount(), 1) << "redone";
    }
}

} // namespace
