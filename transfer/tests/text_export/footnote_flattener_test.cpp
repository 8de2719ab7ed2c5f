// The footnote flattener: the main text with its anchors as plain runs, then every footnote's
// text in the order of the anchors; what More and ProgressUnitsRemaining answer meanwhile; and
// the readers that get the access itself.
#include "transfer/text_export/text_access.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "transfer/tests/text_export/scripted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TransferTest;

// One delivered run: its kind and characters.
struct TRun {
    uint32_t kind;
    std::u16string text;
    // Lets EXPECT_EQ compare whole vectors of runs by kind and characters.
    bool operator==(const TRun&) const = default;
};

// Collects the current run in pieces of at most eight units, so a run of ten takes two calls:
// offset 0 gives eight and offset 8 gives two. An answer of zero or less ends the loop even when
// the declared length isn't reached. It has to be called before the next PlusPlus, which moves the
// access on.
std::u16string Characters(CTextAccess* access, const TTextRunDesc& run) {
    std::u16string text;
    uint16_t buffer[8];
    for (int32_t offset = 0, n;
         offset < run.length && (n = access->GetCharacters(offset, buffer, 8)) > 0; offset += n)
        text.append(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
    return text;
}

class FootnoteFlattenerTest : public KernelTest {
protected:
    // Five runs of main text, two of them anchors, with footnotes of two runs and one run: eight
    // delivered runs in all.
    std::shared_ptr<const TScript> TwoNotes() {
        return MakeScript({
            Plain(u"ab"),
            Anchor(u"1", MakeScript({Plain(u"first"), Plain(u" note")})),
            Plain(u"cd"),
            Anchor(u"2", MakeScript({Plain(u"second")})),
            Plain(u"e"),
        });
    }
};

TEST_F(FootnoteFlattenerTest, TheMainTextComesFirstThenEveryFootnoteInOrder) {
    TempRef<CScriptedTextAccess> text(new CScriptedTextAccess(TwoNotes()));
    // The list of run kinds a reader takes ends with 0. This one is empty, so the reader gets the
    // flattener and not the access itself.
    const uint32_t none[] = {0};
    TempRef<CTextAccess> flat(text->AcquireWrapper(none));
    ASSERT_TRUE(flat->IsA(kCFootnoteFlattenerClassTag));
    EXPECT_FALSE(flat->InfoSupported(kTextRunFootnote));
    std::vector<TRun> runs;
    std::vector<bool> more;
    TTextRunDesc run;
    while (flat->PlusPlus(&run)) {
        runs.push_back({run.kind, Characters(flat.Get(), run)});
        more.push_back(flat->More());
    }
    const std::vector<TRun> expected = {
        {kTextRunPlain, u"ab"},    {kTextRunPlain, u"1"},      {kTextRunPlain, u"cd"},
        {kTextRunPlain, u"2"},     {kTextRunPlain, u"e"},      {kTextRunPlain, u"first"},
        {kTextRunPlain, u" note"}, {kTextRunPlain, u"second"},
    };
    EXPECT_EQ(runs, expected);
    // True while a footnote waits: after the first anchor, and until the last has opened.
    EXPECT_EQ(more, (std::vector<bool>{true, true, true, true, true, true, true, false}));
    // The source is gone through twice, once for the main text and once more to fetch the
    // footnotes at the anchors, which takes exactly one Reset.
    EXPECT_EQ(text->resets, 1);
    EXPECT_FALSE(flat->PlusPlus(&run));
}

TEST_F(FootnoteFlattenerTest, InTheSecondPassTheWaitingFootnotesAreTheProgressLeft) {
    TempRef<CScriptedTextAccess> text(new CScriptedTextAccess(TwoNotes()));
    auto* flat = new CFootnoteFlattener(text.Get());
    // Takes over the reference from new; the plain pointer stays in use for the methods of the
    // flattener's own class.
    TempRef<CFootnoteFlattener> hold(flat);
    TTextRunDesc run;
    EXPECT_GT(flat->ProgressUnitsRemaining(), 2);
    // The five runs of the main text pass both anchors, so two footnotes are waiting afterwards.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(flat->PlusPlus(&run));
    EXPECT_EQ(flat->PendingFootnotes(), 2);
    ASSERT_TRUE(flat->PlusPlus(&run)); // the first footnote opens
    EXPECT_TRUE(flat->MainTextDone());
    // One of the two footnotes has opened and one still waits. The open one no longer counts,
    // although its run " note" is still to be read.
    EXPECT_EQ(flat->ProgressUnitsRemaining(), 1);
    // Reset starts over with the main text.
    flat->Reset();
    EXPECT_FALSE(flat->MainTextDone());
    ASSERT_TRUE(flat->PlusPlus(&run));
    EXPECT_EQ(Characters(flat, run), u"ab");
}

TEST_F(FootnoteFlattenerTest, ReadersThatTakeFootnotesOrTextsWithoutThemGetTheAccessItself) {
    TempRef<CScriptedTextAccess> text(new CScriptedTextAccess(TwoNotes()));
    const uint32_t withNotes[] = {kTextRunStyles, kTextRunFootnote, 0};
    TempRef<CTextAccess> same(text->AcquireWrapper(withNotes));
    EXPECT_EQ(same.Get(), text.Get());
    // AcquireWrapper also leaves the reader's list with the access, where Wants looks it up.
    EXPECT_TRUE(text->Wants(kTextRunStyles));
    IVLUnknown* face = static_cast<IVLProperty*>(text.Get());
    TempRef<IVLUnknown> created(CreateFootnoteFlattener(face));
    // The very same face must come back, so the pointer handed in is compared and not just the
    // object behind it.
    EXPECT_EQ(created.Get(), face);
    // An access without footnote information is read as it is.
    TempRef<CScriptedTextAccess> bare(new CScriptedTextAccess(MakeScript({Plain(u"x")}, false)));
    const uint32_t none[] = {0};
    TempRef<CTextAccess> itself(bare->AcquireWrapper(none));
    EXPECT_EQ(itself.Get(), bare.Get());
}

TEST_F(FootnoteFlattenerTest, ATextWithoutAnchorsEndsWithoutAReset) {
    TempRef<CScriptedTextAccess> text(
        new CScriptedTextAccess(MakeScript({Plain(u"only"), Plain(u" text")})));
    const uint32_t none[] = {0};
    TempRef<CTextAccess> flat(text->AcquireWrapper(none));
    TTextRunDesc run;
    int runs = 0;
    while (flat->PlusPlus(&run))
        ++runs;
    EXPECT_EQ(runs, 2);
    // Without an anchor there is nothing to fetch, so the second pass and its Reset are left out.
    EXPECT_EQ(text->resets, 0);
    EXPECT_FALSE(flat->More());
}

TEST_F(FootnoteFlattenerTest, AnAnchorWithoutAFootnoteIsPassedOver) {
    // Three kinds of anchor: the first has no footnote and its GetRunInfo answers false, the
    // second has one run, and the third has an access that ends at once. All three markers stay in
    // the main text, but only "two" follows it.
    TempRef<CScriptedTextAccess> text(new CScriptedTextAccess(MakeScript({
        Plain(u"a"),
        Anchor(u"1", nullptr),
        Anchor(u"2", MakeScript({Plain(u"two")})),
        Anchor(u"3", MakeScript({})),
    })));
    const uint32_t none[] = {0};
    TempRef<CTextAccess> flat(text->AcquireWrapper(none));
    std::u16string all;
    TTextRunDesc run;
    while (flat->PlusPlus(&run))
        all += Characters(flat.Get(), run) + u"|";
    EXPECT_EQ(all, u"a|1|2|3|two|");
}

TEST_F(FootnoteFlattenerTest, AnAnchorInAFootnoteWithoutFootnoteInformationIsPlainText) {
    // The footnote's own access says it has no footnotes and still marks a run as an anchor.
    TempRef<CScriptedTextAccess> text(new CScriptedTextAccess(MakeScript({
        Plain(u"a"),
        Anchor(u"1", MakeScript({Plain(u"b"), Anchor(u"*", nullptr)}, false)),
    })));
    const uint32_t none[] = {0};
    TempRef<CTextAccess> flat(text->AcquireWrapper(none));
    std::vector<uint32_t> kinds;
    TTextRunDesc run;
    while (flat->PlusPlus(&run))
        kinds.push_back(run.kind);
    // Four runs are delivered, "a", "1", "b" and "*", and the last one is turned from an anchor
    // into plain text as well.
    EXPECT_EQ(kinds, (std::vector<uint32_t>(4, kTextRunPlain)));
}

} // namespace
