/*
 * Prints the enclosed loops once per data record without knowing the number of records in advance:
 * each cycle is found by recalculating the document's formulas and reading the static flags they
 * leave behind. A registered factory adds the loop to a job; Setup, the dialog and SetProperty
 * settle the bounds, and First and Next walk the cycles through FindNextCycle. The flags and the
 * cycle number are shared by all loops of this class, so the formulas reach them without a loop
 * pointer. The bounds count printable cycles, not cycle numbers. When Next finds no further
 * record, ResetCycle takes the formulas back to cycle 0.
 */
#include "print/loops/mail_merge_loop.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/documents/document.h"

#include <charconv>
#include <string>

TClass CMailMergeLoop::sClass(kCMailMergeLoopClassTag, kCPrintLoopClassTag, 0,
                              &CMailMergeLoop::RegisterClass);

int32_t CMailMergeLoop::sPrintCycle = 0;
bool CMailMergeLoop::sPrintThis = false;
bool CMailMergeLoop::sDontPrintThis = false;
bool CMailMergeLoop::sPrintNext = false;
bool CMailMergeLoop::sPrintStop = false;

namespace {

// Its pointers are null until SetCalculation installs the services, which is why each one is
// tested before it is called.
TMailMergeCalculation sCalculation;

CDocument* DocumentOfJob(CPrintJob* job) {
    CPrintHandler* handler = job ? job->Handler() : nullptr;
    return handler ? handler->PrintedDocument() : nullptr;
}

// A job whose document uses mail merge gets the loop, in the first set-up pass before the
// print dialog.
bool MakeMailMergeLoop(CPrintJob* job, uint16_t flags, int32_t pass) {
    // Answering true asks for another set-up pass, so the pass test and FindLoop together keep a
    // job from getting a second loop.
    if (pass != 0 || (flags & kPrintPhaseMask) == kPrintPhaseAfterDialog) return false;
    if (!job || job->FindLoop(kCMailMergeLoopClassTag)) return false;
    const TMailMergeCalculation& calc = CMailMergeLoop::Calculation();
    CDocument* document = DocumentOfJob(job);
    if (!document || !calc.checkForMailMerge) return false;
    bool printEach = false;
    bool untilStopped = false;
    if (!calc.checkForMailMerge(document, &printEach, &untilStopped)) return false;
    TSafeObjPtr loop(new CMailMergeLoop(job, printEach, untilStopped));
    job->AddLoop(static_cast<CMailMergeLoop*>(loop.Get()));
    return true;
}

// Constructing this object links the factory into TPrLoopReg's list; that is how a job reaches it.
TPrLoopReg sMailMergeRegistration(&MakeMailMergeLoop);

// A record number typed by the user: empty for none; false for a text that is no whole number.
bool ParseRecord(const std::u16string& text, bool* given, int32_t* number) {
    // Blanks are dropped wherever they stand: "1 200" gives 1200, and a text of blanks alone
    // counts as empty.
    std::string digits;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t') continue;
        // This must come before the narrowing cast, which would turn some other characters into
        // digits: U+0131 would become '1'.
        if (c > 0x7F) return false;
        digits.push_back(static_cast<char>(c));
    }
    *given = !digits.empty();
    if (!*given) return true;
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, *number);
    // Both tests are needed: "12a" converts to 12 without an error but stops short of the end,
    // while 3000000000 reaches the end with a range error. A leading minus is accepted, a leading
    // plus is not.
    return error == std::errc() && at == end;
}

std::u16string RecordText(int32_t number, int32_t notSet) {
    // An unset bound becomes an empty text, which ParseRecord reports as not given, so a field
    // left alone stays unset.
    if (number == notSet) return {};
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

void PutText(TRecord* record, uint32_t tag, const std::u16string& text) {
    TSafeObjPtr string(new CStr(text.c_str()));
    TValue value(string.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
}

std::u16string TextOf(TRecord* record, uint32_t tag) {
    TempRef<TValue> value(record->LookupElement(tag));
    // A missing element or one of another type reads as empty text, which AskRecords then treats
    // as a bound to be cleared.
    if (!value || value->Type() != kCStrClassTag) return {};
    TempRef<CStr> string(value->AcquireStr());
    return string ? string->ToUTF16() : std::u16string();
}

} // namespace

TMailMergeCalculation CMailMergeLoop::SetCalculation(const TMailMergeCalculation& services) {
    const TMailMergeCalculation before = sCalculation;
    sCalculation = services;
    return before;
}

const TMailMergeCalculation& CMailMergeLoop::Calculation() {
    return sCalculation;
}

CMailMergeLoop::CMailMergeLoop(CPrintJob* job, bool printEach, bool untilStopped)
    : CPrintLoop(job, kCMailMergeLoopClassTag, kLoopOrderMailMerge), printEachCycle(printEach) {
    // With both bounds at 1, First stops at the first printable cycle and Next ends at once,
    // because printedCount is already 1.
    if (printEach && !untilStopped) {
        firstRecord = 1;
        lastRecord = 1;
    }
    TValue answer;
    // Only a true answer from the job moves separateJobs from -1 to 0. Setup, AskRecords and the
    // property methods take -1 as "not offered" and leave it alone.
    if (job && job->GetProperty(kPropJobMakesCopies, &answer, nullptr, false) >= 0 &&
        !answer.IsEmpty() && answer.GetBoolean())
        separateJobs = 0;
}

CMailMergeLoop::~CMailMergeLoop() {
    // A cycle above 0 means that a walk was left before its end, for instance by an exception, and
    // the formulas still stand at that record.
    if (sPrintCycle <= 0) return;
    // An exception must not leave the destructor, so it ends here.
    try {
        ResetCycle();
    } catch (CException* e) {
        e->Release(); // the formulas show the last record until they are calculated again
    }
}

CDocument* CMailMergeLoop::Document() const {
    return DocumentOfJob(Job());
}

bool CMailMergeLoop::FindNextCycle(uint16_t) {
    for (;;) {
        ++sPrintCycle;
        // The defaults must be set before the formulas run, because the formulas overwrite them.
        // When printEachCycle is false, a cycle is printed only if sPrintThis gets set during the
        // recalculation, and an unprinted cycle leads on to the next only if sPrintNext does.
        sPrintThis = printEachCycle;
        sPrintNext = printEachCycle;
        sDontPrintThis = false;
        sPrintStop = false;
        CDocument* document = Document();
        if (sCalculation.doMailMerge) sCalculation.doMailMerge(document, false);
        // The flags below are read after this wait; earlier they could still hold the defaults.
        if (sCalculation.finishCalculation) sCalculation.finishCalculation(document);
        // Stopping outranks printing: a cycle that sets both sPrintStop and sPrintThis is not
        // printed.
        if (sPrintStop) return false;
        // A passed-over cycle advances sPrintCycle but not printedCount. If printEachCycle is true
        // and cycle 1 sets sDontPrintThis, the search goes on and cycle 2 becomes the first
        // counted record.
        if (sPrintThis && !sDontPrintThis) {
            ++printedCount;
            return true;
        }
        if (!sPrintNext) return false;
    }
}

void CMailMergeLoop::ResetCycle() {
    // The cycle is cleared before the recalculation because the formulas read it while they run.
    sPrintCycle = 0;
    if (sCalculation.doMailMerge) sCalculation.doMailMerge(Document(), false);
}

bool CMailMergeLoop::First(uint16_t flags) {
    printedCount = 0;
    sPrintCycle = 0;
    // This also turns the unset bound, INT32_MIN, into 1, and must precede the comparison with
    // lastRecord.
    if (firstRecord < 1) firstRecord = 1;
    if (lastRecord < firstRecord) return false;
    bool found = true;
    // Records before the range are calculated too, since only that tells whether a cycle counts.
    // With firstRecord 3 and cycle 2 passed over, cycles 1, 3 and 4 count, so the walk stops at
    // cycle 4 with printedCount 3.
    while (printedCount < firstRecord && found)
        found = FindNextCycle(flags);
    if (printedCount == firstRecord && found) return true;
    ResetCycle();
    return false;
}

bool CMailMergeLoop::Next(uint16_t flags) {
    // printedCount includes the records First ran through, so it compares directly with
    // lastRecord: for 3 to 5, First leaves 3 and two more steps reach 5.
    if (lastRecord < firstRecord || printedCount >= lastRecord) {
        ResetCycle();
        return false;
    }
    // The search comes before EndPrint, so a record's job is ended here only when another record
    // follows.
    const bool found = FindNextCycle(flags);
    if (!found)
        ResetCycle();
    else if (separateJobs == 1)
        Job()->EndPrint(flags | kPrintEndRecordJob, nullptr);
    // The views show the new record's values; a cancel meanwhile is not this thread's.
    CThread* cancel = gLoom ? gLoom->CancelThread() : nullptr;
    const bool ownCancel = cancel && cancel->IsCurrentThread();
    if (ownCancel) gLoom->SetCancelThread(nullptr);
    // The exception is held back so that the cancel thread is put back first, whether or not the
    // delivery fails.
    CException* failure = nullptr;
    try {
        if (gApplication) gApplication->DeliverNotifications();
    } catch (CException* e) {
        failure = e;
    }
    if (ownCancel) gLoom->SetCancelThread(cancel);
    if (failure) throw failure;
    return found;
}

bool CMailMergeLoop::Setup(uint16_t flags, TRecord* options, int32_t pass) {
    if (pass != 0 || (flags & kPrintPhaseMask) == kPrintPhaseAfterDialog || !options) return false;
    if (TempRef<TValue> v(options->LookupElement(kElemMailMergeFirst)); v && !v->IsEmpty())
        firstRecord = v->GetInt32();
    if (TempRef<TValue> v(options->LookupElement(kElemMailMergeLast)); v && !v->IsEmpty()) {
        const int32_t last = v->GetInt32();
        // The first bound must already be read here: 5 and 2 become 5 to 5. An empty or absent
        // element keeps the present bound, whereas an empty value in SetProperty clears it.
        lastRecord = last < firstRecord ? firstRecord : last;
    }
    if (separateJobs != -1)
        if (TempRef<TValue> v(options->LookupElement(kElemMailMergeSeparateJobs)); v)
            separateJobs = v->GetBoolean() ? 1 : 0;
    return false;
}

bool CMailMergeLoop::RunJobDialog(uint16_t flags, bool withDialogs, int32_t pass) {
    if (!withDialogs || (flags & kPrintPhaseMask) == kPrintPhaseAfterDialog || pass != 0)
        return false;
    AskRecords();
    return false;
}

void CMailMergeLoop::AskRecords() {
    if (!gApplication) return;
    // The window shows the bounds as texts in its fields and the choice as a check box.
    TRecord answers(0);
    PutText(&answers, kElemMailMergeFirst, RecordText(firstRecord, kMailMergeNoFirst));
    PutText(&answers, kElemMailMergeLast, RecordText(lastRecord, kMailMergeNoLast));
    if (separateJobs != -1) {
        TValue on(kTypeBoolean, separateJobs == 1 ? 1u : 0u);
        answers.SetElement(kElemMailMergeSeparateJobs, &on, true);
    }
    gApplication->AskUser(kAskMailMergeRecords, this, &answers);
    const uint32_t bounds[] = {kElemMailMergeFirst, kElemMailMergeLast};
    for (uint32_t tag : bounds) {
        bool given = false;
        int32_t number = 0;
        // A text that is no number leaves the bound as it was.
        if (!ParseRecord(TextOf(&answers, tag), &given, &number)) continue;
        TValue value;
        if (given) value.Set(kTypeInt32, static_cast<uint32_t>(number));
        // Going through SetProperty announces a change, and the still empty value of a blank field
        // clears the bound.
        SetProperty(tag, &value, nullptr);
    }
    if (separateJobs != -1)
        if (TempRef<TValue> v(answers.LookupElement(kElemMailMergeSeparateJobs)); v)
            SetProperty(kElemMailMergeSeparateJobs, v.Get(), nullptr);
}

void CMailMergeLoop::RecordParameters(uint16_t flags, TRecord* options) {
    if (!options) return;
    // Without the range the elements are deleted rather than skipped, so a record used before
    // keeps no old bounds.
    const bool withRange = !(flags & kPrintRecordWithoutRange);
    if (withRange && firstRecord != kMailMergeNoFirst) {
        TValue first(kTypeInt32, static_cast<uint32_t>(firstRecord));
        options->SetElement(kElemMailMergeFirst, &first, true);
    } else {
        options->DeleteElement(kElemMailMergeFirst);
    }
    if (withRange && lastRecord != kMailMergeNoLast) {
        TValue last(kTypeInt32, static_cast<uint32_t>(lastRecord));
        options->SetElement(kElemMailMergeLast, &last, true);
    } else {
        options->DeleteElement(kElemMailMergeLast);
    }
    // Both 0 and -1 are recorded as an absent element, which Setup passes over.
    if (withRange && separateJobs > 0) {
        TValue yes(kTypeBoolean, 1u);
        options->SetElement(kElemMailMergeSeparateJobs, &yes, true);
    } else {
        options->DeleteElement(kElemMailMergeSeparateJobs);
    }
}

int32_t CMailMergeLoop::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CPrintLoop::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPropLoopPanel:
        if (out) out->AddToList(kTypeTag, kMailMergePanelTag, true);
        return 0;
    case kPropPrintJobNothing:
        return 0;
    case kElemMailMergeFirst:
    case kElemMailMergeLast: {
        const bool first = tag == kElemMailMergeFirst;
        const int32_t bound = first ? firstRecord : lastRecord;
        // An unset bound adds nothing to the value yet still answers 0, so the status alone does
        // not tell whether a bound is set.
        if (out && bound != (first ? kMailMergeNoFirst : kMailMergeNoLast))
            out->AddToList(kTypeInt32, static_cast<uint32_t>(bound), true);
        return 0;
    }
    case kElemMailMergeSeparateJobs:
        if (separateJobs == -1) return kStatusNotAvailable;
        if (out) out->AddToList(kTypeBoolean, separateJobs == 1 ? 1u : 0u, true);
        return 0;
    default:
        return CPrintLoop::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CMailMergeLoop::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CObject::SetProperty(tag, value, parameter);
    switch (tag) {
    case kElemMailMergeFirst:
    case kElemMailMergeLast: {
        const bool first = tag == kElemMailMergeFirst;
        // The number is stored unchecked; First later raises a first bound below 1 and finds
        // nothing when the last bound is below the first.
        const int32_t wanted = !value || value->IsEmpty()
                                   ? (first ? kMailMergeNoFirst : kMailMergeNoLast)
                                   : value->GetInt32();
        int32_t& bound = first ? firstRecord : lastRecord;
        if (wanted == bound) return 0;
        bound = wanted;
        Changed(tag, true);
        return kStatusFlagChanged;
    }
    case kElemMailMergeSeparateJobs: {
        if (separateJobs == -1) return kStatusNotAvailable;
        const int8_t wanted = value && !value->IsEmpty() && value->GetBoolean() ? 1 : 0;
        if (wanted == separateJobs) return 0;
        separateJobs = wanted;
        Changed(tag, true);
        return kStatusFlagChanged;
    }
    default:
        return CObject::SetProperty(tag, value, parameter);
    }
}
