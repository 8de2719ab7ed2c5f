// The slide show: where a page stands on the screen, how long it stays, the keys of the show,
// the controller's walk over the pages (stepping, looping, the requests of the functions, the
// ends), the calculation functions' values and what they post, the settings command's stored
// settings, and the prepare thread ending cleanly when the show is left early.
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/interface_impl.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"
#include "extensions/Pagereel/placement.h"
#include "extensions/Pagereel/pr_function_group.h"
#include "extensions/Pagereel/prepare_thread.h"
#include "extensions/Pagereel/present_app_behavior.h"
#include "extensions/Pagereel/present_modal_cmd.h"
#include "extensions/Pagereel/present_window.h"
#include "extensions/Pagereel/show_codes.h"
#include "core/kernel/application_hooks.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/point_to_pixel.h"
#include "host/kernel/tick_count.h"
#include "layout/tests/layout_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Pagereel/settings_dialog.h"
#include "extensions/tests/module_window_fixture.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Pagereel;

// One in 16.16 fixed point, so 800 * kOne is 800 whole units. Whole numbers up to 32767 fit an
// int32_t in this form, which bounds the sizes the cases can use.
constexpr int32_t kOne = 0x10000;

// ---- Placement and page time ----

struct TPlaceCase {
    const char* what;
    // The modes decide which of the settings count: the scale mode picks how the scale is found,
    // the position mode whether the offset is centred, zero or the user's.
    uint32_t scaleMode;
    uint32_t positionMode;
    int32_t pageWidth, pageHeight;
    // Scale x, scale y, offset x, offset y, in fixed point. A scale of kOne / 2 halves the page;
    // the offsets are in screen pixels.
    TPlacement expected;
};

// Fitting takes the smaller of the two ratios. For 1600 x 600 on 800 x 600 they are 0.5 and 1, so
// the page becomes 800 x 300 and centring leaves (600 - 300) / 2 = 150 above it. The tall page of
// 300 x 1200 becomes 150 x 600, with (800 - 150) / 2 = 325 at its left.
TEST(SlideShowPlacement, ModesGiveScaleAndOffset) {
    // A screen of 800 x 600 pixels; the user scale 2 x 3 and offset 7, 9 where the modes ask.
    const TPlaceCase cases[] = {
        {"fit: twice as wide, as high",
         kScaleFit,
         kPlaceCentre,
         1600 * kOne,
         600 * kOne,
         {kOne / 2, kOne / 2, 0, 150 * kOne}},
        {"fill stretches",
         kScaleFill,
         kPlaceCentre,
         400 * kOne,
         200 * kOne,
         {2 * kOne, 3 * kOne, 0, 0}},
        {"natural size at the top left",
         kScaleNatural,
         kPlaceTopLeft,
         100 * kOne,
         100 * kOne,
         {kOne, kOne, 0, 0}},
        {"natural size centred",
         kScaleNatural,
         kPlaceCentre,
         100 * kOne,
         100 * kOne,
         {kOne, kOne, 350 * kOne, 250 * kOne}},
        {"user scale, user offset",
         kScaleUser,
         kPlaceUser,
         100 * kOne,
         100 * kOne,
         {2 * kOne, 3 * kOne, 7 * kOne, 9 * kOne}},
        {"fit: a tall page",
         kScaleFit,
         kPlaceCentre,
         300 * kOne,
         1200 * kOne,
         {kOne / 2, kOne / 2, 325 * kOne, 0}},
    };
    for (const auto& c : cases) {
        TPlacementSettings s;
        s.screenWidth = 800 * kOne;
        s.screenHeight = 600 * kOne;
        s.scaleMode = c.scaleMode;
        s.positionMode = c.positionMode;
        // The user scale and offset are set in each case, also where the modes do not ask for
        // them. Natural size at the top left must still give 1 x 1 at 0, 0.
        s.scaleX = 2 * kOne;
        s.scaleY = 3 * kOne;
        s.offsetX = 7 * kOne;
        s.offsetY = 9 * kOne;
        const TPlacement p = PlacePage(s, c.pageWidth, c.pageHeight);
        // The four parts are compared exactly, without a tolerance, since the results are integers
        // in fixed point.
        EXPECT_EQ(p.scaleX, c.expected.scaleX) << c.what;
        EXPECT_EQ(p.scaleY, c.expected.scaleY) << c.what;
        EXPECT_EQ(p.offsetX, c.expected.offsetX) << c.what;
        EXPECT_EQ(p.offsetY, c.expected.offsetY) << c.what;
    }
}

// The results are raw fixed-point integers: 65536 / 3 is 21845.33 and gives 21845, while 131072 /
// 3 is 43690.67 and gives 43691. The sign is carried through, so a negative quotient has the same
// size as its positive twin.
TEST(SlideShowPlacement, FixedArithmeticRoundsToTheNearest) {
    EXPECT_EQ(FixDiv(kOne, 3 * kOne), 21845);       // 0.33333 down
    EXPECT_EQ(FixDiv(2 * kOne, 3 * kOne), 43691);   // 0.66667 up
    EXPECT_EQ(FixDiv(-2 * kOne, 3 * kOne), -43691); // halves and more go away from zero
    EXPECT_EQ(FixDiv(2 * kOne, -3 * kOne), -43691);
    // A zero divisor gives the raw value -1, not a trap or an exception. Callers that divide by a
    // page's size get a number back even for an empty page.
    EXPECT_EQ(FixDiv(kOne, 0), -1);
    EXPECT_EQ(FixMul(3 * kOne, kOne / 2), 3 * kOne / 2);
    EXPECT_EQ(FixOfDouble(0.5), kOne / 2);
}

// A page time is kept twice, as whole seconds and as a fraction. The fraction is used where it
// agrees with the whole number: 3 with 3.25 gives 3.25, but 3 with 4.0 gives 3. A whole 1 also
// goes with a time under a second, so 1 with 0.5 gives 0.5.
TEST(SlideShowPlacement, PageSecondsFollowTheWholeAndTheFraction) {
    struct {
        uint32_t type;
        uint32_t whole;
        // When false, PageSeconds gets a null fraction and has to manage with the whole number
        // alone, as in the case of 2 seconds.
        bool withFraction;
        double fraction;
        double seconds;
    } const cases[] = {
        {kTypeUInt32, 1, true, 0.5, 0.5},   {kTypeUInt32, 1, true, 2.0, 1.0},
        {kTypeUInt32, 3, true, 3.25, 3.25}, {kTypeUInt32, 3, true, 4.0, 3.0},
        {kTypeInt32, 2, false, 0, 2.0},     {kTypeUInt32, 0, true, 0.0, 0.0},
        {kTypeBoolean, 1, false, 0, 0.0}, // no whole-number type: no timer
    };
    for (const auto& c : cases) {
        TValue whole(c.type, c.whole);
        // The double is passed by its address and its size in bytes, and the size parameter is an
        // int16_t, hence the cast.
        TValue fraction(kTypeDouble, &c.fraction, static_cast<int16_t>(sizeof c.fraction), false);
        EXPECT_DOUBLE_EQ(PageSeconds(&whole, c.withFraction ? &fraction : nullptr), c.seconds)
            << c.whole << " " << c.fraction;
    }
}

// ---- What the show posts ----

struct TPosted {
    // The tag tells which message was posted. The tests compare lists of tags, so both the number
    // of posts and their order are checked.
    uint32_t tag;
    int32_t page; // the page of a set message, 0 for others
    bool stay;
    // Zero when the message has no delay element, so a missing delay and a delay of zero look the
    // same here.
    double delay;
};
// The list of the recorder now in scope, null outside one. The poster is a plain function pointer
// with no context argument, so RecordPost finds its list through this variable.
std::vector<TPosted>* gPosted = nullptr;

// Stands in for the function that posts the show's messages: it copies what the tests look at into
// gPosted and sends nothing on. So a posted move or end has no effect on a running show until a
// test sends the message itself. It uses gPosted without a check and must run only while a
// TPostRecorder lives.
void RecordPost(TMessage* message, uint16_t) {
    TPosted posted{message->MessageTag(), 0, false, 0};
    if (TempRef<TValue> value(message->LookupParameter(kElemNewValue)); value)
        posted.page = value->GetIndex();
    // A start message carries its page in an element of its own, while a set message has it as the
    // new value. Both end up in the same field, so the tests read the page in one way.
    if (TempRef<TValue> page(message->LookupParameter(kElemStartPage)); page)
        posted.page = page->GetIndex();
    if (TempRef<TValue> stay(message->LookupParameter(kElemStay)); stay)
        posted.stay = stay->GetBoolean();
    if (TempRef<TValue> delay(message->LookupParameter(kElemDelay)); delay)
        posted.delay = delay->GetDouble();
    gPosted->push_back(posted);
}

// The posted messages are recorded while the scope lasts.
class TPostRecorder {
public:
    // The list is in place before the poster is exchanged, so a post finds it from the first
    // moment. Recorders must not be nested: the end of an inner one sets gPosted to null while the
    // outer one's RecordPost is back in use.
    TPostRecorder() {
        gPosted = &posted;
        before = SetShowPoster(&RecordPost);
    }
    // Undone in the reverse order: the former poster returns first, and only then does the list go
    // away.
    ~TPostRecorder() {
        SetShowPoster(before);
        gPosted = nullptr;
    }
    std::vector<TPosted> posted;

private:
    // The poster found at the start, given back at the end, so that one test's recording does not
    // reach into the next.
    TShowPoster before;
};

// Digits are gathered until there are as many as the page count has: one for 9 pages, two for 25,
// three for 120. Then the number is posted as a set message. It is not checked against the page
// count here, so 3 and 0 in 25 pages ask for page 30; leading zeros count as digits, so 0 and 7 in
// 10 pages give 7.
TEST(SlideShowKeys, KeysPostPageMovesEndsAndTypedPages) {
    struct {
        const char* what;
        int32_t pageCount;
        // Key codes in the order they are pressed; for digits and letters these are their ASCII
        // characters.
        std::vector<uint16_t> keys;
        std::vector<uint32_t> tags;
        int32_t page; // of the last set message
    } const cases[] = {
        {"right, down, tab, space",
         9,
         {39, 40, 9, 32},
         {kMsgNextPage, kMsgNextPage, kMsgNextPage, kMsgNextPage},
         0},
        {"left, up, backspace",
         9,
         {37, 38, 8},
         {kMsgPreviousPage, kMsgPreviousPage, kMsgPreviousPage},
         0},
        {"return, escape, delete, cancel",
         9,
         {13, 27, 46, 4096},
         {kMsgEndShow, kMsgEndShow, kMsgEndShow, kMsgEndShow},
         0},
        {"one digit of nine pages", 9, {'7'}, {kMsgSetData}, 7},
        {"3 waits in 25 pages, 0 asks for 30", 25, {'3', '0'}, {kMsgSetData}, 30},
        {"0 then 7 in 10 pages", 10, {'0', '7'}, {kMsgSetData}, 7},
        {"a move ends a typed number", 25, {'3', 39, '4', '1'}, {kMsgNextPage, kMsgSetData}, 41},
        {"another key ends it too", 25, {'3', 'A', '2', '2'}, {kMsgSetData}, 22},
        {"three digits of 120 pages", 120, {'1', '0', '5'}, {kMsgSetData}, 105},
    };
    TTestApplication application; // the object whose property the typed page sets
    for (const auto& c : cases) {
        TPostRecorder recorder;
        TempRef<CPresentSelection> selection;
        // A new selection for each case, so that digits typed in one case are not carried into the
        // next.
        selection.Attach(new CPresentSelection(nullptr, nullptr));
        for (uint16_t key : c.keys)
            selection->TakeKey(key, c.pageCount);
        std::vector<uint32_t> tags;
        for (const auto& p : recorder.posted)
            tags.push_back(p.tag);
        EXPECT_EQ(tags, c.tags) << c.what;
        // Cases with page 0 expect no set message, so there is no page to compare.
        if (c.page) {
            ASSERT_FALSE(recorder.posted.empty()) << c.what;
            EXPECT_EQ(recorder.posted.back().page, c.page) << c.what;
        }
    }
    // TakeKey's answer says whether the key was used, not whether something was posted. The 3 is
    // taken although it only waits for a second digit, and DigitCount shows it being held. No
    // recorder is in scope here, since neither key leads to a post.
    TempRef<CPresentSelection> selection;
    selection.Attach(new CPresentSelection(nullptr, nullptr));
    EXPECT_FALSE(selection->TakeKey('A', 9)) << "other keys are not taken";
    EXPECT_TRUE(selection->TakeKey('3', 25));
    EXPECT_EQ(selection->DigitCount(), 1);
}

// With kMouseBack the screen is split at half its width, 800 / 2 = 400: x = 399 goes back and x =
// 400 goes on, so the middle belongs to the right half.
TEST(SlideShowClicks, ClicksGoOnOrBackByTheMouseMode) {
    TTestApplication application;
    const TRect screen(0, 0, 800 * kOne, 600 * kOne);
    struct {
        const char* what;
        uint32_t mode;
        int32_t button;
        uint8_t clicks;
        int32_t x;
        // What HandleMouseDown returns. A double click is taken (1) but posts nothing, so its
        // second click does not skip a page; another button is left to others (0).
        int32_t taken;
        std::vector<uint32_t> tags;
    } const cases[] = {
        {"any click goes on", kMouseOnward, 0x11, 1, 10, 1, {kMsgNextPage}},
        {"a double click moves nothing", kMouseOnward, 0x11, 2, 10, 1, {}},
        {"another button is not taken", kMouseOnward, 0x12, 1, 10, 0, {}},
        {"the left half goes back", kMouseBack, 0x11, 1, 399, 1, {kMsgPreviousPage}},
        {"half the width goes on", kMouseBack, 0x11, 1, 400, 1, {kMsgNextPage}},
    };
    for (const auto& c : cases) {
        TPostRecorder recorder;
        TempRef<CPresentWindow> window;
        // The window is made without a controller. A click only posts a message, so the window can
        // be tested without a show.
        window.Attach(new CPresentWindow(nullptr, screen, c.mode));
        const TPoint where(c.x * kOne, 300 * kOne);
        EXPECT_EQ(window->HandleMouseDown(c.button, where, 0, c.clicks, 0, 0, nullptr, nullptr),
                  c.taken)
            << c.what;
        std::vector<uint32_t> tags;
        for (const auto& p : recorder.posted)
            tags.push_back(p.tag);
        EXPECT_EQ(tags, c.tags) << c.what;
        if (!recorder.posted.empty() && recorder.posted[0].tag == kMsgPreviousPage) {
            // With stay set, going back from the first page answers kStatusNoSuchPage and leaves
            // the show running. Without it, a step beyond the pages ends the show.
            EXPECT_TRUE(recorder.posted[0].stay) << "going back never ends the show";
        }
    }
}

// ---- The controller over a layout ----

class SlideShowTest : public LayoutTest {
protected:
    // The screen is set to 800 x 600 before the controller is made, so the tests get the same
    // sizes whatever display they run on, or with none.
    void SetUp() override {
        LayoutTest::SetUp();
        const TRect screen(0, 0, 800 * kOne, 600 * kOne);
        SetScreenWithoutDesktop(&screen);
        controller = new CPresentAppBehavior;
    }
    // The controller goes first, while the layout and the document it may still refer to exist.
    // The interpreter's stacks are closed before the layout fixture takes its objects down.
    void TearDown() override {
        controller->Release();
        SetScreenWithoutDesktop(nullptr);
        CInterpreter::CloseStacks();
        LayoutTest::TearDown();
    }
    // Looping is a property of the document, so it stays set for later shows of the same test
    // until it is changed again.
    void SetLoop(bool on) {
        TValue loop(kTypeBoolean, on ? 1 : 0);
        document->SetDocuProperty(kSetLoop, &loop);
    }
    // The message to the controller, as the application hands it on.
    int32_t Send(uint32_t tag, bool stay = false) {
        TempRef<TMessage> message(new TMessage(tag, nullptr));
        // Without stay the element is left out and not sent as false, so the controller's handling
        // of a missing element is what gets tested.
        if (stay) {
            TValue yes(kTypeBoolean, 1);
            message->SetElement(kElemStay, &yes, true);
        }
        return controller->Message(message.Get());
    }
    // The prepare thread (none runs without a loom) is done with the page it was given.
    void Prepared() {
        // Does by hand what the thread would do when a page is rendered. CurrentPage changes with
        // the move itself, but ShownPage follows only after this call. With nothing being
        // prepared, as after the end of a show, it does nothing, so tests may call it after any
        // step.
        if (controller->PreparingPage() != 0) controller->PagePrepared();
    }
    // The object of the shown-page property.
    TTestApplication application;
    // Holds one reference from SetUp, which TearDown releases.
    CPresentAppBehavior* controller = nullptr;
};

// Each step sends one message and checks its status and the page it leads to. kStatusFlagChanged
// means the page has changed, 0 that the message was handled without a change of page, and
// kStatusNoSuchPage that there was no page to go to and the show stayed where it was.
TEST_F(SlideShowTest, StepsFollowTheKeysTable) {
    Grow(layout, 4);
    struct TStep {
        uint32_t message;
        bool stay;
        int32_t status;
        int32_t current; // 0: the show has ended
    };
    struct {
        const char* what;
        bool loop;
        int32_t start;
        std::vector<TStep> steps;
    } const cases[] = {
        {"forward and back",
         false,
         1,
         {{kMsgNextPage, false, kStatusFlagChanged, 2},
          {kMsgNextPage, false, kStatusFlagChanged, 3},
          {kMsgPreviousPage, false, kStatusFlagChanged, 2},
          {kMsgShowAgain, false, 0, 2}}},
        {"past the end without stay ends the show", false, 4, {{kMsgNextPage, false, 0, 0}}},
        {"past the start with stay stays",
         false,
         1,
         {{kMsgPreviousPage, true, kStatusNoSuchPage, 1},
          {kMsgNextPage, false, kStatusFlagChanged, 2}}},
        {"looping wraps both ways",
         true,
         4,
         {{kMsgNextPage, false, kStatusFlagChanged, 1},
          {kMsgPreviousPage, false, kStatusFlagChanged, 4}}},
    };
    for (const auto& c : cases) {
        // Set in each case, since the document keeps the value from the case before.
        SetLoop(c.loop);
        ASSERT_EQ(controller->StartShow(layout, c.start, nullptr, nullptr, false), 0) << c.what;
        ASSERT_NE(controller->Window(), nullptr) << c.what;
        EXPECT_EQ(controller->PageCount(), 4);
        EXPECT_EQ(controller->CurrentPage(), c.start) << c.what;
        // The start page becomes the shown page only once it has been prepared, so this has to
        // come before ShownPage is checked.
        Prepared();
        EXPECT_EQ(controller->ShownPage(), c.start) << c.what;
        for (const auto& step : c.steps) {
            EXPECT_EQ(Send(step.message, step.stay), step.status) << c.what;
            EXPECT_EQ(controller->CurrentPage(), step.current) << c.what;
            Prepared();
            // After the step that ends the show there is no shown page to compare; the checks
            // after the loop cover that state.
            if (step.current) {
                EXPECT_EQ(controller->ShownPage(), step.current) << c.what;
            }
        }
        // The case that steps past the end has already ended its show, and Pages is null then. The
        // others are still running and must be ended before the next StartShow.
        if (controller->Pages()) controller->EndShow(0);
        EXPECT_EQ(controller->Pages(), nullptr) << c.what;
        EXPECT_EQ(controller->Window(), nullptr) << c.what;
        EXPECT_EQ(controller->CurrentPage(), 0) << c.what;
        EXPECT_EQ(controller->ShownPage(), 0) << c.what;
    }
}

TEST_F(SlideShowTest, ShowsAnswerWhetherTheyRun) {
    Grow(layout, 2);
    // Without a show, moves and ends answer with a status of their own and do not throw.
    EXPECT_EQ(Send(kMsgNextPage), kStatusNoShow);
    EXPECT_EQ(Send(kMsgEndShow), kStatusNoShow);
    EXPECT_EQ(controller->GoToPage(1, 0), kStatusNoShow);
    // The start message names the layout by its token.
    TempRef<TMessage> start(new TMessage(kMsgStartShow, nullptr));
    TToken token(layout, nullptr);
    // The message has no start page, so the show begins at page 1.
    start->SetElement(kElemToken, &token, true);
    EXPECT_EQ(controller->Message(start.Get()), 0);
    EXPECT_EQ(controller->CurrentPage(), 1);
    // A second start does not restart or replace the running show; it has to be ended first.
    EXPECT_EQ(controller->Message(start.Get()), kStatusShowRunning);
    // Pages count from 1, so both 3 and 0 lie outside a layout of two pages.
    EXPECT_EQ(controller->GoToPage(3, 0), kStatusNoSuchPage);
    EXPECT_EQ(controller->GoToPage(0, 0), kStatusNoSuchPage);
    EXPECT_EQ(Send(kMsgEndShow), 0);
    EXPECT_EQ(controller->Pages(), nullptr);
    // A start without anything to show.
    TempRef<TMessage> empty(new TMessage(kMsgStartShow, nullptr));
    // The token names the document and not a layout, which is refused even though the object
    // itself exists.
    TToken nothing(document, nullptr);
    empty->SetElement(kElemToken, &nothing, true);
    EXPECT_EQ(controller->Message(empty.Get()), kStatusNotAToken);
    // The menu's command names nothing; without a desktop no window is in front.
    TempRef<TMessage> fromMenu(new TMessage(kMsgStartShow, nullptr));
    EXPECT_EQ(controller->Message(fromMenu.Get()), kStatusNotAvailable);
}

// The menu asks whether Start Slide Show can be done along the road its message takes: the
// application's handler of the question, which the controller answers as it would the start,
// starting nothing. Slide Show Settings… is asked in the same way.
TEST_F(SlideShowTest, TheMenusQuestionIsAnsweredAsTheStartWouldBeAndStartsNothing) {
    // A question is the message's tag with kMsgQueryBit added, and it has its own entry in the
    // message registry. The test calls that entry directly, as the menu would reach it.
    Grow(layout, 2);
    TMsgHandler asked = TMsgReg::Lookup(kMsgStartShow | kMsgQueryBit);
    ASSERT_NE(asked, nullptr);
    // In front of no layout (the File Browser alone): not available.
    TempRef<TMessage> fromMenu(new TMessage(kMsgStartShow | kMsgQueryBit, nullptr));
    // The question gives the same status as the start does when nothing is named and no window is
    // in front.
    EXPECT_ERROR_STATUS(asked(fromMenu.Get(), fromMenu->MessageTag()), kStatusNotAvailable);
    // A layout to show: available, and still no show runs.
    TempRef<TMessage> named(new TMessage(kMsgStartShow | kMsgQueryBit, nullptr));
    TToken token(layout, nullptr);
    named->SetElement(kElemToken, &token, true);
    EXPECT_ERROR_STATUS(asked(named.Get(), named->MessageTag()), 0);
    // Status 0 means that the command is available. With the bit set the controller must stop
    // there, so neither the pages nor a window may exist afterwards.
    EXPECT_EQ(controller->Pages(), nullptr);
    EXPECT_EQ(controller->Window(), nullptr);
    // Slide Show Settings… is asked the same way: no document in front, no settings to show.
    TMsgHandler settings = TMsgReg::Lookup(kMsgShowSettings | kMsgQueryBit);
    ASSERT_NE(settings, nullptr);
    TempRef<TMessage> askSettings(new TMessage(kMsgShowSettings | kMsgQueryBit, nullptr));
    EXPECT_ERROR_STATUS(settings(askSettings.Get(), askSettings->MessageTag()),
                        kStatusNotAvailable);
}

TEST_F(SlideShowTest, RequestsLeadAndAreClearedByAMove) {
    Grow(layout, 5);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    Prepared();
    // From page 1 the step would lead to 2. The request for 4 also changes which page is rendered
    // ahead, so that the page is ready when the move comes.
    controller->SetNextPageRequest(4);
    EXPECT_EQ(controller->PreparingPage(), 4) << "the requested page is rendered ahead";
    controller->SetPreviousPageRequest(5);
    EXPECT_EQ(Send(kMsgNextPage), kStatusFlagChanged);
    EXPECT_EQ(controller->CurrentPage(), 4);
    // A move clears both requests, also the one it did not use. So the step back from page 4 leads
    // to 3 and not to the 5 asked for before.
    EXPECT_EQ(controller->NextPageRequest(), 0);
    EXPECT_EQ(controller->PreviousPageRequest(), 0);
    Prepared();
    EXPECT_EQ(Send(kMsgPreviousPage), kStatusFlagChanged);
    EXPECT_EQ(controller->CurrentPage(), 3) << "the cleared request no longer leads";
    // Going to the page that is shown only renews the page time.
    Prepared();
    const int32_t count = controller->ShownCount();
    // The status is 0 and not kStatusFlagChanged, and ShownCount stays the same: going to the
    // shown page is not counted as showing it once more.
    EXPECT_EQ(controller->GoToPage(3, 0), 0);
    EXPECT_EQ(controller->ShownCount(), count);
    controller->EndShow(0);
}

// Typed pages and the go-to function arrive as a general set message, so the controller has to
// look at the token: the object and the property must be those of the shown page. Any other
// property is answered with kStatusNotHandled, which leaves the message to others.
TEST_F(SlideShowTest, TheSetMessageMovesOnlyForTheShownPageProperty) {
    Grow(layout, 3);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    TempRef<TMessage> go(new TMessage(kMsgSetData, nullptr));
    TToken shown(ApplicationObject(), kPropShownPage, nullptr);
    go->SetElement(kElemToken, &shown, true);
    TValue page(kTypeIndex, 3);
    go->SetElement(kElemNewValue, &page, true);
    EXPECT_EQ(controller->Message(go.Get()), kStatusFlagChanged);
    EXPECT_EQ(controller->CurrentPage(), 3);
    TempRef<TMessage> other(new TMessage(kMsgSetData, nullptr));
    TToken elsewhere(ApplicationObject(), kPropShowTitle, nullptr);
    other->SetElement(kElemToken, &elsewhere, true);
    // The same value, 3, goes into both messages, so the token alone makes the difference.
    other->SetElement(kElemNewValue, &page, true);
    EXPECT_EQ(controller->Message(other.Get()), kStatusNotHandled);
    controller->EndShow(0);
}

// A show can name a component to open when it ends. A name that is not found must not raise an
// error, since the show is over and has to be cleaned up either way.
TEST_F(SlideShowTest, AnEndComponentIsOpenedOrMissedQuietly) {
    Grow(layout, 2);
    CPages* second = NewLayout(document);
    TValue name;
    // The second layout's own name is read back and used, so that one of the two end components
    // does exist in the document.
    ASSERT_GE(second->GetProperty(0x7D01A, &name, nullptr, false), 0);
    TempRef<CStr> secondName(name.AcquireStr());
    const CStr missing(u"No Such Part");
    // The cast gives both entries the type const CStr*, as a braced list in a range-for needs a
    // single element type.
    for (const CStr* end : {&missing, static_cast<const CStr*>(secondName.Get())}) {
        // A zoom of 2.0 to go with the end component, as a fixed-point value.
        TValue zoom(kTypeFixedValue, static_cast<uint32_t>(2 * kOne));
        ASSERT_EQ(controller->StartShow(layout, 1, end, &zoom, true), 0);
        // ErrorStatusOf turns a thrown status into a number, 0 if nothing was thrown.
        EXPECT_EQ(ErrorStatusOf([&] { controller->EndShow(0); }), 0) << end->ToUTF8();
        EXPECT_EQ(controller->Pages(), nullptr);
        EXPECT_EQ(controller->Window(), nullptr);
    }
    // A rendering failure's status is thrown once the show has ended.
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    // The pages are gone after the throw, so the clean-up comes before the error is raised and a
    // failed rendering does not leave a show running.
    EXPECT_EQ(ErrorStatusOf([&] { controller->EndShow(kStatusMissing); }), kStatusMissing);
    EXPECT_EQ(controller->Pages(), nullptr);
}

// With a show running, a quit is used up by ending the show, and the quit message is posted anew.
// When it comes round again no show is left, the controller answers kStatusNotHandled, and the
// application can quit.
TEST_F(SlideShowTest, AQuitEndsTheShowAndComesAgain) {
    Grow(layout, 2);
    // Catches the quit posted again, which would otherwise go on to the application.
    TPostRecorder recorder;
    EXPECT_EQ(Send(kMsgQuit), kStatusNotHandled) << "no show: the application quits";
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    // The question whether one can quit is left to the application, even while a show runs.
    EXPECT_EQ(Send(kMsgQuit | kMsgQueryBit), kStatusNotHandled);
    EXPECT_NE(controller->Pages(), nullptr) << "a query ends nothing";
    EXPECT_EQ(Send(kMsgQuit), 0);
    EXPECT_EQ(controller->Pages(), nullptr);
    ASSERT_EQ(recorder.posted.size(), 1u);
    EXPECT_EQ(recorder.posted[0].tag, kMsgQuit);
}

// ---- The page timer ----

// Timers that the test fires: the one-shot timers asked for, with their delays.
class XHeldTimers final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimerService>> {
public:
    // A timer that only remembers being stopped; intervals and fire times set on it are ignored,
    // since FireAfter decides when it fires.
    class XTimer final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimer>> {
    public:
        bool IsOneShot() override { return true; }
        void SetInterval(double) override {}
        void SetTolerance(double) override {}
        void SetFireTime(double) override {}
        void Invalidate() override { stopped = true; }
        // Set by Invalidate. FireAfter does nothing for a stopped timer, just as a real one would
        // no longer fire.
        bool stopped = false;
    };
    Sorvex::ITimer* CreateTimer(double, double, Sorvex::ITimerFunction*, const TGUID&) override {
        // Repeating and dated timers are not provided; a caller that asks for one gets null.
        return nullptr;
    }
    Sorvex::ITimer* CreateOneShotTimer(double delay, Sorvex::ITimerFunction* f,
                                       const TGUID&) override {
        // Each request is added to the list, but only the latest timer and its function are kept,
        // so FireAfter can fire no older one.
        delays.push_back(delay);
        function = f;
        auto* made = new XTimer;
        // Two references are needed: one goes back with the return value, the other stays in
        // `timer` so that the test can look at it even after the controller has let go.
        made->AddRef(); // the caller's reference
        timer = TempRef<XTimer>(made);
        return made;
    }
    Sorvex::ITimer* CreateTimerAt(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    // The last timer fires `ms` after it was asked for.
    void FireAfter(uint32_t ms, uint32_t askedAt) {
        // The clock is moved before the timer fires, because the controller compares the tick
        // count with the time the page is due. That is how a timer that fires too early can be
        // tried.
        PinHostTickCount(true, askedAt + ms);
        if (function && timer && !timer->stopped) function->Fire(timer.Get());
    }
    std::vector<double> delays;
    Sorvex::ITimerFunction* function = nullptr; // the controller, which outlives the test's use
    TempRef<XTimer> timer;
};

class SlideShowTimerTest : public SlideShowTest {
protected:
    // The service is registered after the base has made the controller but before a show starts,
    // so the timers that a show asks for come from here. The pinned clock makes the delays exact.
    void SetUp() override {
        SlideShowTest::SetUp();
        registry = TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        timers = TempRef<XHeldTimers>(new XHeldTimers);
        registry->RegisterService(kTimerServiceId, timers.Get());
        PinHostTickCount(true, kStart);
    }
    // The clock runs again and the service is withdrawn before the controller is released.
    void TearDown() override {
        PinHostTickCount(false);
        registry->UnregisterService(kTimerServiceId, timers.Get());
        SlideShowTest::TearDown();
    }
    // Sets only the whole seconds. The value is in the document and may be changed while a show
    // runs; it counts from the next time a page is shown.
    void SetPageSeconds(uint32_t seconds) {
        TValue whole(kTypeUInt32, seconds);
        document->SetDocuProperty(kSetPageSeconds, &whole);
    }
    // The tick count, in milliseconds, at which each test begins.
    static constexpr uint32_t kStart = 100000;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XHeldTimers> timers;
};

// Page 1 is shown at tick 100000 with 2 seconds to stay. A timer fired at 101500 is ignored, one
// at 102000 moves on to page 2. The clock is then set to 105000 before page 2 is ready, and its
// timer fires at 107000.
TEST_F(SlideShowTimerTest, ThePageTimerMovesOnAndEndsAfterTheLastPage) {
    Grow(layout, 2);
    SetPageSeconds(2);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    Prepared();
    ASSERT_TRUE(controller->TimerPending()) << "a shown page with a page time sets the timer";
    EXPECT_EQ(controller->TimerTarget(), 2);
    ASSERT_EQ(timers->delays.size(), 1u);
    EXPECT_DOUBLE_EQ(timers->delays[0], 2.0);
    timers->FireAfter(1500, kStart);
    EXPECT_EQ(controller->CurrentPage(), 1) << "too early: nothing happens";
    timers->FireAfter(2000, kStart);
    EXPECT_EQ(controller->CurrentPage(), 2);
    // The move itself sets no timer: the page time begins when the page is shown, not when its
    // rendering starts, so a slow page does not lose time on the screen.
    EXPECT_FALSE(controller->TimerPending());
    PinHostTickCount(true, kStart + 5000);
    Prepared();
    ASSERT_TRUE(controller->TimerPending());
    // A timer target of 0 means the end of the show; other targets are page numbers.
    EXPECT_EQ(controller->TimerTarget(), 0) << "after the last page the timer ends the show";
    timers->FireAfter(2000, kStart + 5000);
    EXPECT_EQ(controller->Pages(), nullptr);
    EXPECT_EQ(controller->Window(), nullptr);
}

// With one page and no looping there is no next page to render ahead. Without a page time no timer
// is set either, so the page stays until someone acts.
TEST_F(SlideShowTimerTest, AOnePageShowRendersNothingAheadAndItsTimerEndsIt) {
    Grow(layout, 1);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    Prepared();
    EXPECT_EQ(controller->PreparingPage(), 0) << "nothing is rendered ahead";
    EXPECT_FALSE(controller->TimerPending());
    EXPECT_EQ(Send(kMsgNextPage, true), kStatusNoSuchPage) << "staying";
    EXPECT_NE(controller->Pages(), nullptr);
    // The new page time takes effect when the page is shown again. GoToPage with kPageAgain does
    // that without a change of page, hence its status 0.
    SetPageSeconds(1);
    EXPECT_EQ(controller->GoToPage(kPageAgain, 0), 0);
    Prepared();
    ASSERT_TRUE(controller->TimerPending());
    EXPECT_EQ(controller->TimerTarget(), 0);
    timers->FireAfter(1000, kStart);
    EXPECT_EQ(controller->Pages(), nullptr);
}

// ---- The functions ----

class SlideShowFunctionsTest : public SlideShowTest {
protected:
    // The function group is separate from the controller of the base fixture, yet its functions
    // read and steer that controller's show.
    void SetUp() override {
        SlideShowTest::SetUp();
        group = new CPrFunctionGroup;
    }
    void TearDown() override {
        group->Release();
        SlideShowTest::TearDown();
    }
    // The function's result, or the error status it threw.
    int32_t Call(uint32_t function, std::vector<TValue> arguments, TValue* result = nullptr) {
        // One element more than there are arguments, so the stack has a valid address even for a
        // call without any.
        std::vector<TVStackElement> stack(arguments.size() + 1);
        for (size_t i = 0; i < arguments.size(); ++i)
            stack[i].value = arguments[i];
        TVStackElement out;
        // A calculation error is thrown, so the call is wrapped to give its status as a number.
        // After an error the result is whatever `out` held then, so tests look at it only after
        // status 0.
        const int32_t status = ErrorStatusOf([&] {
            group->StdFunctionCall(function, &out, stack.data(), static_cast<int>(arguments.size()),
                                   layout, 0);
        });
        if (result) *result = out.value;
        return status;
    }
    static TValue Number(double n) { return TValue(kTypeDouble, &n, sizeof n, false); }
    static TValue Text(const std::u16string& text) {
        // The length is in bytes, two for each UTF-16 unit, and has to fit an int16_t: at most
        // 16383 units.
        return TValue(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
    }
    CPrFunctionGroup* group = nullptr;
};

// Without a show the functions differ: the layout name is empty without an error, the times raise
// kStatusCalcNotAvailable, and ending the show gives false.
TEST_F(SlideShowFunctionsTest, FunctionsReadTheShow) {
    Grow(layout, 3);
    TValue result;
    EXPECT_EQ(Call(kFnLayoutName, {}, &result), 0);
    EXPECT_TRUE(result.IsEmpty()) << "no show: no name, no error";
    EXPECT_EQ(Call(kFnStartTime, {}), kStatusCalcNotAvailable);
    EXPECT_EQ(Call(kFnPageTime, {}), kStatusCalcNotAvailable);
    EXPECT_EQ(Call(kFnNextPage, {Number(2)}, &result), 0);
    EXPECT_DOUBLE_EQ(result.GetDouble(), 2.0) << "the argument comes back";
    // The request reaches the controller although no show is running.
    EXPECT_EQ(controller->NextPageRequest(), 2);
    EXPECT_EQ(Call(kFnEndShow, {}, &result), 0);
    EXPECT_FALSE(result.GetBoolean());
    ASSERT_EQ(controller->StartShow(layout, 2, nullptr, nullptr, false), 0);
    Prepared();
    EXPECT_EQ(Call(kFnShownPage, {}, &result), 0);
    EXPECT_DOUBLE_EQ(result.GetDouble(), 2.0);
    EXPECT_EQ(Call(kFnCurrentPage, {}, &result), 0);
    EXPECT_DOUBLE_EQ(result.GetDouble(), 2.0);
    EXPECT_EQ(Call(kFnShownCount, {}, &result), 0);
    // The count is 1 after starting at page 2: it counts the pages shown, not their numbers.
    EXPECT_DOUBLE_EQ(result.GetDouble(), 1.0);
    EXPECT_EQ(Call(kFnStartTime, {}), 0);
    EXPECT_EQ(Call(kFnLayoutName, {}, &result), 0);
    EXPECT_FALSE(result.IsEmpty());
    // Hides the fixture's member of the same name for the rest of the test. The two checks need
    // neither a show nor arguments.
    TempRef<CPrFunctionGroup> group(new CPrFunctionGroup);
    EXPECT_TRUE(group->FunctionWasRemoved(kFnRemoved));
    EXPECT_FALSE(group->FunctionWasRemoved(kFnNextPage));
    controller->EndShow(0);
}

// The second argument of go-to-page and the first of show-again are a delay. 3600 is still
// accepted, 3600.5 and -1 are refused with kStatusCalcNumber; a page outside the three is refused
// as not available.
TEST_F(SlideShowFunctionsTest, FunctionsPostTheirMoves) {
    Grow(layout, 3);
    TPostRecorder recorder;
    EXPECT_EQ(Call(kFnGoToPage, {Number(2)}), kStatusCalcNotAvailable) << "no show";
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    EXPECT_EQ(Call(kFnGoToPage, {Number(2), Number(3600)}), 0);
    EXPECT_EQ(Call(kFnGoToPage, {Number(2), Number(3600.5)}), kStatusCalcNumber);
    EXPECT_EQ(Call(kFnGoToPage, {Number(4)}), kStatusCalcNotAvailable) << "no such page";
    EXPECT_EQ(Call(kFnShowAgain, {Number(-1)}), kStatusCalcNumber);
    EXPECT_EQ(Call(kFnShowAgain, {Number(1.5)}), 0);
    EXPECT_EQ(Call(kFnEndShow, {}), 0);
    // Of the calls, the three that succeeded have posted one message each, so a refused call posts
    // nothing.
    ASSERT_EQ(recorder.posted.size(), 3u);
    EXPECT_EQ(recorder.posted[0].tag, kMsgSetData);
    EXPECT_EQ(recorder.posted[0].page, 2);
    EXPECT_DOUBLE_EQ(recorder.posted[0].delay, 3600);
    EXPECT_EQ(recorder.posted[1].tag, kMsgShowAgain);
    EXPECT_DOUBLE_EQ(recorder.posted[1].delay, 1.5);
    EXPECT_EQ(recorder.posted[2].tag, kMsgEndShow);
    // The recorder kept the end message, so the show still runs here and has to be ended directly.
    controller->EndShow(0);
}

TEST_F(SlideShowFunctionsTest, StartShowMovesTheSameLayoutAndEndsAnother) {
    Grow(layout, 3);
    CPages* second = NewLayout(document);
    Grow(second, 2);
    TValue name;
    ASSERT_GE(layout->GetProperty(0x7D01A, &name, nullptr, false), 0);
    const std::u16string first = CInterpreter::TextOfValue(&name, nullptr);
    ASSERT_GE(second->GetProperty(0x7D01A, &name, nullptr, false), 0);
    const std::u16string other = CInterpreter::TextOfValue(&name, nullptr);
    // The function finds a layout by its name, so the rest of the test means something only if the
    // two names differ.
    ASSERT_NE(first, other);
    TPostRecorder recorder;
    EXPECT_EQ(Call(kFnStartShow, {Text(u"No Such Layout")}), kStatusCalcNotAvailable);
    // Page 4 of a layout with three pages is refused before any message is posted, as is an
    // unknown name. The single post counted further down confirms both.
    EXPECT_EQ(Call(kFnStartShow, {Text(first), Number(4)}), kStatusCalcNotAvailable);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    TValue result;
    EXPECT_EQ(Call(kFnStartShow, {Text(first), Number(3)}, &result), 0);
    EXPECT_EQ(CInterpreter::TextOfValue(&result, nullptr), first) << "the name comes back";
    ASSERT_EQ(recorder.posted.size(), 1u) << "the same layout only moves";
    EXPECT_EQ(recorder.posted[0].tag, kMsgSetData);
    EXPECT_EQ(recorder.posted[0].page, 3);
    recorder.posted.clear();
    EXPECT_EQ(Call(kFnStartShow, {Text(other), Number(2)}), 0);
    // The end has to be posted before the start, because a start that arrives while a show runs is
    // answered with kStatusShowRunning and would be lost.
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_EQ(recorder.posted[0].tag, kMsgEndShow) << "the running show ends first";
    EXPECT_EQ(recorder.posted[1].tag, kMsgStartShow);
    EXPECT_EQ(recorder.posted[1].page, 2);
    // Both messages were only recorded, so the first layout's show is still running.
    controller->EndShow(0);
}

// ---- The settings command ----

class SlideShowSettingsTest : public SlideShowTest {
protected:
    // Whole seconds are stored as an integer and are read from the payload; the other property is
    // a double.
    double Stored(uint32_t tag) {
        TValue value;
        EXPECT_EQ(document->GetDocuPropertyOrDefault(tag, &value), 0);
        return tag == kSetPageSeconds ? static_cast<double>(static_cast<uint32_t>(value.payload))
                                      : value.GetDouble();
    }
    int32_t SetPageTime(CPresentModalCmd* command, bool advance, double seconds) {
        TValue on(kTypeBoolean, advance ? 1 : 0);
        // Automatic advance is switched first, since the page time belongs to it: while it is off,
        // asking for the page time gives kStatusNotAvailable. When switching off, no time is set
        // at all.
        command->SetProperty(kPropAutoAdvance, &on, nullptr);
        if (!advance) return 0;
        TValue time(kTypeDouble, &seconds, sizeof seconds, false);
        return command->SetProperty(kSetPageTime, &time, nullptr);
    }
};

TEST_F(SlideShowSettingsTest, PageTimesAreStoredInBothForms) {
    struct {
        bool advance;
        double seconds;
        double fraction;
        double whole;
    } const cases[] = {{true, 0.4, 0.4, 1}, {true, 2.7, 2.7, 2}, {true, 5, 5, 5}, {false, 0, 0, 0}};
    for (const auto& c : cases) {
        TempRef<CPresentModalCmd> command;
        command.Attach(new CPresentModalCmd(document, 0x1E17020, 0));
        command->Reload();
        // Nine seconds is none of the cases' values, so the second call is a real change and the
        // flag checked next must be set, also in the case that switches advance off.
        SetPageTime(command.Get(), true, 9); // a change from whatever was stored
        SetPageTime(command.Get(), c.advance, c.seconds);
        EXPECT_TRUE(command->ChangeFlags() & kChangedPageTime);
        // Writes the changed settings to the document and clears their flags, so a second Perform
        // would not write them again.
        command->Perform(nullptr, nullptr, 0, kPerformSettings);
        EXPECT_FALSE(command->ChangeFlags() & kChangedPageTime) << "sent, the flag is cleared";
        EXPECT_DOUBLE_EQ(Stored(kSetPageTime), c.fraction) << c.seconds;
        EXPECT_DOUBLE_EQ(Stored(kSetPageSeconds), c.whole) << c.seconds;
        // Read back as the show reads it.
        TempRef<CPresentModalCmd> again;
        again.Attach(new CPresentModalCmd(document, 0x1E17020, 0));
        // A new command has nothing but the document to go by, so the two stored forms must
        // together give back the time. The stored 1 and 0.4 are read as 0.4, not as one second.
        again->Reload();
        EXPECT_DOUBLE_EQ(again->PageTime(), c.fraction) << c.seconds;
        EXPECT_EQ((again->ChangeFlags() & kAutoAdvance) != 0, c.advance) << c.seconds;
    }
}

// On a new document neither the user scale, the user offset nor automatic advance is chosen, so
// their values answer kStatusNotAvailable. Choosing the mode opens its value.
TEST_F(SlideShowSettingsTest, ModesGateTheirValuesAndOnlyChangesAreWritten) {
    TempRef<CPresentModalCmd> command;
    command.Attach(new CPresentModalCmd(document, 0x1E17020, 0));
    command->Reload();
    TValue out;
    EXPECT_EQ(command->GetProperty(kSetUserScale, &out, nullptr, false), kStatusNotAvailable)
        << "the user scale belongs to the user scale mode";
    EXPECT_EQ(command->GetProperty(kPropUserOffsetX, &out, nullptr, false), kStatusNotAvailable);
    EXPECT_EQ(command->GetProperty(kSetPageTime, &out, nullptr, false), kStatusNotAvailable);
    TValue user(kTypeEnumeration, kScaleUser);
    EXPECT_EQ(command->SetProperty(kSetScaleMode, &user, nullptr), kStatusFlagChanged);
    // Setting the value it already has answers 0 and marks no change. That is what lets Perform
    // leave untouched properties out.
    EXPECT_EQ(command->SetProperty(kSetScaleMode, &user, nullptr), 0) << "the same value";
    TValue half(kTypeFixedValue, static_cast<uint32_t>(kOne / 2));
    EXPECT_EQ(command->SetProperty(kPropUserScaleY, &half, nullptr), kStatusFlagChanged);
    EXPECT_EQ(command->GetProperty(kPropUserScaleY, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetFixed(), kOne / 2);
    EXPECT_EQ(command->ChangeFlags() & (kChangedScale | kChangedScaleMode),
              kChangedScale | kChangedScaleMode);
    command->Perform(nullptr, nullptr, 0, kPerformSettings);
    TValue stored;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kSetScaleMode, &stored), 0);
    EXPECT_EQ(static_cast<uint32_t>(stored.GetEnumeration()), kScaleUser);
    EXPECT_TRUE(document->HasOwnDocuProperty(kSetUserScale));
    // GetDocuPropertyOrDefault would answer for a property that was not written too.
    // HasOwnDocuProperty tells the two apart.
    EXPECT_FALSE(document->HasOwnDocuProperty(kSetPositionMode)) << "unchanged, not written";
    EXPECT_FALSE(document->HasOwnDocuProperty(kSetPageTime));
    // The show takes the stored user scale.
    Grow(layout, 1);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    EXPECT_EQ(controller->ScaleMode(), kScaleUser);
    // The user scale is relative to points and the screen counts pixels, so the show multiplies
    // the stored half by the pixels per point.
    EXPECT_EQ(controller->ScaleY(), FixMul(kOne / 2, gPointToPixel.y));
    controller->EndShow(0);
}

// What the dialog's record gives the command: only what the user changed reaches the document.
TEST_F(SlideShowSettingsTest, TheDialogWritesOnlyWhatChanged) {
    // The document starts with a user scale of a half both ways. The blocks below can then see a
    // scale that stays as it was, which a default value would not show.
    const TValue user(kTypeEnumeration, kScaleUser);
    const int32_t half[2] = {kOne / 2, kOne / 2};
    document->SetDocuProperty(kSetScaleMode, &user);
    // Scale and offset are stored as a pair of fixed-point numbers, x first, under a single
    // property.
    const TValue halves(kTypePoint, half, static_cast<int16_t>(sizeof half), false);
    document->SetDocuProperty(kSetUserScale, &halves);
    // Each block gets a new command loaded from the document as it is then, so a later block sees
    // what an earlier one wrote.
    auto make = [this] {
        TempRef<CPresentModalCmd> command;
        command.Attach(new CPresentModalCmd(document, kMsgShowSettings, 0));
        command->Reload();
        return command;
    };
    // Puts a string into the record in the way an edit field gives it back: numbers come as typed
    // text, not as values.
    auto text = [](TRecord& record, uint32_t tag, const char16_t* value) {
        TempRef<CStr> string(new CStr(value));
        TValue v(string.Get(), kTypeCStr);
        record.SetElement(tag, &v, true);
    };
    {
        // Unchanged, the record writes nothing (the texts it shows stand for their values).
        TempRef<CPresentModalCmd> command = make();
        TRecord record(0);
        FillSettingsRecord(*command.Get(), &record);
        TakeSettingsRecord(command.Get(), &record);
        // kAutoAdvance is masked out because among the change flags it tells whether advance is
        // on, not that something has changed.
        EXPECT_EQ(command->ChangeFlags() & ~kAutoAdvance, 0) << "nothing changed";
        command->Perform(nullptr, nullptr, 0, kPerformSettings);
        EXPECT_FALSE(document->HasOwnDocuProperty(kSetPositionMode));
        EXPECT_FALSE(document->HasOwnDocuProperty(kSetPageTime));
    }
    {
        // Three seconds a page, the user offset chosen: those and only those are written.
        TempRef<CPresentModalCmd> command = make();
        TRecord record(0);
        FillSettingsRecord(*command.Get(), &record);
        TValue moved(kTypeEnumeration, kPlaceUser);
        record.SetElement(kSetPositionMode, &moved, true);
        // A comma is accepted as the decimal sign: 12,5 becomes 12.5 * 65536 = 819200, the kOne *
        // 25 / 2 compared below.
        text(record, kPropUserOffsetX, u"12,5");
        text(record, kPropUserScaleY, u"no number"); // stays as it was
        TValue on(kTypeBoolean, 1);
        record.SetElement(kPropAutoAdvance, &on, true);
        text(record, kSetPageTime, u"3");
        TakeSettingsRecord(command.Get(), &record);
        // kChangedScale is not among the flags, although a scale text was given: a text that
        // cannot be read counts as no change.
        EXPECT_EQ(command->ChangeFlags() & ~kAutoAdvance,
                  kChangedPositionMode | kChangedOffset | kChangedPageTime);
        command->Perform(nullptr, nullptr, 0, kPerformSettings);
        EXPECT_DOUBLE_EQ(Stored(kSetPageTime), 3.0);
        EXPECT_DOUBLE_EQ(Stored(kSetPageSeconds), 3.0);
        TValue offset;
        ASSERT_EQ(document->GetDocuPropertyOrDefault(kSetUserOffset, &offset), 0);
        int32_t xy[2] = {};
        // For a pair the payload holds the address of the two numbers and not the numbers
        // themselves, so they are copied out.
        std::memcpy(xy, reinterpret_cast<const void*>(offset.payload), sizeof xy);
        EXPECT_EQ(xy[0], kOne * 25 / 2);
        // Only the x offset was typed. The pair is written whole, with y keeping its former 0.
        EXPECT_EQ(xy[1], 0);
        TValue scale;
        ASSERT_EQ(document->GetDocuPropertyOrDefault(kSetUserScale, &scale), 0);
        std::memcpy(xy, reinterpret_cast<const void*>(scale.payload), sizeof xy);
        EXPECT_EQ(xy[1], kOne / 2) << "a text that is no number leaves the value";
    }
    {
        // Values a mode does not use are not taken while another mode is chosen.
        TempRef<CPresentModalCmd> command = make();
        TRecord record(0);
        FillSettingsRecord(*command.Get(), &record);
        TValue fit(kTypeEnumeration, kScaleFit);
        record.SetElement(kSetScaleMode, &fit, true);
        text(record, kPropUserScaleX, u"2");
        TakeSettingsRecord(command.Get(), &record);
        // The typed 2 is dropped because the record also chooses fitting, which has no user scale.
        // Only the change of mode is marked.
        EXPECT_EQ(command->ChangeFlags() & ~kAutoAdvance, kChangedScaleMode);
    }
}

// The whole text has to be a number. Blanks around it and either decimal sign are accepted; an
// empty field, a unit after the number, nan and a value too large for a double such as 1e999 are
// refused.
TEST(SlideShowFields, NumbersAreReadAsTyped) {
    const struct {
        const char16_t* text;
        bool number;
        double value;
    } cases[] = {{u"3", true, 3},       {u"0.4", true, 0.4}, {u"2,7", true, 2.7},
                 {u" 1.5 ", true, 1.5}, {u"-20", true, -20}, {u"", false, 0},
                 {u"3 s", false, 0},    {u"x", false, 0},    {u"nan", false, 0},
                 {u"1e999", false, 0}};
    for (const auto& c : cases) {
        // Looked at only when the text was accepted, so nothing is said about what a refused text
        // leaves here.
        double value = 0;
        EXPECT_EQ(ReadFieldNumber(c.text, &value), c.number)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.number) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

// ---- The settings dialog and the menu commands as the module's resources make them ----

class SlideShowResourcesTest : public ModuleWindowTest {
protected:
    // Names the module whose resources the windows and templates of these tests come from.
    SlideShowResourcesTest() : ModuleWindowTest("Pagereel") {}
};

struct TSelectPost {
    uint32_t tag;
    // Used only to compare addresses; no reference is taken.
    CObject* receiver;
};
// Null unless a test is collecting. RecordSelectPost checks for that, so a late post is dropped.
std::vector<TSelectPost>* gSelectPosts = nullptr;
void RecordSelectPost(TMessage* message, CObject* receiver, uint16_t) {
    if (gSelectPosts) gSelectPosts->push_back({message->MessageTag(), receiver});
}

// The template and the code have to agree on tags and mode codes: a radio button's tag names the
// setting, and its own value is the mode it stands for.
TEST_F(SlideShowResourcesTest, TheDialogHoldsTheSettingsControls) {
    TempRef<CWindow> window(PoseModalWindow(kSettingsDialogTemplate, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title().ToUTF8(), "Slide Show Settings");
    // The radio buttons of each mode carry the modes' codes.
    std::vector<std::pair<uint32_t, uint32_t>> radios;
    // The walk visits the views on all levels in a fixed order, and the list is compared as a
    // whole, so the order of the buttons in the template matters too.
    TViewHierIter walk(window.Get(), kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (walk.PlusPlus(&view))
        if (view->IsA(kCRadioButtonClassTag)) {
            auto* radio = static_cast<CRadioButton*>(view);
            ASSERT_NE(radio->OwnValue(), nullptr);
            radios.emplace_back(radio->Tag(),
                                static_cast<uint32_t>(radio->OwnValue()->GetEnumeration()));
        }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kSetScaleMode, kScaleFit},       {kSetScaleMode, kScaleFill},
        {kSetScaleMode, kScaleNatural},   {kSetScaleMode, kScaleUser},
        {kSetPositionMode, kPlaceCentre}, {kSetPositionMode, kPlaceTopLeft},
        {kSetPositionMode, kPlaceUser}};
    EXPECT_EQ(radios, expected);
    for (const uint32_t field :
         {kPropUserScaleX, kPropUserScaleY, kPropUserOffsetX, kPropUserOffsetY, kSetPageTime}) {
        // Hidden views are searched as well, so the check does not depend on which fields the
        // dialog shows at the moment.
        CView* found = window->FindSubViewWithTag(field, nullptr, kFindHiddenToo);
        EXPECT_TRUE(CObject::IsA(found, kCStaticTextClassTag)) << std::hex << field;
    }
    CView* advance = window->FindSubViewWithTag(kPropAutoAdvance, nullptr, kFindHiddenToo);
    EXPECT_TRUE(CObject::IsA(advance, kCCheckBoxClassTag));
    // Switching automatic advance on sends the focus to the page time of the observing view's
    // window; switching it off does not.
    std::vector<TSelectPost> posts;
    gSelectPosts = &posts;
    const TObjectPoster before = SetObjectPoster(&RecordSelectPost);
    TempRef<CPresentModalCmd> command;
    // The command has no document. Setting a property and telling the observers needs none.
    command.Attach(new CPresentModalCmd(nullptr, kMsgShowSettings, 0));
    command->AddObserver(window.Get());
    // Both settings are changes and are answered alike, but together they must cause just one
    // post, that for switching on.
    for (const bool on : {true, false}) {
        TValue value(kTypeBoolean, on ? 1 : 0);
        EXPECT_EQ(command->SetProperty(kPropAutoAdvance, &value, nullptr), kStatusFlagChanged);
    }
    // The observer, the poster and the list are taken back before the checks, because a failing
    // ASSERT leaves the test at once and would leave gSelectPosts pointing at a list that is gone.
    command->RemoveObserver(window.Get());
    SetObjectPoster(before);
    gSelectPosts = nullptr;
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].tag, 0x7D134u);
    EXPECT_EQ(posts[0].receiver, window->FindSubViewWithTag(kSetPageTime, nullptr, 0));
    window->CloseWindow(0);
}

TEST_F(SlideShowResourcesTest, TheRadioButtonsAnswerTheRecordsModes) {
    // The record's modes turn their buttons on; OK gives back those that are on.
    TRecord record(0);
    TValue fill(kTypeEnumeration, kScaleFill);
    record.SetElement(kSetScaleMode, &fill, true);
    // Begins with a state that is neither on nor off, so a button that the walk does not find
    // fails the checks below.
    int8_t fillState = kButtonNoState, fitState = kButtonNoState;
    // Answers the dialog with choice 1, its OK, so that the modal call returns without a user.
    ScriptModalAnswers({1});
    int32_t chosen = 0;
    // The states are read in the function that gets the window, since the window is up only during
    // the call. By then the record's values have been put into the controls.
    EXPECT_EQ(AskChoiceWithWindow(
                  kSettingsDialogTemplate, nullptr, {}, &chosen,
                  [&](CWindow* window) {
                      TViewHierIter walk(window, kHierIterAllLevels, 0);
                      CView* view = nullptr;
                      while (walk.PlusPlus(&view)) {
                          // The position buttons are skipped: their codes belong to another
                          // setting and could be equal to those of the scale modes.
                          if (!view->IsA(kCRadioButtonClassTag) || view->Tag() != kSetScaleMode)
                              continue;
                          auto* radio = static_cast<CRadioButton*>(view);
                          const auto mode =
                              static_cast<uint32_t>(radio->OwnValue()->GetEnumeration());
                          if (mode == kScaleFill) fillState = radio->State();
                          if (mode == kScaleFit) fitState = radio->State();
                      }
                  },
                  &record),
              1);
    EXPECT_EQ(fillState, kButtonOn);
    EXPECT_EQ(fitState, kButtonOff);
    TempRef<TValue> back(record.LookupElement(kSetScaleMode));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<uint32_t>(back->GetEnumeration()), kScaleFill);
    // No radio button of the position mode was on: the record gets none.
    TempRef<TValue> position(record.LookupElement(kSetPositionMode));
    // Either no element or an empty one will do; both mean that no mode was chosen.
    EXPECT_FALSE(position && !position->IsEmpty());
}

// The rows are sorted by name and not by the order of the menu, so the settings come before the
// start: the names first differ in their second letter, l before t.
TEST_F(SlideShowResourcesTest, TheMenuCommandsHaveRowsInTheShortcutsWindow) {
    constexpr uint32_t kFileGroup = 0x1AF0D7;
    std::vector<std::pair<uint32_t, std::u16string>> rows;
    for (const TShortcutCommandRow& row : CShortcuts::CommandRows(kFileGroup)) {
        if (row.tag != kMsgStartShow && row.tag != kMsgShowSettings) continue;
        // The row's name: a byte, a 16-bit encoding, then the text in 2-byte characters.
        std::u16string name;
        // The text begins after three bytes, and each character has its low byte first: 0x53 0x00
        // is S. A single byte left at the end is ignored.
        for (size_t i = 3; i + 1 < row.bytes.size(); i += 2)
            name.push_back(static_cast<char16_t>(row.bytes[i] | (row.bytes[i + 1] << 8)));
        rows.emplace_back(row.tag, name);
    }
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {
        {kMsgShowSettings, u"Slide Show Settings\u2026"}, {kMsgStartShow, u"Start Slide Show"}};
    EXPECT_EQ(rows, expected) << "in the File group, by name";
    // Each row's command is made from the template its tag names.
    for (const uint32_t tag : {kMsgStartShow, kMsgShowSettings}) {
        TResSpec spec{};
        // The command's tag is also the number of its template resource, so a wrong tag would give
        // another type here or none.
        EXPECT_EQ(TResourceDict::Get(tag, &spec), ResType("Tmpl")) << std::hex << tag;
    }
}

// ---- The prepare thread ----

class SlideShowThreadTest : public SlideShowTest {
protected:
    // The loom has to exist before the controller starts a show, for without one no prepare thread
    // is made. It gets the main thread, after which the reference from new is given up.
    void SetUp() override {
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        SlideShowTest::SetUp();
    }
    // The controller is released while the loom still runs, so it can end its own thread; then the
    // remaining threads are killed and the loom goes last.
    void TearDown() override {
        SlideShowTest::TearDown();
        loom->KillThreads();
        loom->Release();
    }
    CLoom* loom = nullptr;
};

TEST_F(SlideShowThreadTest, AShowLeftEarlyEndsItsThread) {
    Grow(layout, 3);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    CPRPrepareThread* thread = controller->PrepareThread();
    ASSERT_NE(thread, nullptr) << "the first page is rendered on a thread";
    // The controller lets go of the thread when the show ends. This reference, which `held` takes
    // over, keeps the object alive so that its state can be read afterwards.
    thread->AddRef();
    TempRef<CPRPrepareThread> held;
    held.Attach(thread);
    EXPECT_EQ(thread->Page(), 1);
    // The show ends before the thread had its turn: the thread is ended and waited for.
    controller->EndShow(0);
    EXPECT_EQ(controller->PrepareThread(), nullptr);
    // Already true when EndShow returns, without a yield by the test: EndShow itself waits for the
    // thread.
    EXPECT_EQ(thread->LifeState(), kThreadEnded);
    EXPECT_FALSE(thread->Busy());
    EXPECT_EQ(controller->Window(), nullptr);
    // A new show makes a new thread.
    ASSERT_EQ(controller->StartShow(layout, 2, nullptr, nullptr, false), 0);
    ASSERT_NE(controller->PrepareThread(), nullptr);
    // Comparing addresses is a valid test here because `held` still keeps the first thread, so a
    // new one cannot be given the same memory.
    EXPECT_NE(controller->PrepareThread(), thread);
    controller->EndShow(0);
    EXPECT_EQ(controller->PrepareThread(), nullptr);
}

TEST_F(SlideShowThreadTest, TheThreadRendersThePageAndTheNextAhead) {
    Grow(layout, 2);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    CPRPrepareThread* thread = controller->PrepareThread();
    ASSERT_NE(thread, nullptr);
    thread->AddRef();
    TempRef<CPRPrepareThread> held;
    held.Attach(thread);
    // The threads take turns, and yielding gives the prepare thread its own. The limit of 1000
    // turns makes a thread that does not finish fail the test and not hang it.
    for (int i = 0; i < 1000 && thread->LifeState() != kThreadEnded; ++i)
        loom->YieldThread();
    ASSERT_EQ(thread->LifeState(), kThreadEnded) << "the thread caught up and left";
    EXPECT_EQ(thread->Passes(), 2) << "the page, then the next one ahead, by one thread";
    EXPECT_EQ(controller->PrepareThread(), nullptr);
    EXPECT_EQ(controller->ShownPage(), 1);
    // Page 2 is ready but has not been shown, so ShownCount is still 1.
    EXPECT_EQ(controller->PreparedPage(), 2);
    EXPECT_EQ(controller->ShownCount(), 1);
    // The picture is as large as the screen, centred on it.
    const TShapeData* picture = controller->PagePicture().Record();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->kind, kShapeBitmapAtPoint);
    // The geometry is an untyped pointer whose type follows from the kind, so the cast depends on
    // the check just before it.
    const auto* placed = static_cast<const TBitmapAtPoint*>(picture->geometry);
    ASSERT_NE(placed->bitmap, nullptr);
    EXPECT_EQ(placed->bitmap->Width(), 800);
    EXPECT_EQ(placed->bitmap->Height(), 600);
    // The picture is placed by its centre: half of 800 x 600 is 400, 300.
    EXPECT_EQ(placed->centre.x, 400 * kOne);
    EXPECT_EQ(placed->centre.y, 300 * kOne);
    // The page ready ahead shows at once; the page after it (round to the first) is rendered.
    EXPECT_EQ(Send(kMsgNextPage), kStatusFlagChanged);
    // No yield comes between the message and this check, so the page can only have come from the
    // one rendered ahead.
    EXPECT_EQ(controller->ShownPage(), 2);
    EXPECT_EQ(controller->ShownCount(), 2);
    // The first thread had finished and left, so a new one is made for the next page ahead.
    ASSERT_NE(controller->PrepareThread(), nullptr);
    EXPECT_EQ(controller->PreparingPage(), 1);
    controller->EndShow(0);
    EXPECT_EQ(controller->PrepareThread(), nullptr);
}

// Moving away while page 1 is still being rendered ends that thread before GoToPage returns and
// starts another for page 3, so a late picture of page 1 cannot replace the page asked for.
TEST_F(SlideShowThreadTest, AMoveWhileRenderingRestartsTheThread) {
    Grow(layout, 3);
    ASSERT_EQ(controller->StartShow(layout, 1, nullptr, nullptr, false), 0);
    CPRPrepareThread* first = controller->PrepareThread();
    ASSERT_NE(first, nullptr);
    first->AddRef();
    TempRef<CPRPrepareThread> held;
    held.Attach(first);
    EXPECT_EQ(controller->GoToPage(3, 0), kStatusFlagChanged);
    EXPECT_EQ(first->LifeState(), kThreadEnded) << "the page under way is dropped";
    ASSERT_NE(controller->PrepareThread(), nullptr);
    EXPECT_EQ(controller->PrepareThread()->Page(), 3);
    controller->EndShow(0);
    EXPECT_EQ(controller->PrepareThread(), nullptr);
}

} // namespace
