// TFMTable: the base of the font metric tables (widths, kerning pairs, vertical metrics) that a
// style may carry and a document may store. It is reference-counted; its kind is the tag under
// which it is stored, and a permanent table is neither reset nor replaced on demand. The kinds
// themselves (their data, and how they are made from a font) belong to the text styles.
#pragma once

#include <cstdint>

class IVLUnknown;

constexpr uint32_t kMetricVertical = 0x7A047;
constexpr uint32_t kMetricWidths = 0x7A057;
constexpr uint32_t kMetricKerning = 0x7A067;

class TFMTable {
public:
    TFMTable(uint32_t kind, bool permanent) : kind(kind), permanent(permanent) {}
    TFMTable(const TFMTable&) = delete;
    TFMTable& operator=(const TFMTable&) = delete;

    void AddRef() { ++refCount; }
    // Drops one reference; the table is deleted with the last.
    void Release() {
        if (--refCount == 0) delete this;
    }
    int32_t RefCount() const { return refCount; }
    uint32_t Kind() const { return kind; }
    bool IsPermanent() const { return permanent; }
    void SetPermanent(bool on) { permanent = on; }

    // How well the table fits the font (its font-access interface); the kinds answer.
    virtual int32_t Check(IVLUnknown* fontAccess) = 0;

protected:
    virtual ~TFMTable() = default;

private:
    int32_t refCount = 1;
    uint32_t kind;
    bool permanent;
};
