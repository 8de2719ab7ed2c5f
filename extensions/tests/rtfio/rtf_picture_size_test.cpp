// The size a floating-object range reports for its picture, and the file types of the kinds
// that are converted.
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_ranges.h"

#include <gtest/gtest.h>

namespace {

// Runs picture properties through RtfPictureSize and picture kinds through RtfPictureFileType and
// compares the results with exact constants, so that a change of rounding, default or limit fails
// a named case.
struct TSizeCase {
    const char* what;
    TRTFPictureProperties picture;
    int32_t width, height; // 16.16
};

TEST(RtfPictureSizeTest, FromPointsGoalsAndScales) {
    auto picture = [](int32_t w, int32_t h, int32_t gw, int32_t gh, int32_t sx, int32_t sy) {
        TRTFPictureProperties p;
        p.width = w, p.height = h, p.goalWidth = gw, p.goalHeight = gh, p.scaleX = sx,
        p.scaleY = sy;
        return p;
    };
    // A twip counts as 3276 units of 16.16 (65536 / 20, cut down), so a goal of 1440 gives 1440 *
    // 3276 = 0x47FB80, slightly under 72 points. Scales are percentages, and 0 leaves the side as
    // it is. A side that comes to 0.99 points (3 at 33 percent), zero or less is reported as 5
    // points, 0x50000, while a side of exactly 1 point stays.
    const TSizeCase cases[] = {
        {"goals in twips", picture(10, 10, 1440, 720, 0, 0), 0x47FB80, 0x23FDC0},
        {"half as wide", picture(10, 10, 1440, 720, 50, 0), 0x23FDC0, 0x23FDC0},
        {"nothing given", picture(0, 0, 0, 0, 0, 0), 0x50000, 0x50000},
        {"points", picture(100, 50, 0, 0, 0, 0), 100 << 16, 50 << 16},
        {"one goal only", picture(100, 50, 1440, 0, 0, 0), 100 << 16, 50 << 16},
        {"scaled, rounded half away", picture(1, 3, 0, 0, 150, 33), 0x18000, 0x50000},
        {"negative", picture(-7, 3, 0, 0, 0, 0), 0x50000, 3 << 16},
        {"huge sides stay in range", picture(0x7FFFFFFF, 1, 0, 0, 0x7FFFFFFF, 0), 0x7FFFFFFF,
         1 << 16},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t w = 0, h = 0;
        RtfPictureSize(c.picture, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(RtfPictureSizeTest, FileTypesOfConvertedKinds) {
    EXPECT_EQ(RtfPictureFileType(kRtfPictureKindPict), 0x51840u);
    EXPECT_EQ(RtfPictureFileType(kRtfPictureKindWmf), 0x58840u);
    EXPECT_EQ(RtfPictureFileType(kRtfPictureKindEmf), 0x5A040u);
    EXPECT_EQ(RtfPictureFileType(kRtfPictureKindJpeg), 0x172D840u);
    EXPECT_EQ(RtfPictureFileType(kRtfPictureKindPng), 0x5B840u);
    // Zero is the answer for a kind that has no file type, and a negative kind gets it too.
    for (int32_t kind : {0, 2, 4, 5, kRtfPictureKindLinkedFile, -1})
        EXPECT_EQ(RtfPictureFileType(kind), 0u) << kind;
}

} // namespace
