// The name of a category in the legend: for the length of a legend entry's measuring or drawing
// the category's part looks as the legend shows its texts (TLegendNameLook).
#pragma once

#include "extensions/Chartwork/types/chart_type.h"

#include <cstdint>
#include <string>
#include <vector>

class CGLegendHelper;
class CGTextValueList;
class CSmallText;
struct TSmallTextMetrics;

// The least line height of an entry (10 points), and √2 in 16.16.
constexpr Fixed kCgLegendLeastLine = 10 << 16;
constexpr int64_t kCgRootTwo = 92682;
// The line height of a measured name: its height over its lines, at least the least line.
Fixed CgLegendLine(const TSmallTextMetrics& metrics);
// The width of an entry's symbol: the line height × √2, to the nearest unit.
Fixed CgLegendSymbolWidth(Fixed line);

// A legend entry of a name part (0: none): its symbol, a gap and the name. Its size for the
// layout's width; drawing it into the rectangle with the symbol in the colour. A series' entry
// shows the series' line and data-point symbol when it has them.
void CgLegendEntrySize(CGContents* contents, uint32_t part, TLayoutPB* layout);
void CgDrawLegendEntry(IFocus* focus, CGContents* contents, uint32_t part, int16_t colour,
                       const TRect& rect, CGSeries* series = nullptr);

// The changes the look makes, in the order it makes them.
constexpr int kLegendLookText = 1;
constexpr int kLegendLookStyle = 2;
constexpr int kLegendLookAlignment = 3;

// While it lives, a category's name part looks like the legend's texts: a number or a time in
// the legend's number format, the legend's text style and left alignment. Each change is
// undone at its end in reverse order, also after a throw (what the undoing throws is
// swallowed); the small text holds its owner's notices meanwhile, so that the chart is not
// told of changes made for the moment. A log, when given, hears each change (its number) and
// each undoing (the number negated).
class TLegendNameLook {
public:
    TLegendNameLook(CSmallText* text, uint32_t part, std::vector<int>* log = nullptr);
    ~TLegendNameLook();
    TLegendNameLook(const TLegendNameLook&) = delete;
    TLegendNameLook& operator=(const TLegendNameLook&) = delete;

    void Apply(CGTextValueList* list, int16_t category, CGLegendHelper* legend);

private:
    void Done(int step);
    void SetText(const std::u16string& chars);
    void SetStyle(int16_t style);

    CSmallText* text;
    uint32_t part;
    std::vector<int>* log;
    std::vector<int> done;
    std::u16string ownText;
    int16_t ownStyle = 0;
    uint32_t ownAlignment = 0;
};
