// Where new document windows go in the MDI client: stored sizes of nothing count as none,
// stored positions keep a strip of the caption reachable, a window stays visible to its
// stored fraction, dialog-kind windows without a stored size stay smaller than the client,
// default positions limit the size to what is left of the client.
#include "desktop/mdi/document_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr int32_t kHalf = 0x8000; // one half as a 16.16 fraction

TDocumentPlacementInput BaseInput() {
    TDocumentPlacementInput in;
    in.clientWidth = 800;
    in.clientHeight = 600;
    in.frame = {0, 0, 300, 200};
    in.naturalWidth = 300;
    in.naturalHeight = 200;
    in.captionHeight = 24;
    in.kind = 80;
    in.acceptsPersistentSize = true;
    return in;
}

TWindowPos Centre(double h, double v, double visible = 0) {
    TWindowPos pos;
    pos.hCentre = static_cast<int32_t>(h * 65536);
    pos.vCentre = static_cast<int32_t>(v * 65536);
    pos.visibleWidth = static_cast<uint16_t>(visible * 65536 / 4);
    pos.visibleHeight = static_cast<uint16_t>(visible * 65536 / 4);
    return pos;
}

void ExpectBox(const TPlacementBox& got, float left, float top, float width, float height) {
    EXPECT_FLOAT_EQ(got.left, left);
    EXPECT_FLOAT_EQ(got.top, top);
    EXPECT_FLOAT_EQ(got.width, width);
    EXPECT_FLOAT_EQ(got.height, height);
}

TEST(DocumentPlacement, AStoredSizeOfNothingCountsAsNone) {
    // A window that does not accept a stored size and has none: it takes its natural size,
    // at most the client's, at its frame's place.
    TDocumentPlacementInput in = BaseInput();
    in.acceptsPersistentSize = false;
    in.sizeValid = true;
    in.storedWidth = 0;
    in.storedHeight = 0;
    in.naturalWidth = 1200;
    in.naturalHeight = 150;
    ExpectBox(PlaceDocumentWindow(in), 0, 0, 800, 150);
    // A real stored size is taken as it is.
    in.storedWidth = 420;
    in.storedHeight = 310;
    ExpectBox(PlaceDocumentWindow(in), 0, 0, 420, 310);
}

TEST(DocumentPlacement, AStoredCentrePlacesTheWindowAndKeepsTheCaptionReachable) {
    struct TCase {
        const char* name;
        double h;
        double v;
        float left;
        float top;
    };
    // 300 × 200 stored; the client 800 × 600; the caption strip 24 high.
    const TCase cases[] = {
        {"in the middle", 0.5, 0.5, 250, 200},
        // The centre far to the left: the frame is clamped to one width out, then the strip
        // is pulled back into the client.
        {"beyond the left edge", -2.0, 0.5, 0, 200},
        {"beyond the right edge", 2.0, 0.5, 500, 200},
        {"above the top", 0.5, -1.0, 250, 0},
        {"below the bottom", 0.5, 2.0, 250, 576},
        // A strip that shows 4 pixels or more stays where it is.
        {"just reachable on the right", (796.0 + 150) / 800, 0.5, 796, 200},
        {"3 pixels are too few", (797.0 + 150) / 800, 0.5, 500, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentPlacementInput in = BaseInput();
        in.sizeValid = true;
        in.storedWidth = 300;
        in.storedHeight = 200;
        in.posValid = true;
        in.storedPos = Centre(c.h, c.v);
        const TPlacementBox got = PlaceDocumentWindow(in);
        ExpectBox(got, c.left, c.top, 300, 200);
        // At least 4 pixels of the caption strip lie inside the client both ways.
        const float seenW = std::min(got.left + got.width, 800.0f) - std::max(got.left, 0.0f);
        const float seenH = std::min(got.top + 24, 600.0f) - std::max(got.top, 0.0f);
        EXPECT_GE(seenW, 4);
        EXPECT_GE(seenH, 4);
    }
}

TEST(DocumentPlacement, AWindowStaysVisibleToItsStoredFraction) {
    TDocumentPlacementInput in = BaseInput();
    in.sizeValid = true;
    in.storedWidth = 400;
    in.storedHeight = 200;
    in.posValid = true;
    // Stored three quarters visible, centred so that only a quarter would show on the right.
    in.storedPos = Centre((800.0 + 100) / 800, 0.5, 0.75);
    const TPlacementBox got = PlaceDocumentWindow(in);
    ExpectBox(got, 500, 200, 400, 200);
    // Wider than the client, a window is made narrower so that its fraction fits.
    in.storedWidth = 1600;
    in.storedPos = Centre(0.5, 0.5, 0.75);
    EXPECT_FLOAT_EQ(PlaceDocumentWindow(in).width, std::floor(800 / 0.75f + 0.5f));
}

TEST(DocumentPlacement, ADialogKindWindowWithoutStoredSizeStaysThirtyPixelsSmaller) {
    struct TCase {
        int8_t kind;
        bool accepts;
        float width;
        float height;
    };
    const TCase cases[] = {{60, true, 770, 570},
                           {40, true, 770, 570},
                           {61, true, 800, 600},
                           {80, true, 800, 600},
                           {60, false, 800, 600}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.accepts ? " accepting" : " not accepting"));
        TDocumentPlacementInput in = BaseInput();
        in.frame = {0, 0, 5, 5}; // too small to count as a known size
        in.kind = c.kind;
        in.acceptsPersistentSize = c.accepts;
        in.naturalWidth = 2000;
        in.naturalHeight = 2000;
        const TPlacementBox got = PlaceDocumentWindow(in);
        EXPECT_FLOAT_EQ(got.width, c.width);
        EXPECT_FLOAT_EQ(got.height, c.height);
    }
}

TEST(DocumentPlacement, ADefaultPositionLimitsTheSizeToTheRestOfTheClient) {
    TDocumentPlacementInput in = BaseInput();
    in.frame = {0, 0, 5, 5};
    in.naturalWidth = 700;
    in.naturalHeight = 500;
    const float* asked = nullptr;
    int calls = 0;
    in.defaultPosition = [&](const float* size) -> std::optional<TPlacementPoint> {
        ++calls;
        asked = size;
        return TPlacementPoint{200.4f, 150.6f};
    };
    ExpectBox(PlaceDocumentWindow(in), 200, 151, 600, 449);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(asked, nullptr) << "no size is known to ask with";
    // A window that keeps its position is not asked for one and starts at its frame.
    in.keepsPosition = true;
    in.frame = {33, 44, 5, 5};
    calls = 0;
    ExpectBox(PlaceDocumentWindow(in), 33, 44, 700, 500);
    EXPECT_EQ(calls, 0);
}

TEST(DocumentPlacement, TheResultIsRoundedToWholePixels) {
    TDocumentPlacementInput in = BaseInput();
    in.sizeValid = true;
    in.storedWidth = 301;
    in.storedHeight = 201;
    in.posValid = true;
    in.storedPos.hCentre = kHalf;
    in.storedPos.vCentre = kHalf;
    // 400 - 150.5 and 300 - 100.5 round half up.
    ExpectBox(PlaceDocumentWindow(in), 250, 200, 301, 201);
}

} // namespace
