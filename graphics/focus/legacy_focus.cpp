/*
 * Supplies the default behaviour that the focus kinds build on: one object answers several focus
 * interfaces and keeps the state behind them, while drawing is not done here. Setup hands the
 * focus to its document or the application, SetView ties it to a view, and Refresh has that view
 * recompute it when their seeds differ. Views are reached through gFocusViews, which may be null.
 * A hit test runs from BeginHitTest through reported hits to EndHitTest, sharing one record that
 * exists only in between.
 */
#include "graphics/focus/legacy_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_views.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"

IFocusViews* gFocusViews = nullptr;

TClass CLegacyFocus::sClass(kCLegacyFocusClassTag, kCObjectClassTag, 0,
                            &CLegacyFocus::RegisterClass);

namespace {
// Numbers every SetView, so that device data cached for one view set-up is not taken for another.
uint16_t sViewSerialCounter = 0;

// 72 dots per inch in 16.16, that is 0x480000.
constexpr Fixed kDefaultResolution = 72 << 16;
} // namespace

// The hit test under way: where it looks, for which target, and the candidate and accepted hits.
struct CLegacyFocus::THitTestRecord {
    TPoint where;
    TValue* target = nullptr; // no reference
    int32_t parameter = 0;
    uint8_t option = 0;
    THitDescription candidate;
    THitDescription accepted;
    // HasHit takes 0 as no hit, so only a target with a non-zero parameter registers there.
    int32_t acceptedParameter = 0;
};

CLegacyFocus::CLegacyFocus(const CObject* maker) : CObject(maker) {}

// ownerView carries a zombie hold taken in SetView, which ZombieFree gives back; currentView is a
// plain pointer and needs no release.
CLegacyFocus::~CLegacyFocus() {
    delete hitTest;
    hitTest = nullptr;
    if (clipUpdateHandlers) clipUpdateHandlers->Release();
    clipUpdateHandlers = nullptr;
    outputProfile.Set(nullptr);
    CObject::ZombieFree(ownerView);
    ownerView = nullptr;
}

// Each cast picks the base whose virtual table the caller expects, so the pointers can differ for
// one object. The answer of CObject is passed on as it is, without the AddRef below.
IVLUnknown* CLegacyFocus::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == kIID_IFocus)
        answer = static_cast<IFocus*>(this);
    else if (iid == Sorvex::kIID_IDisplayFocus)
        answer = static_cast<Sorvex::IDisplayFocus*>(this);
    else if (iid == Sorvex::kIID_IFocusHitTest)
        answer = static_cast<Sorvex::IFocusHitTest*>(this);
    else if (iid == Sorvex::kIID_IFocusColorSep)
        answer = static_cast<Sorvex::IFocusColorSep*>(this);
    else if (iid == Sorvex::kIID_IFocusColorManagement)
        answer = static_cast<Sorvex::IFocusColorManagement*>(this);
    else
        return CObject::AcquireInterface(iid);
    AddRef();
    return answer;
}

// The list is made with the first handler. Inserting before position 1 puts the newest entry
// first, so it is also called first.
void CLegacyFocus::AddClipUpdateHandler(CView* view, TClipUpdateHandler handler, int32_t offset,
                                        uint32_t data) {
    if (!clipUpdateHandlers)
        clipUpdateHandlers =
            new CFixedList(this, static_cast<int16_t>(sizeof(TClipUpdateEntry)), 0, 0, 0, 0);
    TClipUpdateEntry entry{view, data, handler, offset};
    clipUpdateHandlers->InsertBefore(1, &entry, true);
}

void CLegacyFocus::CallClipUpdateHandlers() {
    if (!clipUpdateHandlers || !gFocusViews) return;
    AddRef(); // a handler may drop the last other reference
    TempRef<CObject> keep(this);
    // Positions start at 1, and the count is read again on every pass because a handler may change
    // the list.
    for (int32_t i = 1; i <= clipUpdateHandlers->ElementCount(); ++i) {
        TClipUpdateEntry entry;
        clipUpdateHandlers->GetAt(i, &entry);
        IFocus* fresh = gFocusViews->Focus(entry.view, 0);
        // The handler receives the address `offset` bytes into the view. It only borrows the fresh
        // focus, which may be null and is released right after the call.
        if (entry.handler)
            entry.handler(reinterpret_cast<char*>(entry.view) + entry.offset, fresh, entry.data);
        if (fresh) fresh->Release();
    }
}

// The document takes precedence over the application; with neither, the focus stays as it is.
void CLegacyFocus::Setup() {
    if (CDocument* document = Document())
        document->SetupFocus(this, nullptr);
    else if (gApplication)
        gApplication->SetupFocus(this);
}

void CLegacyFocus::SetView(CView* view) {
    // The owner changes only while no view is set, so moving from one view straight to another
    // keeps the first as owner.
    if (!currentView && gFocusViews) {
        CObject* owner = view ? gFocusViews->ViewObject(view) : nullptr;
        // Hold before free: if the new owner is the old one, its hold never drops to nothing in
        // between.
        if (owner) owner->ZombieHold();
        CObject::ZombieFree(ownerView);
        ownerView = owner;
    }
    currentView = view;
    // The serial is good for equality only: 32768 is stored as -32768, and after 65535 the counter
    // wraps to 0.
    viewSerial = static_cast<int16_t>(++sViewSerialCounter);
}

CObject* CLegacyFocus::AcquireOwner() {
    CObject* owner = CObject::TestZombie(ownerView);
    if (owner) owner->AddRef();
    return owner;
}

// With flags 0x30, clearing mask 0x10 leaves 0x20 and answers 0x30, from which a caller can
// restore the bit.
uint32_t CLegacyFocus::SetFlags(uint32_t mask, bool on) {
    uint32_t old = focusFlags;
    focusFlags = on ? (focusFlags | mask) : (focusFlags & ~mask);
    return old;
}

TPoint CLegacyFocus::GetResolution() {
    return TPoint{kDefaultResolution, kDefaultResolution};
}

void CLegacyFocus::Escape(uint32_t selector, ...) {
    va_list arguments;
    va_start(arguments, selector);
    // Variable arguments can't be passed on directly, so DoEscape gets the list, valid only until
    // va_end.
    DoEscape(selector, arguments);
    va_end(arguments);
}

void CLegacyFocus::GetPatternOrigin(int32_t* x, int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}

int32_t CLegacyFocus::SaveOrRestoreBits(RShape&, RShape*, TIntRect*, uint32_t) {
    return kStatusBadParameter;
}

// Equal seeds mean the focus is up to date. Passing `this` makes the view recompute in place, so
// the answer is not needed.
void CLegacyFocus::Refresh() {
    if (IsLocked() || !currentView || !gFocusViews) return;
    if (focusSeed == gFocusViews->FocusSeed(currentView)) return;
    gFocusViews->CalcFocus(currentView, this, 0);
}

IFocus* CLegacyFocus::AcquireOffscreenFocus(RShape, bool) {
    ThrowNotSupportedException();
}

int32_t CLegacyFocus::DrawOffscreenFocus(IFocus*) {
    ThrowNotSupportedException();
}

// ---- hit testing ----

void CLegacyFocus::BeginHitTest(TPoint* where, TValue* target, int32_t parameter, uint8_t option) {
    // A test still under way is dropped with its hits. The new record must exist before
    // SetHitTarget, which does nothing without one.
    delete hitTest;
    hitTest = new THitTestRecord;
    if (where) hitTest->where = *where;
    SetHitTarget(target, parameter, option);
}

// Accepted hits survive a change of target: after a hit under parameter 5, switching to 6 without
// another hit still ends with 5.
void CLegacyFocus::SetHitTarget(TValue* target, int32_t parameter, uint8_t option) {
    if (!hitTest) return;
    hitTest->target = target;
    hitTest->parameter = parameter;
    hitTest->option = option;
}

// Without a hit the caller gets an empty description and parameter 0; without a test under way,
// both outputs stay untouched.
void CLegacyFocus::EndHitTest(THitDescription* hit, TSimpleValue*, int32_t* parameter) {
    if (hitTest) {
        if (hit) *hit = hitTest->accepted;
        if (parameter) *parameter = hitTest->acceptedParameter;
    }
    delete hitTest;
    hitTest = nullptr;
}

TValue* CLegacyFocus::GetHitTarget() {
    return hitTest ? hitTest->target : nullptr;
}

bool CLegacyFocus::HasHit() {
    return hitTest && hitTest->acceptedParameter != 0;
}

void CLegacyFocus::ReportHit(RShape shape, int32_t part, int32_t index, int32_t extra) {
    if (!hitTest) return;
    // A later report replaces an earlier one, so the last shape reported wins.
    hitTest->candidate = THitDescription{shape, part, index, extra};
    AcceptHit();
}

void CLegacyFocus::AcceptHit() {
    if (!hitTest) return;
    hitTest->accepted = hitTest->candidate;
    hitTest->acceptedParameter = hitTest->parameter;
}

// ---- colour separation ----

void CLegacyFocus::SetPlate(int16_t number) {
    separationPlate.SetNumber(number);
}

void CLegacyFocus::SetPlateName(CObject* name) {
    separationPlate.SetName(name);
}

bool CLegacyFocus::IsPlateNamed(const CStr& colourName) {
    return separationPlate.IsNamed(colourName);
}

// ---- colour management ----

void CLegacyFocus::SetProfile(TValue* profile) {
    outputProfile.Set(profile);
}

uint32_t CLegacyFocus::GetColorSpace() {
    // Both flags must be set: printing (0x10) without precise output (0x20) passes false.
    return outputProfile.ColorSpace((focusFlags & kFocusPrinting) &&
                                    (focusFlags & kFocusPreciseOutput));
}

CColorWorld* CLegacyFocus::AcquireColorWorld(TValue* source, int32_t intent, bool useDefault) {
    return outputProfile.AcquireColorWorld(source, intent, useDefault, nullptr);
}

// With a null ink, `out` comes back unchanged.
TRGBColor* CLegacyFocus::InkToRGB(TInkData* ink, TRGBColor* out) {
    if (ink && out) ink->colour.ApplyTint(ink->tint, out);
    return out;
}
