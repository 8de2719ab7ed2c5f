// CGSeriesList: the series of a chart contents in display order. The main series come first,
// the overlay series (which an overlay chart draws with a second chart kind) behind them from
// the first overlay position on. The list keeps them sorted (overlay after main, then by
// displayer group, then by order number), hands them out with their automatic colour made
// current, and maps the positions of the user-interface series lists, where a separator entry
// stands between the two groups while overlay is on, to list positions.
#pragma once

#include "core/lists/object_list.h"

#include <cstdint>

class CGContents;
class CGSeries;
class IDropTypes;
struct TActaDropTestResult;

constexpr uint32_t kCGSeriesListClassTag = 0x16D7042;
// The stored fields: the owning contents and the first overlay position.
constexpr uint32_t kCgFieldSeriesListContents = 0x16D7015;
constexpr uint32_t kCgFieldFirstOverlay = 0x16D7025;
// The filter that orders the series of a list.
constexpr uint32_t kCgSeriesListFilter = 0x16A8887;

// List flags: the list sorts its series; the series are in order.
constexpr uint16_t kSeriesListSorting = kListKeepSorted;
constexpr uint16_t kSeriesListSorted = kListOrderSettled;

// Which series a count or lookup concerns: the main ones, the overlay ones (or both); with
// CountValidSeries, kSeriesAny answers 1 at the first valid series.
constexpr uint16_t kSeriesMain = 0x1;
constexpr uint16_t kSeriesOverlayGroup = 0x2;
constexpr uint16_t kSeriesAny = 0x4;

// The chart type's flag word: the chart draws overlay series; the series keep no order; the
// displayer groups order the series.
constexpr uint16_t kTypeOverlay = 0x0002;
constexpr uint16_t kTypeGroupsOrder = 0x0020;
constexpr uint16_t kTypeNoSeriesOrder = 0x0040;
// The display modes in which overlay is drawn, and the flag that shows the overlay group even
// without overlay series.
constexpr uint16_t kDisplayOverlayModes = 0x0700;
constexpr uint16_t kDisplayOverlayShown = 0x8000;
// Bits 13-15 of a displayer's flag word: its displayer group's rank.
constexpr uint16_t kDisplayerGroupBits = 0xE000;

// The properties the list answers for the user-interface series lists.
constexpr uint32_t kPropSeriesDisplayer = 0x16B48CA;
// The name of the separator entry: item 2 of string list 6001.
constexpr int16_t kCgSeparatorNameList = 6001;
constexpr int16_t kCgSeparatorNameItem = 2;

// What a drag offers that the list takes: a chart type.
constexpr uint32_t kCgDropChartType = 0x16B5842;

class CGSeriesList : public CObjectList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new list of the contents: no series, first overlay position 1, sorted by the series
    // filter.
    explicit CGSeriesList(CGContents* owner);
    // A list made in another home (its cluster) for the contents, which may be null.
    CGSeriesList(const CObject* home, CGContents* owner);
    CGSeriesList(const RItem& item, TClassInstanceSize size);
    ~CGSeriesList() override;
    CGSeriesList(const CGSeriesList&) = delete;
    CGSeriesList& operator=(const CGSeriesList&) = delete;

    CGContents* Owner() const { return owner; }
    // After reading: the list is the contents', its series are sorted by the series filter and
    // the overlay bits of its series agree with the first overlay position; every series is
    // linked to the contents and keeps the look it was stored with at its place.
    void AdoptOwner(CGContents* contents);
    void CheckAllSeriesToContentsLinks();
    int16_t FirstOverlay() const { return firstOverlay; }
    bool Sorted() const { return (ListFlags() & kSeriesListSorted) != 0; }
    // A list that sorts its series forgets that they are in order.
    void SortAgain() { ClearChangedFlag(); }
    // Overlay is drawn: the chart type draws overlay series in the display mode; the stricter
    // test adds that the overlay group is in use or shown.
    bool OverlayOn() const;
    bool OverlayCategory() const;

    // Counting and finding (positions from 1).
    int16_t CountSeries(uint16_t flags);
    int16_t CountValidSeries(uint16_t flags, uint32_t tagA, uint32_t tagB, uint32_t tagC);
    int16_t GetIndexByCGSeries(const CGSeries* series);
    // Null beyond the count; the series is handed out for its position (its automatic colour,
    // its displayer made current).
    CGSeries* GetCGSeriesByIndex(int16_t position);
    // Flag 1: position i; flag 2: the i-th overlay series. Quick lookups renew no colour.
    CGSeries* GetCGSeries(int16_t i, uint16_t flags);
    CGSeries* QuickGetCGSeries(int16_t i, uint16_t flags);
    // The series a displayer group draws: how many among the first CountSeries(flags)
    // positions, and the k-th among all series or among those the flags select (when fewer
    // exist, the last one looked at), handed out for its position.
    int16_t CountSeriesOfType(uint32_t group, uint16_t flags);
    CGSeries* GetCGSeriesByIndexOfType(uint32_t group, int16_t k);
    CGSeries* GetCGSeriesOfType(uint32_t group, int16_t k, uint16_t flags);
    // A drag offering a chart type is taken (the result names its position among the
    // offered types).
    int32_t DropTest(IDropTypes* drag, TActaDropTestResult* result);

    // Changing; each marks every series dirty unless said otherwise.
    int16_t InsertSeriesAtEnd(CGSeries* series, uint16_t flags);
    int16_t InsertSeriesAt(int16_t position, CGSeries* series, uint16_t flags);
    void PasteSeries(CGSeries* series);
    void ReInsertSeries(CGSeries* series, bool dirty);
    void DeleteSeries(CGSeries* series);
    void DeleteSeries(int16_t position, uint16_t);
    // Moves between user-interface positions; dragging the separator moves the boundary.
    int16_t MoveTo(int16_t from, int16_t to);
    int16_t MoveTo(CGSeries* series, int16_t to);
    // Every series becomes a main series (no dirty marking).
    void SetAllSeriesToNoOverlaySeries();
    void OverlayChanged();

    // User-interface positions.
    int16_t GetIndexForUI(int16_t ui);
    int16_t GetUIForIndex(int16_t i);
    CGSeries* GetSeriesForUI(int16_t ui);
    void GetNameForUI(int16_t ui, TValue* out);
    void GetPropValueForUI(int16_t ui, TValue* out);
    void GetDisplayerForUI(int16_t ui, TValue* out);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // Reading: a stored list that holds no use on its elements, whose elements are not series,
    // or whose first overlay position lies outside 1 to count + 1, is refused as a bad cluster;
    // an owner that is no chart contents is dropped.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The comparison of the series filter (the bits of core/numeric/compare_bits.h; 0 no order).
    uint16_t CompareSeries(CGSeries* a, CGSeries* b);

private:
    CGSeries* SeriesAt(int32_t position) { return reinterpret_cast<CGSeries*>(At(position)); }
    void HandOut(CGSeries* series, int16_t position, bool colour);
    int16_t InsertSorted(CGSeries* series);
    void AllDirty();
    void TakeOut(int32_t position);
    int16_t MoveSeparator(int16_t from, int16_t to);

    CGContents* owner = nullptr; // not counted: the contents owns the list
    int16_t firstOverlay = 1;
};
