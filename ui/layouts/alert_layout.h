// CAlertLayout: arranges the views of an alert: the icon and a second element in a left column,
// the message text to their right, wrapped to the room there is, and a row of up to four
// buttons along the bottom, from the left or right-aligned. Every distance comes from a
// 24-byte metrics resource ('aLay'), so one arrangement serves every look of alert.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/views/layout/layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

class CView;
struct TResSpec;

constexpr uint32_t kCAlertLayoutClassTag = 0x6C042;
constexpr uint32_t kAlertLayoutConstructorTag = 0x6C042;
constexpr uint32_t kResTypeAlertLayout = 0x614C6179; // 'aLay'
// The metrics of the program's own alerts.
constexpr int16_t kAlertLayoutMetricsId = 700;
constexpr int32_t kAlertMetricsSize = 24;
// The most row entries the metrics name.
constexpr int32_t kAlertMostRowEntries = 4;

// The parts of an alert, and the tags that name them (a view without a tag by its class).
enum EAlertPart : int32_t {
    kAlertPartIcon = 0,
    kAlertPartSecond = 1,
    kAlertPartText = 2,
    kAlertPartFirstRow = 3, // the row elements are parts 3 to 7
    kAlertPartCount = 8,
};
constexpr uint32_t kAlertPartTags[kAlertPartCount] = {0x196842, 0x1A7042, 0x67067,  0x71014,
                                                      0x71024,  0x191817, 0x191827, 0x3F81A};
// Placement of a row entry (low four bits), and its flag that centres it on the previous one.
constexpr uint8_t kAlertRowFromLeft = 0;
constexpr uint8_t kAlertRowFromRight = 1;
constexpr uint8_t kAlertRowAbovePrevious = 2;
constexpr uint8_t kAlertRowCentred = 0x10;

// One arrangement of the parts: their sizes in, their frames out (in layout units).
struct TAlertArrangement {
    struct TPart {
        bool present = false;
        float width = 0, height = 0;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // How the message text measures under a constraint {kind, value} on each axis.
    using TMeasureText = std::function<void(int8_t kindH, float width, int8_t kindV, float height,
                                            float* outWidth, float* outHeight)>;

    std::array<int8_t, kAlertMetricsSize> metrics{};
    std::array<TPart, kAlertPartCount> parts{};
    bool rounding = false;
    float resultWidth = 0, resultHeight = 0;
    float columnRight = 0;

    // The size the parts need under the constraints; the text is measured through `text`.
    void Measure(int8_t kindH, float sizeH, int8_t kindV, float sizeV, const TMeasureText& text);
    // The row's horizontal places, once measured: the parts' frames are final then.
    void Place();

private:
    float Round(float x) const;
    int32_t EntryCount() const;
};

class CAlertLayout : public CLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The metrics of the resource `spec` names, or of 'aLay' 700 of the main program when it
    // names none; a missing resource throws 0x8003B018.
    CAlertLayout(const CObject* owner, const TResSpec* spec);
    // Metrics given directly (tests, looks made in code).
    CAlertLayout(const CObject* owner, const std::array<int8_t, kAlertMetricsSize>& metrics);

    const std::array<int8_t, kAlertMetricsSize>& Metrics() const { return metrics; }
    // How tall the text view's text is drawn at a width, where a platform draws it in a font
    // of its own: the text then takes at least that height. None by default.
    using TTextHeight = std::function<float(CView* text, float width)>;
    void SetTextHeight(TTextHeight measure) { textHeight = std::move(measure); }
    // Measures the view's parts under the request and, in a real pass, places them.
    void LayoutSelf(CView* view, TLayoutPB* request) override;

    // Lays an alert window out with this layout: its width at least the one it has, its
    // height what its parts need; the window's own size follows.
    static void ArrangeAlert(CView* alert);

private:
    void TakeMetrics(const uint8_t* bytes, int32_t size);

    std::array<int8_t, kAlertMetricsSize> metrics{};
    TTextHeight textHeight;
};
