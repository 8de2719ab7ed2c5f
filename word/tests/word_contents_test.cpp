// The word contents as the text engine sees it: its own range, the edit session, ordering
// ranges and the pending length-change request.
#include "core/kernel/class_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_scrap_document.h"
#include "word/word_print_handler.h"
#include "core/kernel/token.h"
#include "text/text_access/text_access.h"
#include "word/testing/scripted_text_access.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// A text access that delivers its characters in chunks of three.
class TChunkedAccess final : public ISorvexTextAccess {
public:
    explicit TChunkedAccess(std::u16string chars) : text(std::move(chars)) {}
    // Answers for these two interface ids only and counts a reference for the caller; any other id
    // gets null and leaves the count alone.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_ISorvexTextAccess) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    // Only counts down and never deletes, so a test can still read refs after the text engine has
    // let go and compare it with the starting 1.
    int32_t Release() override { return --refs; } // lives on the test's stack
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    // With chunk back at 0, the first NextRun adds nothing to the position and so starts at
    // character 0.
    void Reset() override { at = 0, chunk = 0, read = 0; }
    // Steps over the whole last chunk, however much of it was read. With 25 characters the runs
    // start at 0, 3 and so on to 24, where the last holds one character; the next call reaches 25,
    // gets a chunk of 0 and returns false, as does every call after it until Reset.
    bool NextRun() override {
        at += chunk;
        chunk = std::min<int32_t>(3, static_cast<int32_t>(text.size()) - at);
        read = 0;
        return chunk > 0;
    }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0x8000; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return chunk; }
    // Hands out at most what is left of the current run, so a caller with a larger buffer still
    // gets three characters at a time, and 0 once the run is used up. Only NextRun opens more
    // text.
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        const int32_t n = std::min(most, chunk - read);
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = text[static_cast<size_t>(at + read + i)];
        read += n;
        return n;
    }
    // Counts from the start of the current run, so the number falls when NextRun moves on, not
    // while characters are read.
    int32_t ProgressUnitsRemaining() override { return static_cast<int32_t>(text.size()) - at; }
    int32_t refs = 1;

private:
    std::u16string text;
    int32_t at = 0, chunk = 0, read = 0;
};

// An object whose token yields a text access.
class CAccessSource : public CObject {
public:
    // Keeps the bare pointer without counting a reference, so the access has to outlive this
    // object.
    explicit CAccessSource(ISorvexTextAccess* a) : access(a) {}
    // Answers the one tag with the access as a list entry; every other tag goes to the base class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != 0x70042) return CObject::GetProperty(tag, out, parameter, flag);
        out->AddToList(access, false);
        return kStatusPropertyAdded;
    }

private:
    ISorvexTextAccess* access;
};

class WordContentsTest : public KernelTest {
protected:
    // The base fixture is set up before the place is built and, in TearDown, taken down after the
    // place is deleted, so the place never exists outside it.
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    // A new text of the place's container, made from the data as a new component is.
    std::pair<RClusterItem, CWordContents*> Make(const TValue* data, bool* used) {
        CObject* placeholder = nullptr;
        RClusterItem cluster(place->container, &placeholder, word_testing::kStyledTextClusterType,
                             1);
        // The new text takes over the placeholder that the cluster was built with, and
        // SetClusterHead then ties the two together. The order matters: the creator's reference is
        // released only after that, and the text is still used below, so from there on it lives
        // through the cluster.
        auto* text = new CWordContents(placeholder, 0);
        cluster.SetClusterHead(text, &placeholder);
        text->Release();
        text->Initialize(data, used, nullptr, false, nullptr);
        // The cluster is returned along with the text because the text depends on it; callers bind
        // both even where they use only the text.
        return std::pair{cluster, text};
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(WordContentsTest, ANewTextHoldsTheEndMarkAloneWithAnEmptyBody) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    EXPECT_EQ(blocks->Text(), u"\uE835");
    const TTextRange body = text->BodyRange();
    // Start and end both lie at 0, in front of the end mark, so the mark is in the text but not in
    // the body.
    EXPECT_EQ(blocks->PosOfTP(body.start), 0);
    EXPECT_EQ(blocks->PosOfTP(body.end), 0);
    // The new text's flags, with the document's defaults taken over: no footnotes at the end,
    // no restarted numbers, bit 0x4 off.
    EXPECT_EQ(text->TextFlags(), 0x1000001u);
    EXPECT_EQ(text->RuleLengthFactor(), 0x5555);
    EXPECT_EQ(text->RuleWidthFactor(), 0x18000);
    EXPECT_EQ(text->ReflowOptions(), 0x0C00);
    EXPECT_EQ(blocks->PosOfTP(text->NoteAreaAnchor()), 0);
    // These are compared with 0 as they are, not through PosOfTP as the anchor is: a text without
    // notes has no places for the area.
    EXPECT_EQ(text->NoteArea().start, 0);
    EXPECT_EQ(text->NoteArea().end, 0);
    // One paragraph run of the sheet's default paragraph style, holding its use.
    ASSERT_EQ(text->StyleRuns()->Runs(), 1);
    // Runs are numbered from 1, so with a count of 1 this is the only one.
    EXPECT_EQ(text->StyleRuns()->RunAt(1).style, place->body);
    // Typing goes in front of the end mark, and the body grows with it.
    place->Insert(0, u"ab");
    EXPECT_EQ(blocks->PosOfTP(text->BodyRange().end), 2);
    EXPECT_EQ(blocks->Text(), u"ab\uE835");
}

TEST_F(WordContentsTest, InitialDataOfATextAccessGoesInAndOtherDataIsUsedThroughTheToken) {
    TChunkedAccess access(u"Seven characters\rand more");
    auto* source = new CAccessSource(&access);
    {
        // The token, the cluster and the text go at the end of this block, before the source they
        // were made from is released.
        TToken token(source, nullptr);
        bool used = false;
        auto [cluster, text] = Make(&token, &used);
        EXPECT_EQ(text->TextBlocks()->Text(), u"Seven characters\rand more\uE835");
        EXPECT_FALSE(used) << "the flag stays as it was";
        EXPECT_EQ(access.refs, 1) << "the access is given back";
        const TTextRange body = text->BodyRange();
        // 16 characters, the paragraph end and 8 more make 25, so the end mark at position 25
        // stays outside the body. The chunks of three left no gap and no repeat.
        EXPECT_EQ(text->TextBlocks()->PosOfTP(body.end), 25);
    }
    source->Release();
    {
        // Data already used, or none, leaves the new text empty.
        bool used = true;
        TValue number(kTypeInt32, 5);
        auto [cluster, text] = Make(&number, &used);
        EXPECT_EQ(text->TextBlocks()->Text(), u"\uE835");
        bool none = false;
        auto [other, empty] = Make(nullptr, &none);
        EXPECT_FALSE(none);
        EXPECT_EQ(empty->TextBlocks()->Text(), u"\uE835");
    }
    {
        // Other data goes to the data exchange with the text's token, in insertion kind 10.
        static CObject* sTarget = nullptr;
        // Static locals can be used in the lambda below without a capture, which keeps it
        // convertible to a plain function pointer.
        static int16_t sMode = 0;
        const TTokenSetData before =
            SetTokenDataExchange([](const TToken* target, TMessage*, const TValue*, int16_t mode,
                                    const TValueList*, TValueList*) {
                sTarget = target->Object();
                sMode = mode;
            });
        bool used = false;
        TValue number(kTypeInt32, 5);
        auto [cluster, text] = Make(&number, &used);
        // The earlier exchange is put back as soon as the text is made, so the replacement serves
        // this one call only.
        SetTokenDataExchange(before);
        // The replacement never sees the flag, so it is Initialize that sets it once the data has
        // been passed on.
        EXPECT_TRUE(used);
        EXPECT_EQ(sTarget, text);
        EXPECT_EQ(sMode, 10);
    }
}

// A text made from a source with footnotes ends where the source's body does: the source's last
// paragraph end goes, as it does from a source without notes, though the notes' texts come in
// behind the body, and no empty paragraph is left in front of the notes.
TEST_F(WordContentsTest, InitialDataWithNotesEndsWithTheSourcesLastParagraph) {
    const std::u16string ref(1, kFootnoteReferenceChar);
    const struct {
        const char* what;
        // A marker such as "[1]" takes three characters here but a single reference character in
        // the body. In the second case 13 characters become 10: two fewer for the marker and one
        // fewer for the last paragraph end.
        std::u16string chars;
        std::vector<int32_t> notesAt; // where each "[n]" standing for a note's reference starts
        std::u16string body;          // the text's body afterwards
    } cases[] = {
        {"no note", u"One.\rTwo.\r", {}, u"One.\rTwo."},
        {"a note in the last paragraph", u"One.\rTwo[1].\r", {8}, u"One.\rTwo" + ref + u"."},
        {"a note in the first paragraph", u"One[1].\rTwo.\r", {3}, u"One" + ref + u".\rTwo."},
        {"two notes", u"One[1].\rTwo[2].\r", {3, 11}, u"One" + ref + u".\rTwo" + ref + u"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = std::make_shared<word_testing::TTextScript>();
        script->runs.push_back({c.chars});
        for (const int32_t at : c.notesAt) {
            word_testing::TScriptRange note;
            note.kind = word_testing::kScriptFootnote;
            note.startOffset = at;
            // The range covers the whole "[n]", so the marker gives way to the reference and none
            // of its characters stay in the body.
            note.endOffset = at + 3;
            note.note = std::make_shared<word_testing::TTextScript>();
            note.note->runs.push_back({u"The note."});
            script->ranges.push_back(note);
        }
        auto* access = new word_testing::XScriptedTextAccess(script);
        auto* source = new CAccessSource(static_cast<ISorvexTextAccess*>(access));
        {
            TToken token(source, nullptr);
            bool used = false;
            auto [cluster, text] = Make(&token, &used);
            CTextBlockList* blocks = text->TextBlocks();
            const TTextRange body = text->BodyRange();
            const int32_t from = blocks->PosOfTP(body.start);
            const int32_t to = blocks->PosOfTP(body.end);
            // The body is cut out of the whole text by its positions, since the notes' texts and
            // the end mark follow it in the same block list.
            EXPECT_EQ(blocks->Text().substr(size_t(from), size_t(to - from)), c.body);
            EXPECT_EQ(text->FootnoteCount(), int32_t(c.notesAt.size()));
            EXPECT_FALSE(blocks->PrevIsParagraphSeparator(body.end))
                << "no empty paragraph in front of the notes";
        }
        source->Release();
        // The source holds no reference of its own, so the access made above is released here,
        // after the source is gone.
        static_cast<ISorvexTextAccess*>(access)->Release();
    }
}

TEST_F(WordContentsTest, ADocumentDefaultTheDocumentLacksLeavesTheTextsOwnValue) {
    CWordContents* text = place->Text();
    // The list carries no count; the 0 at its end closes it.
    const uint32_t tags[] = {0x15E090A, 0x15E091A, 0};
    TValue range;
    text->ApplyDocumentDefaults(tags, &range);
    EXPECT_EQ(text->RuleLengthFactor(), kDefaultRuleLengthFactor);
    EXPECT_EQ(text->RuleWidthFactor(), kDefaultRuleWidthFactor);
}

TEST_F(WordContentsTest, ATextPrintsThroughItsOwnHandlerUnlessInTheClipboard) {
    CWordContents* text = place->Text();
    CBehavior* handler = text->FindBehavior(kCWordPrintHandlerClassTag);
    ASSERT_NE(handler, nullptr);
    text->AttachPrintHandler(); // once only
    int32_t handlers = 0;
    for (CBehavior* b = text->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCWordPrintHandlerClassTag)) ++handlers;
    EXPECT_EQ(handlers, 1);
    // A text of the clipboard document gets none.
    CMivoScrapDocu* scrap = new CMivoScrapDocu;
    // The container changes documents before the new text is made, so that the text finds the
    // clipboard document when it is initialized.
    place->container->SetDocument(scrap);
    CObject* placeholder = nullptr;
    RClusterItem cluster(place->container, &placeholder, word_testing::kStyledTextClusterType, 1);
    auto* copy = new CWordContents(placeholder, 0);
    cluster.SetClusterHead(copy, &placeholder);
    copy->Release();
    // Checks the premise first: without it, a missing handler would prove nothing about the
    // clipboard.
    ASSERT_TRUE(dynamic_cast<CMivoDocument*>(copy->Document())->IsScrap());
    copy->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(copy->FindBehavior(kCWordPrintHandlerClassTag), nullptr);
    // The copy's cluster is let go while its document still exists. Only then does the container
    // return to the place's document, which must happen before the clipboard document is released.
    cluster = RClusterItem();
    place->container->SetDocument(place->document);
    scrap->Release();
}

TEST_F(WordContentsTest, ATextHasOneStorageAndWaitsOnlyWhileBusy) {
    CWordContents* text = place->Text();
    // The text already has its storage, so asking for another fails with a status instead of
    // replacing it.
    EXPECT_EQ(ErrorStatusOf([&] { text->NewTextStore(false); }), kStatusBadParameter);
    EXPECT_FALSE(text->Busy());
    text->WaitWhileBusy(); // returns at once
}

TEST_F(WordContentsTest, ASavedTextKeepsEveryField) {
    CWordContents* text = place->Text();
    place->Insert(0, u"Some text\rand more");
    // The values set here differ from those a new text starts with, so a field lost in saving
    // would come back as its default and be noticed.
    text->SetRuleFactors(0x4000, 0x20000);
    text->SetModuleStringIndex(3);
    text->SetFixedKinds(0x15E4040, 0x15E2840);
    text->SetTextFlags(0x400, 0x400);
    const uint32_t flags = text->TextFlags();
    gClassList->FlattenCluster(&place->cluster);
    // Throws the live objects away after they are written, so the old text pointer is no longer
    // usable and the next line fetches the text anew from what was saved.
    place->cluster.DisposeClusterObjects();
    text = place->Text();
    ASSERT_NE(text, nullptr);
    // The words-marked bit is masked out on both sides, as it may differ after reading back; every
    // other flag must match.
    EXPECT_EQ(text->TextFlags() & ~kTextFlagWordsMarked, flags & ~kTextFlagWordsMarked);
    EXPECT_EQ(text->RuleLengthFactor(), 0x4000);
    EXPECT_EQ(text->RuleWidthFactor(), 0x20000);
    EXPECT_EQ(text->ModuleStringIndex(), 3);
    EXPECT_EQ(text->FixedStartKind(), 0x15E4040u);
    EXPECT_EQ(text->FixedEndKind(), 0x15E2840u);
    EXPECT_EQ(text->ReflowOptions(), kDefaultReflowOptions);
    CTextBlockList* blocks = text->TextBlocks();
    EXPECT_EQ(blocks->Text(), u"Some text\rand more\uE835");
    EXPECT_EQ(blocks->PosOfTP(text->BodyRange().start), 0);
    // 9 characters, the paragraph end and 8 more make 18, which is also where the end mark and the
    // note anchor stand.
    EXPECT_EQ(blocks->PosOfTP(text->BodyRange().end), 18);
    EXPECT_EQ(blocks->PosOfTP(text->NoteAreaAnchor()), 18);
}

TEST_F(WordContentsTest, TheLengthChangeRequestIsServedOnceByAChangeOfLength) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    place->Insert(0, u"abc");
    EXPECT_EQ(text->LengthChangesServed(), 0);
    text->RequestLengthChange();
    int32_t from = blocks->NewTPAt(0, 0), to = blocks->NewTPAt(3, 0);
    // Three characters replace three, so the text changes but its length does not, and the request
    // stays pending.
    blocks->ReplaceRange(u"xyz", 3, from, to); // the same length
    EXPECT_TRUE(text->LengthChangePending());
    // This replacement does alter the length, so it clears the request and raises the served count
    // from 0 to 1.
    blocks->ReplaceRange(u"xy", 2, from, to);
    EXPECT_FALSE(text->LengthChangePending());
    EXPECT_EQ(text->LengthChangesServed(), 1);
}

TEST_F(WordContentsTest, RangesAreOrderedAndTheSessionEndsTheCurrentRange) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    place->Insert(0, u"0123456789");
    // Built back to front on purpose, with the start at 7 and the end at 2; OrderRange swaps them
    // in place.
    TTextRange r{blocks->NewTPAt(7, 0), blocks->NewTPAt(2, 0), 0};
    text->OrderRange(&r);
    EXPECT_EQ(blocks->PosOfTP(r.start), 2);
    EXPECT_EQ(blocks->PosOfTP(r.end), 7);
    // Both places were made with side 0, so ordering also moves the end to side 1.
    EXPECT_EQ(blocks->SelectionSide(r.end), 1);
    text->OpenEditSession(blocks->NewTPAt(4, 0));
    EXPECT_NE(text->EditSessionEnd(), 0);
    EXPECT_EQ(blocks->CurrentRangeEnd(), 4);
    // Five on from position 2 is 7, well inside the ten characters but past the session's end at
    // 4, so the result is 0 and not a place.
    EXPECT_EQ(blocks->NewTPOffset(r.start, 5), 0); // behind the session's end
    text->CloseEditSession();
    // Closing the session lets the current range reach to the end of the body again, from 4 back
    // to 10.
    EXPECT_EQ(blocks->CurrentRangeEnd(), 10);
}

TEST_F(WordContentsTest, CharacterChangesCountUnlessTheyAreMinorOrChangeNothing) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    place->Insert(0, u"abc");
    // The end sticks behind what is put in its place.
    int32_t from = blocks->NewTPAt(0, 0), to = blocks->NewTPAt(3, kTPAfter);
    // Read after the insertion above, so only the replacements below can move the count.
    const int32_t before = place->document->ChangeCount();
    int32_t result = -1;
    blocks->ReplaceRange(u"abc", 3, from, to, &result);
    // The result started at -1, so the 0 was written by the call: putting the same characters in
    // again counts as no change.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(place->document->ChangeCount(), before);
    blocks->ReplaceRange(u"abd", 3, from, to, &result);
    // Only the last letter differs, yet the result is 3, the length of the whole replacement.
    EXPECT_EQ(result, 3);
    const int32_t counted = place->document->ChangeCount();
    EXPECT_GT(counted, before);
    text->SetTextFlags(kTextFlagMinorChanges, kTextFlagMinorChanges);
    blocks->ReplaceRange(u"xyz", 3, from, to, &result);
    EXPECT_EQ(place->document->ChangeCount(), counted);
    // Shows that the minor change really went in, so the unchanged count comes from the flag and
    // not from a skipped replacement.
    EXPECT_EQ(blocks->Text(), u"xyz\uE835");
}

} // namespace
