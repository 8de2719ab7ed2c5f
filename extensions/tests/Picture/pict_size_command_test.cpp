// The picture's size command: the values it reads from a picture or a selection, the edits of
// its fields (typed lengths and scales, kept proportions, refusals), what the size dialog's
// record gives it, and what it sends back to the picture, which Edit > Undo takes back.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_size_command.h"
#include "extensions/Picture/component/pict_size_dialog.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pict_size_command_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;
using pict_test::THostCluster;

constexpr Fixed kPt = 0x10000;

class PictSizeCommandTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/size.vdoc");
        for (int i = 0; i < 2; ++i)
            hosts.push_back(std::make_unique<THostCluster>(doc->container));
    }
    void TearDown() override {
        commands.clear();
        dispatcher->FlushQueue();
        if (undo) {
            undo->KillUndo();
            undoActor->DetachBehavior(undo);
            undo->Release();
        }
        for (CPictSelection* s : selections)
            s->Release();
        hosts.clear();
        doc.reset();
        DispatchTest::TearDown();
    }
    // A present picture of `natural` points shown at `rect` in `containers` containers, not
    // connected, keeping its proportions or not.
    CPictContents* Picture(TPoint natural, TRect rect, int containers, bool keep) {
        CPictContents* p = doc->NewPicture();
        p->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
        p->PictInfo().size = natural;
        const TValue keepValue(kTypeBoolean, keep ? 1u : 0u);
        for (int i = 0; i < containers; ++i) {
            const int32_t index = p->InstallInContainer(&hosts[size_t(i)]->token);
            p->SetConnected(index, false);
            p->SetPictDefRect(index, rect);
            const TValue part(0x0147B000, uintptr_t(0x80000000u | uint32_t(index)));
            p->SetProperty(kPictSizePropKeep, &keepValue, &part);
        }
        return p;
    }
    CScreeningPropsCommand* Command(CObject* target) {
        commands.emplace_back(new CScreeningPropsCommand(target, nullptr, kPictSizePropWidth, 0));
        commands.back()->Setup(nullptr, 0);
        return commands.back().Get();
    }
    static int32_t Read(CScreeningPropsCommand* c, uint32_t tag, Fixed* value = nullptr) {
        TValue out;
        const int32_t status = c->GetProperty(tag, &out, nullptr, false);
        if (value && status >= 0) *value = out.GetFixed();
        return status;
    }
    static void Set(CScreeningPropsCommand* c, uint32_t tag, uint32_t type, Fixed v) {
        const TValue value(type, uintptr_t(uint32_t(v)));
        c->SetProperty(tag, &value, nullptr);
    }
    static Fixed RectWidth(CPictContents* p, int32_t index) {
        TRect r;
        p->GetPictDefRect(index, &r);
        return r.right - r.left;
    }
    static Fixed RectHeight(CPictContents* p, int32_t index) {
        TRect r;
        p->GetPictDefRect(index, &r);
        return r.bottom - r.top;
    }
    // The picture keeps its rectangle to a few 16.16 units of what it was given.
    static bool Near(Fixed a, Fixed b) { return std::abs(a - b) <= 16; }
    // The posted changes run on a user thread into the actor's undo.
    void StartDispatching(CActor* actor) {
        app->SetUndoLevel(8);
        dispatcher->Start();
        undo = new CUndoBehavior;
        actor->AttachBehavior(undo);
        undoActor = actor;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<std::unique_ptr<THostCluster>> hosts;
    std::vector<TempRef<CScreeningPropsCommand>> commands;
    std::vector<CPictSelection*> selections;
    CUndoBehavior* undo = nullptr;
    CActor* undoActor = nullptr;
};

TEST_F(PictSizeCommandTest, ReadsThePicturesSizeScalesAndSwitch) {
    CPictContents* picture =
        Picture({40 * kPt, 20 * kPt}, {2 * kPt, 2 * kPt, 22 * kPt, 17 * kPt}, 1, false);
    CScreeningPropsCommand* c = Command(picture);
    ASSERT_TRUE(c->Valid());
    ASSERT_TRUE(c->HasNaturalSize());
    Fixed v = 0;
    EXPECT_EQ(Read(c, kPictSizePropWidth, &v), 0);
    EXPECT_EQ(v, 20 * kPt);
    EXPECT_EQ(Read(c, kPictSizePropHeight, &v), 0);
    EXPECT_EQ(v, 15 * kPt);
    EXPECT_EQ(Read(c, kPictSizePropHScale, &v), 0);
    EXPECT_EQ(v, kPt / 2);
    EXPECT_EQ(Read(c, kPictSizePropVScale, &v), 0);
    EXPECT_EQ(v, kPt * 3 / 4);
    TValue keep;
    EXPECT_EQ(c->GetProperty(kPictSizePropKeep, &keep, nullptr, false), 0);
    EXPECT_FALSE(keep.GetBoolean());
}

TEST_F(PictSizeCommandTest, KeptProportionsCarryTypedLengthsAndScalesToTheOtherSide) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 200 * kPt, 100 * kPt}, 1, true);
    CScreeningPropsCommand* c = Command(picture);
    ASSERT_TRUE(c->KeepsProportions());
    Set(c, kPictSizePropWidth, kTypePictHLength, 50 * kPt);
    EXPECT_EQ(c->Width(), 50 * kPt);
    EXPECT_EQ(c->Height(), 25 * kPt);
    EXPECT_FALSE(c->WidthAsScale());
    Set(c, kPictSizePropHScale, kTypePictScale, kPt / 2);
    EXPECT_EQ(c->Width(), 100 * kPt);
    EXPECT_EQ(c->Height(), 50 * kPt);
    EXPECT_TRUE(c->WidthAsScale());
    EXPECT_TRUE(c->HeightAsScale());
    // Typing the height as a length takes it and its partner off the scales.
    Set(c, kPictSizePropHeight, kTypePictVLength, 10 * kPt);
    EXPECT_EQ(c->Width(), 20 * kPt);
    EXPECT_FALSE(c->WidthAsScale());
    EXPECT_FALSE(c->HeightAsScale());
}

TEST_F(PictSizeCommandTest, SizesAndScalesOfNoneOrLessAreRefusedAndChangeNothing) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 200 * kPt, 100 * kPt}, 1, true);
    CScreeningPropsCommand* c = Command(picture);
    const struct {
        uint32_t tag, type;
        Fixed value;
    } cases[] = {{kPictSizePropWidth, kTypePictHLength, 0},
                 {kPictSizePropHeight, kTypePictVLength, -kPt},
                 {kPictSizePropHScale, kTypePictScale, -kPt / 2},
                 {kPictSizePropVScale, kTypePictScale, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tag);
        const TValue value(k.type, uintptr_t(uint32_t(k.value)));
        EXPECT_ERROR_STATUS(c->SetProperty(k.tag, &value, nullptr), kStatusBadParameter);
        EXPECT_EQ(c->Width(), 200 * kPt);
        EXPECT_EQ(c->Height(), 100 * kPt);
    }
    // The same value again is no change.
    const TValue same(kTypePictHLength, uintptr_t(uint32_t(200 * kPt)));
    EXPECT_EQ(c->SetProperty(kPictSizePropWidth, &same, nullptr), 0);
}

TEST_F(PictSizeCommandTest, WithoutPictureDataSizesAreNotAvailableAndScalesRefused) {
    CPictContents* empty = doc->NewPicture();
    empty->InstallInContainer(&hosts[0]->token);
    CScreeningPropsCommand* c = Command(empty);
    EXPECT_FALSE(c->HasNaturalSize());
    EXPECT_EQ(Read(c, kPictSizePropWidth), kStatusNotAvailable);
    EXPECT_EQ(Read(c, kPictSizePropHeight), kStatusNotAvailable);
    EXPECT_EQ(Read(c, kPictSizePropHScale), kStatusRefused);
    EXPECT_EQ(Read(c, kPictSizePropVScale), kStatusRefused);
}

TEST_F(PictSizeCommandTest, SwitchingProportionsOnFitsTheStretchedPictureToItsContainer) {
    hosts[0]->host->extent = TPoint(200 * kPt, 200 * kPt);
    CPictContents* picture = Picture({100 * kPt, 100 * kPt}, {0, 0, 300 * kPt, 50 * kPt}, 1, false);
    CScreeningPropsCommand* c = Command(picture);
    const TValue on(kTypeBoolean, 1u);
    EXPECT_EQ(c->SetProperty(kPictSizePropKeep, &on, nullptr), kStatusChangeDone);
    EXPECT_EQ(c->Width(), 200 * kPt);
    EXPECT_EQ(c->Height(), 200 * kPt);
    EXPECT_TRUE(c->KeepsProportions());
    EXPECT_EQ(c->SetProperty(kPictSizePropKeep, &on, nullptr), 0);
}

TEST_F(PictSizeCommandTest, TypedFieldTexts) {
    const struct {
        const char16_t* text;
        bool ok;
        double value;
        bool scale;
    } cases[] = {
        {u"50", true, 50, false},
        {u" 12.5 pt ", true, 12.5, false},
        {u"1 in", true, 72, false},
        {u"25,4 mm", true, 72, false},
        {u"2 cm", true, 72 / 2.54 * 2, false},
        {u"50 %", true, 0.5, true},
        // The texts every length field takes: tabs around it, a sign only in front.
        {u"\t12\t", true, 12, false},
        {u"+3 pt", true, 3, false},
        {u"1-2", false, 0, false},
        {u"abc", false, 0, false},
        {u"5 furlongs", false, 0, false},
        {u"", false, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
        TPictTypedSize typed;
        ASSERT_EQ(PictParseSizeText(k.text, true, &typed), k.ok);
        if (!k.ok) continue;
        EXPECT_NEAR(typed.value, k.value, 1e-9);
        EXPECT_EQ(typed.scale, k.scale);
    }
    TPictTypedSize typed;
    EXPECT_FALSE(PictParseSizeText(u"50 %", false, &typed));
    EXPECT_EQ(PictLengthText(40 * kPt + kPt / 2), u"40.5 pt");
    EXPECT_EQ(PictScaleText(kPt / 2), u"50 %");
}

TEST_F(PictSizeCommandTest, TheDialogsRecordGivesOnlyWhatTheUserChanged) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 100 * kPt, 50 * kPt}, 1, true);
    CScreeningPropsCommand* c = Command(picture);
    const TRecord shown = PictSizeRecord(c);
    // A width typed as a percentage of the natural size: the height follows, both as scales.
    TRecord confirmed = PictSizeRecord(c);
    TSafeObjPtr text(new CStr(u"25 %"));
    TValue width(text.Get(), kCStrClassTag);
    confirmed.SetElement(kPictSizePropWidth, &width, true);
    PictApplySizeRecord(c, shown, confirmed);
    EXPECT_EQ(c->Width(), 50 * kPt);
    EXPECT_EQ(c->Height(), 25 * kPt);
    EXPECT_TRUE(c->WidthAsScale());
    // Untouched fields and a field holding no number change nothing.
    CScreeningPropsCommand* again = Command(picture);
    TRecord same = PictSizeRecord(again);
    TSafeObjPtr junk(new CStr(u"wide"));
    TValue junkValue(junk.Get(), kCStrClassTag);
    same.SetElement(kPictSizePropHeight, &junkValue, true);
    PictApplySizeRecord(again, PictSizeRecord(again), same);
    EXPECT_EQ(again->Width(), 100 * kPt);
    EXPECT_EQ(again->Height(), 50 * kPt);
    // A refused size reaches the caller.
    TSafeObjPtr zero(new CStr(u"0"));
    TValue zeroValue(zero.Get(), kCStrClassTag);
    TRecord refused = PictSizeRecord(again);
    refused.SetElement(kPictSizePropWidth, &zeroValue, true);
    EXPECT_ERROR_STATUS(PictApplySizeRecord(again, PictSizeRecord(again), refused),
                        kStatusBadParameter);
}

TEST_F(PictSizeCommandTest, PerformingSendsTheChangesToThePictureAsAnUndoableStep) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 100 * kPt, 50 * kPt}, 1, true);
    // As the program has it: the picture selected in its frame.
    auto* s = new CPictSelection(picture, nullptr, 1, nullptr);
    selections.push_back(s);
    StartDispatching(s);
    CScreeningPropsCommand* c = Command(s);
    Set(c, kPictSizePropHScale, kTypePictScale, kPt / 4);
    // Another perform code sends nothing.
    c->Perform(nullptr, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_PRED2(Near, RectWidth(picture, 1), 100 * kPt);
    c->Perform(nullptr, nullptr, kPictSizePerformSend, 0);
    ASSERT_TRUE(Settle());
    EXPECT_PRED2(Near, RectWidth(picture, 1), 50 * kPt);
    EXPECT_PRED2(Near, RectHeight(picture, 1), 25 * kPt);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_PRED2(Near, RectWidth(picture, 1), 100 * kPt);
    EXPECT_PRED2(Near, RectHeight(picture, 1), 50 * kPt);
    // Sent values are not sent again.
    c->Perform(nullptr, nullptr, kPictSizePerformSend, 0);
    ASSERT_TRUE(Settle());
    EXPECT_PRED2(Near, RectWidth(picture, 1), 100 * kPt);
}

// The selection kept for a frame's picture after the dialog outlives the picture when the
// document closes first (as on quit): it forgets the picture, and letting it go touches nothing.
TEST_F(PictSizeCommandTest, AKeptFrameSelectionForgetsAPictureThatGoesFirst) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 100 * kPt, 50 * kPt}, 1, true);
    auto* s = new CPictSelection(picture, nullptr, 1, nullptr);
    selections.push_back(s);
    PictKeepFrameSelection(s);
    hosts.clear();
    doc.reset();
    EXPECT_EQ(s->Picture(), nullptr);
    PictForgetFrameSelection();
}

// A picture shown whole in its own window is sized by its natural size: what the user typed
// gives the new size, kept proportions carrying a side to the other one.
TEST_F(PictSizeCommandTest, TheWholePicturesSizeFollowsWhatTheUserTyped) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 100 * kPt, 50 * kPt}, 0, true);
    const TRecord shown = PictWholeSizeRecord(picture, nullptr);
    const struct {
        const char* what;
        uint32_t tag;
        const char16_t* text;
        bool keep;
        bool changed;
        TPoint size;
    } cases[] = {
        {"a width, kept", kPictSizePropWidth, u"100 pt", true, true, {100 * kPt, 50 * kPt}},
        {"a height as a percentage",
         kPictSizePropHeight,
         u"50 %",
         true,
         true,
         {100 * kPt, 50 * kPt}},
        {"a horizontal scale", kPictSizePropHScale, u"150", true, true, {300 * kPt, 150 * kPt}},
        {"a width, not kept", kPictSizePropWidth, u"120 pt", false, true, {120 * kPt, 100 * kPt}},
        {"no number", kPictSizePropWidth, u"wide", true, false, {200 * kPt, 100 * kPt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRecord confirmed = PictWholeSizeRecord(picture, nullptr);
        TSafeObjPtr text(new CStr(c.text));
        TValue typed(text.Get(), kCStrClassTag);
        confirmed.SetElement(c.tag, &typed, true);
        TValue keep(kTypeBoolean, c.keep ? 1u : 0u);
        confirmed.SetElement(kPictSizePropKeep, &keep, true);
        TPoint size(200 * kPt, 100 * kPt);
        EXPECT_EQ(PictWholeSizeFromRecord(shown, confirmed, {200 * kPt, 100 * kPt}, nullptr, &size),
                  c.changed);
        if (c.changed) {
            EXPECT_EQ(size, c.size);
        }
    }
    // A side below 4 pt is refused.
    TRecord tiny = PictWholeSizeRecord(picture, nullptr);
    TSafeObjPtr text(new CStr(u"1 pt"));
    TValue typed(text.Get(), kCStrClassTag);
    tiny.SetElement(kPictSizePropWidth, &typed, true);
    TPoint size;
    EXPECT_ERROR_STATUS(
        PictWholeSizeFromRecord(shown, tiny, {200 * kPt, 100 * kPt}, nullptr, &size),
        kStatusBadParameter);
}

// A size the dialog refuses is told and the dialog asked again as typed. A refused try has set
// part of what was typed: the next one starts from the picture as it is, so that a field typed
// back to what the picture shows (or the switch put back) is taken as typed, and only the try
// taken changes the picture, in one undoable step.
TEST_F(PictSizeCommandTest, ARefusedSizeIsAskedAgainAsTypedAndLeavesNothingBehind) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 100 * kPt, 50 * kPt}, 1, true);
    auto* s = new CPictSelection(picture, nullptr, 1, nullptr);
    selections.push_back(s);
    StartDispatching(s);
    struct TTry {
        const char16_t* width;
        const char16_t* height;
        bool keep;
    };
    const struct {
        const char* what;
        std::vector<TTry> tries; // one an asking; past them the user cancels
        bool taken;
        TPoint size;
    } cases[] = {
        {"the width typed back after a refused height",
         {{u"150 pt", u"0", false}, {u"100 pt", u"60 pt", false}},
         true,
         {100 * kPt, 60 * kPt}},
        {"proportions kept again after a refused try",
         {{u"150 pt", u"0", false}, {u"150 pt", u"50 pt", true}},
         true,
         {150 * kPt, 75 * kPt}},
        {"a refused try, then cancelled", {{u"150 pt", u"0", false}}, false, {100 * kPt, 50 * kPt}},
    };
    const auto put = [](TRecord* record, uint32_t tag, const char16_t* text) {
        TSafeObjPtr str(new CStr(text));
        TValue value(str.Get(), kCStrClassTag);
        record->SetElement(tag, &value, true);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t asked = 0;
        const bool taken = PictAskFrameSize(s, [&](TRecord* answers) {
            if (asked >= c.tries.size()) return false;
            const TTry& now = c.tries[asked++];
            put(answers, kPictSizePropWidth, now.width);
            put(answers, kPictSizePropHeight, now.height);
            TValue keep(kTypeBoolean, now.keep ? 1u : 0u);
            answers->SetElement(kPictSizePropKeep, &keep, true);
            return true;
        });
        ASSERT_TRUE(Settle());
        EXPECT_EQ(taken, c.taken);
        EXPECT_PRED2(Near, RectWidth(picture, 1), c.size.x);
        EXPECT_PRED2(Near, RectHeight(picture, 1), c.size.y);
        ASSERT_EQ(undo->CanUndo(), c.taken);
        if (!c.taken) continue;
        undo->Undo();
        EXPECT_PRED2(Near, RectWidth(picture, 1), 100 * kPt);
        EXPECT_PRED2(Near, RectHeight(picture, 1), 50 * kPt);
        EXPECT_FALSE(undo->CanUndo()) << "the try taken is one step";
        undo->KillUndo();
    }
}

// In its own window (a selection of no frame) the picture size command is available, and the
// new natural size, with the resolution that keeps the picture's pixels, is one undoable step.
TEST_F(PictSizeCommandTest, TheWholePictureInItsOwnWindowIsSizedAsOneUndoableStep) {
    CPictContents* picture = Picture({200 * kPt, 100 * kPt}, {0, 0, 100 * kPt, 50 * kPt}, 0, true);
    picture->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
    auto* s = new CPictSelection(picture, nullptr, 0, nullptr);
    selections.push_back(s);
    TMessage query(kMsgPictSizeDialog | kMsgQueryBit, nullptr);
    EXPECT_EQ(PictSizeDialogMessage(&query, s), 0);
    StartDispatching(s);
    CScreeningPropsCommand* c = Command(s);
    PictSendWholeSize(c, picture, {100 * kPt, 50 * kPt});
    ASSERT_TRUE(Settle());
    TPoint size, resolution;
    picture->GetPictureSize(false, &size);
    picture->GetPictureResolution(&resolution);
    EXPECT_EQ(size, TPoint(100 * kPt, 50 * kPt));
    EXPECT_EQ(resolution, TPoint(144 * kPt, 144 * kPt));
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    picture->GetPictureSize(false, &size);
    picture->GetPictureResolution(&resolution);
    EXPECT_EQ(size, TPoint(200 * kPt, 100 * kPt));
    EXPECT_EQ(resolution, TPoint(72 * kPt, 72 * kPt));
    EXPECT_FALSE(undo->CanUndo()) << "one step";
}

TEST_F(PictSizeCommandTest, ASelectionOfContainersOfDifferentSizesShowsTheFirstAndSizesAll) {
    CPictContents* picture = Picture({40 * kPt, 20 * kPt}, {0, 0, 20 * kPt, 10 * kPt}, 2, false);
    picture->SetPictDefRect(2, TRect(0, 0, 30 * kPt, 12 * kPt));
    auto* s = new CPictSelection(picture, nullptr, 1, nullptr);
    selections.push_back(s);
    ASSERT_TRUE(s->SetSelected(2, true));
    StartDispatching(s);
    CScreeningPropsCommand* c = Command(s);
    ASSERT_TRUE(c->Valid());
    EXPECT_EQ(c->Width(), 20 * kPt);
    EXPECT_EQ(c->Height(), 10 * kPt);
    Set(c, kPictSizePropWidth, kTypePictHLength, 8 * kPt);
    c->Perform(nullptr, nullptr, kPictSizePerformSend, 0);
    ASSERT_TRUE(Settle());
    EXPECT_PRED2(Near, RectWidth(picture, 1), 8 * kPt);
    EXPECT_PRED2(Near, RectWidth(picture, 2), 8 * kPt);
    EXPECT_PRED2(Near, RectHeight(picture, 2), 12 * kPt); // no kept proportions
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_PRED2(Near, RectWidth(picture, 1), 20 * kPt);
    EXPECT_PRED2(Near, RectWidth(picture, 2), 30 * kPt);
}

} // namespace pict_size_command_test
