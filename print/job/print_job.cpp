/*
 * Turns print settings into a list of nested loops and runs that list to produce pages. Prepare
 * comes first: it reads the message, handler and settings record, lets loops be added and set up,
 * then sorts them. Print then brackets DoPrint between BeginPrint and EndPrint, and DoPrint walks
 * the sorted list like an odometer, with a page made whenever the last loop steps. Without Prepare
 * the list is empty and DoPrint makes no page. Several settings live in the list itself, so
 * changing them adds or removes a loop, and DoRecording writes the resulting state back into the
 * message.
 */
#include "print/job/print_job.h"

#include "components/values/value_utilities.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/loops/cutmarks_loop.h"
#include "print/loops/front_back_loop.h"
#include "print/loops/page_loop.h"
#include "print/loops/spot_sep_loop.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "ui/progress/progress.h"

#include <algorithm>

TClass CPrintJob::sClass(kCPrintJobClassTag, kCObjectClassTag, 0, &CPrintJob::RegisterClass);

namespace {

// Single parameters of a print message that make the settings record when it has none: the
// parameter and the element it becomes.
constexpr struct {
    uint32_t parameter;
    uint32_t element;
} kMessageSettings[] = {
    {0x8692A, 0x8684A}, // copies
    {0x8693A, kPropCollatedCopies},
    {0x8694A, kElemFirstPage},
    {0x8695A, kElemLastPage},
    {kElemReverseOrder, kElemReverseOrder},
    {kPropBothSides, kPropBothSides},
    {kPropJobTitle, kPropJobTitle},
};
// A boolean parameter that asks for grey output.
constexpr uint32_t kParamGreyOutput = 0x8686A;
// The preference that sets print flag 0x40, and the handler's output profile.
constexpr uint32_t kPrefPrintFlag = 0x8687A;
constexpr uint32_t kPropOutputProfile = 0x23081A;
constexpr uint32_t kBuiltInCMYKOutput = 6;
constexpr uint32_t kSpaceCMYK = 0x434D594B; // 'CMYK'
constexpr uint32_t kSpaceRGB = 0x52474220;  // 'RGB '
// The caution before printing colours that cannot be matched, the note after a cancel (^0 the
// job's title), both of list 700.
constexpr int16_t kListPrintTexts = 700;
constexpr int32_t kCautionNoMatching = 17;
constexpr int32_t kTextPrintCancelled = 96;
// The progress window of printing, and its option.
constexpr uint32_t kPrintProgressTemplate = 0x9F087;
constexpr uint16_t kPrintProgressOption = 1;

// A null `out` is allowed: the caller then learns from the status alone whether the property is
// known.
void PutBoolean(TValue* out, bool on) {
    if (out) out->AddToList(kTypeBoolean, on ? 1u : 0u, true);
}

} // namespace

// A null driver or message is accepted. The handler gets no reference, so it has to outlive the
// job.
CPrintJob::CPrintJob(CPrintDriver* driver_, CPrintHandler* handler_, TMessage* message_)
    : driver(driver_), handler(handler_), message(message_),
      thread(gLoom ? gLoom->ThisThread() : nullptr) {
    if (driver) driver->AddRef();
    if (message) message->AddRef();
}

// The loops go first, while driver, message and title are still held, because a loop is made with
// a pointer back to this job. The handler is not released, as no reference to it was taken.
CPrintJob::~CPrintJob() {
    ClearLoops();
    if (infoDict) infoDict->Release();
    if (pageFocus) pageFocus->Release();
    TValue::FreeValue(&outputProfile);
    if (title) title->Release();
    if (message) message->Release();
    if (driver) driver->Release();
}

IVLUnknown* CPrintJob::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IInfoContext) {
        // infoContext is a member whose AddRef and Release forward to the job, so this reference
        // on the job is the one the caller gives back through the returned pointer.
        AddRef();
        return &infoContext;
    }
    return CObject::AcquireInterface(iid);
}

// Gives null when there is no dictionary yet and `create` is false. Once made, the same dictionary
// serves the whole life of the job, which is how loops see each other's entries.
Sorvex::IMutableDictionary* CPrintJob::AcquireInfoDict(bool create) {
    if (!infoDict && create) {
        TempRef<Sorvex::ICollectionService> service(Sorvex::AcquireCollectionService());
        if (!service) ThrowError(kStatusMissing);
        infoDict = static_cast<Sorvex::IMutableDictionary*>(service->CreateObject(
            Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0));
    }
    // The creation reference stays with the job until its destructor; this second one belongs to
    // the caller, who must release it.
    if (infoDict) infoDict->AddRef();
    return infoDict;
}

// ---- loops ----

void CPrintJob::AddLoop(CPrintLoop* loop) {
    loop->AddRef();
    loops.push_back(loop);
}

bool CPrintJob::RemoveLoop(CPrintLoop* loop) {
    const auto at = std::find(loops.begin(), loops.end(), loop);
    if (at == loops.end()) return false;
    loops.erase(at);
    // copyLoop is not counted, so it is cleared before the Release below, which may drop the last
    // reference.
    if (copyLoop == loop) copyLoop = nullptr;
    loop->Release();
    return true;
}

// With `after`, the search starts behind that loop, so passing in the previous result walks
// through several loops of one kind. An `after` that is not in the list gives null rather than a
// search from the start.
CPrintLoop* CPrintJob::FindLoop(uint32_t kind, CPrintLoop* after) const {
    auto at = loops.begin();
    if (after) {
        at = std::find(loops.begin(), loops.end(), after);
        if (at == loops.end()) return nullptr;
        ++at;
    }
    for (; at != loops.end(); ++at)
        if ((*at)->Kind() == kind) return *at;
    return nullptr;
}

// Puts `loop` directly in front of `before`, or at the end when `before` is null. With A, B, C,
// moving A before C gives B, A, C. False means that the order is unchanged. Reference counts are
// not touched, since the loop stays in the list.
bool CPrintJob::MoveLoop(CPrintLoop* loop, CPrintLoop* before) {
    const auto from = std::find(loops.begin(), loops.end(), loop);
    if (from == loops.end() || loop == before) return false;
    if (before && std::find(loops.begin(), loops.end(), before) == loops.end()) return false;
    const auto next = from + 1;
    // Already in place: in A, B, C this catches moving A before B, and moving C to the end.
    if (before ? next != loops.end() && *next == before : next == loops.end()) return false;
    loops.erase(from);
    // `before` is looked up again because the erase has invalidated iterators from that position
    // on.
    loops.insert(before ? std::find(loops.begin(), loops.end(), before) : loops.end(), loop);
    return true;
}

void CPrintJob::ClearLoops() {
    // The list is emptied before the first Release, so code run by a loop's destruction finds no
    // half-released entries in the job.
    std::vector<CPrintLoop*> gone;
    gone.swap(loops);
    copyLoop = nullptr;
    for (CPrintLoop* loop : gone)
        loop->Release();
}

// ---- settings ----

TRecord* CPrintJob::AcquireSettings(uint32_t) {
    if (!message) return nullptr;
    TValue* settings = message->LookupElement(kParamPrintSettings);
    if (!settings) return nullptr;
    if (settings->RecordType() == 0) {
        // The reference from LookupElement is dropped by hand, since the throw leaves no one else
        // to release it.
        settings->Release();
        ThrowError(kStatusRecordExpected);
    }
    return static_cast<TRecord*>(settings);
}

int32_t CPrintJob::PageCount() {
    // A negative pageCount means not counted yet. The loops then get the same value in turn,
    // starting at -1; if it is still -1 afterwards, 0 is stored, and that 0 counts as known until
    // InvalPageCount.
    if (pageCount < 0) {
        TValue count(kTypeInt32, static_cast<uint32_t>(-1));
        for (CPrintLoop* loop : loops)
            loop->GetProperty(kPropPageCount, &count, nullptr, false);
        const int32_t counted = count.GetInt32();
        pageCount = counted > 0 ? counted : 0;
        progressPage = 1;
    }
    return pageCount;
}

// Marks the count as unknown without recounting; the next PageCount call asks the loops again.
void CPrintJob::InvalPageCount() {
    pageCount = -1;
    ChangedPrintProgressProps(kPropPageCount);
}

void CPrintJob::ChangedPrintProgressProps(uint32_t tag) {
    Changed(tag, false);
    if (gApplication) gApplication->SendNotis(nullptr);
}

bool CPrintJob::HandlerReadOnly() const {
    return handler && handler->ReadOnly();
}

// Back to defaults before settings are read afresh; the scale 0x10000 is 1.0 in 16.16. The loops
// are dropped too, because HandleSetup builds them again from the settings.
void CPrintJob::ResetSettings() {
    collatedCopies = false;
    bothSides = false;
    colourMode = kPrintColour;
    paperFormat = 0;
    scale = 0x10000;
    userMarginsSet = false;
    landscape = false;
    autoScale = false;
    ClearLoops();
}

void CPrintJob::AnswerColourMode(TValue* out) {
    if (IsPostScript()) {
        AddWithPossibleList(out, nullptr, kEncode32, kTypeEnumeration, colourMode);
        return;
    }
    // Without PostScript there are no separations to offer: colour or grey.
    TValueList possible(2, kEncode32, kTypeEnumeration, kPrintColour, kEncode32, kTypeEnumeration,
                        kPrintGrey);
    AddWithPossibleList(out, &possible, kEncode32, kTypeEnumeration, colourMode);
}

// Keeps the mode and the list in step: a separations loop is present while the mode is
// kPrintSeparations and removed otherwise. The mode is checked before anything is altered, and
// setting separations twice adds no second loop.
void CPrintJob::SetColourMode(uint32_t mode) {
    if (mode != kPrintColour && mode != kPrintGrey && mode != kPrintSeparations)
        ThrowError(kStatusBadColourMode);
    colourMode = mode;
    CPrintLoop* separations = FindLoop(kCSpotSepLoopClassTag);
    if (mode == kPrintSeparations) {
        if (!separations) {
            TSafeObjPtr loop(new CSpotSepLoop(this));
            // AddLoop takes a reference of its own, and that one keeps the loop alive after this
            // block.
            AddLoop(static_cast<CPrintLoop*>(loop.Get()));
            // Set up at once as for the phase before the dialog, without a record, because a
            // change through SetProperty is not followed by HandleSetup's walk. During HandleSetup
            // the walk sets the loop up again with the real settings.
            static_cast<CPrintLoop*>(loop.Get())->Setup(1, nullptr, 0);
        }
    } else if (separations) {
        RemoveLoop(separations);
    }
}

// There is no cutmarks field: the presence of the loop is the setting, and GetProperty and
// RecordParameters test for it with FindLoop.
void CPrintJob::SetCutmarks(bool on) {
    CPrintLoop* cutmarks = FindLoop(kCCutmarksLoopClassTag);
    if (on && !cutmarks) {
        TSafeObjPtr loop(new CCutmarksLoop(this));
        AddLoop(static_cast<CPrintLoop*>(loop.Get()));
    } else if (!on && cutmarks) {
        RemoveLoop(cutmarks);
    }
}

// kStatusRefused means "not mine" and passes the question on: own tags, page setup, CObject, the
// loops in list order, the handler, then the driver. The first other status ends the chain, errors
// included. A question with a parameter skips the job's own tags.
int32_t CPrintJob::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropPageCount:
            if (out) out->AddToList(kTypeInt32, static_cast<uint32_t>(PageCount()), true);
            return 0;
        case kPropProgressPage:
            // Reads the field and not PageCount(), so asking for progress does not set off a
            // count. Before a count, or with no pages, the status is 0 and `out` stays as it was.
            if (pageCount > 0 && out)
                out->AddToList(kTypeInt32, static_cast<uint32_t>(progressPage), true);
            return 0;
        case kPropPrintJobNothing:
            return 0;
        case kCPrintJobClassTag:
            if (out) out->AddToList(this, kCPrintJobClassTag, true);
            // A positive status, so callers that test for >= 0 take the answer as given.
            return kStatusCannotChangeNow;
        case kPropBothSides:
            PutBoolean(out, bothSides);
            return 0;
        case kPropCollatedCopies:
            PutBoolean(out, collatedCopies);
            return 0;
        case kPropColourMode:
            AnswerColourMode(out);
            return 0;
        case kPropCutmarks:
            PutBoolean(out, FindLoop(kCCutmarksLoopClassTag) != nullptr);
            return 0;
        default: {
            const int32_t status = GetPageSetupProperty(tag, out);
            if (status != kStatusRefused) return status;
        }
        }
    }
    int32_t status = CObject::GetProperty(tag, out, parameter, flag);
    for (size_t i = 0; status == kStatusRefused && i < loops.size(); ++i)
        status = loops[i]->GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && handler)
        status = handler->GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && driver) status = driver->GetProperty(tag, out, parameter, flag);
    return status;
}

// Returns 0 when the value is already set and kStatusFlagChanged after a real change, and
// announces just the latter. Unlike GetProperty, a refused tag goes no further than the loops;
// handler and driver are not asked.
int32_t CPrintJob::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && value) {
        switch (tag) {
        case kPropBothSides: {
            const bool on = value->GetBoolean();
            if (on == bothSides) return 0;
            bothSides = on;
            Changed(0, false);
            return kStatusFlagChanged;
        }
        case kPropCollatedCopies: {
            const bool on = value->GetBoolean();
            if (on == collatedCopies) return 0;
            collatedCopies = on;
            Changed(tag, false);
            return kStatusFlagChanged;
        }
        case kPropColourMode: {
            const uint32_t mode = static_cast<uint32_t>(value->GetEnumeration());
            if (mode == colourMode) return 0;
            // An unknown mode throws here, before any state changes and before the change is
            // announced.
            SetColourMode(mode);
            Changed(0, false);
            return kStatusFlagChanged;
        }
        case kPropCutmarks: {
            const bool on = value->GetBoolean();
            if (on == (FindLoop(kCCutmarksLoopClassTag) != nullptr)) return 0;
            SetCutmarks(on);
            // UpdateAutoValues runs before Changed, so whoever is notified reads values already
            // brought up to date.
            Changed(UpdateAutoValues() ? 0 : tag, false);
            return kStatusFlagChanged;
        }
        default: {
            const int32_t status = SetPageSetupProperty(tag, value);
            if (status != kStatusRefused) return status;
        }
        }
    }
    int32_t status = CObject::SetProperty(tag, value, parameter);
    for (size_t i = 0; status == kStatusRefused && i < loops.size(); ++i)
        status = loops[i]->SetProperty(tag, value, parameter);
    return status;
}

// ---- phases ----

void CPrintJob::Initialize(uint16_t flags) {
    // A settings record already in the message wins as a whole; the single parameters are read
    // just when it is missing.
    if (message) {
        TempRef<TValue> present(message->LookupElement(kParamPrintSettings));
        if (!present) {
            TRecord settings(kRecordTypePrintSettings);
            for (const auto& entry : kMessageSettings)
                if (TempRef<TValue> v(message->LookupElement(entry.parameter)); v)
                    settings.SetElement(entry.element, v.Get(), true);
            if (TempRef<TValue> grey(message->LookupElement(kParamGreyOutput)); grey) {
                // A grey parameter that is present but false is still recorded, as an explicit
                // kPrintColour.
                TValue mode(kTypeEnumeration, grey->GetBoolean() ? kPrintGrey : kPrintColour);
                settings.SetElement(kPropColourMode, &mode, true);
            }
            // An empty record is not stored, so AcquireSettings goes on answering null for a
            // message without settings.
            if (TValueList::CountOf(&settings) > 0)
                message->SetElement(kParamPrintSettings, &settings, true);
        }
    }
    // An information job needs no title, and a title found earlier is kept when Prepare runs
    // again.
    if ((flags & kPrintInfoOnly) || title) return;
    TValue name;
    if (GetProperty(kPropJobTitle, &name, nullptr, false) >= 0 && !name.IsEmpty())
        title = name.AcquireStr();
}

void CPrintJob::Prepare(uint16_t flags) {
    // With the phase bits cleared, adding a phase sets just those bits. Flags 0x6 (run dialog,
    // after dialog) give base 0x4, so the set-ups run with 0x5 and then 0x6. Flags 0x5 stop after
    // the dialog.
    const uint16_t base = flags & static_cast<uint16_t>(~kPrintPhaseMask);
    Initialize(base);
    if (!(flags & kPrintRunDialog)) {
        // Without a dialog there is one set-up, with whatever phase the caller passed.
        HandleSetup(flags);
        SortLoops(flags);
        return;
    }
    HandleSetup(base + kPrintPhaseBeforeDialog);
    SortLoops(base + kPrintPhaseBeforeDialog);
    RunJobDialog(base, 0);
    if ((flags & kPrintPhaseMask) != kPrintPhaseBeforeDialog) {
        HandleSetup(base + kPrintPhaseAfterDialog);
        SortLoops(base + kPrintPhaseAfterDialog);
    }
}

void CPrintJob::HandleSetup(uint16_t flags) {
    // After the dialog nothing is reset, or the user's choices and the loops built before it would
    // be lost.
    if ((flags & kPrintPhaseMask) != kPrintPhaseAfterDialog) ResetSettings();
    TempRef<TRecord> settings(AcquireSettings(0));
    constexpr int32_t kMostPasses = 10;
    // Sources are asked again while one of them wants another pass, ten times at most. Within a
    // pass the loop registry comes first, then the handler, the job and last the loops, whose own
    // set-up cannot ask for more passes.
    for (int32_t pass = 0; pass < kMostPasses; ++pass) {
        bool more = TPrLoopReg::MakeLoops(this, flags, pass);
        if (handler && handler->AddLoops(flags, settings.Get(), pass)) more = true;
        if (Setup(flags, settings.Get(), pass)) more = true;
        // A loop's set-up may add or remove loops: walk a held copy.
        std::vector<CPrintLoop*> walk = loops;
        for (CPrintLoop* loop : walk)
            loop->AddRef();
        try {
            for (CPrintLoop* loop : walk)
                loop->Setup(flags, settings.Get(), pass);
        } catch (...) {
            // The references of the held copy are given back before the exception goes on.
            for (CPrintLoop* loop : walk)
                loop->Release();
            throw;
        }
        for (CPrintLoop* loop : walk)
            loop->Release();
        if (!more) break;
    }
}

// Works in pass 0 alone, in two halves: reading settings, then acting on them. Phase 1 runs the
// first half, phase 2 the second, and phase 0, a print without dialog, both. An information job
// gets no page, front-back or preference handling.
bool CPrintJob::Setup(uint16_t flags, TRecord* settings, int32_t pass) {
    if (pass != 0) return false;
    const uint16_t phase = flags & kPrintPhaseMask;
    if (phase != kPrintPhaseAfterDialog) {
        SetupPageValues(flags, settings);
        if (settings) {
            if (TempRef<TValue> mode(settings->LookupElement(kPropColourMode)); mode)
                SetColourMode(static_cast<uint32_t>(mode->GetEnumeration()));
            if (TempRef<TValue> v(settings->LookupElement(kPropCollatedCopies)); v)
                collatedCopies = v->GetBoolean();
            if (TempRef<TValue> v(settings->LookupElement(kPropBothSides)); v)
                bothSides = v->GetBoolean();
        }
        // The registry or the handler may already have supplied a page loop earlier in this pass;
        // a second would multiply the pages.
        if (!(flags & kPrintInfoOnly) && !FindLoop(kCPageLoopClassTag)) {
            TSafeObjPtr loop(new CPageLoop(this));
            AddLoop(static_cast<CPrintLoop*>(loop.Get()));
        }
    }
    if (phase == kPrintPhaseBeforeDialog) return false;
    // Left until after the dialog, which can still change the mode.
    if (colourMode == kPrintGrey) printFlags |= kPrintFlagGrey;
    if (flags & kPrintInfoOnly) return false;
    if (gApplication) {
        TValue preference;
        if (gApplication->GetPropertyPreference(kPrefPrintFlag, &preference) == 0 &&
            !preference.IsEmpty() && preference.GetBoolean())
            printFlags |= kPrintFlagPreference;
    }
    // Also waits for the dialog's choice. The loop is appended here and reaches its proper level
    // in SortLoops.
    if (bothSides && !FindLoop(kCFrontBackLoopClassTag)) {
        TSafeObjPtr loop(new CFrontBackLoop(this));
        AddLoop(static_cast<CPrintLoop*>(loop.Get()));
    }
    return false;
}

void CPrintJob::RunJobDialog(uint16_t, uint32_t) {}

void CPrintJob::RunExtraJobDialogs(uint16_t flags, bool on) {
    // Bounds the rounds in case loops keep asking for more: three loops give 7, so passes 0 to 7.
    // The first round in which no loop answers true ends it sooner.
    const int32_t passes = 2 * static_cast<int32_t>(loops.size()) + 1;
    for (int32_t pass = 0; pass <= passes && !loops.empty(); ++pass) {
        bool any = false;
        for (CPrintLoop* loop : std::vector<CPrintLoop*>(loops))
            if (loop->RunJobDialog(flags, on, pass)) any = true;
        if (!any) break;
    }
}

void CPrintJob::SortLoops(uint16_t flags) {
    // A lower sort order means an outer loop in DoPrint. The sort is stable, so loops of equal
    // order keep the order in which they were added.
    std::stable_sort(loops.begin(), loops.end(), [](const CPrintLoop* a, const CPrintLoop* b) {
        return a->SortOrder() < b->SortOrder();
    });
    // Fixup runs after the sort and there is no second sort, so moves made there stand. The bound
    // ends the rounds even if two loops keep undoing each other's moves.
    const int32_t passes = 2 * static_cast<int32_t>(loops.size()) + 1;
    for (int32_t pass = 0; pass <= passes; ++pass) {
        bool any = false;
        for (CPrintLoop* loop : std::vector<CPrintLoop*>(loops))
            if (loop->Fixup(flags, pass)) any = true;
        if (handler && handler->FixupLoops(flags, pass)) any = true;
        if (!any) break;
    }
}

// Defaults are deleted rather than stored, so a missing element reads as not collated, one side or
// colour, and an old value in a reused record cannot survive.
void CPrintJob::RecordParameters(uint16_t flags, TRecord* record) {
    TValue yes(kTypeBoolean, 1u);
    if (collatedCopies)
        record->SetElement(kPropCollatedCopies, &yes, true);
    else
        record->DeleteElement(kPropCollatedCopies);
    if (bothSides)
        record->SetElement(kPropBothSides, &yes, true);
    else
        record->DeleteElement(kPropBothSides);
    if (colourMode == kPrintColour) {
        record->DeleteElement(kPropColourMode);
    } else {
        TValue mode(kTypeEnumeration, colourMode);
        record->SetElement(kPropColourMode, &mode, true);
    }
    const bool cutmarks = FindLoop(kCCutmarksLoopClassTag) != nullptr;
    TValue present(kTypeBoolean, cutmarks ? 1u : 0u);
    // A read-only handler cannot take the cutmarks, so the record carries them when they differ
    // from the handler's value. If the handler says on and the job has them off, an explicit false
    // is recorded; if both agree, the element goes.
    if (handler && handler->ReadOnly()) {
        TValue validated;
        const bool known =
            handler->GetValidatedProperty(kPropCutmarks, &validated, nullptr, false) >= 0 &&
            !validated.IsEmpty();
        if (!known || validated.GetBoolean() != cutmarks)
            record->SetElement(kPropCutmarks, &present, true);
        else
            record->DeleteElement(kPropCutmarks);
    } else {
        if (handler) {
            TValue key(kTypeTag, kParamPageSetup);
            // A handler that can be written keeps the cutmarks itself, and the record then must
            // not repeat them.
            handler->SetProperty(kPropCutmarks, &present, &key);
        }
        record->DeleteElement(kPropCutmarks);
    }
    for (CPrintLoop* loop : loops)
        loop->RecordParameters(flags, record);
}

void CPrintJob::DoRecording() {
    if (!message) return;
    try {
        TRecord fresh(kRecordTypePrintSettings);
        TempRef<TValue> held(message->LookupElement(kParamPrintSettings));
        // Settings that are not a record are passed over here and replaced by the fresh one if it
        // has content, whereas AcquireSettings throws for them.
        TRecord* record =
            held && held->RecordType() != 0 ? static_cast<TRecord*>(held.Get()) : &fresh;
        RecordParameters(0, record);
        // Stored again: the message keeps what was recorded, whether the element it answered
        // is its own or a copy.
        if (record != &fresh || TValueList::CountOf(&fresh) > 0)
            message->SetElement(kParamPrintSettings, record, true);
    } catch (CException* e) {
        // A cancellation must reach the caller; other failures are dropped, so that trouble in
        // recording does not stop the job.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
    }
}

void CPrintJob::Print(uint16_t flags) {
    CUIThread* running = gLoom ? CUIThread::Current() : nullptr;
    if (!running) ThrowError(kStatusNotUIThread);
    TProgress display;
    // Points to a local object, so it has to be null again before this method returns or throws.
    progress = &display;
    const bool couldCancel = running->IsCancelable();
    running->AbleCancel(true);
    CException* kept = nullptr;
    bool ended = false;
    try {
        BeginPrint(flags);
        DoPrint(flags);
        // Finishing cannot be cancelled. `ended` is set before EndPrint so that an exception from
        // EndPrint itself does not lead to a second call.
        running->AbleCancel(false);
        ended = true;
        EndPrint(flags, nullptr);
    } catch (CException* e) {
        if (ended) {
            kept = e;
        } else {
            running->AbleCancel(false);
            try {
                // The run failed before its end, so EndPrint still gets to clean up. An exception
                // it throws is dropped in favour of the first one.
                EndPrint(flags, e);
            } catch (CException* again) {
                again->Release();
            }
            if (e->IsA(kCCancelExceptionClassTag)) {
                e->Release();
                TNoteAlert note;
                TempRef<CStr> text(
                    NewResGetVarString(kListPrintTexts, kTextPrintCancelled, nullptr));
                if (text) {
                    if (title) text->ReplaceParam(title, 0);
                    note.PostNote(text.Get(), 0);
                    note.ShowAlert();
                }
            } else {
                kept = e;
            }
        }
    }
    running->AbleCancel(couldCancel);
    progress = nullptr;
    // Thrown outside the handlers, after the thread's cancel state and `progress` have been
    // restored.
    if (kept) throw kept;
}

void CPrintJob::BeginPrint(uint16_t) {
    if (!outputProfile && handler) {
        TValue answer;
        if (handler->GetProperty(kPropOutputProfile, &answer, nullptr, false) >= 0 &&
            !answer.IsEmpty())
            outputProfile = new TValue(answer);
    }
    TempRef<CProfileFinder> finder(gApplication ? gApplication->AcquireProfileFinder() : nullptr);
    if (colourMode == kPrintSeparations) {
        // Separations need a CMYK profile. One that is missing, of another colour space, or that
        // cannot be checked for want of a finder gives way to the built-in one.
        if (!outputProfile || !finder || finder->GetDataColorSpace(outputProfile) != kSpaceCMYK) {
            TValue::FreeValue(&outputProfile);
            outputProfile = new TValue(kTypeBuiltInProfile, kBuiltInCMYKOutput);
        }
    }
    // Without PostScript the profile has to be RGB for matching. Otherwise the user is cautioned
    // and the run goes on unmatched; separations on such a job end up here with the CMYK profile
    // chosen above.
    if (outputProfile && !IsPostScript() && finder &&
        finder->GetDataColorSpace(outputProfile) != kSpaceRGB) {
        if (gApplication)
            gApplication->CautionUser(kListPrintTexts, kCautionNoMatching, nullptr, nullptr, this,
                                      nullptr);
        printFlags |= kPrintFlagNoMatching;
    }
    // A progress display already active elsewhere is left in charge. PageCount() counts the pages
    // here if that has not been done yet.
    if (progress && !TProgress::Active())
        progress->StartProgress(title, nullptr, PageCount(), this, kPrintProgressTemplate,
                                kPrintProgressOption);
    printing = true;
}

void CPrintJob::EndPrint(uint16_t flags, CException* failure) {
    // Started() matters because BeginPrint may have thrown, or left the display alone, before
    // starting it.
    if (!(flags & kPrintKeepProgress) && progress && progress->Started())
        progress->EndProgress(failure != nullptr);
    printing = false;
}

// Entering a level calls First, returning to it calls Next; a step goes one level in, a refusal
// one level out. With an outer loop of 2 steps and an inner one of 3, the pages run 1 2 3 1 2 3,
// six in all, and the run ends when the outer Next refuses and the level reaches 0.
void CPrintJob::DoPrint(uint16_t flags) {
    PageCount();
    progressPage = 1;
    ChangedPrintProgressProps(0);
    // Taken once for the whole run, so loops must not be added or removed until it ends.
    const int32_t count = static_cast<int32_t>(loops.size());
    int32_t level = 1;
    bool entering = true;
    while (level != 0 && count > 0) {
        currentLevel = level;
        CPrintLoop* loop = loops[static_cast<size_t>(level - 1)];
        bool stepped;
        // An inactive loop lets the walk through on entry and refuses on return, so it counts as a
        // single step and does not multiply the pages.
        if (entering)
            stepped = loop->Inactive() || loop->First(flags);
        else
            stepped = !loop->Inactive() && loop->Next(flags);
        if (!stepped) {
            --level;
            entering = false;
            continue;
        }
        if (level < count) {
            ++level;
            entering = true;
            continue;
        }
        // The innermost loop stepped: one page.
        if (emptyPage) {
            IFocus* focus = OpenPage(flags);
            ClosePage(flags, focus);
        } else if (handler) {
            handler->PrintAPage(flags);
        }
        // Stops at the counted total even if more pages come. With 3 pages, progressPage goes 1,
        // 2, 3, and Progress receives the pages done: 1, then 2.
        if (progressPage < pageCount) {
            ++progressPage;
            if (progress && progress->Started()) progress->Progress(progressPage - 1);
            ChangedPrintProgressProps(kPropProgressPage);
        }
        // Events are handled between pages, so the display and the user get a turn while the run
        // holds the thread.
        Pause();
        entering = false;
    }
    currentLevel = 0;
}

void CPrintJob::AdornPage(uint16_t flags) {
    for (CPrintLoop* loop : loops)
        loop->AdornPage(flags, pageFocus);
}

void CPrintJob::AdornSize(uint16_t flags, TRect* adorn) {
    *adorn = TRect();
    // One rectangle passes through the loops in list order, so a loop finds what earlier ones left
    // in it. Without loops it keeps its default value.
    for (CPrintLoop* loop : loops)
        loop->AdornSize(flags, adorn);
}

// DoPrint hands this result straight to ClosePage, so a ClosePage override must cope with null
// wherever OpenPage can return it.
IFocus* CPrintJob::OpenPage(uint16_t) {
    return nullptr;
}

void CPrintJob::ClosePage(uint16_t, IFocus*) {}

void CPrintJob::GetPageInfo(uint16_t, TPaperInfo* info) {
    // Without a driver `info` stays untouched, so the caller should fill in defaults first.
    if (driver) driver->GetPageInfo(info);
}

void CPrintJob::Pause() {
    // Does nothing when there is no current user-interface thread.
    if (CUIThread* running = gLoom ? CUIThread::Current() : nullptr) running->DispatchEvents();
}
