// Hyperlinks of a text: how a run is recognised, the link look, the link properties, following
// a link without a target, and what deleting a link leaves.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/alerts/beep.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/typing_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// How many strings of the list are in use.
int32_t ValidStrings(CStrList* strings) {
    int32_t kept = 0;
    for (int32_t i = 1; i <= strings->Count(); ++i)
        kept += strings->ElementValid(i) ? 1 : 0;
    return kept;
}

class HyperLinksTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new word_testing::TStyledTextPlace;
        text = place->Text();
        blocks = place->Blocks();
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    // A text of the characters with a link made over [from, to).
    uint32_t Link(const std::u16string& chars, int32_t from, int32_t to) {
        place->Insert(0, chars);
        const TTextRange over{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const uint32_t code = text->HyperLinks(true)->MakeLink(over);
        blocks->FreeTP(over.start);
        blocks->FreeTP(over.end);
        return code;
    }
    int32_t LookAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
        const TRCharProp* prop = style ? style->GetStyleInfo(0) : nullptr;
        return prop ? prop->hyperlink : -1;
    }
    std::u16string Property(uint32_t code, uint32_t tag) {
        TValue value;
        EXPECT_EQ(text->HyperLinks(false)->GetElementProperty(code, tag, &value), 0);
        TempRef<CStr> s(value.AcquireStr());
        return s ? s->ToUTF16() : u"";
    }
    TTextElemRecord Record(uint32_t code) {
        TTextElemRecord record;
        text->HyperLinks(false)->GetTextElem(code, &record);
        return record;
    }
    word_testing::TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

// The run's characters tell the kind: "www." gains "http://", a ':' anywhere keeps the run as it
// is, anything else is internal (and, naming nothing, unresolved: it keeps its text, shows
// none, and its click beeps). The run's own characters never change.
TEST_F(HyperLinksTest, TheRunsCharactersTellTheKindAndTheAddress) {
    struct TCase {
        const char16_t* run;
        bool internal;
        const char16_t* stored; // the URL string
        const char16_t* shown;  // the display text
        int16_t look;
    } cases[] = {
        {u"www.example.org", false, u"http://www.example.org", u"http://www.example.org",
         kLinkLookURL},
        {u"https://example.org/x", false, u"https://example.org/x", u"https://example.org/x",
         kLinkLookURL},
        {u"see:that", false, u"see:that", u"see:that", kLinkLookURL},
        {u"mailto:a@example.org", false, u"mailto:a@example.org", u"mailto:a@example.org",
         kLinkLookURL},
        {u"Nowhere", true, u"Nowhere", u"", kLinkLookInternal},
    };
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        const std::u16string run = c.run;
        const uint32_t code = Link(u"(" + run + u")", 1, 1 + static_cast<int32_t>(run.size()));
        ASSERT_NE(code, 0u) << CStr(c.run).ToUTF8();
        const TTextElemRecord record = Record(code);
        EXPECT_EQ((record.head.flags & kLinkIsInternal) != 0, c.internal);
        const int32_t index = record.Data<int32_t>(kHyperLinkUrlAt);
        ASSERT_GT(index, 0);
        CStr stored;
        text->HyperLinks(false)->URLs()->GetAt(index, &stored);
        EXPECT_EQ(stored.ToUTF16(), c.stored);
        EXPECT_EQ(Property(code, c.internal ? kPropLinkInternal : kPropLinkURL), c.shown);
        TValue kind;
        ASSERT_EQ(text->HyperLinks(false)->GetElementProperty(code, kPropLinkKind, &kind), 0);
        EXPECT_EQ(static_cast<uint32_t>(kind.payload),
                  c.internal ? kPropLinkInternal : kPropLinkURL);
        EXPECT_EQ(LookAt(0), kLinkLookNone);
        EXPECT_EQ(LookAt(1), c.look);
        EXPECT_EQ(LookAt(static_cast<int32_t>(run.size())), c.look);
        EXPECT_EQ(LookAt(1 + static_cast<int32_t>(run.size())), kLinkLookNone);
        EXPECT_EQ(blocks->Text().substr(0, run.size() + 2), u"(" + run + u")");
        EXPECT_EQ(text->HyperLinks(false)->HasTarget(code), !c.internal);
        if (c.internal) {
            const uint32_t beeps = HostBeepCount();
            EXPECT_FALSE(text->HyperLinks(false)->FollowLink(code));
            EXPECT_EQ(HostBeepCount(), beeps + 1) << "a link without a target beeps";
        }
    }
}

// Setting the address turns an internal link into a URL link with the URL look; a target
// name that names nothing is refused and leaves the link as it was; invalid elements and
// other tags are refused.
TEST_F(HyperLinksTest, TheLinkPropertiesChangeTheKindAndTheLook) {
    const uint32_t code = Link(u"go Nowhere now", 3, 10);
    ASSERT_EQ(LookAt(3), kLinkLookInternal);
    CHyperLinks* links = text->HyperLinks(false);
    TempRef<CStr> unknown(CStr::Create("Missing"));
    const TValue name(unknown.Get(), kTypeCStr);
    EXPECT_EQ(ErrorStatusOf([&] { links->SetElementProperty(code, kPropLinkInternal, &name); }),
              kStatusLinkNameUnknown);
    EXPECT_TRUE(Record(code).head.flags & kLinkIsInternal);
    TempRef<CStr> url(CStr::Create("https://example.org/"));
    const TValue address(url.Get(), kTypeCStr);
    EXPECT_EQ(links->SetElementProperty(code, kPropLinkURL, &address), 0x3C028);
    EXPECT_FALSE(Record(code).head.flags & kLinkIsInternal);
    EXPECT_EQ(Property(code, kPropLinkURL), u"https://example.org/");
    EXPECT_EQ(LookAt(3), kLinkLookURL);
    EXPECT_EQ(LookAt(9), kLinkLookURL);
    EXPECT_EQ(links->URLs()->Count(), 1) << "the address replaced the name's string";
    EXPECT_EQ(links->SetElementProperty(code, kPropLinkKind, &address), kStatusRefused);
    TValue out;
    EXPECT_EQ(links->GetElementProperty(ElementCode(kElemKindHyperLink, 9), kPropLinkURL, &out),
              kStatusRefused);
    EXPECT_EQ(links->GetElementProperty(ElementCode(kElemKindHyperLink, 0), kPropLinkURL, &out),
              kStatusRefused);
    EXPECT_EQ(links->GetElementProperty(code, 0x12345678, &out), kStatusRefused);
    EXPECT_FALSE(links->HasTarget(ElementCode(kElemKindHyperLink, 0)));
}

// A run that names a range of the text's own (a name marker) becomes an internal link to it:
// no string is kept, its display text is the bare name, and a click finds its target. Setting
// a URL link's target name makes it internal with the internal look.
TEST_F(HyperLinksTest, ANameOfTheOwnTextMakesAnInternalLink) {
    text->SetComponentIndex(3);
    place->Insert(0, u"Intro text. See Intro or Outro.");
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord named;
    named.head.range.start = blocks->NewTPAt(0, 0);
    named.head.range.end = blocks->NewTPAt(5, 0);
    named.head.flags = kMarkerIsName;
    const uint32_t marker = markers->CreateTextElem(&named);
    ASSERT_NE(marker, 0u);
    text->AddElementName(CStr(u"Intro"), marker);
    const TTextRange over{blocks->NewTPAt(16, 0), blocks->NewTPAt(21, 0), 0};
    const uint32_t code = text->HyperLinks(true)->MakeLink(over);
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
    ASSERT_NE(code, 0u);
    CHyperLinks* links = text->HyperLinks(false);
    TTextElemRecord record = Record(code);
    EXPECT_TRUE(record.head.flags & kLinkIsInternal);
    EXPECT_EQ(record.Data<int32_t>(kHyperLinkUrlAt), 0) << "a resolved link keeps no string";
    EXPECT_EQ(record.Data<int32_t>(kHyperLinkComponentAt), 3);
    EXPECT_GT(record.Data<int32_t>(kHyperLinkObjectAt), 0);
    EXPECT_TRUE(links->HasTarget(code));
    EXPECT_EQ(Property(code, kPropLinkInternal), u"Intro") << "the own text's name, bare";
    EXPECT_EQ(LookAt(16), kLinkLookInternal);
    const uint32_t beeps = HostBeepCount();
    EXPECT_TRUE(links->FollowLink(code));
    EXPECT_EQ(HostBeepCount(), beeps);
    // A URL link given the name becomes internal.
    const TTextRange other{blocks->NewTPAt(25, 0), blocks->NewTPAt(30, 0), 0};
    const uint32_t outro = links->MakeLink(other);
    blocks->FreeTP(other.start);
    blocks->FreeTP(other.end);
    TempRef<CStr> url(CStr::Create("https://example.org/"));
    const TValue address(url.Get(), kTypeCStr);
    ASSERT_EQ(links->SetElementProperty(outro, kPropLinkURL, &address), 0x3C028);
    EXPECT_EQ(LookAt(25), kLinkLookURL);
    TempRef<CStr> name(CStr::Create("Intro"));
    const TValue target(name.Get(), kTypeCStr);
    ASSERT_EQ(links->SetElementProperty(outro, kPropLinkInternal, &target), 0x3C028);
    record = Record(outro);
    EXPECT_TRUE(record.head.flags & kLinkIsInternal);
    EXPECT_EQ(record.Data<int32_t>(kHyperLinkUrlAt), 0) << "the address went with the change";
    EXPECT_EQ(LookAt(25), kLinkLookInternal);
    EXPECT_EQ(LookAt(29), kLinkLookInternal);
}

// A link copied into another text comes over with a string of its own there, and with its
// look; the source going later leaves the copy as it is.
TEST_F(HyperLinksTest, ACopiedLinkKeepsItsAddressInTheOtherText) {
    const uint32_t code = Link(u"go www.example.org now", 3, 18);
    word_testing::TStyledTextPlace other;
    other.Insert(0, u"[www.example.org]");
    CTextBlockList* into = other.Blocks();
    const TTextRange source{blocks->NewTPAt(3, 0), blocks->NewTPAt(18, 0), 0};
    const TTextRange at{into->NewTPAt(1, kTPTemporary), into->NewTPAt(1, kTPTemporary), 0};
    text->HyperLinks(false)->TransferParts(source, other.Text(), at, 0);
    blocks->FreeTP(source.start);
    blocks->FreeTP(source.end);
    CHyperLinks* copies = other.Text()->HyperLinks(false);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->ValidCount(), 1);
    const uint32_t copy = copies->FindFirstTextElem(other.Text()->BodyRange());
    TTextElemRecord record;
    ASSERT_TRUE(copies->GetTextElem(copy, &record));
    EXPECT_EQ(into->PosOfTP(record.head.range.start), 1);
    EXPECT_EQ(into->PosOfTP(record.head.range.end), 16);
    text->HyperLinks(false)->DeleteTextElem(code, false, false);
    TValue address;
    ASSERT_EQ(copies->GetElementProperty(copy, kPropLinkURL, &address), 0);
    TempRef<CStr> got(address.AcquireStr());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ToUTF16(), u"http://www.example.org");
    const int32_t look = into->NewTPAt(5, 0);
    TFoundRun found;
    other.Text()->StyleRuns()->FindRun(look, &found);
    into->FreeTP(look);
    const TRCharProp* prop = other.Text()->StyleRuns()->RunCharStyle(found.run)->GetStyleInfo(0);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->hyperlink, kLinkLookURL);
}

// A piece copied into another text (as a paste or a put does) takes each link once, with one
// string of its own.
TEST_F(HyperLinksTest, ACopiedPieceTakesEachLinkOnce) {
    Link(u"go www.example.org now", 3, 18);
    word_testing::TStyledTextPlace other;
    other.Insert(0, u"[]");
    CTextBlockList* into = other.Blocks();
    const TTextRange source{blocks->NewTPAt(0, 0), blocks->NewTPAt(22, 0), 0};
    const TTextRange at{into->NewTPAt(1, 0), into->NewTPAt(1, 0), 0};
    TempRef<TValue> element(text->NewSelectionValue(&source, nullptr, 0, nullptr));
    TempRef<TValue> place(other.Text()->NewSelectionValue(&at, nullptr, 0, nullptr));
    text->CopyPieceInto(element.Get(), other.Text(), place.Get());
    for (const int32_t p : {source.start, source.end})
        blocks->FreeTP(p);
    for (const int32_t p : {at.start, at.end})
        into->FreeTP(p);
    EXPECT_EQ(TextChars(into, 0, 24), u"[go www.example.org now]");
    CHyperLinks* copies = other.Text()->HyperLinks(false);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies->ValidCount(), 1);
    const uint32_t copy = copies->FindFirstTextElem(other.Text()->BodyRange());
    TTextElemRecord record;
    ASSERT_TRUE(copies->GetTextElem(copy, &record));
    EXPECT_EQ(into->PosOfTP(record.head.range.start), 4);
    EXPECT_EQ(into->PosOfTP(record.head.range.end), 19);
    EXPECT_EQ(ValidStrings(copies->URLs()), 1);
}

// An internal link copied where its target is unknown (as into the clipboard's text) keeps
// the name as its string; copied back where the name is known, it finds its target again.
TEST_F(HyperLinksTest, AnInternalLinkKeepsItsNameWhereItsTargetIsUnknown) {
    text->SetComponentIndex(3);
    place->Insert(0, u"Intro text. See Intro.");
    TTextElemRecord named;
    named.head.range.start = blocks->NewTPAt(0, 0);
    named.head.range.end = blocks->NewTPAt(5, 0);
    named.head.flags = kMarkerIsName;
    const uint32_t marker = text->TextMarkers(true)->CreateTextElem(&named);
    ASSERT_NE(marker, 0u);
    text->AddElementName(CStr(u"Intro"), marker);
    const TTextRange over{blocks->NewTPAt(16, 0), blocks->NewTPAt(21, 0), 0};
    ASSERT_NE(text->HyperLinks(true)->MakeLink(over), 0u);
    word_testing::TStyledTextPlace other;
    other.Insert(0, u"[]");
    CTextBlockList* into = other.Blocks();
    const TTextRange at{into->NewTPAt(1, kTPTemporary), into->NewTPAt(1, kTPTemporary), 0};
    text->HyperLinks(false)->TransferParts(over, other.Text(), at, 0);
    CHyperLinks* copies = other.Text()->HyperLinks(false);
    ASSERT_NE(copies, nullptr);
    const uint32_t copy = copies->FindFirstTextElem(other.Text()->BodyRange());
    TTextElemRecord record;
    ASSERT_TRUE(copies->GetTextElem(copy, &record));
    EXPECT_TRUE(record.head.flags & kLinkIsInternal);
    EXPECT_EQ(record.Data<int32_t>(kHyperLinkComponentAt), 0) << "nothing there has the name";
    CStr kept;
    ASSERT_TRUE(copies->URLs()->ElementValid(record.Data<int32_t>(kHyperLinkUrlAt)));
    copies->URLs()->GetAt(record.Data<int32_t>(kHyperLinkUrlAt), &kept);
    EXPECT_EQ(kept.ToUTF16(), u"Intro");
    // Back into the text that has the name, after the first link.
    place->Insert(22, u"Intro");
    const TTextRange back{into->NewTPAt(1, 0), into->NewTPAt(6, 0), 0};
    const TTextRange end{blocks->NewTPAt(22, kTPTemporary), blocks->NewTPAt(22, kTPTemporary), 0};
    copies->TransferParts(back, text, end, 0);
    for (const int32_t p : {back.start, back.end})
        into->FreeTP(p);
    for (const int32_t p : {over.start, over.end})
        blocks->FreeTP(p);
    CHyperLinks* links = text->HyperLinks(false);
    ASSERT_EQ(links->ValidCount(), 2);
    TTextElemIter it(links);
    while (it.NextValid(&record)) {
        EXPECT_EQ(record.Data<int32_t>(kHyperLinkComponentAt), 3);
        EXPECT_EQ(record.Data<int32_t>(kHyperLinkUrlAt), 0) << "a resolved link keeps no string";
        EXPECT_TRUE(links->HasTarget(it.CurrentCode()));
        EXPECT_EQ(Property(it.CurrentCode(), kPropLinkInternal), u"Intro");
    }
    EXPECT_EQ(ValidStrings(links->URLs()), 0);
}

// A deleted link takes its URL string with it and its characters lose the look; the
// characters stay.
TEST_F(HyperLinksTest, DeletingALinkResetsTheLookAndDropsItsString) {
    const uint32_t code = Link(u"at www.example.org.", 3, 18);
    CHyperLinks* links = text->HyperLinks(false);
    const int32_t index = Record(code).Data<int32_t>(kHyperLinkUrlAt);
    ASSERT_TRUE(links->URLs()->ElementValid(index));
    links->DeleteTextElem(code, false, false);
    EXPECT_EQ(links->ValidCount(), 0);
    EXPECT_FALSE(links->URLs()->ElementValid(index));
    for (const int32_t at : {3, 10, 17})
        EXPECT_EQ(LookAt(at), kLinkLookNone) << at;
    EXPECT_EQ(blocks->Text().substr(0, 19), u"at www.example.org.");
}

// A typed text whose changes go into the undo store, for what Undo and Redo give back.
class HyperLinkUndoTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        dispatcher->Start();
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
    }
    void TearDown() override {
        dispatcher->FlushQueue();
        delete typing;
        DispatchTest::TearDown();
    }
    // The text's links as "start-end address", in text order.
    std::vector<std::string> Links() {
        std::vector<std::string> found;
        CHyperLinks* links = text->HyperLinks(false);
        if (!links) return found;
        TTextElemIter it(links);
        TTextElemRecord record;
        while (it.NextValid(&record)) {
            TValue value;
            EXPECT_EQ(links->GetElementProperty(it.CurrentCode(), kPropLinkURL, &value), 0);
            TempRef<CStr> address(value.AcquireStr());
            found.push_back(std::to_string(blocks->PosOfTP(record.head.range.start)) + "-" +
                            std::to_string(blocks->PosOfTP(record.head.range.end)) + " " +
                            (address ? address->ToUTF8() : std::string()));
        }
        return found;
    }
    void Undo() {
        typing->undo->Undo();
        EXPECT_TRUE(Settle());
    }
    void Redo() {
        typing->undo->Redo();
        EXPECT_TRUE(Settle());
    }
    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

// Deleting a link's text and undoing it brings the link back with its address, as often as
// the user goes back and forth; a drag moves the link with its characters, and Undo of the
// drag puts it back where it was. Nothing is copied twice.
TEST_F(HyperLinkUndoTest, UndoAndDragKeepTheLinkAndItsAddress) {
    typing->Key(0, 0, u"go www.example.org now");
    typing->Click();
    const TTextRange over{blocks->NewTPAt(3, 0), blocks->NewTPAt(18, 0), 0};
    ASSERT_NE(text->HyperLinks(true)->MakeLink(over), 0u);
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
    const std::vector<std::string> made{"3-18 http://www.example.org"};
    ASSERT_EQ(Links(), made);
    typing->Key(3, 18, u"");
    EXPECT_TRUE(Links().empty());
    Undo();
    EXPECT_EQ(typing->Chars(), u"go www.example.org now");
    EXPECT_EQ(Links(), made);
    Redo();
    EXPECT_TRUE(Links().empty());
    Undo();
    EXPECT_EQ(Links(), made);
    typing->Click();
    typing->DragToEnd(3, 15);
    EXPECT_EQ(typing->Chars(), u"go  nowwww.example.org");
    EXPECT_EQ(Links(), (std::vector<std::string>{"7-22 http://www.example.org"}));
    Undo();
    EXPECT_EQ(typing->Chars(), u"go www.example.org now");
    EXPECT_EQ(Links(), made);
    EXPECT_EQ(ValidStrings(text->HyperLinks(false)->URLs()), 1) << "one string for the one link";
}

} // namespace

// Following an internal link while the program runs posts the select message: the queued copy
// keeps its token's part after the click's frame has gone (a sanitizer build with stack
// use-after-return found the stack part it held).
TEST_F(HyperLinkUndoTest, AFollowedLinkPostsATokenThatOutlivesTheClick) {
    text->SetComponentIndex(3);
    typing->Key(0, 0, u"Intro text. See Intro.");
    CTextMarkersList* markers = text->TextMarkers(true);
    TTextElemRecord named;
    named.head.range.start = blocks->NewTPAt(0, 0);
    named.head.range.end = blocks->NewTPAt(5, 0);
    named.head.flags = kMarkerIsName;
    const uint32_t marker = markers->CreateTextElem(&named);
    ASSERT_NE(marker, 0u);
    text->AddElementName(CStr(u"Intro"), marker);
    const TTextRange over{blocks->NewTPAt(16, 0), blocks->NewTPAt(21, 0), 0};
    const uint32_t code = text->HyperLinks(true)->MakeLink(over);
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
    ASSERT_NE(code, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(text->HyperLinks(false)->FollowLink(code));
        EXPECT_TRUE(Settle());
    }
}
