#include "extensions/rtfio/rtf_ranges.h"

namespace {

// One range placed in the run it begins in.
class XRTFRange final : public ISorvexTextRange {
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

private:
    ~XRTFRange() = default;
    int32_t refCount = 1;
    int32_t start, end;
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
    return new XRTFRange(span.start, span.end);
}
