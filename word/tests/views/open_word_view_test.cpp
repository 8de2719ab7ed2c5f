// The open word view: line tables of paragraphs, scroll metrics, scrolling by position, line
// and page steps, its default size and refused properties; and the scroll synchroniser that
// drives it.
#include "components/kernel/component_windows.h"
#include "components/kernel/container_views.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/para_style.h"
#include "text/tests/reflow/recording_focus.h"
#include "text/tests/reflow/settle_footnotes.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"
#include "word/testing/styled_text_place.h"
#include "word/views/open_word_proxy.h"
#include "word/views/open_word_view.h"
#include "word/views/word_scroll_synchronizer.h"
#include "word/views/word_view_controller.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace open_word_view_test {

using word_testing::TStyledTextPlace;

constexpr Fixed kPoint = 0x10000;

// Paragraphs of `chars` characters each (the separator included), put before the text's own
// final separator.
std::u16string Paragraphs(int32_t count, int32_t chars) {
    std::u16string line(static_cast<size_t>(chars - 1), u'x');
    line += u'\r';
    std::u16string all;
    for (int32_t i = 0; i < count; ++i)
        all += line;
    all.pop_back();
    return all;
}

class OpenWordViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        view.Clear();
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // An open view of the whole text, `width` by `height` points.
    COpenWordView* Open(Fixed width, Fixed height) {
        const TRect frame{0, 0, width, height};
        CView* made = place->Text()->MakeReflowView(0, 0, kViewKindOwnWindow, &frame, 0);
        EXPECT_TRUE(CObject::IsA(made, kCOpenWordViewClassTag));
        view.Attach(static_cast<COpenWordView*>(made));
        view->UpdateScrollMetrics();
        return view.Get();
    }
    Fixed FirstLineHeight() {
        const TReflowLines* lines = view->Reflow()->Lines();
        const TComposedLine* line = lines ? lines->LineAt(kFirstLinePosition) : nullptr;
        return line ? line->bounds.bottom - line->bounds.top : 0;
    }
    // The reflow thread's work on the view's lines and notes, done here.
    void Settle() { reflow_test::SettleFootnotes(view->Reflow()); }
    // A body of `lines` lines of 22 characters (the separator counted), the notes standing
    // below the text, with a footnote whose reference is put at each position in turn.
    void LongTextWithNotes(int32_t lines, const std::vector<int32_t>& references) {
        std::u16string body;
        for (int32_t i = 0; i < lines; ++i)
            body += u"Line of the body text\r";
        body.pop_back();
        place->Insert(0, body);
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        text->SetTextFlags(0, kTextFlagNotesAtEnd);
        for (const int32_t at : references) {
            const TTextRange inside{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
            TTextElemRecord element;
            ASSERT_NE(text->InsertFootnote(inside, &element, false, 0), 0u);
            blocks->FreeTP(inside.start);
            blocks->FreeTP(inside.end);
        }
    }
    // Where the text of note `n` ends.
    int32_t NoteEnd(int32_t n) {
        int32_t start = 0;
        int32_t end = 0;
        EXPECT_TRUE(place->Text()->FootnoteTextRange(n, &start, &end));
        return end;
    }
    // The words typed in at the position.
    void Type(int32_t at, const std::u16string& words) {
        CTextBlockList* blocks = place->Blocks();
        const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        place->Text()->ReplaceText(&there, nullptr, words.data(),
                                   static_cast<int32_t>(words.size()), 0);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
    }

    // A paragraph property of the paragraph at the position.
    void SetParagraph(int32_t position, uint32_t tag, Fixed value) {
        const TValue v(kTypeParaPoints, static_cast<uintptr_t>(static_cast<uint32_t>(value)));
        SetParagraph(position, tag, v);
    }
    void SetParagraph(int32_t position, uint32_t tag, const TValue& value) {
        CTextBlockList* blocks = place->Blocks();
        const TTextRange at{blocks->NewTPAt(position, 0), blocks->NewTPAt(position, 0), 0};
        EXPECT_GE(place->Text()->ApplyParagraphStyle(tag, &value, &at), 0);
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
    }

    TStyledTextPlace* place = nullptr;
    TempRef<COpenWordView> view;
};

TEST_F(OpenWordViewTest, AParagraphOfFiveLinesHasATableOfSixPairs) {
    // Ten words of five characters, two to a line of 60 points.
    std::u16string words;
    for (int i = 0; i < 10; ++i)
        words += u"abcd ";
    place->Insert(0, words + u"\rnext\r");
    Open(62 * kPoint, 400 * kPoint);
    const int32_t index = view->LineTableIndex(0);
    const auto& pairs = view->LineTable(index);
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs.back().end, -1);
    EXPECT_EQ(pairs.back().height, 0);
    for (size_t k = 0; k + 1 < pairs.size(); ++k) {
        EXPECT_GT(pairs[k].height, 0) << k;
        if (k) {
            EXPECT_GT(pairs[k].end, pairs[k - 1].end) << k;
        }
    }
    EXPECT_EQ(pairs[4].end, static_cast<int32_t>(words.size()) + 1) << "to the separator";
    // Asked again, the same table; the line of a position inside the third line starts it.
    EXPECT_EQ(view->LineTableIndex(0), index);
    TLinePair entry;
    EXPECT_EQ(view->LineAt(pairs[1].end + 2, &entry), pairs[1].end);
    EXPECT_EQ(entry.end, pairs[2].end);
}

TEST_F(OpenWordViewTest, MeasuringAParagraphTakesThePrivateReflowOffTheReflowThread) {
    place->Insert(0, u"one two\rthree four\r");
    Open(200 * kPoint, 400 * kPoint);
    CTextReflow* measuring = view->MeasuringReflow();
    ASSERT_NE(measuring, nullptr);
    // Work left queued for the measuring reflow is dropped once it has measured, and its
    // lines are given back.
    CReflowThread* thread = CReflowThread::Get(true);
    thread->Enqueue(measuring, kReflowWorkPending);
    ASSERT_TRUE(CReflowThread::Get(false)->HasEntry(measuring, kReflowWorkPending));
    view->LineTableIndex(8);
    EXPECT_FALSE(CReflowThread::Get(false)->HasEntry(measuring, kReflowWorkPending));
    const TReflowLines* lines = measuring->Lines();
    EXPECT_EQ(lines ? lines->LineCount(1) : 0, 0);
}

// A paragraph with a footnote's reference, measured: the measuring reflow takes no notes,
// whose layout would damage the text's views (and a damage brings the caret back into view,
// pulling a scrolled window back to it). The window's own reflow still has them.
TEST_F(OpenWordViewTest, MeasuringAParagraphWithAReferenceLaysOutNoNotes) {
    place->Insert(0, u"one two\rthree four\r");
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    text->SetTextFlags(0, kTextFlagNotesAtEnd);
    const TTextRange inside{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(inside, &element, false, 0), 0u);
    blocks->FreeTP(inside.start);
    blocks->FreeTP(inside.end);
    Open(200 * kPoint, 400 * kPoint);
    const auto& pairs = view->LineTable(view->LineTableIndex(0));
    ASSERT_GE(pairs.size(), 2u);
    EXPECT_GT(pairs[0].height, 0);
    EXPECT_EQ(view->MeasuringReflow()->FootnoteReflow(), nullptr);
    EXPECT_NE(view->Reflow()->FootnoteReflow(), nullptr);
}

TEST_F(OpenWordViewTest, FortyVisibleLinesOfFiftyCharactersGiveARangeOf200) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    const Fixed line = FirstLineHeight();
    ASSERT_GT(line, 0);
    view->ResizeSelf(0, 0, 1000 * kPoint, 40 * line, 0);
    view->UpdateScrollMetrics();
    EXPECT_EQ(view->TextLength(), 10000);
    EXPECT_EQ(view->VisibleLines(), 40);
    EXPECT_FLOAT_EQ(view->AverageLineLength(), 50.0f);
    EXPECT_EQ(view->ScrollRange(), 200);
}

TEST_F(OpenWordViewTest, NoVisibleLineGivesNoRange) {
    place->Insert(0, Paragraphs(20, 50));
    Open(1000 * kPoint, 0);
    view->UpdateScrollMetrics();
    EXPECT_EQ(view->VisibleLines(), 0);
    EXPECT_EQ(view->AverageLineLength(), 0.0f);
    EXPECT_EQ(view->ScrollRange(), 0);
}

TEST_F(OpenWordViewTest, ScrollingClampsToTheTextAndAlignsToLineStarts) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    const Fixed line = FirstLineHeight();
    ASSERT_GT(line, 0);
    // On the first line at the top: nothing moves.
    EXPECT_EQ(view->ScrollToPosition(7), 0);
    EXPECT_EQ(view->TopPosition(), 0);
    // Two lines further down in the view: the contents move up by two lines.
    EXPECT_EQ(view->ScrollToPosition(123), 2 * (line >> 16));
    EXPECT_EQ(view->TopPosition(), 100);
    struct TCase {
        int32_t to;
        int32_t top;
    } cases[] = {{20000, 9950}, {10000, 9950}, {-5, 0}, {5025, 5000}, {4999, 4950}, {0, 0}};
    for (const TCase& c : cases) {
        view->ScrollTo(c.to);
        EXPECT_EQ(view->TopPosition(), c.top) << c.to;
    }
}

TEST_F(OpenWordViewTest, StepsGoByLinesAndPages) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    const Fixed line = FirstLineHeight();
    view->ResizeSelf(0, 0, 1000 * kPoint, 10 * line, 0);
    int32_t lines = 99;
    // Page up from the start stays at the start.
    EXPECT_EQ(view->ScrollStep(-1, true, &lines), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(view->ScrollStep(0, true, &lines), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(view->ScrollStep(1, true, &lines), 500);
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(view->ScrollStep(1, false, &lines), 50);
    EXPECT_EQ(lines, 1);
    view->ScrollTo(2000);
    view->UpdateScrollMetrics();
    EXPECT_EQ(view->ScrollStep(-1, false, &lines), 1950);
    EXPECT_EQ(lines, -1);
    EXPECT_EQ(view->ScrollStep(-1, true, &lines), 1500);
    EXPECT_EQ(lines, -10);
}

TEST_F(OpenWordViewTest, TheDefaultSizeFillsOnlyTheMissingSide) {
    place->Insert(0, u"text\r");
    Open(100 * kPoint, 100 * kPoint);
    struct TCase {
        TPoint given;
        TPoint wanted;
    } cases[] = {
        {{0, 0}, {kOpenViewDefaultWidth, kOpenViewDefaultHeight}},
        {{300 * kPoint, 0}, {300 * kPoint, kOpenViewDefaultHeight}},
        {{0, 50 * kPoint}, {kOpenViewDefaultWidth, 50 * kPoint}},
        {{30 * kPoint, 20 * kPoint}, {30 * kPoint, 20 * kPoint}},
    };
    for (const TCase& c : cases) {
        TLayoutPB request;
        request.desired = c.given;
        view->DesiredSizeSelf(&request);
        EXPECT_EQ(request.desired.x, c.wanted.x);
        EXPECT_EQ(request.desired.y, c.wanted.y);
    }
}

TEST_F(OpenWordViewTest, TwoPropertiesAreRefused) {
    place->Insert(0, u"text\r");
    Open(100 * kPoint, 100 * kPoint);
    for (const uint32_t tag : {kPropOpenViewRefusedA, kPropOpenViewRefusedB}) {
        TValue out;
        EXPECT_EQ(view->GetProperty(tag, &out, nullptr, false), kStatusRefused);
        const TValue value(kTypeInt32, 1u);
        EXPECT_EQ(view->SetProperty(tag, &value, nullptr), kStatusRefused);
    }
    EXPECT_TRUE(view->HasFeature(kFeatureScrollIntoView));
}

TEST_F(OpenWordViewTest, TheControllerRemembersItsViewAndTakesTheNextWhenItDies) {
    place->Insert(0, u"text\r");
    auto* controller = new XWordViewController(place->Text(), nullptr);
    const TRect frame{0, 0, 100 * kPoint, 100 * kPoint};
    CTextReflow* reflow = place->Text()->AddViewSlotReflow(frame);
    auto* first = new COpenWordView(nullptr, &frame, reflow, kWordViewCopyIdentity, 0, controller);
    first->AttachReflow(nullptr, false);
    EXPECT_EQ(controller->OpenView(), first);
    CTextReflow* other = place->Text()->AddViewSlotReflow(frame);
    auto* second = new COpenWordView(nullptr, &frame, other, 1, 0, controller);
    EXPECT_EQ(controller->OpenView(), first) << "the first view stays";
    first->Release();
    EXPECT_EQ(controller->OpenView(), second);
    second->Release();
    EXPECT_EQ(controller->OpenView(), nullptr);
    controller->Release();
}

TEST_F(OpenWordViewTest, BringingAPositionIntoViewScrollsOnlyWhenItIsNotShown) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    view->ResizeSelf(0, 0, 1000 * kPoint, 10 * FirstLineHeight(), 0);
    view->RevealPosition(120, 0);
    EXPECT_EQ(view->TopPosition(), 0) << "on the third line, shown";
    view->RevealPosition(5010, kRevealNothing);
    EXPECT_EQ(view->TopPosition(), 0);
    view->RevealPosition(5010, 0);
    EXPECT_EQ(view->TopPosition(), 5000);
    // Far from the text's end, its last paragraphs are not measured to find its last view.
    EXPECT_LE(view->LineTableCount(), 1);
}

// Paragraphs put into a short text at once (a paste) are laid out for the most part by the
// reflow thread: the caret after them, revealed at once, is on a line of the view, which stays
// where it is, instead of scrolling that line to its top with the text above it out of sight.
TEST_F(OpenWordViewTest, APositionInLinesStillWaitingForTheReflowThreadIsShownWhereItWillBe) {
    place->Insert(0, u"one\rtwo\rthree");
    Open(400 * kPoint, 300 * kPoint);
    CTextBlockList* blocks = place->Blocks();
    const int32_t end = blocks->TextLength() - 1;
    const std::u16string more = u"four\rfive\rsix\r";
    const TTextRange at{blocks->NewTPAt(end, 0), blocks->NewTPAt(end, 0), 0};
    place->Text()->ReplaceText(&at, nullptr, more.data(), static_cast<int32_t>(more.size()), 0);
    blocks->FreeTP(at.start);
    blocks->FreeTP(at.end);
    ASSERT_NE(view->Reflow()->PendingRange(), nullptr) << "the rest waits for the reflow thread";
    const int32_t after = blocks->TextLength() - 1;
    view->RevealPosition(after, 0);
    EXPECT_EQ(view->TopPosition(), 0);
    EXPECT_EQ(view->Reflow()->PendingRange(), nullptr);
    EXPECT_EQ(view->Reflow()->Lines()->LineCount(1), 6)
        << "one, two, threefour, five, six and the end";
}

// Paragraphs pasted into an empty text leave the caret on the empty last paragraph: revealed,
// it is shown below the text's last lines, which fill the view, and the scroll range counts
// those lines, not the empty one alone. Scrolled to the text's end by the bar, the range stays.
TEST_F(OpenWordViewTest, APositionAtTheTextsEndIsShownBelowTheLastLinesFillingTheView) {
    Open(1000 * kPoint, 400 * kPoint);
    const Fixed line = [&] {
        place->Insert(0, u"x");
        view->UpdateScrollMetrics();
        return FirstLineHeight();
    }();
    ASSERT_GT(line, 0);
    view->ResizeSelf(0, 0, 1000 * kPoint, 10 * line, 0);
    CTextBlockList* blocks = place->Blocks();
    const std::u16string pasted = Paragraphs(61, 50) + u"\r";
    const TTextRange all{blocks->NewTPAt(0, 0), blocks->NewTPAt(1, 0), 0};
    place->Text()->ReplaceText(&all, nullptr, pasted.data(), static_cast<int32_t>(pasted.size()),
                               0);
    blocks->FreeTP(all.start);
    blocks->FreeTP(all.end);
    const int32_t caret = static_cast<int32_t>(pasted.size());
    ASSERT_EQ(blocks->TextLength(), caret + 1) << "the empty paragraph of the final separator";
    view->RevealPosition(caret, 0);
    EXPECT_EQ(view->TopPosition(), caret - 9 * 50) << "nine full lines above the caret's";
    EXPECT_EQ(view->LastPageTop(), view->TopPosition());
    view->UpdateScrollMetrics();
    EXPECT_EQ(view->VisibleLines(), 10);
    EXPECT_NEAR(view->AverageLineLength(), 45.1f, 0.01f) << "nine lines of 50 and one of 1";
    EXPECT_EQ(view->ScrollRange(), 68);
    // Moved to the end by the bar, the empty line is the top: the lines above count still.
    view->ScrollTo(caret + 1);
    EXPECT_EQ(view->TopPosition(), caret);
    view->UpdateScrollMetrics();
    EXPECT_EQ(view->VisibleLines(), 1);
    EXPECT_NEAR(view->AverageLineLength(), 45.1f, 0.01f);
    EXPECT_EQ(view->ScrollRange(), 68);
    // Far from the end, the position's line goes to the top as before.
    view->RevealPosition(120, 0);
    EXPECT_EQ(view->TopPosition(), 100);
}

// A text selection reveals its caret by sending the view the scroll-into-view message with the
// shape's polygon alone (no flags), the position encoded in its bottom: the view scrolls there,
// and the flags, when given, still keep it from scrolling.
TEST_F(OpenWordViewTest, TheSelectionsScrollIntoViewMessageBringsThePositionIntoView) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    view->ResizeSelf(0, 0, 1000 * kPoint, 10 * FirstLineHeight(), 0);
    const auto reveal = [&](int32_t position, const uint16_t* flags) {
        const TFourPointShape quad(TRect(-1, -1, position, position));
        TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
        TMessage scroll(kMsgScrollIntoView, nullptr, 0, 1, kElemScrollPolygon, kEncodeCopy,
                        &polygon);
        if (flags) {
            TValue given(kTypeRevealFlags, *flags);
            scroll.SetElement(kElemRevealFlags, &given, true);
        }
        return view->Message(&scroll);
    };
    const uint16_t nothing = kRevealNothing;
    EXPECT_EQ(reveal(5010, &nothing), 0);
    EXPECT_EQ(view->TopPosition(), 0) << "the flags keep it where it is";
    EXPECT_EQ(reveal(5010, nullptr), 0);
    EXPECT_EQ(view->TopPosition(), 5000);
}

TEST_F(OpenWordViewTest, TheViewDrawsItsBackgroundAndItsLines) {
    place->Insert(0, u"first line\rsecond line");
    Open(300 * kPoint, 100 * kPoint);
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    ASSERT_FALSE(screen.shapes.empty());
    EXPECT_EQ(screen.shapes.front().kind, kShapeRect) << "the window background first";
    std::u16string drawn;
    for (const auto& shape : screen.shapes)
        drawn += shape.text;
    EXPECT_NE(drawn.find(u"second"), std::u16string::npos);
    // Printed, no background.
    reflow_test::TRecordingFocus printer(true);
    view->Display(&printer, 0);
    ASSERT_FALSE(printer.shapes.empty());
    EXPECT_NE(printer.shapes.front().kind, kShapeRect);
}

class WordScrollSynchronizerTest : public OpenWordViewTest {};

// Typing adds lines: once they are drawn, the window's scroll bar knows the longer text.
TEST_F(WordScrollSynchronizerTest, TheRangeFollowsAnEditOnceTheNewLinesAreDrawn) {
    place->Insert(0, u"one");
    Open(300 * kPoint, 60 * kPoint);
    auto* sync = new XWordScrollSynchronizer(1);
    sync->AddScroller(view.Get());
    const int32_t before = sync->Range();
    place->Insert(0, Paragraphs(40, 20));
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    EXPECT_GT(sync->Range(), before) << "the bar's range grew with the text";
    EXPECT_EQ(sync->Range(), view->ScrollRange());
    sync->Release();
}

TEST_F(WordScrollSynchronizerTest, APositionBeforeTheRangeAppliesOnceItArrives) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    auto* sync = new XWordScrollSynchronizer(1);
    EXPECT_FALSE(sync->SetPosition(40, 2000));
    EXPECT_EQ(sync->Position(), 2000);
    sync->AddScroller(view.Get());
    EXPECT_EQ(view->Synchronizer(), sync);
    EXPECT_EQ(sync->Range(), view->ScrollRange());
    EXPECT_EQ(sync->Value(), 40);
    EXPECT_EQ(view->TopPosition(), 2000);
    // Beyond the end: the range and the text's length; below 0: the start.
    EXPECT_TRUE(sync->SetPosition(100000, 100000));
    EXPECT_EQ(sync->Value(), sync->Range());
    EXPECT_EQ(sync->Position(), 10000);
    EXPECT_TRUE(sync->SetPosition(-3, 50));
    EXPECT_EQ(sync->Value(), 0);
    EXPECT_EQ(sync->Position(), 0);
    EXPECT_EQ(view->TopPosition(), 0);
    // A page down moves the value by the lines the view stepped.
    EXPECT_TRUE(sync->ScrollPage(nullptr, 1, true, 0));
    EXPECT_GT(sync->Value(), 1);
    EXPECT_EQ(view->TopPosition(), sync->Value() * 50);
    sync->Release();
    EXPECT_EQ(view->Synchronizer(), nullptr);
}

// A scroll bar that keeps what it is told.
class TRecordingBar final : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexScrollbar>> {
public:
    bool IsZombie() override { return false; }
    void SetScrollTarget(IVLUnknown* t) override { target = t; }
    int32_t Direction() override { return 1; }
    void SetState(int32_t total_, int32_t visible_, int32_t position_, uint32_t mask) override {
        masks.push_back(mask);
        if (mask & 1) total = total_;
        if (mask & 2) visible = visible_;
        if (mask & 4) position = position_;
    }
    void GetState(int32_t* t, int32_t* v, int32_t* p) override {
        *t = total;
        *v = visible;
        *p = position;
    }
    void SetOption(int32_t) override {}
    int32_t Option() override { return 0; }
    IVLUnknown* target = nullptr;
    int32_t total = 0, visible = 0, position = 0;
    std::vector<uint32_t> masks;
};

// A view's synchroniser with a recording bar, let go at the end of the test.
struct TBarOfView {
    explicit TBarOfView(COpenWordView* view) {
        sync->AddScroller(view);
        sync->AttachScrollbar(static_cast<ISorvexScrollbar*>(bar));
    }
    ~TBarOfView() {
        sync->Release();
        bar->Release();
    }
    XWordScrollSynchronizer* sync = new XWordScrollSynchronizer(1);
    TRecordingBar* bar = new TRecordingBar;
};

TEST_F(WordScrollSynchronizerTest, TheBarShowsTheRangeInLinesAndFollowsTheValue) {
    place->Insert(0, Paragraphs(200, 50));
    Open(1000 * kPoint, 400 * kPoint);
    auto* sync = new XWordScrollSynchronizer(1);
    sync->AddScroller(view.Get());
    auto* bar = new TRecordingBar;
    sync->AttachScrollbar(static_cast<ISorvexScrollbar*>(bar));
    EXPECT_EQ(bar->target, static_cast<IVLUnknown*>(static_cast<ISorvexScrollEvents*>(sync)));
    ASSERT_FALSE(bar->masks.empty());
    EXPECT_EQ(bar->masks.back(), 3u) << "range and page";
    EXPECT_EQ(bar->total, view->ScrollRange());
    EXPECT_EQ(bar->visible, view->VisibleLines());
    // The bar's thumb at line 100: the views go to 100 average lines in.
    EXPECT_TRUE(sync->ScrollTo(nullptr, 0, 1, 100, 0));
    EXPECT_EQ(bar->masks.back(), 4u) << "the value alone";
    EXPECT_EQ(bar->position, 100);
    EXPECT_EQ(view->TopPosition(), 5000);
    EXPECT_TRUE(sync->ScrollLine(nullptr, 1, false, 0));
    EXPECT_EQ(bar->position, 99);
    EXPECT_EQ(view->TopPosition(), 4950);
    EXPECT_ERROR_STATUS(sync->AttachScrollbar(nullptr), static_cast<int32_t>(0x80041018));
    sync->Release();
    bar->Release();
}

TEST_F(OpenWordViewTest, AResizeLaysTheTextOutAgainForTheNewWidth) {
    std::u16string words;
    for (int i = 0; i < 30; ++i)
        words += u"abcd ";
    place->Insert(0, words);
    Open(1000 * kPoint, 400 * kPoint);
    const auto wide = view->LineTable(view->LineTableIndex(0)).size();
    view->ResizeSelf(0, 0, 62 * kPoint, 400 * kPoint, 0);
    const auto narrow = view->LineTable(view->LineTableIndex(0)).size();
    EXPECT_EQ(wide, 2u) << "one line and the end";
    EXPECT_EQ(narrow, 16u) << "two words to a line";
    EXPECT_LT(view->AverageLineLength(), 11.0f);
}

TEST_F(OpenWordViewTest, TheReflowOptionsOfTheTextFlushTheLineTables) {
    place->Insert(0, Paragraphs(3, 20));
    Open(400 * kPoint, 400 * kPoint);
    view->LineTableIndex(0);
    ASSERT_EQ(view->LineTableCount(), 1);
    // Unchanged options keep the tables; a change measures the lines anew.
    const struct {
        bool on;
        int32_t tables;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        const TValue value(kTypeBoolean, c.on ? 1 : 0);
        place->Text()->SetProperty(kPropReflowOptions, &value, nullptr);
        EXPECT_EQ(view->LineTableCount(), c.tables) << c.on;
    }
}

// The selection's view measures its lines anew when another floating object (or none) is
// selected, since a selected object may be resized through its handles.
TEST_F(OpenWordViewTest, SelectingAnotherElementFlushesTheLineTablesOfTheSelectionsView) {
    place->Insert(0, u"ab\uE820cd\r" + Paragraphs(2, 20));
    CTextBlockList* blocks = place->Blocks();
    TTextElemRecord element;
    element.head.range.start = blocks->NewTPAt(2, 0);
    element.head.range.end = blocks->NewTPAt(3, 0);
    const uint32_t code = place->Text()->FloatingObjects(true)->CreateTextElem(&element);
    ASSERT_NE(code, 0u);
    Open(400 * kPoint, 400 * kPoint);
    TempRef<CTextSelList> selection(
        new CTextSelList(place->Text(), nullptr, nullptr, 0, view.Get(), nullptr));
    selection->SetReflow(view->Reflow(), view.Get());
    const auto select = [&](int32_t from, int32_t to) {
        selection->RemoveAllSelections();
        TTextSelection record;
        record.range.start = blocks->NewTPAt(from, 0);
        record.range.end = blocks->NewTPAt(to, 0);
        selection->AddSelection(record, true);
        selection->SelectionChanged();
    };
    const struct {
        int32_t from, to;
        uint32_t element;
        int32_t tables; // left after the change
    } cases[] = {{0, 1, 0, 1}, {2, 3, code, 0}, {2, 3, code, 1}, {3, 4, 0, 0}};
    for (const auto& c : cases) {
        view->LineTableIndex(0);
        ASSERT_EQ(view->LineTableCount(), 1);
        select(c.from, c.to);
        EXPECT_EQ(selection->SelectedElement(), c.element) << c.from;
        EXPECT_EQ(view->LineTableCount(), c.tables) << c.from;
    }
}

TEST_F(WordScrollSynchronizerTest, OnlyOpenViewsAreTakenAndStepsNeedOne) {
    place->Insert(0, u"text\r");
    auto* sync = new XWordScrollSynchronizer(1);
    EXPECT_FALSE(sync->ScrollLine(nullptr, 1, true, 0));
    CWordView* plain = new CWordView(nullptr, nullptr, nullptr, nullptr, 1, 0, 0);
    sync->AddScroller(plain);
    EXPECT_TRUE(sync->Views().empty());
    plain->Release();
    sync->Release();
}

// A text opened in a window of its own: its one proxy builds the window's panes with the text's
// controller, an open view in each pane (the text's window column first, then a column of its
// own), the horizontal ruler and the vertical synchroniser; the window's closing lets it go.
TEST_F(OpenWordViewTest, TheTextsProxyBuildsItsWindowAndGoesWhenTheWindowCloses) {
    place->Insert(0, u"one\rtwo\r");
    CWordContents* text = place->Text();
    text->SetComponentFlags(text->ComponentFlags() | kCompOpenable);
    IVLUnknown* given = text->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(given, nullptr);
    auto* proxy = dynamic_cast<XOpenWordProxy*>(static_cast<IVLOpenContentProxy*>(given));
    ASSERT_NE(proxy, nullptr) << "a text's window is built by the text's own proxy";
    // While it is open the text gives out no second proxy.
    EXPECT_ERROR_STATUS(text->NewProxy(IID_IVLOpenContentProxy), kStatusNotOpenable);

    TempRef<CView> panes(proxy->CreateContentView());
    ASSERT_NE(panes.Get(), nullptr);
    TempRef<CContainer> window;
    window.Attach(new CContainer(place->document->RuntimeOnlyHome()));
    window->AddSubView(panes.Get(), nullptr, 0);
    XWordViewController* controller = proxy->WordController();
    ASSERT_NE(controller, nullptr);
    COpenWordView* first = controller->OpenView();
    ASSERT_NE(first, nullptr) << "the pane's view registered with the window's controller";
    EXPECT_EQ(first->Controller(), controller);
    EXPECT_TRUE(first->InSuperViewChain(panes.Get()));
    EXPECT_TRUE(proxy->FirstViewMade());
    ASSERT_NE(first->Synchronizer(), nullptr) << "the vertical bar scrolls the view";

    // The factory's answers by axis: the ruler across only, the synchroniser down only.
    EXPECT_EQ(proxy->AcquireScrollSynchronizer(nullptr, 0, IID_IVLScrollSynchronizer), nullptr);
    EXPECT_EQ(proxy->CreateRuler(nullptr, 1), nullptr);
    TempRef<CView> ruler(proxy->CreateRuler(nullptr, 0));
    EXPECT_TRUE(CObject::IsA(ruler.Get(), kCOpenWordRulerClassTag));
    // A further pane gets a column of its own; the window keeps showing the first view.
    TempRef<CView> further(proxy->CreateContentView(nullptr));
    ASSERT_TRUE(CObject::IsA(further.Get(), kCOpenWordViewClassTag));
    auto* second = static_cast<COpenWordView*>(further.Get());
    EXPECT_NE(second->Reflow(), first->Reflow());
    EXPECT_EQ(second->Controller(), controller);
    EXPECT_EQ(controller->OpenView(), first);
    further.Clear();
    ruler.Clear();

    CView* shown = panes.Get();
    window->RemoveSubView(shown, kRemoveForDisposal);
    panes.Clear();
    proxy->SetWindowSite(nullptr);
    EXPECT_EQ(proxy->WordController(), nullptr);
    given->Release();
    EXPECT_EQ(text->SingleProxy(), nullptr) << "closing the window lets the proxy go";
    IVLUnknown* again = text->NewProxy(IID_IVLOpenContentProxy);
    ASSERT_NE(again, nullptr);
    again->Release();
}

// A note whose reference lies in the text's first line, in a window shorter than the text:
// the note is typed with the view at the text's end (where Insert Footnote brings the caret),
// where the reference's line is not laid out. Scrolled back a line at a time, the note's area
// stands where the text's end was a step before; it is not drawn there over the body's lines
// before its layout below the text has run.
TEST_F(OpenWordViewTest, ANoteComingBackAfterAScrollIsNotDrawnOverTheText) {
    LongTextWithNotes(40, {2});
    if (HasFatalFailure()) return;
    Open(300 * kPoint, 200 * kPoint);
    CTextReflow* shown = view->Reflow();
    // The caret goes into the note, which is typed there.
    const int32_t end = NoteEnd(1);
    view->RevealPosition(end, 0);
    const std::u16string words = u"A note.";
    Type(end, words);
    view->RevealPosition(end + static_cast<int32_t>(words.size()), 0);
    Settle();
    ASSERT_GT(view->TopPosition(), 0);
    // What is drawn of the note and of the references: the note's words stand below the body's
    // last laid-out line, and the only mark among the body's lines is its reference.
    const auto check = [&](const char* when) {
        reflow_test::TRecordingFocus screen;
        view->Display(&screen, 0);
        const Fixed bodyBottom = shown->UsedBottom();
        int32_t marksInBody = 0;
        for (const auto& s : screen.shapes) {
            if (s.text == words) EXPECT_GT(s.anchor.y, bodyBottom) << when;
            if (s.text == u"1" && s.anchor.y <= bodyBottom) ++marksInBody;
        }
        EXPECT_EQ(marksInBody, 1) << when << ": the reference alone";
    };
    // Back up a line at a time, drawn at once after each step, as the window's scroll bar does.
    for (int k = 0; k < 60 && view->TopPosition() > 0; ++k) {
        int32_t lines = 0;
        view->ScrollTo(view->ScrollStep(-1, false, &lines));
        if (view->TopPosition() == 0) check("scrolled back, before the note's layout");
    }
    ASSERT_EQ(view->TopPosition(), 0);
    Settle();
    EXPECT_TRUE(shown->FootnoteReflow()->StandsBelowText(shown));
    check("once laid out below the text");
}

// A text longer than its window, with notes whose references lie in lines the window scrolled
// past (the second one never laid out before): at the text's end, reached by each way a user
// scrolls there, the notes are laid out below the text's last line, all of them, inside the
// view, and drawn there; the view's top stays in the text's own lines.
TEST_F(OpenWordViewTest, ALongTextsNotesShowBelowItsLastLineAtItsEnd) {
    LongTextWithNotes(40, {2, 30 * 22 + 2});
    if (HasFatalFailure()) return;
    CWordContents* text = place->Text();
    CTextBlockList* blocks = place->Blocks();
    const std::u16string words[] = {u"First note.", u"Second note."};
    for (int32_t n = 2; n >= 1; --n)
        Type(NoteEnd(n), words[n - 1]);
    const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
    Open(300 * kPoint, 200 * kPoint);
    CTextReflow* shown = view->Reflow();
    const auto atEnd = [&](const char* how) {
        SCOPED_TRACE(how);
        // Laid out with the scroll, before the view is drawn: no layout is left to the reflow
        // thread, whose damage to the view would bring the caret back into view.
        CFootnoteReflow* queued = shown->FootnoteReflow();
        ASSERT_NE(queued, nullptr);
        EXPECT_TRUE(queued->StandsBelowText(shown));
        EXPECT_FALSE(queued->RemoveQueued(kReflowWorkFootnotes));
        Settle();
        EXPECT_GT(view->TopPosition(), 0);
        EXPECT_LT(view->TopPosition(), bodyEnd) << "the top lies in the text's own lines";
        ASSERT_GT(shown->LineCount(), 0);
        CFootnoteReflow* notes = shown->FootnoteReflow();
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(notes->InUse() && notes->IsActive());
        EXPECT_EQ(notes->FirstNumber(), 1);
        EXPECT_EQ(notes->NumberCount(), 2);
        EXPECT_EQ(notes->LineCount(), 2) << "a line for each note";
        EXPECT_TRUE(notes->StandsBelowText(shown));
        EXPECT_GT(notes->UsedBounds().top, shown->UsedBottom());
        EXPECT_LE(notes->UsedBounds().bottom, view->Size().y) << "inside the view";
        reflow_test::TRecordingFocus screen;
        view->Display(&screen, 0);
        int32_t drawn = 0;
        for (const auto& s : screen.shapes)
            if (s.text == words[0] || s.text == words[1]) {
                ++drawn;
                EXPECT_GT(s.anchor.y, shown->UsedBottom());
                EXPECT_LT(s.anchor.y, view->Size().y);
            }
        EXPECT_EQ(drawn, 2) << "both notes' words";
    };
    Settle();
    // The bar dragged to its end, which the text's length ends (the notes' texts not counted).
    view->UpdateScrollMetrics();
    view->ScrollTo(blocks->TextLength());
    atEnd("the bar's end");
    EXPECT_EQ(view->TextLength(), bodyEnd);
    // Page by page from the top.
    view->ScrollTo(0);
    Settle();
    for (int k = 0; k < 10; ++k) {
        int32_t lines = 0;
        view->ScrollTo(view->ScrollStep(1, true, &lines));
    }
    atEnd("paged down");
    // The caret put into a note, as Insert Footnote does, from the top.
    view->ScrollTo(0);
    Settle();
    const int32_t end = NoteEnd(1);
    view->RevealPosition(end, 0);
    atEnd("a note's position revealed");
    // Typed there, the note grows in view.
    const std::u16string more = u" More.";
    Type(end, more);
    view->RevealPosition(end + static_cast<int32_t>(more.size()), 0);
    Settle();
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    bool typed = false;
    for (const auto& s : screen.shapes)
        typed = typed || (s.text.find(u"More.") != std::u16string::npos &&
                          s.anchor.y > shown->UsedBottom() && s.anchor.y < view->Size().y);
    EXPECT_TRUE(typed) << "the typed words are drawn in the note";
}

// A reference deleted with the view at the text's end: its note goes from the notes below the
// last line, the window of notes shrinking to the footnotes left.
TEST_F(OpenWordViewTest, ANoteGoesFromBelowTheLastLineWithItsReference) {
    LongTextWithNotes(40, {2, 30 * 22 + 2});
    if (HasFatalFailure()) return;
    Type(NoteEnd(2), u"Second note.");
    Type(NoteEnd(1), u"First note.");
    Open(300 * kPoint, 200 * kPoint);
    Settle();
    view->UpdateScrollMetrics();
    view->ScrollTo(view->TextLength());
    Settle();
    CTextReflow* shown = view->Reflow();
    CFootnoteReflow* notes = shown->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->NumberCount(), 2);
    CTextBlockList* blocks = place->Blocks();
    const TTextRange reference{blocks->NewTPAt(30 * 22 + 2, 0), blocks->NewTPAt(30 * 22 + 3, 0), 0};
    place->Text()->ReplaceText(&reference, nullptr, nullptr, 0, 0);
    blocks->FreeTP(reference.start);
    blocks->FreeTP(reference.end);
    ASSERT_EQ(place->Text()->FootnoteCount(), 1);
    view->RevealPosition(30 * 22 + 2, 0);
    Settle();
    notes = shown->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->FirstNumber(), 1);
    EXPECT_EQ(notes->NumberCount(), 1);
    EXPECT_EQ(notes->LineCount(), 1);
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    for (const auto& s : screen.shapes)
        EXPECT_EQ(s.text.find(u"Second note."), std::u16string::npos);
}

// Notes taller than the room below the text's last line: the caret put at the end of the
// last note (many short notes, or one note taller than the view) shifts the view on into the
// notes until that line shows, drawn inside the view; typed there, the words stay in view; a
// scroll brings the view back to whole lines of the text.
TEST_F(OpenWordViewTest, NotesTallerThanTheRoomBelowTheLastLineComeIntoViewAtTheCaret) {
    struct TCase {
        const char* name;
        int32_t notes;
        int32_t words; // the last note's words before its last one
    };
    for (const TCase& c : {TCase{"many short notes", 24, 1}, TCase{"one tall note", 1, 300}}) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> references;
        for (int32_t i = 0; i < c.notes; ++i)
            references.push_back(i * 23 + 2);
        LongTextWithNotes(40, references);
        if (HasFatalFailure()) return;
        for (int32_t n = c.notes; n >= 1; --n) {
            std::u16string words;
            for (int32_t k = 0; k < (n == c.notes ? c.words : 1); ++k)
                words += u"Note ";
            Type(NoteEnd(n), n == c.notes ? words + u"Last." : words);
        }
        CTextBlockList* blocks = place->Blocks();
        const int32_t bodyEnd = blocks->PosOfTP(place->Text()->BodyRange().end);
        Open(300 * kPoint, 200 * kPoint);
        Settle();
        CTextReflow* shown = view->Reflow();
        const auto drawnInView = [&](const std::u16string& words) {
            reflow_test::TRecordingFocus screen;
            view->Display(&screen, 0);
            for (const auto& s : screen.shapes)
                if (s.text.find(words) != std::u16string::npos && s.anchor.y > 0 &&
                    s.anchor.y < view->Size().y)
                    return true;
            return false;
        };
        view->RevealPosition(NoteEnd(c.notes), 0);
        Settle();
        EXPECT_GT(view->TopPosition(), 0);
        EXPECT_LT(view->TopPosition(), bodyEnd) << "the top lies in the text's own lines";
        EXPECT_GT(view->NotesShift(), 0);
        EXPECT_TRUE(drawnInView(u"Last.")) << "the caret's line";
        // Typed there, the words are drawn in view.
        const int32_t end = NoteEnd(c.notes);
        Type(end, u" More.");
        view->RevealPosition(end + 6, 0);
        Settle();
        EXPECT_TRUE(drawnInView(u"More.")) << "the typed words";
        CFootnoteReflow* notes = shown->FootnoteReflow();
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->NumberCount(), c.notes);
        // A scroll to the text's start takes the shift away: the first line stands at the top.
        view->ScrollTo(0);
        Settle();
        EXPECT_EQ(view->NotesShift(), 0);
        EXPECT_EQ(view->TopPosition(), 0);
        const TComposedLine* first =
            shown->Lines() ? shown->Lines()->LineAt(kFirstLinePosition) : nullptr;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->bounds.top, 0);
        view.Clear();
        delete place;
        place = new TStyledTextPlace;
    }
}

// A long text with one note taller than the room below its last line, in a window with its
// scroll bar: the bar's end shows the note's last line at the window's foot; the arrows step
// back through the note one line at a time to the text's last line at the top and on into the
// text, and forward again to the note's end, where they stop; the bar's value follows each step.
TEST_F(OpenWordViewTest, TheBarAndTheArrowsReachTheEndOfNotesBelowTheLastLine) {
    LongTextWithNotes(31, {2});
    if (HasFatalFailure()) return;
    std::u16string words;
    for (int32_t k = 0; k < 400; ++k)
        words += u"Note ";
    Type(NoteEnd(1), words + u"Last.");
    CTextBlockList* blocks = place->Blocks();
    const int32_t bodyEnd = blocks->PosOfTP(place->Text()->BodyRange().end);
    Open(300 * kPoint, 200 * kPoint);
    Settle();
    TBarOfView held(view.Get());
    XWordScrollSynchronizer* sync = held.sync;
    TRecordingBar* bar = held.bar;
    CTextReflow* shown = view->Reflow();
    const auto drawn = [&] {
        Settle();
        reflow_test::TRecordingFocus screen;
        view->Display(&screen, 0);
    };
    // The notes' last laid-out line, and whether it is the note's last one.
    const auto lastNoteLine = [&]() -> const TComposedLine* {
        CFootnoteReflow* notes = shown->FootnoteReflow();
        const TReflowLines* lines = notes ? notes->Lines() : nullptr;
        const int32_t count = lines ? lines->LineCount(1) : 0;
        return count ? lines->LineAt(LinePosition(1, count)) : nullptr;
    };
    // The bar's thumb dragged to its end (the range less the page).
    ASSERT_GT(view->NotesSteps(), 5) << "the note reaches far below the window's foot";
    sync->ScrollTo(nullptr, 0, 1, bar->total - bar->visible, 0);
    drawn();
    EXPECT_LT(view->TopPosition(), bodyEnd) << "the top lies in the text's own lines";
    EXPECT_EQ(view->NotesStep(), view->NotesSteps());
    const TComposedLine* end = lastNoteLine();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(blocks->PosOfTP(end->Run(0).start) + end->Length(), NoteEnd(1) + 1)
        << "the note's last line";
    EXPECT_EQ(end->bounds.bottom, view->Size().y) << "at the window's foot";
    EXPECT_EQ(bar->position, bar->total - bar->visible) << "the thumb at its end";
    EXPECT_FALSE(sync->ScrollLine(nullptr, 1, true, 0)) << "the arrow stops at the notes' end";
    // Back a line at a time: each step shows one line less of the note at the foot.
    const int32_t steps = view->NotesSteps();
    const int32_t lastTop = view->TopPosition();
    for (int32_t k = steps - 1; k >= 0; --k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(sync->ScrollLine(nullptr, 1, false, 0));
        // Laid out with the step, before the view is drawn: no layout is left to the reflow
        // thread, whose damage to the view would bring the caret back into view.
        CFootnoteReflow* notes = shown->FootnoteReflow();
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(notes->StandsBelowText(shown));
        EXPECT_FALSE(notes->RemoveQueued(kReflowWorkFootnotes));
        drawn();
        EXPECT_EQ(view->NotesStep(), k);
        EXPECT_EQ(view->TopPosition(), lastTop);
        EXPECT_EQ(bar->position, view->TextScrollRange() + k) << "the value the step's";
        EXPECT_EQ(bar->total - bar->visible, view->TextScrollRange() + steps);
    }
    EXPECT_EQ(view->NotesShift(), 0) << "the text's last line at the top";
    // On into the text: the line before the last one.
    ASSERT_TRUE(sync->ScrollLine(nullptr, 1, false, 0));
    EXPECT_EQ(view->TopPosition(), view->LineAt(lastTop - 1));
    // Forward again to the notes' end.
    int32_t forward = 0;
    while (sync->ScrollLine(nullptr, 1, true, 0) && forward < 100)
        ++forward;
    drawn();
    EXPECT_EQ(forward, steps + 1);
    EXPECT_EQ(view->NotesStep(), steps);
    EXPECT_EQ(lastNoteLine()->bounds.bottom, view->Size().y);
    EXPECT_EQ(bar->position, bar->total - bar->visible);
    // A page back and forward again.
    ASSERT_TRUE(sync->ScrollPage(nullptr, 1, false, 0));
    EXPECT_LT(view->NotesStep(), steps - 1);
    ASSERT_TRUE(sync->ScrollPage(nullptr, 1, true, 0));
    EXPECT_EQ(view->NotesStep(), steps);
}

// Extra line spacing of 20 points for the characters in front of a position, none behind it.
int32_t gTallBefore = 0;
bool TallBefore(const CTextReflow*, int32_t position, TCharLineExtra* extra) {
    *extra = TCharLineExtra();
    if (position < gTallBefore) extra->amount = 20 << 16;
    return true;
}

// Return at the end of a body whose lines are higher than the empty last line Return leaves
// (its paragraph end has no extra spacing), with a note reaching far below the window's foot:
// the notes are measured below the empty line, so that the bar's end brings the note's last
// line to the foot.
TEST_F(OpenWordViewTest, TheNotesBelowAnEmptyLastLineEndAtTheFoot) {
    LongTextWithNotes(31, {2});
    if (HasFatalFailure()) return;
    std::u16string words;
    for (int32_t k = 0; k < 400; ++k)
        words += u"Note ";
    Type(NoteEnd(1), words + u"Last.");
    CTextBlockList* blocks = place->Blocks();
    const int32_t bodyEnd = blocks->PosOfTP(place->Text()->BodyRange().end);
    gTallBefore = bodyEnd;
    struct TRestore {
        TCharExtraFn old = SetCharExtra(&TallBefore);
        ~TRestore() { SetCharExtra(old); }
    } restore;
    Type(bodyEnd, u"\r");
    Open(300 * kPoint, 200 * kPoint);
    Settle();
    CTextReflow* shown = view->Reflow();
    // The window's line tables: the empty last line, lower than the one Return ended.
    TLinePair empty;
    TLinePair ended;
    ASSERT_EQ(view->LineAt(bodyEnd + 1, &empty), bodyEnd + 1);
    ASSERT_LT(view->LineAt(bodyEnd, &ended), bodyEnd);
    ASSERT_LT(empty.height, ended.height);
    TBarOfView held(view.Get());
    ASSERT_GT(view->NotesSteps(), 5);
    held.sync->ScrollTo(nullptr, 0, 1, held.bar->total - held.bar->visible, 0);
    Settle();
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    EXPECT_EQ(view->NotesStep(), view->NotesSteps());
    CFootnoteReflow* notes = shown->FootnoteReflow();
    const TReflowLines* lines = notes ? notes->Lines() : nullptr;
    const int32_t count = lines ? lines->LineCount(1) : 0;
    ASSERT_GT(count, 0);
    const TComposedLine* last = lines->LineAt(LinePosition(1, count));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(blocks->PosOfTP(last->Run(0).start) + last->Length(), NoteEnd(1) + 1)
        << "the note's last line";
    EXPECT_EQ(last->bounds.bottom, view->Size().y) << "at the window's foot";
}

// Notes that fit below the text's last line: the bar's end shows that line at the top and the
// notes below it, where the arrows stop too.
TEST_F(OpenWordViewTest, TheBarsEndShowsNotesThatFitBelowTheLastLine) {
    LongTextWithNotes(40, {2});
    if (HasFatalFailure()) return;
    Type(NoteEnd(1), u"A short note.");
    const int32_t bodyEnd = place->Blocks()->PosOfTP(place->Text()->BodyRange().end);
    Open(300 * kPoint, 200 * kPoint);
    Settle();
    TBarOfView held(view.Get());
    EXPECT_EQ(view->NotesSteps(), 0);
    held.sync->ScrollTo(nullptr, 0, 1, held.bar->total - held.bar->visible, 0);
    Settle();
    EXPECT_EQ(view->TopPosition(), view->LineAt(bodyEnd - 1)) << "the last line at the top";
    reflow_test::TRecordingFocus screen;
    view->Display(&screen, 0);
    bool shown = false;
    for (const auto& s : screen.shapes)
        shown = shown || (s.text.find(u"short") != std::u16string::npos && s.anchor.y > 0 &&
                          s.anchor.y < view->Size().y);
    EXPECT_TRUE(shown) << "the note drawn below it";
    EXPECT_EQ(held.bar->position, held.bar->total - held.bar->visible);
    EXPECT_FALSE(held.sync->ScrollLine(nullptr, 1, true, 0));
}

// The notes grow and shrink under a window scrolled into them, or above them: the bar's end
// stays the notes' end and its value the step the window shows.
TEST_F(OpenWordViewTest, TheBarFollowsNotesGrowingAndShrinkingBelowTheLastLine) {
    LongTextWithNotes(31, {2, 20 * 22 + 2});
    if (HasFatalFailure()) return;
    std::u16string words;
    for (int32_t k = 0; k < 200; ++k)
        words += u"Note ";
    Type(NoteEnd(2), u"Second.");
    Type(NoteEnd(1), words);
    Open(300 * kPoint, 200 * kPoint);
    Settle();
    TBarOfView held(view.Get());
    XWordScrollSynchronizer* sync = held.sync;
    TRecordingBar* bar = held.bar;
    const auto drawn = [&] {
        Settle();
        reflow_test::TRecordingFocus screen;
        view->Display(&screen, 0);
    };
    drawn();
    const int32_t steps = view->NotesSteps();
    ASSERT_GT(steps, 2);
    EXPECT_EQ(bar->total - bar->visible, view->TextScrollRange() + steps);
    // The shift that brings the notes' end to the foot, as they stand before they grow.
    sync->ScrollTo(nullptr, 0, 1, bar->total - bar->visible, 0);
    drawn();
    const Fixed shiftAtEnd = view->NotesShift();
    ASSERT_GT(shiftAtEnd, 0);
    sync->ScrollTo(nullptr, 0, 1, 0, 0);
    drawn();
    // Above the notes, a longer note makes the range longer by its new lines.
    Type(NoteEnd(2), u" " + words);
    drawn();
    const int32_t more = view->NotesSteps();
    EXPECT_GT(more, steps);
    EXPECT_EQ(bar->total - bar->visible, view->TextScrollRange() + more);
    // At the notes' end, the second note deleted again: the value is the step still shown.
    sync->ScrollTo(nullptr, 0, 1, bar->total - bar->visible, 0);
    drawn();
    ASSERT_EQ(view->NotesStep(), more);
    int32_t start = 0;
    int32_t end = 0;
    ASSERT_TRUE(place->Text()->FootnoteTextRange(2, &start, &end));
    CTextBlockList* blocks = place->Blocks();
    const TTextRange added{blocks->NewTPAt(start + 8, 0), blocks->NewTPAt(end, 0), 0};
    place->Text()->ReplaceText(&added, nullptr, nullptr, 0, 0);
    blocks->FreeTP(added.start);
    blocks->FreeTP(added.end);
    drawn();
    EXPECT_EQ(view->NotesSteps(), steps);
    // The view comes back to the notes' new end: their last line at the foot, no empty room.
    EXPECT_EQ(view->NotesStep(), steps);
    EXPECT_EQ(view->NotesShift(), shiftAtEnd);
    CFootnoteReflow* notes = view->Reflow()->FootnoteReflow();
    const TReflowLines* noteLines = notes ? notes->Lines() : nullptr;
    const int32_t noteCount = noteLines ? noteLines->LineCount(1) : 0;
    ASSERT_GT(noteCount, 0);
    EXPECT_EQ(noteLines->LineAt(LinePosition(1, noteCount))->bounds.bottom, view->Size().y);
    EXPECT_EQ(bar->total - bar->visible, view->TextScrollRange() + steps);
    EXPECT_EQ(bar->position, view->TextScrollRange() + view->NotesStep());
    // The thumb's end again: the notes' end as they now stand.
    sync->ScrollTo(nullptr, 0, 1, 0, 0);
    sync->ScrollTo(nullptr, 0, 1, bar->total - bar->visible, 0);
    drawn();
    EXPECT_EQ(view->NotesStep(), steps);
    EXPECT_EQ(view->NotesShift(), shiftAtEnd);
}

// The text's last paragraph, which runs on into the notes' texts without a separator, is
// measured only to the text's own end, as the window lays it out: its last line holds none of
// the notes' characters, and the notes are not measured with it.
TEST_F(OpenWordViewTest, TheTextsLastParagraphIsMeasuredToTheTextsOwnEnd) {
    LongTextWithNotes(3, {2});
    if (HasFatalFailure()) return;
    Type(NoteEnd(1), u"A note of a few words, as many as fill a line of the window and more.");
    const int32_t bodyEnd = place->Blocks()->PosOfTP(place->Text()->BodyRange().end);
    Open(300 * kPoint, 200 * kPoint);
    Settle();
    const int32_t start = view->LineAt(bodyEnd - 1);
    EXPECT_EQ(start, 2 * 22 + 1) << "the text's last line, behind the reference";
    const std::vector<TLinePair>& pairs = view->LineTable(view->LineTableIndex(start));
    ASSERT_EQ(pairs.size(), 2u) << "one line and the end";
    EXPECT_EQ(start + pairs[0].end, bodyEnd);
    EXPECT_EQ(view->LineAt(bodyEnd), start) << "the text's end lies in its last line";
}

// A paragraph property set on the text's last paragraph (which runs on, without a separator of
// its own, into the first note) leaves the notes' paragraphs as they were, and one set in a note
// leaves the text's last paragraph as it was; text typed at the text's end stays in its last
// paragraph.
TEST_F(OpenWordViewTest, TheTextsLastParagraphAndTheNotesKeepTheirOwnParagraphProperties) {
    const auto points = [](int32_t n) {
        return TValue(kTypeParaPoints, static_cast<uintptr_t>(static_cast<uint32_t>(n * kPoint)));
    };
    struct TCase {
        const char* what;
        uint32_t tag;
        const TValue* value;
    };
    const TValue left = points(120), first = points(120), space = points(40);
    const TValue centred(kTypeEnumeration, uintptr_t{kTabCodeCentred});
    TRecord tab(kTypeRecord); // a left tab stop at 240 pt, as a click on the ruler sets it
    TValue where(kTypeParaSigned, static_cast<uintptr_t>(static_cast<uint32_t>(240 * kPoint)));
    TValue kind(kTypeEnumeration, uintptr_t{kTabCodeLeft});
    tab.SetElement(kTabElementPosition, &where, true);
    tab.SetElement(kTabElementKind, &kind, true);
    const TCase cases[] = {{"left indent", kParaPropLeftIndent, &left},
                           {"first line indent", kParaPropFirstIndent, &first},
                           {"space before", kParaPropSpaceBefore, &space},
                           {"centred", kParaPropAlignment, &centred},
                           {"tab stop", kParaPropTabChange, &tab}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        delete place;
        place = new TStyledTextPlace;
        LongTextWithNotes(31, {5, 40});
        if (HasFatalFailure()) return;
        CWordContents* text = place->Text();
        const int32_t bodyEnd = place->Blocks()->PosOfTP(text->BodyRange().end);
        int32_t start = 0;
        int32_t end = 0;
        ASSERT_TRUE(text->FootnoteTextRange(2, &start, &end));
        const int32_t secondNote = start - 1; // its number
        const TRParaProp before = *text->ParagraphPropAt(bodyEnd);
        SetParagraph(bodyEnd - 1, c.tag, *c.value);
        const TRParaProp changed = *text->ParagraphPropAt(bodyEnd - 1);
        EXPECT_FALSE(changed == before) << "the text's last paragraph took the property";
        EXPECT_TRUE(*text->ParagraphPropAt(bodyEnd) == before) << "the first note's paragraph";
        EXPECT_TRUE(*text->ParagraphPropAt(secondNote) == before) << "the second note's";
        // A property set in the first note.
        const TValue right = points(30);
        SetParagraph(bodyEnd + 1, kParaPropRightIndent, right);
        EXPECT_TRUE(*text->ParagraphPropAt(bodyEnd - 1) == changed) << "the text's last paragraph";
        const TRParaProp note = *text->ParagraphPropAt(bodyEnd + 1);
        EXPECT_FALSE(note == before) << "the first note took it";
        EXPECT_TRUE(*text->ParagraphPropAt(secondNote + 2) == before) << "the second note's";
        // Words typed at the text's end go into its last paragraph, in front of the note.
        Type(bodyEnd, u" and more words");
        const int32_t grown = place->Blocks()->PosOfTP(text->BodyRange().end);
        ASSERT_EQ(grown, bodyEnd + 15);
        EXPECT_TRUE(*text->ParagraphPropAt(grown - 1) == changed) << "the typed words";
        EXPECT_TRUE(*text->ParagraphPropAt(grown) == note) << "the first note, behind them";
    }
}

// A footnote put in front of the first one (its reference earlier in the text) has its note
// where the first note's paragraph started: the new note takes the notes' paragraph properties,
// the one behind it keeps them, and the text's last paragraph keeps its own, whichever of the
// two was changed.
TEST_F(OpenWordViewTest, ANoteInFrontOfTheFirstTakesTheNotesParagraphProperties) {
    for (const bool lastChanged : {false, true}) {
        SCOPED_TRACE(lastChanged ? "the text's last paragraph changed" : "the first note changed");
        delete place;
        place = new TStyledTextPlace;
        LongTextWithNotes(31, {40});
        if (HasFatalFailure()) return;
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
        SetParagraph(lastChanged ? bodyEnd - 1 : bodyEnd + 1, kParaPropLeftIndent, 120 * kPoint);
        const TRParaProp last = *text->ParagraphPropAt(bodyEnd - 1);
        const TRParaProp note = *text->ParagraphPropAt(bodyEnd);
        ASSERT_FALSE(last == note);
        const TTextRange inside{blocks->NewTPAt(5, 0), blocks->NewTPAt(5, 0), 0};
        TTextElemRecord element;
        ASSERT_NE(text->InsertFootnote(inside, &element, false, 0), 0u);
        blocks->FreeTP(inside.start);
        blocks->FreeTP(inside.end);
        int32_t start = 0;
        int32_t end = 0;
        ASSERT_TRUE(text->FootnoteTextRange(1, &start, &end));
        const int32_t grownEnd = blocks->PosOfTP(text->BodyRange().end);
        ASSERT_EQ(start - 1, grownEnd) << "the new note comes first";
        EXPECT_TRUE(*text->ParagraphPropAt(start) == note) << "the new note";
        EXPECT_TRUE(*text->ParagraphPropAt(grownEnd - 1) == last) << "the text's last paragraph";
        ASSERT_TRUE(text->FootnoteTextRange(2, &start, &end));
        EXPECT_TRUE(*text->ParagraphPropAt(start) == note) << "the note behind it";
    }
}

// A paragraph end deleted in front of the notes joins the text's paragraphs, never the first
// note with the text: the note keeps its paragraph properties, and the paragraph the deletion
// starts in keeps its own, as at the end of a text without notes. Backspace on an empty last
// line (made by Return at the text's end) joins the text's last two paragraphs; a selection from
// an earlier line through the text's last line leaves the earlier paragraph, and one from an
// earlier paragraph's start the paragraph in front of it. In a text without notes an empty last
// line with its own properties, deleted with the lines in front of it, takes them along: the
// earlier paragraph keeps its own through the end mark.
TEST_F(OpenWordViewTest, AParagraphEndDeletedInFrontOfTheNotesLeavesTheNoteItsProperties) {
    // Which paragraph's properties the text's last paragraph keeps.
    enum TKept { kLast, kEarlier, kBefore };
    const struct {
        const char* what;
        bool notes;       // the text has two notes, the first with properties of its own
        bool returnFirst; // Return typed at the text's end first, making an empty last line
        int32_t fromBack; // where the deletion starts, counted back from the text's end
        TKept kept;
    } cases[] = {
        {"Backspace on an empty last line", true, true, 0, kLast},
        {"from an earlier line through the last line", true, false, 30, kEarlier},
        {"from an earlier line through an empty last line", true, true, 30, kEarlier},
        // The paragraph before the last starts 43 characters back: 21 of the last line, 22 of
        // its own.
        {"from an earlier paragraph's start through the last line", true, false, 43, kBefore},
        {"from an earlier paragraph's start through an empty last line", true, true, 43, kBefore},
        {"no notes: from an earlier line through an empty last line", false, true, 30, kEarlier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delete place;
        place = new TStyledTextPlace;
        LongTextWithNotes(31, c.notes ? std::vector<int32_t>{5, 40} : std::vector<int32_t>{});
        if (HasFatalFailure()) return;
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
        if (c.notes) SetParagraph(bodyEnd + 1, kParaPropLeftIndent, 120 * kPoint);
        SetParagraph(bodyEnd - 30, kParaPropLeftIndent, 30 * kPoint);
        SetParagraph(bodyEnd - 50, kParaPropLeftIndent, 60 * kPoint);
        const TRParaProp before = *text->ParagraphPropAt(bodyEnd - 50);
        const TRParaProp earlier = *text->ParagraphPropAt(bodyEnd - 30);
        const TRParaProp last = *text->ParagraphPropAt(bodyEnd - 1);
        const TRParaProp note = *text->ParagraphPropAt(bodyEnd);
        ASSERT_TRUE(*text->ParagraphPropAt(bodyEnd - 43) == earlier);
        ASSERT_TRUE(*text->ParagraphPropAt(bodyEnd - 44) == before);
        ASSERT_FALSE(earlier == last);
        ASSERT_FALSE(before == earlier);
        ASSERT_FALSE(before == last);
        if (c.notes) {
            ASSERT_FALSE(last == note);
            ASSERT_FALSE(earlier == note);
            ASSERT_FALSE(before == note);
        }
        int32_t end = bodyEnd;
        if (c.returnFirst) {
            Type(bodyEnd, u"\r");
            ASSERT_EQ(blocks->PosOfTP(text->BodyRange().end), bodyEnd + 1);
            end = bodyEnd + 1;
        }
        if (!c.notes) {
            // The empty last line's own properties, in a paragraph run of its own.
            SetParagraph(end, kParaPropLeftIndent, 120 * kPoint);
            ASSERT_FALSE(*text->ParagraphPropAt(end) == last);
            ASSERT_FALSE(*text->ParagraphPropAt(end) == earlier);
        }
        const int32_t from = bodyEnd - c.fromBack;
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(end, 0), 0};
        text->ReplaceText(&range, nullptr, nullptr, 0, 0);
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        ASSERT_EQ(blocks->PosOfTP(text->BodyRange().end), from);
        const TRParaProp& kept = c.kept == kLast ? last : c.kept == kEarlier ? earlier : before;
        EXPECT_TRUE(*text->ParagraphPropAt(from - 1) == kept) << "the text's last paragraph";
        if (!c.notes) {
            EXPECT_TRUE(*text->ParagraphPropAt(from) == earlier) << "the end mark";
            continue;
        }
        EXPECT_TRUE(*text->ParagraphPropAt(from) == note) << "the first note";
        // One run starts where the note does: the style kept for the paragraph behind the
        // deletion is not put back in front of the note's own.
        CStyleRunsList* runs = text->StyleRuns();
        int32_t there = 0;
        for (int32_t i = 1; i <= runs->Runs(); ++i)
            if (blocks->PosOfTP(runs->RunAt(i).start) == from) ++there;
        EXPECT_EQ(there, 1) << "runs at the note's start";
        int32_t start = 0;
        int32_t noteEnd = 0;
        ASSERT_TRUE(text->FootnoteTextRange(2, &start, &noteEnd));
        EXPECT_FALSE(*text->ParagraphPropAt(start) == note) << "the second note kept its own";
    }
}

// A stored note area whose end pointer is gone, or stands in front of its start, still leaves the
// notes their own paragraph properties when the text's last paragraph changes.
TEST_F(OpenWordViewTest, ANoteAreaEndThatIsGoneLeavesTheNotesTheirOwnParagraphProperties) {
    for (const bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "gone" : "moved to the text's start");
        delete place;
        place = new TStyledTextPlace;
        LongTextWithNotes(31, {5, 40});
        if (HasFatalFailure()) return;
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
        int32_t start = 0;
        int32_t end = 0;
        ASSERT_TRUE(text->FootnoteTextRange(2, &start, &end));
        const TRParaProp before = *text->ParagraphPropAt(bodyEnd);
        const int32_t areaEnd = text->NoteArea().end;
        if (gone)
            blocks->FreeTP(areaEnd);
        else
            blocks->TPList()->MoveTP(areaEnd, -blocks->PosOfTP(areaEnd));
        SetParagraph(bodyEnd - 1, kParaPropLeftIndent, 120 * kPoint);
        EXPECT_FALSE(*text->ParagraphPropAt(bodyEnd - 1) == before) << "the text's last paragraph";
        EXPECT_TRUE(*text->ParagraphPropAt(bodyEnd) == before) << "the first note";
        EXPECT_TRUE(*text->ParagraphPropAt(start) == before) << "the second note";
    }
}

// A tab stop set in a note is taken back by the change's undo record (made before the change,
// replayed after it), in the first note and in one behind it; the text's last paragraph keeps
// its own all along.
TEST_F(OpenWordViewTest, AParagraphChangeInANoteIsUndone) {
    TRecord tab(kTypeRecord);
    TValue where(kTypeParaSigned, static_cast<uintptr_t>(static_cast<uint32_t>(240 * kPoint)));
    TValue kind(kTypeEnumeration, uintptr_t{kTabCodeLeft});
    tab.SetElement(kTabElementPosition, &where, true);
    tab.SetElement(kTabElementKind, &kind, true);
    for (const int32_t note : {1, 2}) {
        SCOPED_TRACE(note);
        delete place;
        place = new TStyledTextPlace;
        LongTextWithNotes(31, {5, 40});
        if (HasFatalFailure()) return;
        CWordContents* text = place->Text();
        CTextBlockList* blocks = place->Blocks();
        const int32_t bodyEnd = blocks->PosOfTP(text->BodyRange().end);
        // The text's last paragraph with a left indent of its own first.
        SetParagraph(bodyEnd - 1, kParaPropLeftIndent, 120 * kPoint);
        const TRParaProp last = *text->ParagraphPropAt(bodyEnd - 1);
        int32_t start = 0;
        int32_t end = 0;
        ASSERT_TRUE(text->FootnoteTextRange(note, &start, &end));
        const TRParaProp before = *text->ParagraphPropAt(start);
        const TTextRange at{blocks->NewTPAt(start, 0), blocks->NewTPAt(start, 0), 0};
        TValue* range = text->SelectionValue(&at, nullptr, 0);
        TRecord undo;
        ASSERT_EQ(text->GetProperty(kPropApplyParaStyle, &undo, range, true), 0);
        EXPECT_GE(text->ApplyParagraphStyle(kParaPropTabChange, &tab, &at), 0);
        EXPECT_FALSE(*text->ParagraphPropAt(start) == before) << "the note took the tab";
        EXPECT_GE(text->SetProperty(kPropApplyParaStyle, &undo, nullptr), 0);
        EXPECT_TRUE(*text->ParagraphPropAt(start) == before) << "the undo put the note back";
        EXPECT_TRUE(*text->ParagraphPropAt(bodyEnd - 1) == last) << "the text's last paragraph";
        undo.Dispose();
        range->Release();
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
    }
}

// A change of the same length made in a note while the text's layout is off (no reflow lays it
// out) changes the note's lines all the same: the window measures them afresh when next asked,
// as it does a change of length.
TEST_F(OpenWordViewTest, ASameLengthChangeWhileTheLayoutIsOffIsMeasured) {
    struct TCase {
        const char* what;
        std::function<void(int32_t from, int32_t to)> change;
    };
    const TCase cases[] = {
        {"a left indent set in the note",
         [&](int32_t from, int32_t) { SetParagraph(from, kParaPropLeftIndent, 150 * kPoint); }},
        {"the note's words typed over with longer ones",
         [&](int32_t from, int32_t to) {
             CTextBlockList* blocks = place->Blocks();
             std::u16string longer;
             while (longer.size() < size_t(to - from))
                 longer += std::u16string(29, u'N') + u" ";
             longer.resize(size_t(to - from), u'N');
             const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
             place->Text()->ReplaceText(&range, nullptr, longer.data(),
                                        static_cast<int32_t>(longer.size()), 0);
             blocks->FreeTP(range.start);
             blocks->FreeTP(range.end);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        delete place;
        place = new TStyledTextPlace;
        LongTextWithNotes(31, {2});
        if (HasFatalFailure()) return;
        std::u16string words;
        for (int32_t k = 0; k < 400; ++k)
            words += u"Note ";
        Type(NoteEnd(1), words);
        Open(300 * kPoint, 200 * kPoint);
        Settle();
        view->UpdateScrollMetrics();
        const int32_t before = view->NotesSteps();
        ASSERT_GT(before, 5);
        CWordContents* text = place->Text();
        const int32_t length = place->Blocks()->TextLength();
        int32_t start = 0;
        int32_t end = 0;
        ASSERT_TRUE(text->FootnoteTextRange(1, &start, &end));
        text->SetTextFlags(kTextFlagLayoutOff, kTextFlagLayoutOff);
        c.change(start + 1, start + 1000);
        text->SetTextFlags(0, kTextFlagLayoutOff);
        ASSERT_EQ(place->Blocks()->TextLength(), length) << "as long as before";
        view->UpdateScrollMetrics();
        const int32_t kept = view->NotesSteps();
        view->FlushLineCache();
        view->UpdateScrollMetrics();
        const int32_t fresh = view->NotesSteps();
        EXPECT_GT(fresh, before) << "the note took more lines";
        EXPECT_EQ(kept, fresh) << "the bar's reach";
        view.Clear();
    }
}

// Each kind of change of a long text with a long note, made with the window at the notes' end:
// the bar's end and its arrows still reach the note's last line at the window's foot, one line
// at a time, and the figures the notes' measure gives (kept where the change lay before them)
// are the ones that measuring them afresh gives.
TEST_F(OpenWordViewTest, TheNotesMeasureAfterEachKindOfChangeIsTheFreshOne) {
    // How the note's lines below the window's foot go with the change.
    enum TNoteLines { kGrow, kShrink, kSame, kEither };
    struct TCase {
        const char* name;
        TNoteLines noteLines;
        std::function<void()> change;
    };
    CTextBlockList* blocks = nullptr;
    const auto bodyEnd = [&] { return blocks->PosOfTP(place->Text()->BodyRange().end); };
    const auto noteStart = [&] {
        int32_t start = 0;
        int32_t end = 0;
        EXPECT_TRUE(place->Text()->FootnoteTextRange(1, &start, &end));
        return start;
    };
    const auto replace = [&](int32_t from, int32_t to, const std::u16string& chars) {
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        place->Text()->ReplaceText(&range, nullptr, chars.empty() ? nullptr : chars.data(),
                                   static_cast<int32_t>(chars.size()), 0);
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
    };
    const TCase cases[] = {
        {"a word typed at the text's start", kSame, [&] { Type(0, u"Word "); }},
        {"a line typed at the text's end", kSame, [&] { Type(bodyEnd(), u"\rA new last line"); }},
        {"a line deleted from the text", kSame, [&] { replace(44, 66, u""); }},
        {"words typed in the note", kGrow,
         [&] { Type(NoteEnd(1), u" More words that make the note longer by a line or two."); }},
        // As long as before: the text's length stays, the note's lines do not (words of 30
        // characters, one to a line).
        {"the note's words typed over with longer ones", kGrow,
         [&] {
             std::u16string longer;
             while (longer.size() < 1000)
                 longer += std::u16string(29, u'N') + u" ";
             longer.resize(1000, u'N');
             const int32_t at = noteStart();
             replace(at, at + 1000, longer);
         }},
        {"a second note added", kGrow,
         [&] {
             CWordContents* text = place->Text();
             const TTextRange inside{blocks->NewTPAt(22 * 10, 0), blocks->NewTPAt(22 * 10, 0), 0};
             TTextElemRecord element;
             ASSERT_NE(text->InsertFootnote(inside, &element, false, 0), 0u);
             blocks->FreeTP(inside.start);
             blocks->FreeTP(inside.end);
             Type(NoteEnd(2), u"Second note.");
         }},
        {"the note removed with its reference", kShrink, [&] { replace(2, 3, u""); }},
        {"the notes collected at the text's end and back", kSame,
         [&] {
             for (const int on : {1, 0}) {
                 const TValue value(kTypeBoolean, static_cast<uintptr_t>(on));
                 place->Text()->SetProperty(kPropNotesAtEnd, &value, nullptr);
                 view->UpdateScrollMetrics();
             }
         }},
        {"the notes marked instead of numbered", kEither,
         [&] {
             const TValue on(kTypeBoolean, 1);
             place->Text()->SetProperty(kPropFootnoteMarks, &on, nullptr);
         }},
        {"space before the text's last paragraph", kGrow,
         [&] { SetParagraph(bodyEnd() - 1, kParaPropSpaceBefore, 40 * kPoint); }},
        // The notes measured with the space, then only words typed: the last line becomes
        // the paragraph's second, with no space above it, and the kept measure moves up.
        {"words typed into a last paragraph with space before it", kSame,
         [&] {
             SetParagraph(bodyEnd() - 1, kParaPropSpaceBefore, 40 * kPoint);
             Settle();
             view->UpdateScrollMetrics();
             Type(bodyEnd() - 21, u"Words enough to take the paragraph onto a second line ");
         }},
        {"the window made narrower", kGrow,
         [&] { view->ResizeSelf(0, 0, 250 * kPoint, view->Size().y, 0); }},
        {"the window made lower", kGrow,
         [&] { view->ResizeSelf(0, 0, view->Size().x, 150 * kPoint, 0); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        LongTextWithNotes(31, {2});
        if (HasFatalFailure()) return;
        std::u16string words;
        for (int32_t k = 0; k < 400; ++k)
            words += u"Note ";
        Type(NoteEnd(1), words + u"Last.");
        blocks = place->Blocks();
        Open(300 * kPoint, 200 * kPoint);
        Settle();
        {
            TBarOfView held(view.Get());
            XWordScrollSynchronizer* sync = held.sync;
            TRecordingBar* bar = held.bar;
            const auto drawn = [&] {
                Settle();
                reflow_test::TRecordingFocus screen;
                view->Display(&screen, 0);
                view->UpdateScrollMetrics();
            };
            const auto toTheEnd = [&] {
                sync->ScrollTo(nullptr, 0, 1, 0, 0);
                drawn();
                sync->ScrollTo(nullptr, 0, 1, bar->total - bar->visible, 0);
                drawn();
            };
            const auto lastNoteLine = [&]() -> const TComposedLine* {
                CFootnoteReflow* notes = view->Reflow()->FootnoteReflow();
                const TReflowLines* lines = notes && notes->InUse() ? notes->Lines() : nullptr;
                const int32_t count = lines ? lines->LineCount(1) : 0;
                return count ? lines->LineAt(LinePosition(1, count)) : nullptr;
            };
            toTheEnd();
            const int32_t before = view->NotesSteps();
            ASSERT_GT(before, 5);
            ASSERT_EQ(view->NotesStep(), before);
            c.change();
            drawn();
            toTheEnd();
            const int32_t steps = view->NotesSteps();
            if (c.noteLines == kSame) EXPECT_EQ(steps, before);
            if (c.noteLines == kGrow) EXPECT_GT(steps, before);
            if (c.noteLines == kShrink) EXPECT_LT(steps, before);
            EXPECT_EQ(bar->position, bar->total - bar->visible) << "the thumb at its end";
            EXPECT_EQ(view->NotesStep(), steps);
            if (steps > 0) {
                EXPECT_EQ(bar->total - bar->visible, view->TextScrollRange() + steps);
                const TComposedLine* end = lastNoteLine();
                ASSERT_NE(end, nullptr);
                EXPECT_EQ(end->bounds.bottom, view->Size().y) << "the last line at the foot";
            }
            if (steps > 0)
                EXPECT_FALSE(sync->ScrollLine(nullptr, 1, true, 0)) << "the arrow stops at the end";
            const Fixed shift = view->NotesShift();
            const int32_t range = view->ScrollRange();
            if (steps > 0) {
                ASSERT_TRUE(sync->ScrollLine(nullptr, 1, false, 0));
                drawn();
                EXPECT_EQ(view->NotesStep(), steps - 1) << "a line back";
            }
            // Measured afresh, the notes give the same.
            view->FlushLineCache();
            toTheEnd();
            EXPECT_EQ(view->NotesSteps(), steps);
            EXPECT_EQ(view->NotesShift(), shift);
            EXPECT_EQ(view->ScrollRange(), range);
        }
        view.Clear();
        delete place;
        place = new TStyledTextPlace;
    }
}

// Lines of very different lengths: a line step back goes to the start of the line before the
// top's, each one in turn from the text's end to its start, never skipping a short one.
TEST_F(OpenWordViewTest, ALineStepBackGoesToTheLineBeforeEachTime) {
    std::u16string text;
    for (const int32_t chars : {50, 50, 2, 2, 50, 3, 50, 50, 1, 1, 1, 50, 2, 50, 50})
        text += std::u16string(static_cast<size_t>(chars - 1), u'x') + u"\r";
    text.pop_back();
    place->Insert(0, text);
    Open(1000 * kPoint, 400 * kPoint);
    view->ResizeSelf(0, 0, 1000 * kPoint, 4 * FirstLineHeight(), 0);
    TBarOfView held(view.Get());
    XWordScrollSynchronizer* sync = held.sync;
    // Every line's start, from the last.
    std::vector<int32_t> starts;
    for (int32_t at = view->LineAt(place->Blocks()->TextLength() - 1); at > 0;
         at = view->LineAt(at - 1))
        starts.push_back(at);
    starts.push_back(0);
    ASSERT_EQ(starts.size(), 15u);
    // The bar's value at the text's end: its last line at the top.
    sync->SetPosition(sync->Range(), place->Blocks()->TextLength());
    ASSERT_EQ(view->TopPosition(), starts.front());
    for (size_t k = 1; k < starts.size(); ++k) {
        int32_t lines = 0;
        EXPECT_EQ(view->ScrollStep(-1, false, &lines), starts[k]) << k;
        EXPECT_EQ(lines, -1);
        ASSERT_TRUE(sync->ScrollLine(nullptr, 1, false, 0)) << k;
        EXPECT_EQ(view->TopPosition(), starts[k]) << k;
    }
    EXPECT_FALSE(sync->ScrollLine(nullptr, 1, false, 0)) << "at the start";
}

} // namespace open_word_view_test
