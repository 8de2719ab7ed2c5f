/*
 * Drives the page loop through an odd and an even pass for two-sided printing, with a stop between
 * them to turn the stack. Setup must settle the order first, as it decides which pass runs
 * reversed. After that, each call of Next performs one step of a small state machine: a pass, a
 * blank page, or the turn followed by whichever of these comes next. Blanks keep both passes
 * equally long, so that fronts and backs meet on the same sheets. The steps act through the
 * parity, direction and active flag of the page loop, which is looked up in the job on each call.
 */
#include "print/loops/front_back_loop.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/loops/page_loop.h"
#include "runtime/application/application.h"

TClass CFrontBackLoop::sClass(kCFrontBackLoopClassTag, kCPrintLoopClassTag, 0,
                              &CFrontBackLoop::RegisterClass);

namespace {

// The record the question answers in.
constexpr uint32_t kRecordTypeOrderAnswer = 0x37040;
// An order code other than the four.
constexpr int32_t kStatusBadFrontBackOrder = static_cast<int32_t>(0x8007D118);

} // namespace

void CFrontBackLoop::SetOrder(uint32_t order) {
    switch (order) {
    case kOrderFrontFront:
        firstReversed = secondReversed = false;
        break;
    case kOrderFrontBack:
        firstReversed = false;
        secondReversed = true;
        break;
    case kOrderBackFront:
        firstReversed = true;
        secondReversed = false;
        break;
    case kOrderBackBack:
        firstReversed = secondReversed = true;
        break;
    default:
        ThrowError(kStatusBadFrontBackOrder);
    }
}

bool CFrontBackLoop::Setup(uint16_t, TRecord* settings, int32_t pass) {
    if (pass != 0) return false;
    uint32_t order = 0;
    if (settings)
        if (TempRef<TValue> v(settings->LookupElement(kElemFrontBackOrder)); v && !v->IsEmpty())
            order = v->GetTag();
    // The settings win over the question. If the order is still 0 afterwards, because there is no
    // application to ask or the answer names none, SetOrder throws.
    if (order == 0 && gApplication) order = AskOrder();
    SetOrder(order);
    return false;
}

uint32_t CFrontBackLoop::OrderOfAnswer(int32_t answer) {
    switch (answer) {
    case kAnswerFrontFront:
        return kOrderFrontFront;
    case kAnswerFrontBack:
        return kOrderFrontBack;
    case kAnswerBackFront:
        return kOrderBackFront;
    case kAnswerBackBack:
        return kOrderBackBack;
    default:
        return 0;
    }
}

uint32_t CFrontBackLoop::AskOrder() {
    // The answer is not written back into the settings.
    TRecord answer(kRecordTypeOrderAnswer);
    const int32_t button = gApplication->AskUser(kAskFrontBackOrder, this, nullptr, &answer);
    // A dialog service may answer in the record; the program's window answers by its button.
    if (TempRef<TValue> v(answer.LookupElement(kElemFrontBackOrder)); v && !v->IsEmpty())
        return v->GetTag();
    // Cancelling leaves by exception, so it is never mistaken for an answer without an order.
    if (button == kAnswerCancelOrder) Cancel();
    return OrderOfAnswer(button);
}

int32_t CFrontBackLoop::TurnAlert(bool first, bool second, bool landscape) {
    // The cautions are numbered from 1: front-back in portrait gives 1 + 2 = 3, back-back in
    // landscape 1 + 4 + 2 + 1 = 8.
    return 1 + 4 * (first ? 1 : 0) + 2 * (second ? 1 : 0) + (landscape ? 1 : 0);
}

void CFrontBackLoop::CautionTurn(int32_t alert) {
    if (gApplication)
        gApplication->CautionUser(kListFrontBackTurn, alert, nullptr, nullptr, Job(), nullptr);
}

int16_t CFrontBackLoop::FirstOf(CPageLoop* pages) const {
    if (pages->FirstPage() != kPageNotGivenFirst) return pages->FirstPage();
    TPageRangeInfo info;
    CPrintHandler* handler = Job()->Handler();
    if (handler && handler->GetPageRangeInfo(&info) == 1) return info.firstPage;
    return 1;
}

int16_t CFrontBackLoop::LastOf(CPageLoop* pages) const {
    if (pages->LastPage() != kPageNotGivenLast) return pages->LastPage();
    int16_t first = 0;
    int16_t last = 0;
    pages->AskRange(&first, &last);
    return last;
}

bool CFrontBackLoop::Step(CPageLoop* pages, bool blank) {
    // For a blank the page loop is switched off, so the step yields one empty page instead of a
    // run of pages.
    Job()->SetEmptyPage(blank);
    pages->SetActive(!blank);
    Job()->ChangedPrintProgressProps(0);
    return true;
}

bool CFrontBackLoop::Pass(CPageLoop* pages, bool odd) {
    pages->SetParity(odd ? kParityOdd : kParityEven);
    pages->SetReverse(odd ? firstReversed : secondReversed);
    return Step(pages, false);
}

bool CFrontBackLoop::Turn(CPageLoop* pages) {
    Job()->EndPrint(kPrintTurnFlags, nullptr);
    CautionTurn(TurnAlert(firstReversed, secondReversed, Job()->Landscape()));
    Job()->BeginPrint(kPrintTurnFlags);
    // Expects `state` to be 4 on entry. A reversed even pass starts at the far end, so an odd last
    // page needs its blank back first: pages 1 to 5 print 1, 3, 5, then blank, 4, 2. State 4 then
    // runs the even pass; without a blank that state is skipped.
    if (secondReversed && LastOf(pages) % 2 != 0) return Step(pages, true);
    ++state;
    return Pass(pages, false);
}

bool CFrontBackLoop::First(uint16_t flags) {
    state = 0;
    return Next(flags);
}

bool CFrontBackLoop::Next(uint16_t) {
    auto* pages = static_cast<CPageLoop*>(Job()->FindLoop(kCPageLoopClassTag));
    if (!pages) return false;
    const int32_t s = state++;
    switch (s) {
    case 0:
        // A reversed pass reaches the first sheet last, so its blank waits for state 2. Testing
        // against 0 also catches negative odd numbers, whose remainder is -1.
        if (firstReversed || FirstOf(pages) % 2 != 0) {
            ++state;
            return Pass(pages, true);
        }
        return Step(pages, true); // the first page falls on a back side
    case 1:
        return Pass(pages, true);
    case 2:
        if (firstReversed && FirstOf(pages) % 2 == 0) return Step(pages, true);
        // Skips state 3, which exists for the turn after a trailing blank, and gives Turn the
        // state it expects.
        state = 4;
        return Turn(pages);
    case 3:
        return Turn(pages);
    case 4:
        return Pass(pages, false);
    case 5:
        // The forward even pass ends one side short when the last page is odd: pages 2 to 5 print
        // blank, 3, 5, then 2, 4, blank.
        if (!secondReversed && LastOf(pages) % 2 != 0) return Step(pages, true);
        break;
    default:
        break;
    }
    // Done: the page loop is itself again for whatever follows.
    pages->SetActive(true);
    pages->SetParity(kParityAll);
    Job()->SetEmptyPage(false);
    return false;
}
