/*
 * Puts the host's scanners behind a behaviour attached to the application, which lists them,
 * remembers the chosen one and runs an acquisition through it. A startup action adds the behaviour
 * and a menu list whose commands come back as choose messages. The scanner list is built on first
 * use and built again when the acquisition layer's change count moves, with a timer polling while
 * a listing still runs. Building it again renumbers the entries, so a choice lives as an index
 * only between rebuilds and is otherwise carried by name through the application's preferences.
 */
#include "transfer/export/scanner_list.h"

#include "components/commands/action_command.h"
#include "components/commands/command_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/services/startup_actions.h"
#include "core/services/timer_service.h"
#include "core/strings/str.h"
#include "core/lists/list.h"
#include "core/strings/str_list.h"
#include "host/acquisition/image_acquisition.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"

#include <vector>

TClass CScanners::sClass(kCScannersClassTag, kCBaseTranslatorsClassTag, 0,
                         &CScanners::RegisterClass);
TClass CScanBehavior::sClass(kCScanBehaviorClassTag, 0x6F842, 0, &CScanBehavior::RegisterClass);

namespace {

// How often a running listing of the network's scanners is looked at (seconds).
constexpr double kListingWatchSeconds = 0.25;

// The name of an entry asked by its index.
constexpr uint32_t kPropEntryName = 0x6A01A;
// The selection's target: the targeteer's piece (a token) and the piece's owner path.
constexpr uint32_t kPropTargetPiece = 0x9103A;
constexpr uint32_t kPropOwnerPath = 0x8788A;
// Match parameters of a scanner lookup: a target token, listed for a dialog, every option.
constexpr uint8_t kLookupMode = 2;
constexpr uint8_t kLookupOptions = 0xFF;
constexpr uint16_t kLookupListMask = 0xFFFF;
// A query message (its tag's bit 0x8) is answered without acting.
constexpr uint32_t kMessageQueryBit = 0x8;
constexpr uint32_t kElemOwner = 0x3C037;
constexpr uint32_t kTypeObjectPointer = 0x3C052;
constexpr int32_t kStatusChanged = 0x3C028;
constexpr int32_t kStatusNotNow = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusScannerPass = static_cast<int32_t>(0x8003C038);

// The status goes through uint32_t first, so a negative one is not sign-extended when uintptr_t is
// 64 bits wide. The downcast holds because the handler is registered for CScanBehavior's class.
uintptr_t AcquireHandler(CObject* self, TMessage* message) {
    return uintptr_t(uint32_t(static_cast<CScanBehavior*>(self)->Acquire(message)));
}

uintptr_t ChooseHandler(CObject* self, TMessage* message) {
    return uintptr_t(uint32_t(static_cast<CScanBehavior*>(self)->ChooseScanner(message)));
}

// The scanners a lookup matched, as a list that a menu shows: their count, each entry's name
// and, as its value, its position.
class CScannerNames : public CObject {
public:
    // Takes its own reference to the names, so the list can outlive the TempRef of the caller that
    // built it.
    explicit CScannerNames(CStrList* names) : names(names) { names->AddRef(); }
    ~CScannerNames() override { names->Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        const int32_t count = names->Count();
        if (tag == kPropListCount && !parameter) {
            if (out) out->Set(kTypeInt32, uint32_t(count));
            return 0;
        }
        // A missing or empty parameter becomes 0, which no entry has, so such a request falls
        // through to CObject.
        const int32_t n = parameter && !parameter->IsEmpty() ? parameter->GetIndex() : 0;
        // Positions start at 1: with three names, 1 to 3 are answered here, while 0 and 4 go to
        // the base class.
        if ((tag == kPropElementValue || tag == kPropElementToken) && n >= 1 && n <= count) {
            if (!out) return 0;
            if (tag == kPropElementToken) {
                // The value behind an entry is its position among the matched names, not its index
                // in CScanners. ChooseScanner translates it back through the indices that
                // AcquireNames fills.
                out->Set(kTypeInt32, uint32_t(n));
            } else {
                TempRef<CStr> name(names->GetAt(n, nullptr));
                if (name) out->Set(name.Get(), kTypeCStr);
            }
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }

private:
    CStrList* names;
};

// The File menu's scanner list: the scanners the application's scanner behaviour lists, one
// chosen sent to it with its position.
void MakeScannerCommands(CCommandList* list) {
    if (!gApplication) return;
    TempRef<CListActionCommand> scanners(new CListActionCommand(
        nullptr, 0, gApplication, kPropScannerList, nullptr, kMsgChooseScanner, nullptr, 0));
    scanners->SetCommandTag(kMsgChooseScanner);
    list->AddCommand(scanners.Get());
}

CObject* MakeScanBehavior(uintptr_t owner) {
    return new CScanBehavior(reinterpret_cast<const CObject*>(owner));
}

// Attaches the scanner behaviour to the application once it exists, and takes it off again at
// shut-down.
class TScanStartupAction final : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        // Nothing has been registered at this point, so a call that comes too early leaves no
        // trace and can be repeated.
        if (!gApplication) return false;
        AddApplicationCommandsMaker(&MakeScannerCommands);
        behavior = new CScanBehavior(nullptr);
        behavior->AddTo(gApplication);
        // Gives up the reference from new. From here the application keeps the behaviour alive and
        // the member is only a bare pointer to it.
        behavior->Release();
        MoveToShutdown();
        return true;
    }
    bool DoShutdown(bool final) override {
        // The menu maker and the behaviour stay in place until the final shut-down pass.
        if (!final) return false;
        RemoveApplicationCommandsMaker(&MakeScannerCommands);
        if (behavior && gApplication && behavior->Actor() == gApplication) behavior->Remove();
        // Cleared after the removal because the pointer is not counted and must not be used once
        // the application has let go.
        behavior = nullptr;
        // A listing of the network's scanners that still runs ends before the program does.
        acquisition::ResetSourceListing();
        RemoveFromList();
        return true;
    }
    CScanBehavior* behavior = nullptr;
};

TScanStartupAction sScanStartup;

} // namespace

// ---- CScanners ----

CScanners::CScanners(const CObject* owner) : CBaseTranslators(owner) {
    AddResourcesToList(kResTypeScanners);
}

CScanners::~CScanners() = default;

int32_t CScanners::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropEntryName && out && parameter) {
        GetName(int32_t(parameter->GetIndex()), out);
        return 0;
    }
    return CBaseTranslators::GetProperty(tag, out, parameter, flag);
}

// Clears first, since reading the resources again would otherwise add to the old entries. The
// CScanners object itself stays, so pointers to it remain good, but entry indices taken earlier do
// not.
void CScanners::RebuildList() {
    ClearEntries();
    AddResourcesToList(kResTypeScanners);
}

// ---- CScanBehavior ----

void CScanBehavior::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeScanBehavior);
    gConstructorList->AddParameter(maker, kElemOwner, kTypeObjectPointer, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgAcquireFromScanner, &AcquireHandler);
    RegisterMessageMethod(&sClass, kMsgChooseScanner, &ChooseHandler);
}

// What the watch's timer calls. It does not count on the behaviour: the behaviour holds the
// timer, which holds this, and the behaviour's end stops the timer.
class CScanBehavior::XListingWatch final : public Sorvex::ITimerFunction {
public:
    explicit XListingWatch(CScanBehavior* b) : behavior(b) {}
    // Hands out the object without counting, in keeping with AddRef and Release below, which do
    // nothing. Its life is decided solely by the delete in the behaviour's destructor.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return iid == IID_ITimerFunction || iid == IID_IVLUnknown ? this : nullptr;
    }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void Fire(Sorvex::ITimer*) override { behavior->ListingWatched(); }

private:
    CScanBehavior* behavior;
};

CScanBehavior::CScanBehavior(const CObject* owner) : CBehavior(owner) {}

CScanBehavior::~CScanBehavior() {
    // Must come before the delete: the timer still points at the watch and could otherwise fire
    // into freed memory.
    StopWatching();
    delete watch;
    if (scanners) scanners->Release();
}

void CScanBehavior::WatchListing() {
    // A wait of 0 only polls, and true means that no listing is running. A timer is therefore made
    // only while results are outstanding, and never a second one beside the first.
    if (watchTimer || acquisition::WaitForSourceListing(0)) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::ITimerService> timers(
        registry ? static_cast<Sorvex::ITimerService*>(
                       registry->AcquireService(kTimerServiceId, IID_ITimerService))
                 : nullptr);
    if (!timers) return; // the list is read anew when it is next asked for
    // Made once and used again by later timers, because StopWatching drops the timer but leaves
    // the watch.
    if (!watch) watch = new XListingWatch(this);
    try {
        watchTimer = static_cast<Sorvex::ITimer*>(
            timers->CreateTimer(0, kListingWatchSeconds, watch, IID_ITimer));
    } catch (CException* e) {
        // Without a timer the list still works. It just isn't announced as changed when the
        // listing ends; TakeNewSources finds the new count at the next request.
        e->Release();
    }
}

void CScanBehavior::ListingWatched() {
    if (!acquisition::WaitForSourceListing(0)) return;
    // Stopped before the sources are taken: WatchListing returns at once while watchTimer is set,
    // so a listing started by the rebuild would go unwatched.
    StopWatching();
    // The count is equal when the listing brought nothing new or a request in the meantime has
    // already taken the changes. No rebuild or change notice is needed then.
    if (acquisition::SourceListChanges() == listedChanges) return;
    try {
        TakeNewSources();
        if (gApplication) gApplication->Changed(kPropScannerList, false);
    } catch (CException* e) {
        e->Release(); // the list is read anew when it is next asked for
    }
}

void CScanBehavior::StopWatching() {
    if (!watchTimer) return;
    Sorvex::ITimer* timer = watchTimer;
    // The member is cleared before the timer is touched, so a nested call during Invalidate finds
    // nothing left to stop.
    watchTimer = nullptr;
    timer->Invalidate();
    timer->Release();
}

CScanBehavior* CScanBehavior::OfApplication() {
    if (!gApplication) return nullptr;
    return dynamic_cast<CScanBehavior*>(gApplication->FindBehavior(kCScanBehaviorClassTag));
}

CScanners* CScanBehavior::ScannerList() {
    if (!scanners) {
        // The count is read before the list is built. A change that arrives during the build then
        // leaves listedChanges behind, and the next TakeNewSources picks it up; read afterwards,
        // it would be missed.
        listedChanges = acquisition::SourceListChanges();
        scanners = new CScanners(this);
        WatchListing();
    }
    return scanners;
}

// Does nothing before the list is first built, as ScannerList reads the current sources itself.
// Callers run it before using choice, because it may reset it to 0.
void CScanBehavior::TakeNewSources() {
    const uint32_t changes = acquisition::SourceListChanges();
    if (!scanners || changes == listedChanges) return;
    listedChanges = changes;
    scanners->RebuildList();
    WatchListing();
    // The entries are numbered anew: the remembered scanner is chosen again by its name.
    choice = 0;
}

void CScanBehavior::SetUpMatch(TMatchParams* params) {
    params->flags = kMatchTargetToken;
    params->mode = kLookupMode;
    params->options = kLookupOptions;
    params->listMask = kLookupListMask;
}

void CScanBehavior::Lookup(TMatchParams* params) {
    SetUpMatch(params);
    ScannerList()->Lookup(params);
}

// Returns the names with a reference for the caller and appends to indices in step, so the vector
// must come in empty. A match list of 4, 0, 7 gives two names and the indices 4 and 7: position 2
// in the names means entry 7. The result is null when nothing matched or only separators did.
CStrList* CScanBehavior::AcquireNames(TMatchParams* params, std::vector<int32_t>* indices) {
    Lookup(params);
    if (!params->matchList) return nullptr;
    TempRef<CStrList> names(new CStrList());
    for (const int32_t index : *params->matchList) {
        if (index <= 0) continue; // a separator between categories
        const CStr* name = ScannerList()->Name(index);
        // An entry without a name is still added, since skipping it would shift the names against
        // the indices.
        names->InsertBefore(names->Count() + 1, name ? *name : CStr(""));
        indices->push_back(index);
    }
    if (indices->empty()) return nullptr;
    return names.Forget();
}

// Sets choice to the remembered scanner if its name is among the current matches, otherwise to the
// first match. It throws when there is no scanner, so choice is non-zero whenever it returns.
void CScanBehavior::ChooseDefault() {
    TMatchParams params;
    std::vector<int32_t> indices;
    TempRef<CStrList> names(AcquireNames(&params, &indices));
    if (!names) ThrowError(kStatusNoScanner);
    try {
        TValue remembered;
        if (gApplication &&
            gApplication->GetPropertyPreference(kPropChosenScanner, &remembered) >= 0) {
            TempRef<CStr> name(remembered.AcquireStr());
            const int32_t at = name ? names->FindEqual(*name.Get(), kFindRelaxed, 0) : 0;
            if (at > 0 && at <= int32_t(indices.size())) {
                // FindEqual counts from 1 and the vector from 0: a name found at 2 takes
                // indices[1].
                choice = indices[size_t(at - 1)];
                return;
            }
        }
    } catch (CException* e) {
        // A preference that can't be read is no reason to fail; the first scanner is taken
        // instead.
        e->Release();
    }
    choice = indices.front();
}

int32_t CScanBehavior::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter && (tag == kPropScannerList || tag == kPropChosenScanner)) TakeNewSources();
    if (!parameter && tag == kPropScannerList) {
        TMatchParams params;
        std::vector<int32_t> indices;
        TempRef<CStrList> names(AcquireNames(&params, &indices));
        // The lookup runs even when out is null, so a caller can ask merely whether there is a
        // scanner.
        if (!names) return kStatusNoScanner;
        if (out) {
            TempRef<CScannerNames> list(new CScannerNames(names.Get()));
            out->Set(list.Get(), kTypeObject);
        }
        return 0;
    }
    if (!parameter && tag == kPropChosenScanner) {
        // Answered before a default is chosen, so asking only whether the property exists neither
        // sets choice nor throws for want of a scanner.
        if (!out) return 0;
        if (choice == 0) ChooseDefault();
        ScannerList()->GetName(choice, out);
        return 0;
    }
    return CBehavior::GetProperty(tag, out, parameter, flag);
}

// Chooses a scanner by name. A name that is missing or matches no listed scanner gives
// kStatusNotNow and leaves the stored preference alone; exceptions end in the same status.
int32_t CScanBehavior::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || tag != kPropChosenScanner)
        return CBehavior::SetProperty(tag, value, parameter);
    TakeNewSources();
    try {
        TempRef<CStr> name(value ? value->AcquireStr() : nullptr);
        if (!name) return kStatusNotNow;
        TMatchParams params;
        std::vector<int32_t> indices;
        TempRef<CStrList> names(AcquireNames(&params, &indices));
        const int32_t at = names ? names->FindEqual(*name.Get(), kFindRelaxed, 0) : 0;
        if (at <= 0 || at > int32_t(indices.size())) return kStatusNotNow;
        const int32_t chosen = indices[size_t(at - 1)];
        // Choosing the current scanner again reports no change and does not write the preference.
        if (chosen == choice) return 0;
        choice = chosen;
        if (gApplication) {
            TValue remembered;
            // The name is stored rather than the index, because only the name still finds the
            // scanner after a rebuild or in the next session.
            ScannerList()->GetName(choice, &remembered);
            gApplication->SetPropertyPreference(kPropChosenScanner, &remembered);
        }
        return kStatusChanged;
    } catch (CException* e) {
        e->Release();
        return kStatusNotNow;
    }
}

int32_t CScanBehavior::ChooseScanner(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    // The index is the shown list's: the list is not built again before it is read.
    TempRef<TValue> index(message->LookupElement(kElemScannerIndex));
    const int32_t n = index && !index->IsEmpty() ? index->GetIndex() : 0;
    TMatchParams params;
    std::vector<int32_t> indices;
    TempRef<CStrList> names(AcquireNames(&params, &indices));
    if (!names) return kStatusNoScanner;
    if (n < 1 || n > int32_t(indices.size())) return kStatusNotNow;
    TValue name;
    ScannerList()->GetName(indices[size_t(n - 1)], &name);
    // Passed on by name because SetProperty may rebuild the list first, after which the index
    // could stand for another scanner. With indices 4 and 7, position 2 sends the name of entry 7.
    const int32_t status = SetProperty(kPropChosenScanner, &name, nullptr);
    // kStatusChanged is positive, so it is turned into plain success for the sender of the
    // message.
    return status < 0 ? status : 0;
}

int32_t CScanBehavior::Acquire(TMessage* message) {
    if (!message) ThrowError(kStatusScannerPass);
    if (message->MessageTag() & kMessageQueryBit) return 0;
    // The acquisition runs on the main thread; another thread has it run there and waits.
    if (gLoom && gLoom->ThisThread() && gLoom->ThisThread() != gLoom->MainThread())
        return gLoom->SendMainThreadMessage(message, this);
    TakeNewSources();
    if (choice == 0) ChooseDefault();
    // The chosen scanner's translator is driven by the translate message. The tag changes only
    // after the hand-over to the main thread, since the message must arrive there under its
    // original tag to reach this handler.
    message->SetMessageTag(kMsgTranslate);
    TMatchParams params;
    SetUpMatch(&params);
    // The target: the token that the piece the selection's targeteer names takes data at.
    TValue targetToken;
    if (gApplication) {
        if (CObject* targeteer = gApplication->LookupTargeteer(kTargetDocuSelTargeteer)) {
            TValue piece;
            if (targeteer->GetProperty(kPropTargetPiece, &piece, nullptr, false) >= 0 &&
                TToken::IsToken(&piece))
                if (CObject* current = TToken::Verify(&piece)->Object()) {
                    TValue taker;
                    if (current->GetProperty(kPropOwnerPath, &taker, nullptr, false) >= 0 &&
                        TToken::IsToken(&taker))
                        targetToken = taker;
                    else
                        targetToken = piece; // a selection that names no taker takes it itself
                }
        }
    }
    // With no targeteer or no usable piece, the token stays unset and the match goes ahead without
    // a target.
    if (!targetToken.IsEmpty()) params.targetToken = new TValue(targetToken);
    params.GetMatchInfo();
    // Matches just the chosen entry instead of repeating the whole lookup, and the same parameters
    // then go on to Translate.
    ScannerList()->MatchOne(&params, choice, true);
    return ScannerList()->Translate(&params, choice, message, true);
}
