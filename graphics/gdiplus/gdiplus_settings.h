// XGDIPlusSingleton: the drawing-quality settings of the graphics back end (text rendering
// quality and shape smoothing), offered to the program as application properties and read by
// every drawing focus when it sets up its graphics. While no settings object exists the focuses
// use anti-aliasing for both.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/services/startup_actions.h"

#include <cstdint>

namespace Sorvex::Win {

constexpr uint32_t kPropTextRenderingQuality = 0x35001A;
constexpr uint32_t kPropTextRenderingChoices = 0x35003A;
constexpr uint32_t kPropShapeSmoothing = 0x35004A;
// An unknown text rendering quality.
constexpr int32_t kStatusBadTextQuality = static_cast<int32_t>(0x8007D118);
// A property took a new value.
constexpr int32_t kStatusPropertyChanged = 0x3C028;
// The answer that carries the choices of a setting.
constexpr int32_t kStatusPropertyChoices = 0x3C0A8;
// The string list (with values) of the text rendering qualities offered, and the keys of a
// choice's text and value in the records answered for it.
constexpr int16_t kStrListTextRenderingChoices = 1704;
constexpr uint32_t kKeyChoiceText = 0x6A03A;
constexpr uint32_t kKeyChoiceValue = 0x6A01A;

class XGDIPlusSingleton : public IVLProperty {
public:
    // Starts the graphics layer at the first start-up point and makes the settings once the
    // application has its preferences; at shut-down lets the settings go, and the layer once
    // the application is gone.
    class TMyStartupAction : public Sorvex::TStartupAction {
    public:
        TMyStartupAction() : TStartupAction(false) {}
        ~TMyStartupAction() override;
        bool DoStartup() override;
        bool DoShutdown(bool final) override;
        // Other than 0 while the graphics layer is started.
        uint32_t Token() const { return token; }
        XGDIPlusSingleton* Settings() const { return settings; }

    private:
        uint32_t token = 0;
        XGDIPlusSingleton* settings = nullptr; // counted
    };

    // Starts from the defaults and takes the stored preferences where they are readable.
    XGDIPlusSingleton();
    XGDIPlusSingleton(const XGDIPlusSingleton&) = delete;
    XGDIPlusSingleton& operator=(const XGDIPlusSingleton&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    int32_t TextRenderingQuality() const { return textQuality; }
    int32_t SmoothingMode() const { return smoothing; }

    // Makes the settings answer their three application properties, and stops it.
    void RegisterProperties();
    void UnregisterProperties();

private:
    virtual ~XGDIPlusSingleton() = default;
    // Loads the choices of the text rendering quality on the first request.
    const TValue& Choices();
    // Stores a changed setting as the application's preference.
    static void StorePreference(uint32_t tag, int16_t value);

    int32_t refCount = 1;
    int32_t textQuality;
    int32_t smoothing;
    int32_t keys[3] = {};
    bool choicesLoaded = false;
    TValue choices;
};

// The settings the focuses read (null while there are none), and the holder's way to set them;
// the holder keeps its own reference.
XGDIPlusSingleton* GDIPlusSettings();
void SetGDIPlusSettings(XGDIPlusSingleton* settings);

// Invalidates every view of the desktop's frame view in full, so that every window redraws with a
// changed setting. The views install it; without them there is nothing to redraw.
using TRedrawAllViews = void (*)();
extern TRedrawAllViews gRedrawAllViews;

// The settings' values, or their defaults without settings.
int32_t SmoothingPreference();
int32_t TextRenderingPreference();

} // namespace Sorvex::Win
