/*
 * Keeps a pair of horizontal and vertical dots per inch for a settings panel and turns it into the
 * values that the panel shows and edits. Load fills the pair on first use from the first host
 * screen, then lays the target's own setting over it. SetProperty converts whatever was edited (a
 * resolution, a size in points or a choice) into a pair for Take, which stores it, announces the
 * change and calls Apply. Apply posts both axes to the target and keeps a custom pair as a
 * preference. The byUser flag travels with the pair and decides whether numbers or zeros are sent.
 */
#include "ui/panels/resolution_handler.h"

#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "host/window/screens.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

#include <cmath>
#include <cstring>

TClass CResolutionHandler::sClass(kCResolutionHandlerClassTag, kCObjectClassTag, 0,
                                  &CResolutionHandler::RegisterClass);

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kFixedScale = 65536;
constexpr Fixed k72 = 72 << 16;
constexpr Fixed k96 = 96 << 16;
// The set-data messages of the settings: recorded, and allowed while a modal window is up.
constexpr uint16_t kSettingsPostFlags = kPostRecord | 0x0010;

const TDefaultValue sDefaultCustomResolution(kPrefCustomResolution, kTypePoint, 0,
                                             static_cast<int16_t>(sizeof(TPoint)), &gUIDefaults);

CObject* MakeHandler(uintptr_t control) {
    auto* given = reinterpret_cast<CObject*>(control);
    // Only a control has a panel to answer for.
    if (!given || !given->IsA(kCControlClassTag)) return nullptr;
    return new CResolutionHandler(static_cast<CControl*>(given));
}

uintptr_t PerformDelayedHandler(CObject* self) {
    static_cast<CResolutionHandler*>(self)->Apply();
    return 0;
}

// Rounds to the nearest 16.16 step instead of cutting off, so a size turned into a resolution and
// back stays close to where it began. For example, 1.5 becomes 98304.
Fixed FixedOf(double v) {
    return static_cast<Fixed>(std::lround(v * kFixedScale));
}

// A positive fixed value of the object's property, else 0.
Fixed PositiveProperty(CObject* object, uint32_t tag) {
    TValue value;
    // A missing object counts as a refusal, so both cases fall back to the application's
    // preference. An object that does answer is not overruled: its empty or zero value gives 0,
    // which Load takes as no setting.
    int32_t status = object ? object->GetProperty(tag, &value, nullptr, false) : kStatusRefused;
    if (status < 0 && gApplication) status = gApplication->GetPropertyPreference(tag, &value);
    if (status < 0 || value.IsEmpty()) return 0;
    const Fixed v = value.GetFixed();
    return v > 0 ? v : 0;
}

// Both axes have to agree: 72 by 96 is not standard, so Take remembers it as a custom pair.
bool IsStandardPair(Fixed h, Fixed v) {
    return (h == k72 && v == k72) || (h == k96 && v == k96);
}

} // namespace

void CResolutionHandler::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeHandler);
    gConstructorList->AddParameter(maker, kParamResolutionControl, kTypeObjectPtr, 0, sizeof(void*),
                                   0);
    RegisterMethod(&sClass, kMsgPerformDelayed, &PerformDelayedHandler);
}

CResolutionHandler::CResolutionHandler(CControl* control) : CObject(control), control(control) {
    // The hold lets PanelTarget test the pointer after the control has gone; the destructor gives
    // the hold back under the same null check.
    if (control) control->ZombieHold();
}

CResolutionHandler::~CResolutionHandler() {
    if (control) CObject::ZombieFree(control);
}

CObject* CResolutionHandler::PanelTarget() const {
    // The control may have died since construction, so nothing is called on it before this test. A
    // dead control, a missing window and a window without a target end alike at the application,
    // which may itself be null.
    auto* live = static_cast<CControl*>(CObject::TestZombie(control));
    if (CView* window = live ? live->Window() : nullptr) {
        uint16_t flags = 0;
        if (CObject* target = window->DispatchTargetObject(&flags)) return target;
    }
    return gApplication;
}

void CResolutionHandler::Load() {
    if (loaded) return;
    // Set before the reading starts, so a nested call returns at once and a later one cannot
    // overwrite what Take has stored.
    loaded = true;
    const std::vector<THostScreen> screens = HostScreens();
    const int32_t dpi = screens.empty() ? kDefaultScreenDpi : screens.front().dpi;
    // The shift makes whole dots per inch a 16.16 value: 96 becomes 6291456. One screen value
    // serves both axes.
    system[0] = system[1] = static_cast<Fixed>(dpi) << 16;
    resolution[0] = system[0];
    resolution[1] = system[1];
    CObject* target = PanelTarget();
    const Fixed given[2] = {PositiveProperty(target, kPrefScreenResolutionH),
                            PositiveProperty(target, kPrefScreenResolutionV)};
    // The axes are taken separately. On a 96 dpi screen, a target that gives 110 and 0 yields 110
    // by 96, and one positive value is enough to mark the pair as the user's.
    for (int i = 0; i < 2; ++i)
        if (given[i] > 0) {
            resolution[i] = given[i];
            byUser = true;
        }
    TValue pair;
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    // The size check keeps the copy from reading past a shorter value. A pair with a zero or
    // negative half is not offered as a choice, because hasCustom stays false.
    if (preferences &&
        preferences->GetProperty(kPrefCustomResolution, &pair, nullptr, false) == 0 &&
        pair.payload && pair.size >= static_cast<int16_t>(sizeof custom)) {
        std::memcpy(&custom, reinterpret_cast<const void*>(pair.payload), sizeof custom);
        hasCustom = custom.x > 0 && custom.y > 0;
    }
}

Fixed CResolutionHandler::Resolution(bool vertical) {
    Load();
    return resolution[vertical ? 1 : 0];
}

bool CResolutionHandler::SetByUser() {
    Load();
    return byUser;
}

int32_t CResolutionHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (parameter) return CObject::GetProperty(tag, out, parameter, flag);
    Load();
    const RECT screen = HostVirtualScreen();
    const double pixels[2] = {static_cast<double>(screen.right - screen.left),
                              static_cast<double>(screen.bottom - screen.top)};
    switch (tag) {
    case kPropResolutionH:
    case kPropResolutionV:
        out->Set(kTypeFixed, static_cast<uint32_t>(resolution[tag == kPropResolutionV ? 1 : 0]));
        return 0;
    case kPropScreenWidthPoints:
    case kPropScreenHeightPoints: {
        const int i = tag == kPropScreenHeightPoints ? 1 : 0;
        // Points are pixels times 72 divided by dots per inch: 1920 pixels at 96 are 1440 points.
        // A resolution that is not positive answers 0 instead of dividing.
        const double dpi = resolution[i] / kFixedScale;
        out->Set(kTypeFixed,
                 static_cast<uint32_t>(FixedOf(dpi > 0 ? pixels[i] * kPointsPerInch / dpi : 0)));
        return 0;
    }
    case kPropResolutionChoice:
        // The flag is tested before the numbers. A screen that happens to run at 96 therefore
        // answers as the system's choice, while a 96 picked by the user answers as the number.
        if (!byUser)
            out->Set(kTypeEnumeration, kResolutionSystem);
        else if (resolution[0] == k72 && resolution[1] == k72)
            out->Set(kTypeInt32, 72u);
        else if (resolution[0] == k96 && resolution[1] == k96)
            out->Set(kTypeInt32, 96u);
        else
            out->Set(kTypeEnumeration, kResolutionCustom);
        return 0;
    case kPropResolutionCommand:
        out->Set(kTypeInt32, 0u);
        return 0;
    default:
        return CObject::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CResolutionHandler::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (parameter || !value) return CObject::SetProperty(tag, value, parameter);
    Load();
    const RECT screen = HostVirtualScreen();
    switch (tag) {
    case kPropResolutionH:
    case kPropResolutionV: {
        const Fixed v = value->GetFixed();
        if (v <= 0) return kStatusBadParameter;
        const bool vertical = tag == kPropResolutionV;
        // The axis that was not edited passes through unchanged, yet the whole pair now counts as
        // the user's, even if that half still comes from the screen.
        return Take(vertical ? resolution[0] : v, vertical ? v : resolution[1], true, tag)
                   ? kStatusFlagChanged
                   : 0;
    }
    case kPropScreenWidthPoints:
    case kPropScreenHeightPoints: {
        const bool vertical = tag == kPropScreenHeightPoints;
        const double size = value->GetFixed() / kFixedScale;
        // Zero has to be refused here because the size is the divisor below.
        if (!(size > 0)) return kStatusBadParameter;
        const double pixels = vertical ? screen.bottom - screen.top : screen.right - screen.left;
        // The inverse of the answer in GetProperty: on a screen 1920 pixels wide, a width of 1280
        // points gives 108 dots per inch.
        const Fixed v = FixedOf(pixels * kPointsPerInch / size);
        return Take(vertical ? resolution[0] : v, vertical ? v : resolution[1], true, tag)
                   ? kStatusFlagChanged
                   : 0;
    }
    case kPropResolutionChoice: {
        if (value->Type() == kTypeEnumeration || value->Type() == kTypeTag) {
            const auto choice = static_cast<uint32_t>(value->payload);
            // Passing false for the user flag is what makes Apply send zeros, although the pair
            // itself holds the screen's numbers.
            if (choice == kResolutionSystem)
                return Take(system[0], system[1], false, tag) ? kStatusFlagChanged : 0;
            if (choice == kResolutionCustom) {
                if (!hasCustom) return kStatusBadParameter; // no custom pair chosen yet
                return Take(custom.x, custom.y, true, tag) ? kStatusFlagChanged : 0;
            }
            return kStatusBadParameter;
        }
        // Any other type is read as whole dots per inch for both axes: 110 gives 110 by 110, which
        // Take also remembers as custom.
        const int32_t dpi = value->GetInt32();
        if (dpi <= 0) return kStatusBadParameter;
        const Fixed both = static_cast<Fixed>(dpi) << 16;
        return Take(both, both, true, tag) ? kStatusFlagChanged : 0;
    }
    default:
        return CObject::SetProperty(tag, value, parameter);
    }
}

bool CResolutionHandler::Take(Fixed horizontal, Fixed vertical, bool user, uint32_t tag) {
    // The flag is part of the comparison: picking 96 on a 96 dpi screen leaves the numbers alone
    // but is still a change, since the target must now get 96 instead of 0.
    if (horizontal == resolution[0] && vertical == resolution[1] && user == byUser) return false;
    resolution[0] = horizontal;
    resolution[1] = vertical;
    byUser = user;
    // Standard pairs and the system's resolution leave the earlier custom pair in place, so the
    // custom choice can return to it.
    if (user && !IsStandardPair(horizontal, vertical)) {
        custom = TPoint(horizontal, vertical);
        hasCustom = true;
    }
    // Announced after the fields are set, so whoever reads the properties in response gets the new
    // pair.
    Changed(tag, true);
    // Panels here collect no delayed commands: the settings go at once.
    Apply();
    return true;
}

void CResolutionHandler::Apply() {
    // The delayed message can arrive before any property was read. Without loading first, byUser
    // would still be false and zeros would replace the target's setting.
    Load();
    CObject* target = PanelTarget();
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (target && dispatcher) {
        const uint32_t tags[2] = {kPrefScreenResolutionH, kPrefScreenResolutionV};
        for (int i = 0; i < 2; ++i) {
            TToken property(target, tags[i], nullptr);
            // The zero matches PositiveProperty, which reads it back as no setting, so the
            // system's choice survives a reload even on a screen with another resolution.
            TValue setting(kTypeFixed, static_cast<uint32_t>(byUser ? resolution[i] : 0));
            auto* message = new TMessage(kMsgSetData, this);
            try {
                message->SetElement(kElemDirectObject, &property, true);
                message->SetElement(kElemSetDataValue, &setting, true);
                dispatcher->PostMessage(message, target, nullptr, kSettingsPostFlags);
            } catch (...) {
                // The reference from creation is given up on both paths, here before the error
                // travels on and below after a normal post.
                message->Release();
                throw;
            }
            message->Release();
        }
    }
    // The custom pair in use is the one remembered for the next time.
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    // A remembered pair that is not in use is not written: after a switch from 110 to 96, the
    // stored preference stays as it was.
    if (preferences && byUser && hasCustom && custom.x == resolution[0] &&
        custom.y == resolution[1]) {
        TValue pair(kTypePoint, &custom, static_cast<int16_t>(sizeof custom), false);
        preferences->SetProperty(kPrefCustomResolution, &pair, nullptr);
    }
}
