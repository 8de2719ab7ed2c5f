// TGStorePerView: the layout record a chart keeps for each container that shows it (the
// container's client data): the kind of view and the rectangles of the graph, the title and
// the legend. Its stored form is exactly 50 bytes, packed, in the cluster's byte order; a
// container list keeps it so in the machine's byte order (the record is registered packed), and
// in this struct the rectangles keep their alignment.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstddef>
#include <cstdint>

class CGContents;
class TStruct;

constexpr uint32_t kTypeGStorePerView = 0x16CF940;
// The record's type in documents that stored it under its older id.
constexpr uint32_t kTypeGStorePerViewOld = 0x16CF840;
constexpr uint32_t kCgFieldStoreKind = 0x16CF815;
constexpr uint32_t kCgFieldStoreSecond = 0x16CF885;
constexpr uint32_t kCgFieldStoreGraph = 0x16CF855;
constexpr uint32_t kCgFieldStoreTitle = 0x16CF865;
constexpr uint32_t kCgFieldStoreLegend = 0x16CF875;
constexpr int32_t kGStorePerViewBytes = 50;

// Kinds of record: a plain chart view, and an open or conversion view (bit 1 set: the entry
// is dropped once the chart has been read).
constexpr uint8_t kStoreKindPlain = 1;
constexpr uint8_t kStoreKindOpen = 3;
constexpr uint8_t kStoreKindDropped = 0x02;

struct TGStorePerView {
    static TStruct sStruct;
    static void RegisterClass();
    // Registers `descriptor` with the record's stored layout (also for the record's older ids).
    static void RegisterLayout(TStruct* descriptor);

    uint8_t kind = kStoreKindPlain;
    uint8_t second = 0;
    TRect graph;
    TRect title;
    TRect legend;

    // One rectangle of the record: without a contents only the record; with one the
    // contents' own rectangle always and the record's only outside free placement.
    void SetGraphRect(CGContents* contents, const TRect& r);
    void SetTitleRect(CGContents* contents, const TRect& r);
    void SetLegendRect(CGContents* contents, const TRect& r);
    // One rectangle as the view shows it: the contents' own when a contents in free placement
    // is given, else the record's.
    const TRect& GraphRect(const CGContents* contents) const;
    const TRect& TitleRect(const CGContents* contents) const;
    const TRect& LegendRect(const CGContents* contents) const;

    // The stored form, high byte first when `highFirst`.
    void Write(uint8_t* out, bool highFirst) const;
    // False (the record untouched) unless exactly kGStorePerViewBytes bytes are given.
    bool Read(const uint8_t* in, size_t size, bool highFirst);
    // The same in the machine's byte order: the client data of a container list.
    void WriteImage(uint8_t* out) const;
    bool ReadImage(const uint8_t* in, size_t size);
};
