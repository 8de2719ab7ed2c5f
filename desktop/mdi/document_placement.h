// Where a new document window goes inside the MDI client: from its stored size and position
// (a stored size of nothing counts as none), its default position, its measured size and the
// client's size. A stored position keeps at least a strip of the caption reachable in the
// client; a window that must stay visible to a stored fraction is moved just enough.
#pragma once

#include "ui/views/windows/window_impl.h"

#include <cstdint>
#include <functional>
#include <optional>

// A rectangle of pixels as floats: left, top, width, height.
struct TPlacementBox {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

struct TPlacementPoint {
    float x = 0;
    float y = 0;
};

struct TDocumentPlacementInput {
    float clientWidth = 0;
    float clientHeight = 0;
    // The window's present frame in the client.
    TPlacementBox frame;
    // The stored placement: a size in pixels and a position as fractions of the client.
    bool sizeValid = false;
    int32_t storedWidth = 0;
    int32_t storedHeight = 0;
    bool posValid = false;
    TWindowPos storedPos;
    // The window keeps its present position (the window option kWindowKeepsPosition).
    bool keepsPosition = false;
    bool acceptsPersistentSize = false;
    int8_t kind = 0;
    // The size the window measures at by itself.
    float naturalWidth = 0;
    float naturalHeight = 0;
    // The height of the strip at the top that must stay reachable (border and caption).
    float captionHeight = 0;
    // The window's default position for a size (null: none known); empty when it has none.
    std::function<std::optional<TPlacementPoint>(const float* size)> defaultPosition;
};

// The frame the window is placed at, in whole pixels.
TPlacementBox PlaceDocumentWindow(const TDocumentPlacementInput& input);

// How many pixels of a caption strip stay visible at least, both ways.
constexpr float kCaptionStripVisible = 4;
// A dialog-kind window without stored size stays this much smaller than the client.
constexpr float kDialogClientMargin = 30;
