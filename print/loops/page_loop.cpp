#include "print/loops/page_loop.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"

TClass CPageLoop::sClass(kCPageLoopClassTag, kCPrintLoopClassTag, 0, &CPageLoop::RegisterClass);

namespace {

// Flags of the print phases: record the settings without the page range.
constexpr uint16_t kRecordWithoutRange = 0x20;

} // namespace

int32_t CPageLoop::SortOrder() const {
    return kLoopOrderPages;
}

void CPageLoop::SetRange(int16_t first, int16_t last, bool reversed) {
    firstPage = first;
    lastPage = last;
    reverse = reversed;
}

bool CPageLoop::Setup(uint16_t, TRecord* settings, int32_t pass) {
    if (pass != 0) return false;
    TPageRangeInfo range;
    if (settings) {
        if (TempRef<TValue> v(settings->LookupElement(kElemFirstPage)); v)
            range.firstPage = v->GetInt16();
        if (TempRef<TValue> v(settings->LookupElement(kElemLastPage)); v)
            range.lastPage = v->GetInt16();
        if (TempRef<TValue> v(settings->LookupElement(kElemReverseOrder)); v)
            reverse = v->GetBoolean();
    }
    // The handler fills in what the settings leave open and keeps the range to its pages.
    if (CPrintHandler* handler = Job()->Handler()) handler->GetPageRangeInfo(&range);
    if (range.firstPage == kPageNotGivenFirst) range.firstPage = 1;
    if (range.lastPage == kPageNotGivenLast) range.lastPage = range.firstPage;
    firstPage = range.firstPage;
    lastPage = range.lastPage;
    return false;
}

void CPageLoop::RecordParameters(uint16_t flags, TRecord* record) {
    if (flags & kRecordWithoutRange) return;
    TValue first(kTypeInt16, static_cast<uint16_t>(firstPage));
    TValue last(kTypeInt16, static_cast<uint16_t>(lastPage));
    record->SetElement(kElemFirstPage, &first, true);
    record->SetElement(kElemLastPage, &last, true);
    if (reverse) {
        TValue yes(kTypeBoolean, 1u);
        record->SetElement(kElemReverseOrder, &yes, true);
    } else {
        record->DeleteElement(kElemReverseOrder);
    }
}

void CPageLoop::Show() {
    Job()->SetCurPageNumber(current);
}

bool CPageLoop::First(uint16_t) {
    if (lastPage < firstPage) return false;
    current = reverse ? lastPage : firstPage;
    Show();
    return true;
}

bool CPageLoop::Next(uint16_t) {
    if (reverse ? current <= firstPage : current >= lastPage) return false;
    current = static_cast<int16_t>(reverse ? current - 1 : current + 1);
    Show();
    return true;
}
