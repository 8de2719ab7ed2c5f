// XGDIPlusSingleton: the drawing-quality settings of the graphics back end (text rendering
// quality and shape smoothing), offered to the program as application properties and read by
// every drawing focus when it sets up its graphics. While no settings object exists the focuses
// use anti-aliasing for both.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex::Win {

constexpr uint32_t kPropTextRenderingQuality = 0x35001A;
constexpr uint32_t kPropTextRenderingChoices = 0x35003A;
constexpr uint32_t kPropShapeSmoothing = 0x35004A;
// An unknown text rendering quality.
constexpr int32_t kStatusBadTextQuality = static_cast<int32_t>(0x8007D118);
// The property is not one of ours.
constexpr int32_t kStatusPropertyRefused = static_cast<int32_t>(0x8003C038);
// A property took a new value.
constexpr int32_t kStatusPropertyChanged = 0x3C028;

class XGDIPlusSingleton : public IVLProperty {
public:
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

private:
    virtual ~XGDIPlusSingleton() = default;
    // Stores a changed setting as the application's preference.
    static void StorePreference(uint32_t tag, int16_t value);

    int32_t refCount = 1;
    int32_t textQuality;
    int32_t smoothing;
};

// The settings the focuses read (null while there are none), and the holder's way to set them;
// the holder keeps its own reference.
XGDIPlusSingleton* GDIPlusSettings();
void SetGDIPlusSettings(XGDIPlusSingleton* settings);

// The settings' values, or their defaults without settings.
int32_t SmoothingPreference();
int32_t TextRenderingPreference();

} // namespace Sorvex::Win
