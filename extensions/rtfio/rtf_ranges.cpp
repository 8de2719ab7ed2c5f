#include "extensions/rtfio/rtf_ranges.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "text/text_access/text_ranges.h"

#include <algorithm>
#include <limits>

namespace {

// One range placed in the run it begins in.
class XRTFRange : public ISorvexTextRange {
public:
    XRTFRange(int32_t start, int32_t end) : start(start), end(end) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRange) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        const int32_t n = --refCount;
        if (n == 0) delete this;
        return n;
    }
    int32_t RunRelation() override { return 1; }
    int32_t RunStartOffset() override { return start; }
    int32_t RunEndOffset() override { return end; }

protected:
    virtual ~XRTFRange() = default;

private:
    int32_t refCount = 1;
    int32_t start, end;
};

// A picture's range: it answers the picture's size and makes the picture in the document.
class XRTFFloatingObjectRange final : public XRTFRange, public IVLTextAccessFloatingObjectAccess {
public:
    XRTFFloatingObjectRange(int32_t start, int32_t end, const TRTFPictureProperties& picture,
                            const TRTFPictureSource& source, int32_t dataStart, int32_t dataEnd,
                            const std::u16string& linkedName)
        : XRTFRange(start, end), picture(picture), source(source), dataStart(dataStart),
          dataEnd(dataEnd), linkedName(linkedName) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLTextAccessFloatingObjectAccess) {
            XRTFRange::AddRef();
            return static_cast<IVLTextAccessFloatingObjectAccess*>(this);
        }
        return XRTFRange::AcquireInterface(iid);
    }
    int32_t AddRef() override { return XRTFRange::AddRef(); }
    int32_t Release() override { return XRTFRange::Release(); }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag == kRtfPropertyPictureElement) {
            if (!out) return 0;
            MakeRtfPictureElement(source, picture, dataStart, dataEnd, linkedName, out);
            return 0;
        }
        if (tag != kRtfPropertyPictureSize) return kRtfStatusNoSuchProperty;
        if (!out) return 0;
        int32_t rect[4] = {0, 0, 0, 0};
        RtfPictureSize(picture, &rect[2], &rect[3]);
        out->Set(kRtfTypeRangeRectangle, rect, int16_t(sizeof rect), false);
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override {
        ThrowError(kRtfStatusBadObject);
    }

private:
    TRTFPictureProperties picture;
    TRTFPictureSource source;
    int32_t dataStart, dataEnd;
    std::u16string linkedName;
};

} // namespace

IVLUnknown* XRTFRangeIterator::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRangeIterator) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XRTFRangeIterator::Release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

ISorvexTextRange* XRTFRangeIterator::AcquireNext() {
    if (next >= ranges.size()) return nullptr;
    const TSpan& span = ranges[next++];
    if (span.isPicture)
        return new XRTFFloatingObjectRange(span.start, span.end, span.picture, source,
                                           span.dataStart, span.dataEnd, span.linkedName);
    return new XRTFRange(span.start, span.end);
}

uint32_t RtfPictureFileType(int32_t kind) {
    switch (kind) {
    case kRtfPictureKindPict:
        return 0x51840;
    case kRtfPictureKindWmf:
        return 0x58840;
    case kRtfPictureKindEmf:
        return 0x5A040;
    case kRtfPictureKindJpeg:
        return 0x172D840;
    case kRtfPictureKindPng:
        return 0x5B840;
    default:
        return 0;
    }
}

namespace {

constexpr int64_t kFixedOnePoint = 0x10000;
constexpr int64_t kFixedSmallestSide = 5 * kFixedOnePoint;
// Twips to 16.16 points: 65536 / 20, with the fraction left off as the stored sizes have it.
constexpr int64_t kFixedPerTwip = 3276;

constexpr int64_t kFixedLargestSide = std::numeric_limits<int32_t>::max();

// side × scale / 100, half away from zero; the side is held to 32 bits first so that the
// product stays inside 64.
int64_t Scaled(int64_t side, int32_t scale) {
    const int64_t product = std::clamp(side, -kFixedLargestSide, kFixedLargestSide) * scale;
    const int64_t half = product < 0 ? -50 : 50;
    return (product + half) / 100;
}

int32_t Side(int64_t side) {
    if (side < kFixedOnePoint) return int32_t(kFixedSmallestSide);
    return int32_t(std::min(side, kFixedLargestSide));
}

} // namespace

void RtfPictureSize(const TRTFPictureProperties& picture, int32_t* width, int32_t* height) {
    int64_t w = int64_t(picture.width) * kFixedOnePoint;
    int64_t h = int64_t(picture.height) * kFixedOnePoint;
    if (picture.goalWidth > 0 && picture.goalHeight > 0) {
        w = int64_t(picture.goalWidth) * kFixedPerTwip;
        h = int64_t(picture.goalHeight) * kFixedPerTwip;
    }
    if (picture.scaleX > 0) w = Scaled(w, picture.scaleX);
    if (picture.scaleY > 0) h = Scaled(h, picture.scaleY);
    *width = Side(w);
    *height = Side(h);
}
