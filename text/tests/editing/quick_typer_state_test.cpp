// The key being typed as a composition: what the text is shown (the key, its expansion, the
// placeholder), what a commit or a clear leaves in it, the caret and selection editing with
// their refusals, and the segments the text draws.
#include "text/editing/quick_typer_state.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "text/editing/quick_typer_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Sorvex;

// A text that applies the updates to its composition and keeps what was committed.
class XFakeClient final : public IIMClient {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // Each interface handed out counts as a reference, which the caller must give back for the
        // check in TearDown to hold.
        if (!(iid == IID_IIMClient) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    // The count starts at 1 for the fixture, which owns the client as a member, so a release never
    // deletes it. TearDown expects 1 again once the state is gone.
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    CView* AcquireView() override { return nullptr; }
    bool UpdateComposition(const TIMReplacement* r, int32_t count,
                           int32_t committedCount) override {
        ++updates;
        // The replacements are applied from last to first, because their offsets refer to the text
        // before the update. In "abcd", putting q over {2, 3} and then xyz over {0, 1} gives
        // "xyzbqd"; the other way round, the longer xyz would shift the c and q would hit the z.
        for (int32_t i = count - 1; i >= 0; --i)
            composition.replace(static_cast<size_t>(r[i].startOffset),
                                static_cast<size_t>(r[i].endOffset - r[i].startOffset),
                                std::u16string(r[i].chars, static_cast<size_t>(r[i].count)));
        // The committed count is measured from the start of the updated composition, so it is
        // applied after the replacements.
        if (committedCount > 0) {
            committed += composition.substr(0, static_cast<size_t>(committedCount));
            composition.erase(0, static_cast<size_t>(committedCount));
        }
        return true;
    }
    void SetRevealRange(int32_t, int32_t) override {}
    void StyleAt(RStyle*, int32_t) override {}
    int32_t CaretGeometry(int32_t, float*, float*, float*, float*, float*) override { return -1; }
    int32_t OffsetFromPoint(float, float, bool, int32_t*, int32_t*) override { return 2; }
    void SetContext(IIMContext*) override {}

    int32_t refs = 1;
    int updates = 0;
    std::u16string composition;
    std::u16string committed;
};

std::string sStateUserFile;
std::string StateUserFile() {
    return sStateUserFile;
}

std::string Utf8(const std::u16string& text) {
    return CStr(text.c_str()).ToUTF8();
}

std::vector<TQTSegment> Segments(XQTState* state) {
    std::vector<TQTSegment> all;
    TQTSegment s;
    // The walk ends at the first index the state refuses, and the number found must agree with its
    // own count.
    for (int32_t i = 0; state->GetSegment(i, &s); ++i)
        all.push_back(s);
    EXPECT_EQ(static_cast<int32_t>(all.size()), state->SegmentCount());
    return all;
}

class QuickTyperState : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        sStateUserFile = folder.path + "/AutoText.xml";
        std::ofstream(sStateUserFile)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>AutoText</key><array><dict><key>Key</key><string>sig</string><key>Result"
               "</key><string>Best regards</string></dict></array></dict></plist>\n";
        TQuickTyperHooks hooks;
        hooks.userFile = &StateUserFile;
        before = SetQuickTyperHooks(hooks, true);
        ASSERT_TRUE(StartQuickTyperService());
        state = new XQTState(&client);
        // The first refresh shows the placeholder, so the tests begin with a composition of one
        // space.
        state->Refresh();
    }
    void TearDown() override {
        // The state goes first, while the service and the hooks it works with are still there.
        state->Release();
        EndQuickTyperService();
        SetQuickTyperHooks(before, true);
        EXPECT_EQ(client.refs, 1) << "the state let its client go";
        KernelTest::TearDown();
    }
    void Type(const char16_t* text) {
        // The characters go in singly, as typing does, so the key is matched anew after each one.
        for (; *text; ++text)
            state->InsertChar(*text);
    }
    std::string Shown() const { return Utf8(client.composition); }

    TestChild::TTempFolder folder;
    TQuickTyperHooks before;
    XFakeClient client;
    XQTState* state = nullptr;
};

TEST_F(QuickTyperState, ShowsTheExpansionAsSoonAsTheKeyHasOne) {
    EXPECT_EQ(Shown(), " ") << "an empty key shows the placeholder";
    EXPECT_EQ(Segments(state), (std::vector<TQTSegment>{{0, 1, kQTSegmentPlain}}));
    Type(u"si");
    EXPECT_EQ(Shown(), "si");
    Type(u"g");
    EXPECT_EQ(Shown(), "Best regards");
    EXPECT_TRUE(state->Expanded());
    // The caret stands after the 12 characters of "Best regards", not after the three that were
    // typed.
    EXPECT_EQ(state->ShownCaret(), 12);
    EXPECT_EQ(Segments(state), (std::vector<TQTSegment>{{0, 12, kQTSegmentExpansion}}));
    Type(u"x"); // breaks the match
    EXPECT_EQ(Shown(), "sigx");
    EXPECT_FALSE(state->Expanded());
    // The typed key is kept under the expansion, so taking off the x restores "sig" and with it
    // the match.
    state->Backspace();
    EXPECT_EQ(Shown(), "Best regards");
    state->Commit();
    EXPECT_EQ(Utf8(client.committed), "Best regards");
    EXPECT_EQ(Shown(), "");
}

TEST_F(QuickTyperState, ClearingAndCommittingAnEmptyKeyLeaveNothing) {
    Type(u"ab");
    state->Clear();
    EXPECT_EQ(Utf8(client.committed), "") << "a cleared key inserts nothing";
    EXPECT_EQ(Shown(), "");

    // Backspace on the empty key tells the driver to cancel; the placeholder is never committed.
    state->Refresh();
    // True is the answer for an empty key; the refresh before has put the placeholder back in the
    // composition.
    EXPECT_TRUE(state->Backspace());
    EXPECT_TRUE(state->DeleteForward());
    state->Commit();
    EXPECT_EQ(Utf8(client.committed), "");
}

TEST_F(QuickTyperState, EditsTheKeyWithCaretAndSelection) {
    Type(u"ab");
    // The caret moves from 2 to 1, so x lands between a and b and leaves the caret at 2.
    state->CaretLeft();
    Type(u"x");
    EXPECT_EQ(Shown(), "axb");
    EXPECT_EQ(state->Caret(), 2);

    // Select "xb" from the caret to the end: the anchor inside, the caret at the end.
    state->ExtendRight();
    // An empty piece after the selection is still listed, as {3, 3} here, while the selection from
    // 0 below has no empty piece before it.
    EXPECT_EQ(Segments(state),
              (std::vector<TQTSegment>{
                  {0, 2, kQTSegmentPlain}, {2, 3, kQTSegmentSelected}, {3, 3, kQTSegmentPlain}}))
        << "anchor 2 inside the key, caret 3";
    state->SetCaret(0);
    EXPECT_TRUE(state->ExtendTo(2));
    EXPECT_EQ(Segments(state),
              (std::vector<TQTSegment>{{0, 2, kQTSegmentSelected}, {2, 3, kQTSegmentPlain}}));
    // Q takes the place of "ax", and the anchor of -1 says that no selection is left.
    Type(u"Q"); // replaces the selection
    EXPECT_EQ(Shown(), "Qb");
    EXPECT_EQ(state->Anchor(), -1);

    state->SetCaret(1);
    state->ExtendRight();
    state->Backspace(); // deletes the selected b
    EXPECT_EQ(Shown(), "Q");
    // The key has one character, so 5 and -1 both lie outside it. The refusals leave the caret at
    // 1, which is why it still counts as at the end.
    EXPECT_FALSE(state->SetCaret(5)) << "beyond the key";
    EXPECT_FALSE(state->SetCaret(-1));
    EXPECT_TRUE(state->CaretAtEnd());
    state->DeleteForward(); // at the end: only the beep
    EXPECT_EQ(Shown(), "Q");
}

TEST_F(QuickTyperState, AnExpansionAcceptsOnlyItsEnd) {
    Type(u"sig");
    // An unchanged update count shows that a refused move sends nothing to the text.
    const int before = client.updates;
    state->CaretLeft();  // refused with the beep
    state->ExtendLeft(); // refused
    EXPECT_EQ(client.updates, before);
    // Offset 3 would be the end of the key "sig", but offsets count in the shown expansion, where
    // 12 is the end.
    EXPECT_FALSE(state->SetCaret(3));
    EXPECT_FALSE(state->ExtendTo(1));
    EXPECT_TRUE(state->SetCaret(12));
    EXPECT_TRUE(state->CaretAtEnd());
}

} // namespace
