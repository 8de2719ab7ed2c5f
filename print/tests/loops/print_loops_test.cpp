// The print loops: pages by parity and order, the two passes of double-sided printing with
// their blank pages and the turn between them, copies collated or not, and the cut marks.
#include "print/tests/job/print_job_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/test_domain_list.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "print/loops/copy_loop.h"
#include "print/loops/cutmarks_loop.h"
#include "print/loops/front_back_loop.h"
#include "print/loops/page_loop.h"
#include "print/loops/spot_sep_loop.h"
#include "print/postscript/ps_notifiers.h"
#include "runtime/application/application.h"
#include "runtime/hooks/alert_windows.h"
#include "core/dictionaries/tagged_access.h"
#include "text/styles/char_style.h"
#include "text/tests/styles/fake_fonts.h"
#include "ui/tests/recording_focus.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A job that notes blank pages and the turn between the two passes, in order with the pages
// the handler prints.
class CSidesJob : public CPrintJob {
public:
    CSidesJob(CPrintDriver* driver, CPrintHandler* handler, TMessage* message,
              std::vector<std::string>* events)
        : CPrintJob(driver, handler, message), events(events) {}
    // A page opened here gets no focus to draw into. The note appears only for pages the loops
    // open themselves, as printed pages are noted by the handler's onPage.
    IFocus* OpenPage(uint16_t) override {
        events->push_back("blank");
        return nullptr;
    }
    // Only an end with one of the turn flags is noted, so the ordinary end of the job leaves no
    // event. The note goes in before the base class acts, which keeps the events in the order of
    // the calls.
    void EndPrint(uint16_t flags, CException* failure) override {
        if (flags & kPrintTurnFlags) events->push_back("end");
        CPrintJob::EndPrint(flags, failure);
    }
    void BeginPrint(uint16_t flags) override {
        if (flags & kPrintTurnFlags) events->push_back("begin");
        CPrintJob::BeginPrint(flags);
    }
    void SetClientPage(TPoint size) { clientPageSize = size; }
    std::vector<std::string>* events;
};

// A front/back loop whose turn caution notes its number.
class CNotingFrontBack : public CFrontBackLoop {
public:
    CNotingFrontBack(CPrintJob* job, std::vector<std::string>* events)
        : CFrontBackLoop(job), events(events) {}
    void CautionTurn(int32_t alert) override { events->push_back("turn " + std::to_string(alert)); }
    std::vector<std::string>* events;
};

class PrintLoopsTest : public PrintJobTest {
protected:
    // A job of our own for the handler, with a page loop over first..last.
    CPageLoop* MakeSidesJob(int16_t first, int16_t last) {
        // The handler gives up the old job before it is released, and takes the new one before a
        // loop is added. The returned loop is held by the job once this method's own holder is
        // gone, so it is good only until the next call, which releases that job.
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        job = new CSidesJob(driver, handler, message, &events);
        handler->BeginUse(0, job, job, true, 0);
        // The page number is looked up through the handler at each call, not captured, so the note
        // names the page the loops have set at that moment.
        handler->onPage = [this] {
            events.push_back(std::to_string(handler->PrintJob()->CurPageNumber()));
        };
        TSafeObjPtr pages(new CPageLoop(job));
        auto* loop = static_cast<CPageLoop*>(pages.Get());
        loop->SetRange(first, last, false);
        job->AddLoop(loop);
        return loop;
    }
    // Drives the page loop alone, without the job's other loops or the handler. The page is read
    // from the job, since that is where First and Next leave it, and the limit of 100 catches a
    // loop that never ends.
    std::vector<int16_t> Walk(CPageLoop* loop) {
        std::vector<int16_t> pages;
        for (bool on = loop->First(0); on && pages.size() < 100; on = loop->Next(0))
            pages.push_back(job->CurPageNumber());
        return pages;
    }
    std::vector<std::string> events;
};

TEST_F(PrintLoopsTest, PagesGoByParityAndOrder) {
    // The parity filters the range from whichever end the order starts: 1 to 5 odd in reverse
    // starts at 5, 2 to 5 odd skips to 3. A range can be valid and still print nothing, as page 2
    // alone among odd pages, and 3 to 1 is empty in itself.
    const struct {
        int16_t first, last;
        bool reverse;
        int32_t parity;
        std::vector<int16_t> pages;
    } cases[] = {
        {1, 5, true, kParityOdd, {5, 3, 1}}, {2, 5, false, kParityOdd, {3, 5}},
        {2, 2, false, kParityOdd, {}},       {1, 4, false, kParityEven, {2, 4}},
        {1, 4, true, kParityEven, {4, 2}},   {2, 4, false, kParityAll, {2, 3, 4}},
        {3, 1, false, kParityAll, {}},
    };
    for (const auto& c : cases) {
        CPageLoop* loop = MakeSidesJob(c.first, c.last);
        loop->SetReverse(c.reverse);
        loop->SetParity(c.parity);
        EXPECT_EQ(Walk(loop), c.pages) << c.first << ".." << c.last << " parity " << c.parity;
    }
}

TEST_F(PrintLoopsTest, ThePageCountMultipliesAndReverseIsRefusedOnBothSides) {
    CPageLoop* loop = MakeSidesJob(2, 5);
    const struct {
        int32_t given; // below 0: none yet
        int32_t count;
    } cases[] = {{-1, 4}, {3, 12}, {0, 0}};
    for (const auto& c : cases) {
        TValue value;
        // The value goes in as the count so far and comes out multiplied by the pages of this
        // loop. Pages 2 to 5 are 4: nothing given answers 4, 3 becomes 12, and 0 stays 0 rather
        // than counting as nothing given.
        if (c.given >= 0) value.Set(kTypeInt32, static_cast<uint32_t>(c.given));
        EXPECT_EQ(loop->GetProperty(kPropPageCount, &value, nullptr, false), 0);
        EXPECT_EQ(value.GetInt32(), c.count) << c.given;
    }
    TValue yes(kTypeBoolean, 1u);
    EXPECT_EQ(loop->SetProperty(kElemReverseOrder, &yes, nullptr), kStatusFlagChanged);
    EXPECT_EQ(loop->SetProperty(kElemReverseOrder, &yes, nullptr), 0) << "unchanged";
    // From here the order of the pages belongs to the two passes: a change is refused with a
    // status, and the getter answers false although true was set just before.
    Set(kPropBothSides, kTypeBoolean, 1);
    TValue no(kTypeBoolean, 0u);
    EXPECT_EQ(loop->SetProperty(kElemReverseOrder, &no, nullptr), kStatusPrintReadOnly);
    TValue answer;
    EXPECT_EQ(loop->GetProperty(kElemReverseOrder, &answer, nullptr, false),
              kStatusCannotChangeNow);
    EXPECT_FALSE(answer.GetBoolean());
    // An empty bound is no bound.
    TValue empty;
    EXPECT_EQ(loop->SetProperty(kElemFirstPage, &empty, nullptr), kStatusFlagChanged);
    EXPECT_EQ(loop->FirstPage(), kPageNotGivenFirst);
    EXPECT_EQ(loop->GetProperty(kElemFirstPage, &answer, nullptr, false), kStatusRefused);
}

TEST_F(PrintLoopsTest, BothSidesPrintOddPagesTurnAndEvenPagesWithBlanks) {
    // Both passes must feed the same sheets, so a side without a page is fed as a blank. Pages 2
    // to 5 lie on sheets 1/2, 3/4 and 5/6: the first pass gives blank, 3, 5, the second 2, 4,
    // blank. Pages 1 to 3 with the second pass reversed start it with the blank for 4, then 2.
    const struct {
        int16_t first, last;
        uint32_t order;
        bool landscape;
        std::vector<std::string> events;
    } cases[] = {
        {1, 4, kOrderFrontFront, false, {"1", "3", "end", "turn 1", "begin", "2", "4"}},
        {2,
         5,
         kOrderFrontFront,
         false,
         {"blank", "3", "5", "end", "turn 1", "begin", "2", "4", "blank"}},
        {1, 4, kOrderBackBack, true, {"3", "1", "end", "turn 8", "begin", "4", "2"}},
        {1, 3, kOrderFrontBack, false, {"1", "3", "end", "turn 3", "begin", "blank", "2"}},
    };
    for (const auto& c : cases) {
        CPageLoop* pages = MakeSidesJob(c.first, c.last);
        job->SetOrientation(c.landscape);
        TSafeObjPtr sides(new CNotingFrontBack(job, &events));
        auto* loop = static_cast<CFrontBackLoop*>(sides.Get());
        loop->SetOrder(c.order);
        job->AddLoop(loop);
        job->SortLoops(0);
        ASSERT_EQ(job->Loops().front(), loop) << "the passes enclose the pages";
        // The vector belongs to the fixture and still holds the run of the previous case.
        events.clear();
        job->DoPrint(0);
        EXPECT_EQ(events, c.events) << c.first << ".." << c.last;
        EXPECT_FALSE(pages->Inactive());
    }
    // Three yes/no arguments give eight cases; these calls take the all-false and the all-true
    // one, and the runs above also meet number 3.
    EXPECT_EQ(CFrontBackLoop::TurnAlert(false, false, false), 1);
    EXPECT_EQ(CFrontBackLoop::TurnAlert(true, true, true), 8);
}

TEST_F(PrintLoopsTest, AnUnknownOrderIsRefused) {
    MakeSidesJob(1, 2);
    TSafeObjPtr sides(new CFrontBackLoop(job));
    auto* loop = static_cast<CFrontBackLoop*>(sides.Get());
    for (uint32_t order : {0u, 0x50724641u /* 'PrFA' */}) {
        EXPECT_EQ(ErrorOf([&] { loop->SetOrder(order); }), static_cast<int32_t>(0x8007D118));
    }
    TRecord settings(kRecordTypePrintSettings);
    TValue code(kTypeTag, kOrderBackFront);
    settings.SetElement(kElemFrontBackOrder, &code, true);
    EXPECT_FALSE(loop->Setup(0, &settings, 0));
    EXPECT_TRUE(loop->FirstReversed());
    EXPECT_FALSE(loop->SecondReversed());
    // Without an answer of the settings and without anybody to ask, the order is unknown.
    TRecord none(kRecordTypePrintSettings);
    EXPECT_EQ(ErrorOf([&] { loop->Setup(0, &none, 0); }), static_cast<int32_t>(0x8007D118));
}

// The question's window, answering with the button the test names.
class TOrderWindows final : public IAlertWindows {
public:
    TOrderWindows() : previous(SetAlertWindows(this)) {}
    ~TOrderWindows() { SetAlertWindows(previous); }
    TOrderWindows(const TOrderWindows&) = delete;
    TOrderWindows& operator=(const TOrderWindows&) = delete;
    void ShowHideProgress(bool) override {}
    void ShowCaution(uint32_t, CObject*, const CStr&, const CStr&, const CStr&, bool) override {}
    void ShowAlert(uint32_t, const CStr*, CObject*) override {}
    CObject* PoseModalWindow(uint32_t, CObject*) override { return nullptr; }
    int32_t AskUser(uint32_t templateId, CObject*, CObject* data) override {
        asked.push_back(templateId);
        hadData = data != nullptr;
        return answer;
    }
    int32_t answer = 0;
    bool hadData = false;
    std::vector<uint32_t> asked;

private:
    IAlertWindows* previous;
};

TEST_F(PrintLoopsTest, WithoutAnOrderInTheSettingsTheUserChoosesOneOfTheFour) {
    TempRef<CApplication> app(new CApplication);
    TOrderWindows windows;
    TSafeObjPtr sides(new CFrontBackLoop(nullptr));
    auto* loop = static_cast<CFrontBackLoop*>(sides.Get());
    const struct {
        int32_t answer;
        bool firstReversed, secondReversed;
    } choices[] = {
        {kAnswerFrontFront, false, false},
        {kAnswerFrontBack, false, true},
        {kAnswerBackFront, true, false},
        {kAnswerBackBack, true, true},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.answer);
        // The other order first, so that each choice shows.
        loop->SetOrder(c.firstReversed ? kOrderFrontFront : kOrderBackBack);
        windows.answer = c.answer;
        TRecord settings(kRecordTypePrintSettings);
        EXPECT_FALSE(loop->Setup(0, &settings, 0));
        EXPECT_EQ(loop->FirstReversed(), c.firstReversed);
        EXPECT_EQ(loop->SecondReversed(), c.secondReversed);
        TempRef<TValue> kept(settings.LookupElement(kElemFrontBackOrder));
        EXPECT_FALSE(kept) << "the answer is not written into the settings";
    }
    EXPECT_EQ(windows.asked, std::vector<uint32_t>(4, kAskFrontBackOrder));
    EXPECT_TRUE(windows.hadData) << "the window reads and writes the question's record";
    // Cancel cancels the print run; an answer that names no order is refused.
    windows.answer = kAnswerCancelOrder;
    bool cancelled = false;
    try {
        // Having no settings at all is treated like settings without the element: the user is
        // asked.
        loop->Setup(0, nullptr, 0);
    } catch (CException* e) {
        // The exception arrives as a pointer with a reference that the catcher has to give back,
        // so it is released after its class is read.
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    windows.answer = 7;
    EXPECT_EQ(ErrorOf([&] { loop->Setup(0, nullptr, 0); }), static_cast<int32_t>(0x8007D118));
    // An order of the settings asks nothing; later passes ask nothing either.
    TRecord settings(kRecordTypePrintSettings);
    TValue code(kTypeTag, kOrderFrontBack);
    settings.SetElement(kElemFrontBackOrder, &code, true);
    windows.asked.clear();
    loop->Setup(0, &settings, 0);
    // The answer is still 7, so a question asked here would throw. This pass has no settings
    // either; its number 1 is what keeps it silent.
    loop->Setup(0, nullptr, 1);
    EXPECT_TRUE(windows.asked.empty());
    // Goes past both ends of the range: 3 to 6 name orders, while -1 to 2, 7 and 8 answer 0.
    for (int32_t answer = -1; answer <= 8; ++answer)
        EXPECT_EQ(CFrontBackLoop::OrderOfAnswer(answer) != 0, answer >= 3 && answer <= 6) << answer;
}

TEST_F(PrintLoopsTest, CopiesRepeatTheRunOrEachPage) {
    // Collated copies lie outside the pages, so the run 1, 2 comes three times; uncollated copies
    // lie inside, so each page is repeated before the next.
    const struct {
        int16_t last;
        int32_t copies;
        bool collated;
        std::vector<std::string> events;
    } cases[] = {
        {1, 1, false, {"1"}},
        {2, 3, true, {"1", "2", "1", "2", "1", "2"}},
        {2, 3, false, {"1", "1", "1", "2", "2", "2"}},
    };
    for (const auto& c : cases) {
        MakeSidesJob(1, c.last);
        TSafeObjPtr copies(new CCopyLoop(job, c.copies, c.collated));
        job->AddLoop(static_cast<CPrintLoop*>(copies.Get()));
        job->SortLoops(0);
        events.clear();
        job->DoPrint(0);
        EXPECT_EQ(events, c.events) << c.copies << (c.collated ? " collated" : "");
        EXPECT_EQ(static_cast<CPrintLoop*>(copies.Get())->Counter(), c.copies);
    }
}

TEST_F(PrintLoopsTest, TheLoopsSortLikeAnOdometer) {
    MakeSidesJob(1, 1);
    TSafeObjPtr uncollated(new CCopyLoop(job, 2, false));
    TSafeObjPtr marks(new CCutmarksLoop(job));
    TSafeObjPtr sides(new CFrontBackLoop(job));
    TSafeObjPtr collated(new CCopyLoop(job, 2, true));
    // They are added in an order other than the sorted one, so the result rests on SortLoops. The
    // smallest order ends up outermost and changes slowest, the largest innermost.
    for (auto* held : {&uncollated, &marks, &sides, &collated})
        job->AddLoop(static_cast<CPrintLoop*>(held->Get()));
    job->SortLoops(0);
    std::vector<int16_t> orders;
    for (CPrintLoop* loop : job->Loops())
        orders.push_back(loop->SortOrder());
    EXPECT_EQ(orders, (std::vector<int16_t>{-2000, -1000, 0, 1, 900}));
}

// A focus that keeps every shape drawn, each part of a group on its own; with `postScript` it
// answers the PostScript writer's interface.
class TShapeRecordingFocus : public TRecordingFocus {
public:
    explicit TShapeRecordingFocus(bool postScript)
        : TRecordingFocus(TRect(0, 0, 2000 * kPt, 2000 * kPt)), postScript(postScript) {}
    // For the PostScript interface the answer depends on the flag alone and never reaches the base
    // class, which lets the same drawing code be run both ways. A found interface is returned with
    // a reference added, which the caller has to release.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_IPSFocus) {
            if (!postScript) return nullptr;
            AddRef();
            return static_cast<IFocus*>(this);
        }
        return TRecordingFocus::AcquireInterface(iid);
    }
    int32_t DrawShape(RShape shape) override {
        // A group is taken apart here and kept in groups only, so the counts over shapes leave its
        // parts out. The parts are numbered from 1.
        if (shape.Type() == kShapePicture) {
            const int32_t n = shape.PictureCount();
            std::vector<TShapeData*> parts(static_cast<size_t>(n));
            shape.GetPictureParts(1, n, parts.data());
            std::vector<RShape> group;
            for (TShapeData* part : parts)
                group.emplace_back(part);
            groups.push_back(group);
            return 0;
        }
        shapes.push_back(shape);
        return 0;
    }
    bool postScript;
    std::vector<RShape> shapes;
    std::vector<std::vector<RShape>> groups;
};

TEST_F(PrintLoopsTest, CutMarksFrameThePageInRegistrationInk) {
    TEnglishProgramResources resources;
    MakeSidesJob(1, 1);
    job->Prepare(0);
    Set(kPropCutmarks, kTypeBoolean, 1);
    auto* marks = static_cast<CCutmarksLoop*>(job->FindLoop(kCCutmarksLoopClassTag));
    ASSERT_NE(marks, nullptr);
    // Starts from a rectangle that is not zero, so that the check sees margins added to each edge,
    // not a fixed size written over it.
    TRect adorn(1, 2, 3, 4);
    marks->AdornSize(0, &adorn);
    EXPECT_EQ(adorn, TRect(1 - 28 * kPt, 2 - 28 * kPt, 3 + 28 * kPt, 4 + 28 * kPt));
    job->SetCurPageNumber(7);
    static_cast<CSidesJob*>(job)->SetClientPage(TPoint(500 * kPt, 700 * kPt));
    const TRect trim = marks->TrimRect();
    EXPECT_EQ(trim, TRect(0, 0, 500 * kPt, 700 * kPt)) << "without user margins";
    for (bool postScript : {false, true}) {
        text_test::TRegisteredFakeFonts fonts;
        fonts.fonts->substituteMissing = true;
        TSafeObjPtr held(new TShapeRecordingFocus(postScript));
        auto* focus = static_cast<TShapeRecordingFocus*>(held.Get());
        marks->AdornPage(kAdornPageOpened, focus);
        EXPECT_TRUE(focus->shapes.empty()) << "nothing before the contents";
        marks->AdornPage(kAdornPageDrawn, focus);
        // Eight corner lines, 0.25 point wide, from 28 to 6 points out.
        std::vector<TLine> corners;
        const RShape* label = nullptr;
        for (const RShape& shape : focus->shapes) {
            if (shape.Type() == kShapeText) {
                label = &shape;
                continue;
            }
            ASSERT_EQ(shape.Type(), kShapeLine);
            TLine line;
            shape.GetLine(&line);
            corners.push_back(line);
            EXPECT_EQ(shape.GetStyle().LineWidth(), kCutmarkLineWidth);
            EXPECT_TRUE(shape.GetInk().IsRegistration());
        }
        ASSERT_EQ(corners.size(), 8u);
        // The page is 500 by 700 points. The first line stands over the left edge, from y -28 to
        // -6; the eighth lies level with the bottom edge on the right, from x 528 to 506. Both run
        // towards the page and stop 6 points short of it.
        EXPECT_EQ(corners[0].x0, trim.left);
        EXPECT_EQ(corners[0].y0, trim.top - 28 * kPt);
        EXPECT_EQ(corners[0].y1, trim.top - 6 * kPt);
        EXPECT_EQ(corners[7].x0, trim.right + 28 * kPt);
        EXPECT_EQ(corners[7].x1, trim.right + 6 * kPt);
        EXPECT_EQ(corners[7].y0, trim.bottom);
        // Four targets 17 points out, each of six parts, the last two cutting a white cross.
        ASSERT_EQ(focus->groups.size(), 4u);
        // Top, left, bottom, right: (250, -17), (-17, 350), (250, 717) and (517, 350) in points.
        // 17 is midway between the 6 and 28 points of the corner lines, and the 22 point line
        // across a target is as long as that span.
        const TPoint centres[] = {
            {(trim.left + trim.right) / 2, trim.top - 17 * kPt},
            {trim.left - 17 * kPt, (trim.top + trim.bottom) / 2},
            {(trim.left + trim.right) / 2, trim.bottom + 17 * kPt},
            {trim.right + 17 * kPt, (trim.top + trim.bottom) / 2},
        };
        for (size_t i = 0; i < 4; ++i) {
            const std::vector<RShape>& target = focus->groups[i];
            ASSERT_EQ(target.size(), 6u);
            TRect ring;
            target[2].GetRectangle(&ring);
            EXPECT_EQ(target[2].Type(), kShapeOval);
            TArc arc{};
            (void)arc;
            TLine across;
            target[1].GetLine(&across);
            EXPECT_EQ(across.y0, centres[i].y);
            EXPECT_EQ(across.x1 - across.x0, 22 * kPt);
            EXPECT_EQ((across.x0 + across.x1) / 2, centres[i].x);
            // The white cross is in registration ink too, at tint 0, so the ink cannot tell it
            // from the other parts; the tint does.
            for (size_t k = 0; k < target.size(); ++k)
                EXPECT_TRUE(target[k].GetInk().IsRegistration()) << "part " << k;
            EXPECT_EQ(target[4].GetInk().Tint(), 0) << "the white cross";
            EXPECT_NE(target[3].GetInk().Tint(), 0);
        }
        // The page number, in Courier at 9 points on PostScript, style 6 elsewhere.
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->GetInk().IsRegistration());
        RStyle style = label->GetStyle();
        RStyle fallback = RStyle::PrintableDefStyle(kCutmarkFallbackStyle);
        // Without PostScript the style comes ready-made, so no font may be looked up; with it, the
        // first font the fake substitutes must be the one asked for by name.
        if (postScript) {
            EXPECT_EQ(style.GetSize(), kCutmarkFontSize);
            EXPECT_GT(fonts.fonts->lookups, 0);
            ASSERT_FALSE(fonts.fonts->standIns.empty());
            EXPECT_EQ(fonts.fonts->standIns.front()->family, u"Courier");
        } else {
            EXPECT_EQ(fonts.fonts->lookups, 0);
            EXPECT_EQ(style.GetSize(), fallback.GetSize());
        }
        const auto* text = label->GetText();
        ASSERT_NE(text, nullptr);
    }
}

// The separation's marks beside the page: a tint bar of the registration ink on the right, a
// colour bar of the process colours on the left, both 11 points out and from a quarter of the
// way down, and the plate's name above the page, three quarters across; a page too low for the
// bars gets the name only.
TEST_F(PrintLoopsTest, SeparationsMarkEachPlateWithItsBarsAndName) {
    TEnglishProgramResources resources;
    MakeSidesJob(1, 1);
    job->Prepare(0);
    // The loop is not added to the job. First is called by hand before the marks are drawn because
    // it chooses the plate whose name they show, here Cyan.
    TSafeObjPtr held(new CSpotSepLoop(job));
    auto* plates = static_cast<CSpotSepLoop*>(held.Get());
    ASSERT_TRUE(plates->First(0));
    // For 240, half the height is 120, just the ten squares of 12 points; d comes to (120 - 120) /
    // 2 = 0 and both bars are left out.
    for (const int32_t height : {700, 240}) {
        SCOPED_TRACE(height);
        static_cast<CSidesJob*>(job)->SetClientPage(TPoint(500 * kPt, height * kPt));
        text_test::TRegisteredFakeFonts fonts;
        fonts.fonts->substituteMissing = true;
        TSafeObjPtr focusHeld(new TShapeRecordingFocus(true));
        auto* focus = static_cast<TShapeRecordingFocus*>(focusHeld.Get());
        plates->AdornPage(kAdornPageOpened, focus);
        EXPECT_TRUE(focus->shapes.empty()) << "nothing before the contents";
        plates->AdornPage(kAdornPageDrawn, focus);
        std::vector<const RShape*> tints, colours;
        const RShape* label = nullptr;
        for (const RShape& shape : focus->shapes) {
            if (shape.Type() == kShapeText) {
                label = &shape;
                continue;
            }
            ASSERT_EQ(shape.Type(), kShapeRect);
            if (shape.GetFill() != kFillPaint) {
                EXPECT_TRUE(shape.GetInk().IsRegistration()) << "the squares' outlines";
                continue;
            }
            TRect box;
            shape.GetRectangle(&box);
            (box.left > 250 * kPt ? tints : colours).push_back(&shape);
        }
        const size_t bars = height > 240 ? 1 : 0;
        ASSERT_EQ(tints.size(), 10 * bars);
        ASSERT_EQ(colours.size(), 8 * bars);
        // The bars start d = (height / 2 - 120) / 2 points down: 115 for 700 points.
        for (size_t k = 0; k < tints.size(); ++k) {
            TRect box;
            tints[k]->GetRectangle(&box);
            // The squares are 12 points wide and high and begin 11 points beyond the right edge at
            // 500. The tenth, k = 9, runs from 115 + 108 = 223 down to 235.
            EXPECT_EQ(box, TRect(511 * kPt, (115 + 12 * int32_t(k)) * kPt, 523 * kPt,
                                 (127 + 12 * int32_t(k)) * kPt))
                << k;
            EXPECT_TRUE(tints[k]->GetInk().IsRegistration());
            // The tint rises in tenths of 0x10000, divided as whole numbers: 6553 for the first
            // square, 32768 for the fifth and 65536, the full ink, for the tenth.
            EXPECT_EQ(tints[k]->GetInk().Tint(), int32_t(0x10000 * (k + 1) / 10)) << k;
        }
        // The rows are the single inks, the pairs, the three together, then black alone. A 1
        // stands for a full component, 0xFFFF.
        const uint16_t cmyk[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 0},
                                     {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}};
        for (size_t k = 0; k < colours.size(); ++k) {
            TRect box;
            colours[k]->GetRectangle(&box);
            // The left bar mirrors the right one: 11 points of gap and 12 of width put its left
            // edge at -23.
            EXPECT_EQ(box.left, -23 * kPt) << k;
            TDirectColor colour;
            colours[k]->GetInk().GetColor(&colour);
            EXPECT_EQ(colour.kind, kColorCMYK) << k;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(colour.components[i], cmyk[k][i] ? 0xFFFF : 0) << k << " " << i;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->GetInk().IsRegistration());
        // The text is converted in a copy, since label points to a const shape of the focus. The
        // length counts bytes, so it is halved for the 16-bit units: 20 bytes for the ten
        // characters of the name.
        RShape name(*label);
        name.ConvertToUnicode();
        const TTextRecord* text = name.GetText();
        ASSERT_NE(text, nullptr);
        const std::u16string said(reinterpret_cast<const char16_t*>(text->characters),
                                  size_t(text->length) / 2);
        EXPECT_EQ(said, u"Plate Cyan");
        // Centred three quarters across: it starts at 375 points less half its width.
        EXPECT_LE(text->anchor.x, 375 * kPt);
        // The anchor is where the text starts; above 300 points means that half the name is
        // narrower than 75 points.
        EXPECT_GT(text->anchor.x, 300 * kPt);
    }
}

} // namespace
