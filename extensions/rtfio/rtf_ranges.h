// The ranges an RTF run hands out (fields, pictures): each range knows its kind and its offsets
// in the run it begins in; a picture's range also holds the picture properties and where its
// data lies in the RTF stream, and answers the picture's size.
#pragma once

#include "extensions/rtfio/rtf_picture_element.h"
#include "extensions/rtfio/rtf_properties.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>
#include <vector>

// What a floating-object range answers: its picture's size and the picture element.
constexpr uint32_t kRtfPropertyPictureSize = 0x7D0BA;
constexpr uint32_t kRtfPropertyPictureElement = 0x7D0CA;
// The size answered: a rectangle of four 32-bit 16.16 values from (0, 0).
constexpr uint32_t kRtfTypeRangeRectangle = 0x74840;
constexpr int32_t kRtfStatusNoSuchProperty = static_cast<int32_t>(0x8003C038);

// Picture kinds of the format words, and the file types their data is given to the picture
// readers.
constexpr int32_t kRtfPictureKindPict = 1;
constexpr int32_t kRtfPictureKindWmf = 3;
constexpr int32_t kRtfPictureKindEmf = 6;
constexpr int32_t kRtfPictureKindJpeg = 7;
constexpr int32_t kRtfPictureKindPng = 8;
constexpr int32_t kRtfPictureKindLinkedFile = 9;

// The file type of a picture kind that is converted, or 0 for one that is not.
uint32_t RtfPictureFileType(int32_t kind);

// A picture's size in 16.16 fixed points: its width and height as points, or its goal size in
// twips when both are set, then scaled; a side below 1 point becomes 5 points, as a picture
// too small to see or pick.
void RtfPictureSize(const TRTFPictureProperties& picture, int32_t* width, int32_t* height);

class XRTFRangeIterator final : public ISorvexTextRangeIterator {
public:
    explicit XRTFRangeIterator(const TGUID& kind) : kind(kind) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // The ranges of the current run, from the first on.
    void Reset() override { next = 0; }
    ISorvexTextRange* AcquireNext() override;
    bool More() override { return next < ranges.size(); }

    const TGUID& Kind() const { return kind; }
    // A new run: its ranges are recorded afresh.
    void StartRun() {
        ranges.clear();
        next = 0;
    }
    void Add(int32_t start, int32_t end) { ranges.push_back({start, end, false, {}, 0, 0, {}}); }
    // A picture's range: its properties and its data's bytes [dataStart, dataEnd) of the RTF
    // stream (hex digits, or raw bytes when binary).
    void AddPicture(int32_t start, int32_t end, const TRTFPictureProperties& picture,
                    int32_t dataStart, int32_t dataEnd, std::u16string linkedName = {}) {
        ranges.push_back({start, end, true, picture, dataStart, dataEnd, std::move(linkedName)});
    }
    // Where the pictures of the ranges are made (the text access sets it).
    void SetPictureSource(const TRTFPictureSource& from) { source = from; }
    const TRTFPictureSource& PictureSource() const { return source; }
    size_t Count() const { return ranges.size(); }
    // The data window of the index-th range of the run when it is a picture's.
    bool PictureData(size_t index, int32_t* dataStart, int32_t* dataEnd,
                     TRTFPictureProperties* picture = nullptr) const {
        if (index >= ranges.size() || !ranges[index].isPicture) return false;
        *dataStart = ranges[index].dataStart;
        *dataEnd = ranges[index].dataEnd;
        if (picture) *picture = ranges[index].picture;
        return true;
    }

private:
    ~XRTFRangeIterator() = default;

    struct TSpan {
        int32_t start, end;
        bool isPicture = false;
        TRTFPictureProperties picture{};
        int32_t dataStart = 0, dataEnd = 0;
        std::u16string linkedName;
    };
    TGUID kind;
    TRTFPictureSource source;
    int32_t refCount = 1;
    std::vector<TSpan> ranges;
    size_t next = 0;
};
