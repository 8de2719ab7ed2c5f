// The ranges an RTF text access records while it assembles runs (footnotes, fields, pictures)
// and the iterators that hand them out. Each range is recorded once, by the byte where its
// source ends in the RTF stream, so that reading the text again records nothing twice. Run by
// run an iterator hands out the ranges of the run just delivered; after Reset all of them in
// order. An iterator going away detaches its ranges: they then lie outside every run and
// refuse what needs the text.
#pragma once

#include "extensions/rtfio/rtf_parser.h"
#include "extensions/rtfio/rtf_picture_element.h"
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_tables.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"

#include <cstdint>
#include <string>
#include <vector>

class XRTFTextAccessInterface;
class XRTFRange;

// What a floating-object range answers: its picture's size and the picture element.
constexpr uint32_t kRtfPropertyPictureSize = 0x7D0BA;
constexpr uint32_t kRtfPropertyPictureElement = 0x7D0CA;
// The size answered: a rectangle of four 32-bit 16.16 values from (0, 0).
constexpr uint32_t kRtfTypeRangeRectangle = 0x74840;

// What a range's place in the run is (GetRunRelation): none once detached, inside the run, or
// listed apart from the runs after Reset.
constexpr int32_t kRtfRangeDetached = 0;
constexpr int32_t kRtfRangeInRun = 1;
constexpr int32_t kRtfRangeListed = 5;

// Picture kinds of the format words, and the file types their data is given to the picture
// readers.
constexpr int32_t kRtfPictureKindPict = 1;
constexpr int32_t kRtfPictureKindWmf = 3;
constexpr int32_t kRtfPictureKindEmf = 6;
constexpr int32_t kRtfPictureKindJpeg = 7;
constexpr int32_t kRtfPictureKindPng = 8;
constexpr int32_t kRtfPictureKindLinkedFile = 9;
constexpr int32_t kRtfPictureKindDib = 10;

// The file type of a picture kind that is converted, or 0 for one that is not.
uint32_t RtfPictureFileType(int32_t kind);

// A picture's size in 16.16 fixed points: its width and height as points, or its goal size in
// twips when both are set, then scaled; a side below 1 point becomes 5 points, as a picture
// too small to see or pick.
void RtfPictureSize(const TRTFPictureProperties& picture, int32_t* width, int32_t* height);

// The properties in effect where a footnote began: its text starts from them.
struct TRTFPropertySnapshot {
    TRTFSectionProperties section;
    TRTFParagraphProperties paragraph;
    TRTFCharacterProperties character;
};

// What a footnote's range records of its reference.
struct TRTFFootnoteMarker {
    std::u16string text;
    int32_t start = 0; // in the run where the reference stands
    int32_t length = 0;
    int32_t kind = kNoteMarkerOwnText; // or kNoteMarkerNumber: an automatic number
};

// An "\xe" group: the texts of its levels (separated by "\:") and, after "\yxe", their sort
// keys.
struct TRTFIndexEntry {
    std::vector<std::u16string> levels;
    std::vector<std::u16string> keys;
};

// The most bookmarks or links one text hands out of each kind; those beyond are read as their
// text only. Each becomes a name or a link of the text, which costs memory and time well beyond
// its bytes in the file: this bounds what a file's marks can make its opening take.
constexpr size_t kRtfMostSpans = 32768;

// Where a bookmark's or a link's edge stands: in which run (the access counts its runs from
// 1) and at which offset of it; run 0 while the edge has not been read.
struct TRTFRunPoint {
    int32_t run = 0;
    int32_t offset = 0;
};

class XRTFRangeIterator final : public ISorvexTextRangeIterator,
                                public ISorvexTextnoteMarkerCycleList {
public:
    // For the access (not counted: it owns the iterator and detaches it when it goes).
    XRTFRangeIterator(XRTFTextAccessInterface* access, const TGUID& kind)
        : access(access), kind(kind) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // Every range from the first, apart from the runs.
    void Reset() override;
    ISorvexTextRange* AcquireNext() override;
    bool More() override { return true; }
    // Footnotes are numbered automatically: no marker cycle.
    CStrList* AcquireMarkerCycle() override { return nullptr; }

    const TGUID& Kind() const { return kind; }
    bool IsFootnotes() const { return kind == kTextnotesRangeKind; }
    XRTFTextAccessInterface* Access() const { return access; }
    void DetachAccess() { access = nullptr; }
    bool ListsAll() const { return allRanges; }
    size_t Count() const { return ranges.size(); }

    // Each Add records a range whose source ends at endByte, unless one ending there is
    // recorded; true when it was added.
    bool AddFootnote(int32_t startByte, int32_t endByte, const TRTFFootnoteMarker& marker,
                     const TRTFPropertySnapshot& snapshot);
    bool AddFormula(int32_t startByte, int32_t endByte, int32_t startInRun, int32_t endInRun,
                    const CStr& formula);
    // A picture's range: its properties and its data's bytes [dataStart, dataEnd) of the RTF
    // stream (hex digits, or raw bytes when binary).
    bool AddPicture(int32_t startByte, int32_t endByte, int32_t startInRun, int32_t endInRun,
                    const TRTFPictureProperties& picture, int32_t dataStart, int32_t dataEnd,
                    const std::u16string& linkedName = {});
    // A table's range: its rows as read, from its first word to where its reading ended.
    bool AddTable(int32_t startByte, int32_t endByte, int32_t startInRun, int32_t endInRun,
                  TRTFTable table);
    // An index entry at a point of its run. Entries stand between the runs' characters, so
    // each is recorded by where its group begins (startByte), and handed out with the run
    // whose reading ended at endByte.
    bool AddIndexEntry(int32_t startByte, int32_t endByte, int32_t inRun,
                       const TRTFIndexEntry& entry);
    // A bookmark's (a named range's) or a link's range from its start, recorded by where its
    // start was read (startByte) and handed out with the run that holds the start; its end
    // comes later with EndSpan. `target` is the name, or the link's address or target name.
    // Answers the span's number (from 1), 0 when it was recorded before or is one too many.
    size_t AddSpan(int32_t startByte, int32_t endByte, const TRTFRunPoint& start,
                   const std::u16string& target);
    void EndSpan(size_t number, const TRTFRunPoint& end);
    // The data window of the index-th range (from 0) when it is a picture's with data.
    bool PictureData(size_t index, int32_t* dataStart, int32_t* dataEnd,
                     TRTFPictureProperties* picture = nullptr) const;
    // The rows of the index-th range (from 0) when it is a table's, else null.
    const TRTFTable* TableAt(size_t index) const;
    // Where the pictures of the ranges are made (the text access sets it).
    void SetPictureSource(const TRTFPictureSource& from) { source = from; }
    const TRTFPictureSource& PictureSource() const { return source; }

private:
    ~XRTFRangeIterator();
    bool Recorded(int32_t endByte) const;
    void Append(XRTFRange* range);

    XRTFTextAccessInterface* access;
    TGUID kind;
    TRTFPictureSource source;
    int32_t refCount = 1;
    size_t cursor = 1; // 1-based place of the next range to look at
    bool allRanges = false;
    std::vector<XRTFRange*> ranges; // one reference each, in order of creation
};
