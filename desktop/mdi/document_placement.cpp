#include "desktop/mdi/document_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kFractionOne = 65536.0f;
// Below this a view's present size says nothing about what the window wants.
constexpr float kLeastKnownSize = 10;
// A window that keeps its position and knows no size starts at this size.
constexpr float kKeptPositionSize = 100;
// The last window kind that is a dialog.
constexpr int8_t kLastDialogKind = 60;

float Fraction(int32_t fixed) {
    return static_cast<float>(fixed) / kFractionOne;
}

// A stored visible fraction (a 16.16 fraction shifted right by 2).
float VisibleFraction(uint16_t stored) {
    return static_cast<float>(static_cast<uint32_t>(stored) << 2) / kFractionOne;
}

// The caption strip of the frame must show at least a few pixels both ways in the client; if
// it does not, the frame moves so that the strip lies inside.
void KeepCaptionReachable(float* left, float* top, float width, float captionHeight,
                          float clientWidth, float clientHeight) {
    const float right = *left + width;
    const float bottom = *top + captionHeight;
    const float seenW = std::min(right, clientWidth) - std::max(*left, 0.0f);
    const float seenH = std::min(bottom, clientHeight) - std::max(*top, 0.0f);
    if (seenW >= kCaptionStripVisible && seenH >= kCaptionStripVisible) return;
    if (*left < 0)
        *left = 0;
    else if (right > clientWidth)
        *left -= right - clientWidth;
    if (*top < 0)
        *top = 0;
    else if (bottom > clientHeight)
        *top -= bottom - clientHeight;
}

// The stored centre (fractions of the client) as the frame's top left.
void CentreAt(const TWindowPos& pos, float width, float height, float clientWidth,
              float clientHeight, float* left, float* top) {
    *top = clientHeight * Fraction(pos.vCentre) - height / 2;
    *left = clientWidth * Fraction(pos.hCentre) - width / 2;
}

// Along one axis: a frame that sticks out of the client keeps at least `fraction` of its
// extent inside, moved towards the side it sticks out of.
void KeepFractionInside(float* start, float extent, float limit, float fraction) {
    if (extent <= 0 || fraction <= 0) return;
    const float end = *start + extent;
    if (*start >= 0 && end <= limit) return;
    const float inside = std::max(0.0f, std::min(end, limit) - std::max(*start, 0.0f));
    if (inside / extent >= fraction) return;
    if (*start < 0)
        *start = -(extent * (1 - fraction));
    else
        *start = limit - extent * fraction;
}

float Whole(float v) {
    return std::floor(v + 0.5f);
}

} // namespace

TPlacementBox PlaceDocumentWindow(const TDocumentPlacementInput& in) {
    const float cw = in.clientWidth;
    const float ch = in.clientHeight;
    float w = in.frame.width;
    float h = in.frame.height;
    float left = in.frame.left;
    float top = in.frame.top;

    // A stored size of nothing counts as no stored size.
    const bool sizeValid = in.sizeValid && (in.storedWidth > 0 || in.storedHeight > 0);
    bool known = false;
    if (sizeValid) {
        w = static_cast<float>(in.storedWidth);
        h = static_cast<float>(in.storedHeight);
        known = true;
    } else if (in.frame.width > kLeastKnownSize && in.frame.height > kLeastKnownSize &&
               in.acceptsPersistentSize) {
        known = true;
    }

    bool posValid = in.posValid;
    bool fixed = false;
    bool isDefault = false;
    if (in.keepsPosition) {
        fixed = true;
        posValid = false;
        if (!known) w = h = kKeptPositionSize;
    } else if (!posValid && in.defaultPosition) {
        const float size[2] = {w, h};
        if (const auto at = in.defaultPosition(known ? size : nullptr)) {
            left = at->x;
            top = at->y;
            fixed = isDefault = true;
        }
    }

    const float visibleH = posValid ? VisibleFraction(in.storedPos.visibleWidth) : 0;
    const float visibleV = posValid ? VisibleFraction(in.storedPos.visibleHeight) : 0;
    constexpr float kNoLimit = std::numeric_limits<float>::infinity();
    float availW = kNoLimit;
    float availH = kNoLimit;
    float measuredW = w;
    float measuredH = h;
    if (known) {
        if (w > cw && cw / w < visibleH) w = cw / visibleH;
        if (h > ch && ch / h < visibleV) h = ch / visibleV;
        if (posValid) {
            CentreAt(in.storedPos, w, h, cw, ch, &left, &top);
            top = std::clamp(top, -h, ch + h);
            left = std::clamp(left, -w, cw + w);
            KeepCaptionReachable(&left, &top, w, in.captionHeight, cw, ch);
            fixed = true;
        }
        if (!in.keepsPosition) {
            KeepFractionInside(&left, w, cw, visibleH);
            KeepFractionInside(&top, h, ch, visibleV);
        }
        measuredW = w;
        measuredH = h;
    } else {
        measuredW = in.naturalWidth;
        measuredH = in.naturalHeight;
        if (isDefault) {
            availW = cw - left;
            availH = ch - top;
        } else {
            availW = cw;
            availH = ch;
            if (in.acceptsPersistentSize && in.kind <= kLastDialogKind) {
                availW -= kDialogClientMargin;
                availH -= kDialogClientMargin;
            }
        }
    }
    w = std::min(availW, measuredW);
    h = std::min(availH, measuredH);

    if (!fixed) {
        if (posValid) {
            CentreAt(in.storedPos, w, h, cw, ch, &left, &top);
            KeepCaptionReachable(&left, &top, w, in.captionHeight, cw, ch);
        } else if (in.defaultPosition) {
            const float size[2] = {w, h};
            if (const auto at = in.defaultPosition(size)) {
                left = at->x;
                top = at->y;
                w = std::min(w, cw - left);
                h = std::min(h, ch - top);
            }
        }
    }
    return TPlacementBox{Whole(left), Whole(top), Whole(w), Whole(h)};
}
