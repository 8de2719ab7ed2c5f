/*
 * Holds the two drawing preferences, text rendering quality and shape smoothing, and serves them
 * both as application properties and through plain getter functions. A static start-up action
 * creates the settings object once the application has its preferences, registers it for its
 * property tags and publishes it in gSettings. Reads go through GetProperty or the getters at the
 * end, which fall back to defaults while nothing is published. A successful change goes through
 * SetProperty, which updates the member, stores the preference and then asks for a redraw.
 */
#include "graphics/gdiplus/gdiplus_settings.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/graphics/graphics_context.h"
#include "runtime/application/application.h"

namespace Sorvex::Win {

namespace {

constexpr int32_t kDefaultQuality = HostGraphics::kTextHintAntiAlias;
constexpr int32_t kDefaultSmoothing = HostGraphics::kSmoothingAntiAlias;

// Borrowed pointer that carries no reference of its own: the start-up action holds the reference
// to the object it made, so it clears this pointer before releasing that object.
XGDIPlusSingleton* gSettings = nullptr;

// The program's one start-up action of the graphics layer.
XGDIPlusSingleton::TMyStartupAction sStartupAction;

// The graphics layer over cairo needs no start of its own; the token tells a started layer from
// one that is not, and every start gets a new one.
uint32_t sLastToken = 0;

uint32_t StartGraphicsLayer() {
    // Zero means "not started" to the start-up action, so a wrapping counter skips it: 0xFFFFFFFF
    // becomes 0 and then 1.
    if (++sLastToken == 0) ++sLastToken;
    return sLastToken;
}

constexpr uint32_t kSettingsProperties[3] = {kPropTextRenderingQuality, kPropTextRenderingChoices,
                                             kPropShapeSmoothing};

// The text rendering quality a stored or given value stands for, or 0 for none. Linux counts as
// a system that has the grid-fitted ClearType quality.
int32_t TextQualityOf(int16_t value) {
    switch (value) {
    case HostGraphics::kTextHintSingleBitPerPixelGridFit:
    case HostGraphics::kTextHintAntiAlias:
    case HostGraphics::kTextHintClearTypeGridFit:
        return value;
    default:
        return 0;
    }
}

// Reads a stored preference as a 16-bit integer; false when it is missing or unreadable.
bool ReadPreference(uint32_t tag, int16_t* out) {
    IApplicationHooks* app = RunningApplication();
    if (!app) return false;
    try {
        TValue value;
        // A nonzero status counts as missing and leaves the caller's variable untouched.
        if (app->GetPropertyPreference(tag, &value) != 0) return false;
        *out = value.GetInt16();
        return true;
    } catch (CException* e) {
        // The exception is caught by pointer and carries a reference, which has to be given up
        // here.
        e->Release();
        return false;
    }
}

} // namespace

TRedrawAllViews gRedrawAllViews = nullptr;

XGDIPlusSingleton::TMyStartupAction::~TMyStartupAction() {
    if (!settings) return;
    if (gSettings == settings) gSettings = nullptr;
    settings->Release();
}

// Works in two stages and may be called repeatedly. The first call takes a token even without an
// application; later calls answer false until the application and its preferences exist. The
// answer tells whether this call got anything done.
bool XGDIPlusSingleton::TMyStartupAction::DoStartup() {
    bool progress = false;
    if (!token) {
        token = StartGraphicsLayer();
        progress = true;
    }
    if (!gApplication || !gApplication->PreferencesDict(false)) return progress;
    auto* made = new XGDIPlusSingleton();
    try {
        // The new object registers before the old one is dropped, so a failure here leaves the
        // previous settings and gSettings as they were.
        made->RegisterProperties();
    } catch (...) {
        made->UnregisterProperties();
        made->Release();
        throw;
    }
    if (settings) {
        settings->UnregisterProperties();
        settings->Release();
    }
    settings = made;
    gSettings = made;
    MoveToShutdown();
    return true;
}

// Mirrors start-up in two stages: the settings go at once, but the token and the place in the list
// are kept for as long as an application exists. A later call without one finishes the job.
bool XGDIPlusSingleton::TMyStartupAction::DoShutdown(bool) {
    bool progress = false;
    if (settings) {
        settings->UnregisterProperties();
        if (gSettings == settings) gSettings = nullptr;
        settings->Release();
        settings = nullptr;
        progress = true;
    }
    // Whatever still draws goes with the application.
    if (gApplication) return progress;
    token = 0;
    RemoveFromList();
    return true;
}

XGDIPlusSingleton::XGDIPlusSingleton()
    : textQuality(kDefaultQuality), smoothing(kDefaultSmoothing) {
    int16_t stored = 0;
    if (ReadPreference(kPropTextRenderingQuality, &stored)) {
        int32_t quality = TextQualityOf(stored);
        textQuality = quality ? quality : kDefaultQuality;
    }
    // Anything stored below the anti-alias mode turns smoothing off, and that mode or anything
    // above it turns it on.
    if (ReadPreference(kPropShapeSmoothing, &stored))
        smoothing = stored < kDefaultSmoothing ? HostGraphics::kSmoothingNone : kDefaultSmoothing;
}

IVLUnknown* XGDIPlusSingleton::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown || iid == IID_IVLProperty)) return nullptr;
    // The reference is added only for a supported interface, and the caller owes a Release for it.
    ++refCount;
    return this;
}

int32_t XGDIPlusSingleton::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

// A key of 0 marks a free slot, so a repeated call registers nothing twice. Keys obtained before a
// failure stay recorded, which lets UnregisterProperties undo a partial registration.
void XGDIPlusSingleton::RegisterProperties() {
    if (!gApplication) return;
    for (int i = 0; i < 3; ++i)
        if (!keys[i]) keys[i] = gApplication->RegisterPropertyLookup(kSettingsProperties[i], this);
}

void XGDIPlusSingleton::UnregisterProperties() {
    for (int32_t& key : keys) {
        if (key && gApplication) gApplication->UnRegisterPropertyLookup(key);
        // Cleared even without an application, so a second call does nothing.
        key = 0;
    }
}

const TValue& XGDIPlusSingleton::Choices() {
    if (choicesLoaded) return choices;
    choicesLoaded = true;
    TStringList list(kStrListTextRenderingChoices, nullptr);
    // Every choice is offered: the grid-fitted ClearType quality is there on every Linux.
    auto& records = static_cast<TValueList&>(choices);
    records.SetList(list.Count());
    // The string list counts from 1, so the last index is Count() itself.
    for (int32_t i = 1; i <= list.Count(); ++i) {
        TValue text;
        CStr* string = list.GetString(i, nullptr);
        text.Set(string, 0);
        string->Release();
        TValue value;
        list.GetValue(i, &value);
        TRecord record(0, 2);
        record.AddElement(kKeyChoiceText, &text, true);
        record.AddElement(kKeyChoiceValue, &value, true);
        records.AddElement(&record, true);
    }
    return choices;
}

// A null `out` is allowed and yields just the status. The choices answer with a status of their
// own rather than 0.
int32_t XGDIPlusSingleton::GetProperty(uint32_t tag, TValue* out, const TValue*, bool) {
    if (tag == kPropTextRenderingChoices) {
        const TValue& list = Choices();
        if (out) out->Set(const_cast<TValue*>(&list), true);
        return kStatusPropertyChoices;
    }
    if (tag == kPropTextRenderingQuality) {
        if (out) out->Set(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(textQuality)));
        return 0;
    }
    if (tag == kPropShapeSmoothing) {
        if (out) out->Set(kTypeBoolean, smoothing == kDefaultSmoothing ? 1 : 0);
        return 0;
    }
    return kStatusPropertyRefused;
}

int32_t XGDIPlusSingleton::SetProperty(uint32_t tag, const TValue* value, const TValue*) {
    if (!value) ThrowError(kStatusMissing);
    int32_t* member = nullptr;
    int32_t next = 0;
    if (tag == kPropTextRenderingQuality) {
        next = TextQualityOf(value->GetInt16());
        // Thrown before the member is touched, so a rejected quality changes nothing.
        if (!next) ThrowError(kStatusBadTextQuality);
        member = &textQuality;
    } else if (tag == kPropShapeSmoothing) {
        next = value->GetBoolean() ? kDefaultSmoothing : HostGraphics::kSmoothingNone;
        member = &smoothing;
    } else {
        // The list of choices ends up here too: it can be read but not set.
        return kStatusPropertyRefused;
    }
    // Setting the present value again neither stores nor redraws.
    if (*member == next) return 0;
    *member = next;
    // Smoothing is stored as its mode number, not as the boolean received, which is the form the
    // constructor compares on the next start.
    StorePreference(tag, static_cast<int16_t>(next));
    if (gRedrawAllViews) gRedrawAllViews();
    return kStatusPropertyChanged;
}

void XGDIPlusSingleton::StorePreference(uint32_t tag, int16_t value) {
    if (!gApplication) return;
    TValue stored(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(value)));
    gApplication->SetPropertyPreference(tag, &stored);
}

XGDIPlusSingleton* GDIPlusSettings() {
    return gSettings;
}

// Takes no reference and releases none: the caller keeps the object alive while it is published,
// and may pass null to return the getters to their defaults.
void SetGDIPlusSettings(XGDIPlusSingleton* settings) {
    gSettings = settings;
}

int32_t SmoothingPreference() {
    return gSettings ? gSettings->SmoothingMode() : kDefaultSmoothing;
}

int32_t TextRenderingPreference() {
    return gSettings ? gSettings->TextRenderingQuality() : kDefaultQuality;
}

} // namespace Sorvex::Win
