// The choice among screen representations: the match quality as a table, the best entry of a
// list (the earlier of equals, the first quick one only for want of another, never one of
// another crop or colour) and the entries a disposal selection removes.
#include "extensions/Picture/component/pict_rep_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TScreenRepMatch Match(int16_t w, int16_t h, int16_t depth, uint32_t lastUse = 0,
                      int16_t flags = 0) {
    TScreenRepMatch m;
    m.width = w;
    m.height = h;
    m.depthClass = depth;
    m.lastUse = lastUse;
    m.flags = flags;
    return m;
}

TScreenRepDescription Desc(int16_t w, int16_t h, int16_t depth) {
    TScreenRepDescription d;
    d.width = w;
    d.height = h;
    d.depthClass = depth;
    return d;
}

TScreenRepEntry Entry(const TScreenRepMatch& m) {
    TScreenRepEntry e;
    e.match = m;
    e.matchRead = true;
    return e;
}

TEST(PictRepChoice, MatchQualityIsTheRoundedProductOfDepthWidthAndHeight) {
    struct Case {
        TScreenRepMatch match;
        TScreenRepDescription desc;
        int32_t quality;
    } cases[] = {
        {Match(100, 50, 3), Desc(100, 50, 3), 0x10000},
        {Match(100, 50, 2), Desc(100, 50, 3), 0x4000},
        {Match(100, 50, 1), Desc(100, 50, 3), 0x2000},
        // repColorMode 2 asks for class 0: a class-3 representation scores 1/12 on depth.
        {Match(100, 50, 3), Desc(100, 50, 0), 0x1555},
        {Match(50, 50, 3), Desc(100, 50, 3), 0x8000},
        {Match(200, 50, 3), Desc(100, 50, 3), 0x8000},
        {Match(100, 25, 2), Desc(100, 50, 3), 0x2000},
        // 1/3 × 1/4: 0x5555 × 0x4000 rounded.
        {Match(100, 150, 2), Desc(100, 50, 3), 0x1555},
        // A larger extent of 0: the largest value, its sign from the smaller.
        {Match(0, 50, 3), Desc(0, 50, 3), 0x10000},
        {Match(-4, 50, 3), Desc(0, 50, 3), int32_t(0x80000001)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcReaderMatch(c.match, &c.desc), c.quality)
            << c.match.width << "x" << c.match.height << " class " << c.match.depthClass;
}

TEST(PictRepChoice, TheDepthClassFollowsTheScreenAndThePicture) {
    const TPixelType rgb{kPixelColor, 0, 8, 24};
    const TPixelType grey{0, 0, 8, 8};
    const TPixelType bilevel{0, 0, 1, 1};
    struct Case {
        uint8_t depth;
        bool colour;
        TPixelType type;
        int8_t mode;
        int16_t want;
    } cases[] = {
        {32, true, rgb, 0, 3},     {32, true, rgb, 1, 2}, {32, true, rgb, 2, 0},
        {32, false, rgb, 0, 1},    {8, true, rgb, 0, 2},  {32, true, grey, 0, 1},
        {32, true, bilevel, 0, 1}, {1, true, rgb, 0, 1},  {3, true, rgb, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenRepDepthClass(c.depth, c.colour, c.type, c.mode), c.want)
            << int(c.depth) << " " << c.colour << " " << int(c.type.bitsPerPixel) << " "
            << int(c.mode);
}

const auto kAll = [](const TScreenRepEntry&) { return true; };

TEST(PictRepChoice, OfTwoEqualRepresentationsTheEarlierWins) {
    const std::vector<TScreenRepEntry> entries = {Entry(Match(50, 25, 3)), Entry(Match(50, 25, 3)),
                                                  Entry(Match(40, 20, 3))};
    const TScreenRepChoice c = ChooseScreenRep(entries, Desc(100, 50, 3), 0, kAll, nullptr);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.quality, 0x4000);
    EXPECT_FALSE(c.quick);
    // A perfect one ends the search; a later one equally perfect is not looked at.
    const std::vector<TScreenRepEntry> perfect = {Entry(Match(10, 5, 3)), Entry(Match(100, 50, 3)),
                                                  Entry(Match(100, 50, 3))};
    EXPECT_EQ(ChooseScreenRep(perfect, Desc(100, 50, 3), 0, kAll, nullptr).index, 1);
}

TEST(PictRepChoice, AFirstQuickRepresentationIsTakenOnlyForWantOfAnother) {
    const TScreenRepEntry quick = Entry(Match(100, 50, 3, 0, kMatchFlagQuick));
    const std::vector<TScreenRepEntry> alone = {quick};
    const TScreenRepChoice fallback = ChooseScreenRep(alone, Desc(100, 50, 3), 0, kAll, nullptr);
    EXPECT_EQ(fallback.index, 0);
    EXPECT_EQ(fallback.quality, 0x10000);
    EXPECT_TRUE(fallback.quick);
    // With a poorer ordinary one beside it, the ordinary one is chosen at its own quality.
    const std::vector<TScreenRepEntry> both = {quick, Entry(Match(25, 50, 3))};
    const TScreenRepChoice ordinary = ChooseScreenRep(both, Desc(100, 50, 3), 0, kAll, nullptr);
    EXPECT_EQ(ordinary.index, 1);
    EXPECT_EQ(ordinary.quality, 0x4000);
    // A minimum of 1.0 asks for no fallback.
    EXPECT_EQ(ChooseScreenRep(alone, Desc(100, 50, 3), 0x10000, kAll, nullptr).index, -1);
}

TEST(PictRepChoice, ARepresentationOfAnotherCropOrColourIsNeverChosenNorDisposed) {
    TPictDataInfo info;
    info.size = TPoint(0x640000, 0x320000);
    const TRect crop = kPictNotCropped;
    TScreenRepMatch same = Match(100, 50, 3, 5);
    for (int i = 0; i < 4; ++i)
        same.crop[i] = (&crop.left)[i];
    TScreenRepMatch otherCrop = same;
    otherCrop.crop[0] = 0x10000;
    TScreenRepMatch otherColour = same;
    otherColour.color = TMatchColor{50, {7, 0, 0, 0}};
    const std::vector<TScreenRepEntry> entries = {Entry(otherCrop), Entry(otherColour),
                                                  Entry(same)};
    const auto usable = [&](const TScreenRepEntry& e) {
        return CanUseScreenRep(e.match, crop, info, TMatchColor());
    };
    const TScreenRepChoice c = ChooseScreenRep(entries, Desc(100, 50, 3), 0, usable, nullptr);
    EXPECT_EQ(c.index, 2);
    TDisposeContext context;
    context.usable = usable;
    for (const uint16_t selection : {0, 0x004, 0x010, 0x220, 0x800})
        for (const int i : ScreenRepsToDispose(entries, selection, context))
            EXPECT_EQ(i, 2) << std::hex << selection;
}

TEST(PictRepChoice, DisposingAllButTheNewestKeepsTheLargestLastUseTime) {
    const std::vector<TScreenRepEntry> entries = {
        Entry(Match(10, 10, 3, 300)), Entry(Match(20, 20, 3, 900)), Entry(Match(30, 30, 3, 100))};
    TDisposeContext context;
    context.usable = kAll;
    EXPECT_EQ(ScreenRepsToDispose(entries, 0x010, context), (std::vector<int>{0, 2}));
    // No rule bit: every usable entry goes; keep-last spares the last.
    EXPECT_EQ(ScreenRepsToDispose(entries, 0, context), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ScreenRepsToDispose(entries, 0x080, context), (std::vector<int>{0, 1}));
    // The oldest alone.
    EXPECT_EQ(ScreenRepsToDispose(entries, 0x020, context), (std::vector<int>{2}));
    // A full list: the entries no reader has open.
    context.open = [](int i) { return i == 1; };
    EXPECT_EQ(ScreenRepsToDispose(entries, kDisposeListFull, context), (std::vector<int>{0, 2}));
    // Not in the used list, while there is one.
    context.hasUsedList = true;
    context.used = [](int i) { return i == 0; };
    EXPECT_EQ(ScreenRepsToDispose(entries, 0x400, context), (std::vector<int>{1, 2}));
    // Above the colour mode's threshold only for modes 1 and 2.
    context.repColorMode = 0;
    EXPECT_TRUE(ScreenRepsToDispose(entries, 0x008, context).empty());
    context.repColorMode = 1;
    EXPECT_EQ(ScreenRepsToDispose(entries, 0x008, context), (std::vector<int>{0, 1, 2}));
}

TEST(PictRepChoice, UnreadableMatchDataIsNeitherChosenNorDisposed) {
    TScreenRepEntry broken = Entry(Match(100, 50, 3));
    broken.matchRead = false;
    const std::vector<TScreenRepEntry> entries = {broken};
    EXPECT_EQ(ChooseScreenRep(entries, Desc(100, 50, 3), 0, kAll, nullptr).index, -1);
    TDisposeContext context;
    context.usable = kAll;
    EXPECT_TRUE(ScreenRepsToDispose(entries, 0x800, context).empty());
}

} // namespace
