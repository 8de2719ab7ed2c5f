// Chapter numbers of a text: inserted from a numbering format, renumbered later by the message
// the chapter list posts to itself (one counter per level, in text order), after insertions,
// deletions, copies, undo and redo, and stored with their formats.
#include "calc/numbering/numbering_parser.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/typing_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class ChapterNumbersTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        dispatcher->Start();
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
        undo = typing->undo;
    }
    void TearDown() override {
        dispatcher->FlushQueue();
        delete typing;
        CCWIndexParser::FreeParser();
        domains.reset();
        DispatchTest::TearDown();
    }

    // Replaces [from, to) by a chapter number of the format, as one step of the user, and lets
    // the renumbering run.
    int32_t Chapter(int32_t from, int32_t to, const char16_t* format, bool settle = true) {
        main->OpenGroup(true);
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        TempRef<TValue> range(text->NewSelectionValue(&r, nullptr, 0, nullptr));
        TempRef<CStr> name(new CStr(format));
        const TValue value(name.Get(), kTypeCStr);
        int32_t status = 0;
        try {
            status = text->InsertChapter(range.Get(), &value, true, nullptr);
        } catch (...) {
            main->CloseGroup(true);
            throw;
        }
        main->CloseGroup(true);
        text->BreakTypingUndo();
        if (settle) {
            EXPECT_TRUE(Settle());
        }
        return status;
    }
    // The text of every chapter number, in text order.
    std::vector<std::u16string> Numbers() {
        std::vector<std::u16string> shown;
        CChapters* list = text->Chapters(false);
        if (!list) return shown;
        TTextElemIter it(list);
        TTextElemRecord record;
        while (it.NextValid(&record)) {
            int32_t a = blocks->PosOfTP(record.head.range.start);
            int32_t b = blocks->PosOfTP(record.head.range.end);
            if (a > b) std::swap(a, b);
            shown.push_back(TextChars(blocks, a, b - a));
        }
        return shown;
    }
    std::u16string Chars() { return typing->Chars(); }
    void Key(int32_t from, int32_t to, const std::u16string& chars) {
        typing->Key(from, to, chars);
        EXPECT_TRUE(Settle());
    }
    void Undo() {
        undo->Undo();
        EXPECT_TRUE(Settle());
    }
    void Redo() {
        undo->Redo();
        EXPECT_TRUE(Settle());
    }

    std::unique_ptr<TTestDomainList> domains;
    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CUndoBehavior* undo = nullptr;
};

struct TNumberingCase {
    std::vector<const char16_t*> formats;
    std::vector<std::u16string> shown;
};

TEST_F(ChapterNumbersTest, EachLevelCountsOnAndDeeperLevelsStartAgain) {
    const std::vector<TNumberingCase> cases = {
        {{u"n+", u"n+", u"n+"}, {u"1", u"2", u"3"}},
        {{u"n+", u"nn+", u"nn+", u"n+", u"nn+", u"nnn+"},
         {u"1", u"1.1", u"1.2", u"2", u"2.1", u"2.1.1"}},
        // A set value shows and resets the deeper levels; counting goes on from it.
        {{u"n+", u"nn+", u"n=5", u"nn+", u"n+"}, {u"1", u"1.1", u"5", u"5.1", u"6"}},
        // Letters: 26 has no letter of its own, 27 is a again.
        {{u"a=26", u"a+", u"A=2", u"A+"}, {u"\u2011", u"a", u"B", u"C"}},
        {{u"R=4", u"r+", u"R=1999"}, {u"IV", u"v", u"MCMXCIX"}},
        // A hidden level counts on but shows nothing, and no separator stands for it.
        {{u"n+", u"<n>n+", u"<n>n+"}, {u"1", u"1", u"2"}},
        // Only hidden levels: the number shows one space.
        {{u"<n>"}, {u" "}},
    };
    for (const TNumberingCase& c : cases) {
        SCOPED_TRACE(CStr(c.formats.front()).ToUTF8() + " .. " + CStr(c.formats.back()).ToUTF8());
        Key(0, static_cast<int32_t>(Chars().size()), u"");
        for (const char16_t* format : c.formats) {
            const int32_t end = static_cast<int32_t>(Chars().size());
            Key(end, end, u" ");
            ASSERT_EQ(Chapter(end + 1, end + 1, format), kStatusStyleChanged);
        }
        EXPECT_EQ(Numbers(), c.shown);
    }
}

TEST_F(ChapterNumbersTest, InsertingDeletingAndCopyingRenumberTheNumbersBehind) {
    Key(0, 0, u"A B C");
    Chapter(0, 0, u"n+");
    Chapter(3, 3, u"n+");
    Chapter(6, 6, u"nn+");
    EXPECT_EQ(Chars(), u"1A 2B 2.1C");
    // A new first chapter moves the others on.
    Chapter(0, 0, u"n+");
    EXPECT_EQ(Chars(), u"12A 3B 3.1C");
    // Deleting the first takes them back.
    Key(0, 1, u"");
    EXPECT_EQ(Chars(), u"1A 2B 2.1C");
    // A copy of "2B " put in front comes with its number, which counts first.
    main->OpenGroup(true);
    const int32_t from = blocks->NewTPAt(3, 0), to = blocks->NewTPAt(6, 0);
    const int32_t at = blocks->NewTPAt(0, 0);
    text->CopyTextFrom({at, at, 0}, text, {from, to, 0});
    main->CloseGroup(true);
    for (int32_t p : {from, to, at})
        blocks->FreeTP(p);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Chars(), u"1B 2A 3B 3.1C");
    EXPECT_EQ(Numbers(), (std::vector<std::u16string>{u"1", u"2", u"3", u"3.1"}));
    // Each number keeps its format in the list once however many use it.
    EXPECT_EQ(text->Chapters(false)->Formats()->UseCountAt(1), 3);
}

TEST_F(ChapterNumbersTest, UndoAndRedoOfANumberRenumberTheOthers) {
    Key(0, 0, u"A B");
    Chapter(0, 0, u"n+");
    Chapter(3, 3, u"n+");
    EXPECT_EQ(Chars(), u"1A 2B");
    Chapter(0, 0, u"n+");
    EXPECT_EQ(Chars(), u"12A 3B");
    Undo();
    EXPECT_EQ(Chars(), u"1A 2B");
    EXPECT_EQ(Numbers().size(), 2u);
    Redo();
    EXPECT_EQ(Chars(), u"12A 3B");
    EXPECT_EQ(Numbers().size(), 3u);
    // A deleted number comes back with Undo, and the ones behind count it again.
    Key(0, 1, u"");
    EXPECT_EQ(Chars(), u"1A 2B");
    Undo();
    EXPECT_EQ(Chars(), u"12A 3B");
    EXPECT_EQ(Numbers(), (std::vector<std::u16string>{u"1", u"2", u"3"}));
    Redo();
    EXPECT_EQ(Chars(), u"1A 2B");
}

TEST_F(ChapterNumbersTest, TwoRequestsPostOneMessageAndTheLowerIndexWins) {
    Key(0, 0, u"A B C");
    Chapter(0, 0, u"n+");
    Chapter(3, 3, u"n+");
    Chapter(6, 6, u"n+");
    CChapters* list = text->Chapters(false);
    ASSERT_NE(list, nullptr);
    main->OpenGroup(true);
    const int32_t queued = dispatcher->MainQueue()->Count();
    list->RequestRecalc(ElementCode(kElemKindChapter, 3));
    EXPECT_NE(text->TextFlags() & kTextFlagRenumberPending, 0u);
    list->RequestRecalc(ElementCode(kElemKindChapter, 2));
    list->RequestRecalc(ElementCode(kElemKindChapter, 3));
    EXPECT_EQ(list->PendingRecalc(), 2);
    EXPECT_EQ(dispatcher->MainQueue()->Count(), queued + 1);
    main->CloseGroup(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(list->PendingRecalc(), 0);
    EXPECT_EQ(text->TextFlags() & kTextFlagRenumberPending, 0u);
    // A transfer copy or an undo store asks nothing.
    text->SetTextFlags(kTextFlagNoRenumberStore, kTextFlagNoRenumberStore);
    list->RequestRecalc(ElementCode(kElemKindChapter, 1));
    EXPECT_EQ(list->PendingRecalc(), 0);
    EXPECT_EQ(text->TextFlags() & kTextFlagRenumberPending, 0u);
    text->SetTextFlags(0, kTextFlagNoRenumberStore);
}

TEST_F(ChapterNumbersTest, ARenumberingThatThrowsLetsTheNextChangeRenumberAgain) {
    Key(0, 0, u"A B");
    Chapter(0, 0, u"n+");
    Chapter(3, 3, u"n+");
    CChapters* list = text->Chapters(false);
    ASSERT_NE(list, nullptr);
    const std::vector<std::u16string> numbered = Numbers();
    main->OpenGroup(true);
    list->RequestRecalc(ElementCode(kElemKindChapter, 1));
    const CChapters::TListCall listCall = CChapters::ListCall();
    const CChapters::TPartitionsCall partitionsCall = CChapters::PartitionsCall();
    CChapters::SetTextCalls(listCall, [](CObject*) -> CCalculatedText* { ThrowMemoryException(); });
    bool threw = false;
    try {
        list->Renumber();
    } catch (CException* e) {
        threw = true;
        e->Release();
    }
    CChapters::SetTextCalls(listCall, partitionsCall);
    EXPECT_TRUE(threw);
    EXPECT_EQ(text->TextFlags() & kTextFlagRenumberPending, 0u);
    EXPECT_EQ(list->PendingRecalc(), 0);
    main->CloseGroup(true);
    ASSERT_TRUE(Settle());
    // The next deletion posts again and the number behind it counts on from the right place.
    Key(0, 1, u"");
    EXPECT_EQ(text->TextFlags() & kTextFlagRenumberPending, 0u);
    EXPECT_EQ(Numbers().size(), 1u);
    EXPECT_EQ(Numbers().front(), numbered.front());
}

TEST_F(ChapterNumbersTest, AFormatWithoutLevelsChangesNothingAndABadOneIsRefused) {
    Key(0, 0, u"A");
    EXPECT_EQ(Chapter(0, 0, u""), 0);
    EXPECT_EQ(Chars(), u"A");
    EXPECT_EQ(text->Chapters(false), nullptr);
    int32_t refused = 0;
    try {
        Chapter(0, 0, u"(n)");
    } catch (CException* e) {
        refused = kStatusParseSyntax;
        e->Release();
    }
    EXPECT_EQ(refused, kStatusParseSyntax);
    EXPECT_EQ(Chars(), u"A");
}

} // namespace

namespace {

TEST_F(ChapterNumbersTest, NumbersAndTheirFormatsAreStoredAndRenumberAfterReading) {
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"A B C");
    const auto insert = [&](int32_t at, const char16_t* format) {
        CTextBlockList* b = place.Blocks();
        const TTextRange r{b->NewTPAt(at, 0), b->NewTPAt(at, 0), 0};
        TempRef<TValue> range(place.Text()->NewSelectionValue(&r, nullptr, 0, nullptr));
        TempRef<CStr> name(new CStr(format));
        const TValue value(name.Get(), kTypeCStr);
        EXPECT_EQ(place.Text()->InsertChapter(range.Get(), &value, false, nullptr),
                  kStatusStyleChanged);
        EXPECT_TRUE(Settle());
    };
    insert(0, u"R+");
    insert(3, u"RA+");
    insert(8, u"R+");
    const auto chars = [&] {
        return TextChars(place.Blocks(), 0, place.Blocks()->TextLength() - 1);
    };
    EXPECT_EQ(chars(), u"IA I.AB IIC");
    // Stored use counts say anything: once read they are the numbers' own.
    place.Text()->Chapters(false)->Formats()->SetUseCountAt(1, 1);
    place.Text()->Chapters(false)->Formats()->SetUseCountAt(2, 1000);
    gClassList->FlattenCluster(&place.cluster);
    place.cluster.DisposeClusterObjects();
    ASSERT_NE(place.Text(), nullptr);
    EXPECT_EQ(chars(), u"IA I.AB IIC");
    CChapters* list = place.Text()->Chapters(false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ValidCount(), 3);
    TempRef<CStr> format(new CStr);
    list->FormatStringOf(ElementCode(kElemKindChapter, 2), format.Get());
    EXPECT_EQ(format->ToUTF16(), u"RA+");
    EXPECT_EQ(list->Formats()->UseCountAt(1), 2);
    EXPECT_EQ(list->Formats()->UseCountAt(2), 1);
    // The read numbers count on with a new one in front.
    insert(0, u"R+");
    EXPECT_EQ(chars(), u"IIIA II.AB IIIC");
    // Deleting two of the three that share a format leaves the format to the third.
    // (The list keeps text order: the codes behind a deleted one move down.)
    list->DeleteTextElem(ElementCode(kElemKindChapter, 1), false, false);
    list->DeleteTextElem(ElementCode(kElemKindChapter, 3), false, false);
    EXPECT_EQ(list->Formats()->UseCountAt(1), 1);
    std::vector<std::u16string> formats;
    TTextElemIter it(list);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        list->FormatStringOf(it.CurrentCode(), format.Get());
        formats.push_back(format->ToUTF16());
    }
    std::sort(formats.begin(), formats.end());
    EXPECT_EQ(formats, (std::vector<std::u16string>{u"R+", u"RA+"}));
}

} // namespace
