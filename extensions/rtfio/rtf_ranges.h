// The ranges an RTF run hands out (fields, pictures): for now each range knows its kind and
// its offsets in the run it begins in; what a range holds beyond that is read later.
#pragma once

#include "text/text_access/text_access.h"

#include <cstdint>
#include <vector>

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
    void Add(int32_t start, int32_t end) { ranges.push_back({start, end}); }
    size_t Count() const { return ranges.size(); }

private:
    ~XRTFRangeIterator() = default;

    struct TSpan {
        int32_t start, end;
    };
    TGUID kind;
    int32_t refCount = 1;
    std::vector<TSpan> ranges;
    size_t next = 0;
};
