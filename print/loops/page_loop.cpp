/*
 * Moves the job's current page number through a range in steps of one or two pages. The loop keeps
 * no position of its own: Next reads the page from the job and writes it back. Setup and
 * SetProperty store the wanted range, AskRange lets the print handler adjust it, and First writes
 * the result into the fields that Beyond tests, so First has to run before Next. The property
 * methods and RecordParameters work on the same fields.
 */
#include "print/loops/page_loop.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"

TClass CPageLoop::sClass(kCPageLoopClassTag, kCPrintLoopClassTag, 0, &CPageLoop::RegisterClass);

void CPageLoop::SetRange(int16_t first, int16_t last, bool reversed) {
    firstPage = first;
    lastPage = last;
    reverse = reversed;
}

bool CPageLoop::BothSides() const {
    return Job()->PrintOnBothSides();
}

bool CPageLoop::AskRange(int16_t* first, int16_t* last) const {
    TPageRangeInfo info;
    info.kind = kPageRangeKind;
    info.firstPage = firstPage;
    info.lastPage = lastPage;
    CPrintHandler* handler = Job()->Handler();
    // The handler receives the wanted bounds in info and may change them; they are used only if it
    // answers 1. Otherwise a first page of 1 or less, including the unset INT16_MIN, becomes 1,
    // and the last page stays as stored, even at INT16_MAX.
    if (handler && handler->GetPageRangeInfo(&info) == 1) {
        *first = info.firstPage;
        *last = info.lastPage;
        return true;
    }
    *first = firstPage <= 1 ? 1 : firstPage;
    *last = lastPage;
    return false;
}

int32_t CPageLoop::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropPageCount: {
            if (!out) return 0;
            int16_t first = 0;
            int16_t last = 0;
            AskRange(&first, &last);
            const int64_t n = last < first ? 0 : int64_t{last} - first + 1;
            // An empty or negative value means that no loop has counted yet, so the page count
            // replaces it; otherwise it multiplies. Pages 3 to 7 give 5, or 10 if the value was
            // already 2. The product is formed in 64 bits so that it can be capped at INT32_MAX.
            const int64_t v = out->IsEmpty() ? -1 : out->GetInt32();
            const int64_t count = v < 0 ? n : v * n;
            const int32_t kept = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
            out->Set(kTypeInt32, static_cast<uint32_t>(kept));
            return 0;
        }
        case kElemReverseOrder:
            // The answer is false whatever reverse holds; the stored choice is untouched and shows
            // again once double-sided printing is off.
            if (BothSides()) {
                if (out) out->AddToList(kTypeBoolean, 0u, true);
                return kStatusCannotChangeNow;
            }
            if (out) out->AddToList(kTypeBoolean, reverse ? 1u : 0u, true);
            return 0;
        case kElemFirstPage:
        case kElemLastPage: {
            const int16_t page = tag == kElemFirstPage ? firstPage : lastPage;
            if (page == (tag == kElemFirstPage ? kPageNotGivenFirst : kPageNotGivenLast))
                return kStatusRefused;
            if (out) out->AddToList(kTypeInt16, static_cast<uint16_t>(page), true);
            return 0;
        }
        default:
            break;
        }
    }
    return CPrintLoop::GetProperty(tag, out, parameter, flag);
}

int32_t CPageLoop::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter) {
        switch (tag) {
        case kElemReverseOrder: {
            if (BothSides()) return kStatusPrintReadOnly;
            const bool on = value && !value->IsEmpty() && value->GetBoolean();
            if (on == reverse) return 0;
            reverse = on;
            Changed(tag, false);
            return kStatusFlagChanged;
        }
        case kElemFirstPage:
        case kElemLastPage: {
            const bool first = tag == kElemFirstPage;
            const int16_t page = !value || value->IsEmpty()
                                     ? (first ? kPageNotGivenFirst : kPageNotGivenLast)
                                     : value->GetInt16();
            int16_t& bound = first ? firstPage : lastPage;
            if (page == bound) return 0;
            bound = page;
            // The bounds determine the page count, so the job's count is invalidated before the
            // change is announced. Reversing the order leaves the count alone and needs no such
            // call.
            Job()->InvalPageCount();
            Changed(tag, false);
            return kStatusFlagChanged;
        }
        default:
            break;
        }
    }
    return CPrintLoop::SetProperty(tag, value, parameter);
}

bool CPageLoop::Setup(uint16_t flags, TRecord* settings, int32_t pass) {
    if (pass != 0 || (flags & kPrintPhaseMask) == kPrintPhaseAfterDialog || !settings) return false;
    if (TempRef<TValue> v(settings->LookupElement(kElemFirstPage)); v) firstPage = v->GetInt16();
    if (TempRef<TValue> v(settings->LookupElement(kElemLastPage)); v) {
        const int16_t last = v->GetInt16();
        // This relies on firstPage having been read above: a first page of 5 with a last page of 2
        // gives 5 to 5.
        lastPage = last < firstPage ? firstPage : last;
    }
    if (TempRef<TValue> v(settings->LookupElement(kElemReverseOrder)); v) reverse = v->GetBoolean();
    return false;
}

void CPageLoop::RecordParameters(uint16_t flags, TRecord* record) {
    const bool withRange = !(flags & kPrintRecordWithoutRange);
    if (withRange && firstPage != kPageNotGivenFirst) {
        TValue first(kTypeInt16, static_cast<uint16_t>(firstPage));
        record->SetElement(kElemFirstPage, &first, true);
    } else {
        record->DeleteElement(kElemFirstPage);
    }
    if (withRange && lastPage != kPageNotGivenLast) {
        TValue last(kTypeInt16, static_cast<uint16_t>(lastPage));
        record->SetElement(kElemLastPage, &last, true);
    } else {
        record->DeleteElement(kElemLastPage);
    }
    // The order is no part of the range, so it is recorded even with kPrintRecordWithoutRange.
    if (reverse && !BothSides()) {
        TValue yes(kTypeBoolean, 1u);
        record->SetElement(kElemReverseOrder, &yes, true);
    } else {
        record->DeleteElement(kElemReverseOrder);
    }
}

// The page comes as 32 bits on purpose: a step past 32767 gives 32768, which lies beyond any last
// page, where 16 bits would wrap to a negative number.
bool CPageLoop::Beyond(int32_t page) const {
    return reverse ? page < firstPage : page > lastPage;
}

bool CPageLoop::First(uint16_t) {
    int16_t first = 0;
    int16_t last = 0;
    // Storing the answer lets Next test against the adjusted range without asking the handler
    // again.
    if (AskRange(&first, &last)) lastPage = last;
    firstPage = first;
    if (firstPage > lastPage) return false;
    const int32_t step = reverse ? -1 : 1;
    int32_t start = reverse ? lastPage : firstPage;
    // Moves to the nearest page of the wanted parity in the direction of travel; Next keeps the
    // parity by stepping 2. Even pages of 1 to 7 in reverse start at 7, move to 6 and go on to 4
    // and 2; then 0 is beyond. For 3 to 3 the even start becomes 4, and there is nothing to print.
    if ((parity == kParityOdd && start % 2 == 0) || (parity == kParityEven && start % 2 != 0))
        start += step;
    if (Beyond(start)) return false;
    Job()->SetCurPageNumber(static_cast<int16_t>(start));
    return true;
}

bool CPageLoop::Next(uint16_t) {
    const int32_t step = (reverse ? -1 : 1) * (parity == kParityAll ? 1 : 2);
    const int32_t page = Job()->CurPageNumber() + step;
    if (Beyond(page)) return false;
    Job()->SetCurPageNumber(static_cast<int16_t>(page));
    return true;
}
