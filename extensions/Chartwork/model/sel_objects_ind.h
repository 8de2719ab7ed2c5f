// CGSelObjectsInd: the numbered list of the selectable objects of one chart, as a pop-up of chart
// objects shows them: the chart area, the title, the legend, each named axis in use, the walls,
// all series as one entry and each series. It answers the entries' names and tokens, which
// entries a chart selection holds, selects an entry, and chooses single parts of a selected axis
// (title, unit text, line, tick marks, tick labels by position) or of the walls. It observes the
// chart's axis and series lists, counts anew when they change and tells its own observers.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CGContents;
class CGScaler;
class CGSelection;
class CStr;
class TMessage;
class TToken;
class TValue;
struct TListChangeInfo;

constexpr uint32_t kCGSelObjectsIndClassTag = 0x16DA042;

// The kinds of entries an index includes.
constexpr uint16_t kSelIndChart = 0x01;
constexpr uint16_t kSelIndTitle = 0x02;
constexpr uint16_t kSelIndLegend = 0x04;
constexpr uint16_t kSelIndAxes = 0x08;
constexpr uint16_t kSelIndWalls = 0x10;
constexpr uint16_t kSelIndAllSeries = 0x20;
constexpr uint16_t kSelIndSeries = 0x40;
constexpr uint16_t kSelIndAllKinds = 0x7F;
// State bits beside the kinds found selected: the main selection was evaluated; a question about
// parts was asked.
constexpr uint16_t kSelIndEvaluated = 0x1000;
constexpr uint16_t kSelIndPartMode = 0x2000;

// The selection's properties the index answers: the index itself (two tags), the selected
// entries (two tags), the chosen parts, and the common value of a property of everything
// selected (four tags).
constexpr uint32_t kPropCgObjectIndex = 0x16B5B7A;
constexpr uint32_t kPropCgObjectIndexToo = 0x16B5BAA;
constexpr uint32_t kPropCgMainSelection = 0x16B5B8A;
constexpr uint32_t kPropCgMainSelectionToo = 0x16B5BBA;
constexpr uint32_t kPropCgSubSelection = 0x16B5BDA;
constexpr uint32_t kPropCgSelectedParts = 0x16B5BCA;
constexpr uint32_t kPropCgSelectedParts2 = 0x16B5C2A;
constexpr uint32_t kPropCgSelectedParts3 = 0x16B5C4A;
constexpr uint32_t kPropCgSelectedParts4 = 0x16B5C6A;

// The text rows of an axis: its title and its unit text (sub-indexes of a text part code).
constexpr int16_t kAxisTextTitle = -3;
constexpr int16_t kAxisTextUnit = -4;

// Sub-selection codes: every part; an axis's title and unit text; from 4 on three per position:
// the line, the tick marks, the tick labels. A wall is its number + 1.
constexpr int32_t kSubSelAll = 1;
constexpr int32_t kSubSelTitle = 2;
constexpr int32_t kSubSelUnit = 3;
constexpr int32_t kSubSelFirstPosition = 4;

// The module's names of the fixed entries are those of these tags (with the series class for
// all series); the series entries' names are item 4 of string list 6001 with the series name.
constexpr int16_t kCgSeriesEntryNameList = 6001;
constexpr int32_t kCgSeriesEntryNameItem = 4;

class CGSelObjectsInd : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An index of the kinds of entries for the chart; it observes the chart's axis list (with
    // axes) and series list (with series) and counts.
    CGSelObjectsInd(CGContents* contents, uint16_t kinds);
    ~CGSelObjectsInd() override;
    CGSelObjectsInd(const CGSelObjectsInd&) = delete;
    CGSelObjectsInd& operator=(const CGSelObjectsInd&) = delete;

    // The chart goes first: the index stops observing and forgets it.
    void DeInstall();
    CGContents* Contents() const { return contents; }
    uint16_t Kinds() const { return kinds; }
    uint16_t State() const { return state; }

    // Counts the entries anew; the state is cleared.
    void Validate();
    // The entry total: named axes, fixed entries and series entries.
    int32_t Count() const { return namedAxes + fixedEntries + seriesEntries; }
    int16_t NamedAxisCount() const { return namedAxes; }
    // The kind of entry n (0 outside the list) and, for an axis or a series, its ordinal.
    uint16_t EntryKind(int32_t entry, int16_t* ordinal = nullptr) const;

    // The entry's token (a token list for an axis, the walls and all series); empty for an
    // entry that does not exist.
    void GetSelToken(TToken* out, int32_t entry);
    // The entry's name (null outside the list or without a name; one reference for the caller).
    CStr* EntryName(int32_t entry);
    // Adds every entry's token to the selection.
    void SelectAll(CGSelection* selection);
    // The numbers of the entries the selection holds, as a list of 32-bit integers.
    int32_t GetMainSelection(CGSelection* selection, TValue* out);
    // The selection holds the entry's token alone.
    int32_t SetMainSelection(CGSelection* selection, const TValue* entry);
    // The common value of the property of the selected objects (emptied when they differ).
    int32_t Parts(CGSelection* selection, uint32_t tag, TValue* out);
    // The codes of the chosen parts of the selected axes or walls.
    int32_t GetSubSelection(CGSelection* selection, TValue* out, uint16_t how = 0);
    // Chooses parts of the selected axes or of the walls by code.
    int32_t SetSubSelection(CGSelection* selection, const TValue* code, uint16_t how = 0);
    // Appends to the list the tokens of the parts of the axis asked for at the position (0:
    // every position).
    void SelectFullScaler(CGScaler* axis, TToken* list, int32_t position, bool line, bool title,
                          bool unit, bool ticks, bool labels);

    // The walls are an entry; single walls may be chosen.
    bool IncludeWallSelection() const;
    bool IncludeWallPartSelection() const;

    // The n-th named axis in use (1 to NamedAxisCount) and its name, with its place in the
    // axis list; the first named axis after a place (the place stored back, the ordinal raised).
    CGScaler* GetScalerByIndex(int16_t n);
    CStr* GetScalerNameByIndex(int16_t n, int16_t* listPosition);
    CStr* GetNextScalerNameByPrevIndex(int16_t* ordinal, int16_t* listPosition);

    // The entry total (0x6A0AA), the parameter as an integer (0x6A01A), an entry's name (0x6A03A,
    // 0x7D01A); nothing without the chart and its lists.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The chart's validate notice: a recount unless the chart is gone; the notice that an
    // observed list goes makes the index forget it.
    int32_t ValidateMsg(CObject* sender, uint32_t tag);
    // An observed list changed: a recount, and the index's observers are told.
    int32_t ListChangedMsg(CObject* sender, TListChangeInfo* info);

private:
    void Observe(bool on);
    int16_t SeriesCount3() const;
    bool IsXYZType() const;
    bool ChartIn2D() const;
    void AddWallTokens(TToken* list) const;
    // Every selected axis token, each axis once.
    void ChooseAxisParts(CGSelection* selection, int32_t code);
    void ChooseWallParts(CGSelection* selection, int32_t code);

    CGContents* contents = nullptr; // not counted: the chart owns its index
    CObject* observedAxes = nullptr;
    CObject* observedSeries = nullptr;
    int16_t seriesEntries = 0;
    int16_t namedAxes = 0;
    int16_t fixedEntries = 0;
    uint16_t kinds = 0;
    uint16_t state = 0;
};
