// TFMTable: the base of the font metric tables (widths, kerning pairs, vertical metrics) that a
// style may carry and a document may store. It is reference-counted; its kind is the tag under
// which it is stored, and a permanent table is neither reset nor replaced on demand. The kinds
// themselves are in font_metric_kinds.h.
#pragma once

#include <cstdint>

class IVLUnknown;
namespace Sorvex {
class ITaggedAccess;
}

constexpr uint32_t kMetricVertical = 0x7A047;
constexpr uint32_t kMetricWidths = 0x7A057;
constexpr uint32_t kMetricKerning = 0x7A067;

// Table flags: made from the installed font (never copied with a style's data), and adapted to
// the font's character mapping. Only the low six bits are stored. A table without the runtime
// flag is permanent: neither reset nor replaced on demand.
constexpr uint8_t kMetricFlagRuntime = 0x80;
constexpr uint8_t kMetricFlagAdapted = 0x10;
constexpr uint8_t kMetricFlagsFromFont = 0xD0;
constexpr uint8_t kMetricStoredFlags = 0x3F;

// Answers of the comparisons.
constexpr int32_t kMetricEqual = 2;
constexpr int32_t kMetricClose = 1;
constexpr int32_t kMetricDifferent = 0;

class TFMTable {
public:
    // A permanent table is a document table: its runtime flag is clear.
    TFMTable(uint32_t kind, bool permanent)
        : flags(permanent ? 0 : kMetricFlagRuntime), kind(kind) {}
    TFMTable(const TFMTable&) = delete;
    TFMTable& operator=(const TFMTable&) = delete;

    void AddRef() { ++refCount; }
    // Drops one reference; the table is deleted with the last. Answers the count left.
    int32_t Release() {
        if (refCount <= 1) {
            delete this;
            return 0;
        }
        return --refCount;
    }
    int32_t RefCount() const { return refCount; }
    uint32_t Kind() const { return kind; }
    bool IsPermanent() const { return (flags & kMetricFlagRuntime) == 0; }
    void SetPermanent(bool on) {
        flags = uint8_t(on ? flags & ~kMetricFlagRuntime : flags | kMetricFlagRuntime);
    }

    // A new table equal to this one, with one reference.
    virtual TFMTable* Clone() const { return nullptr; }
    // Writes the stored form into the style's tagged block; answers the generation.
    virtual uint16_t Store(Sorvex::ITaggedAccess* block) const { return (void)block, generation; }
    // How well the table fits the installed font (2 equal, 1 within tolerance, 0 different):
    // a null font throws 0x80041018, one that cannot be measured the missing-interface error.
    virtual int32_t CheckAgainstFont(IVLUnknown* font) = 0;
    // A new table (one reference) whose characters follow the font's character mapping of
    // `selector`, or null when there is nothing to map (the table is then marked adapted).
    virtual TFMTable* AdaptToFont(IVLUnknown* font, int32_t selector) {
        (void)font, (void)selector;
        return nullptr;
    }
    // 2 equal, 1 within tolerance, 0 different.
    virtual int32_t Compare(const TFMTable& other, uint32_t options) const {
        (void)options;
        return other.kind == kind ? kMetricEqual : kMetricDifferent;
    }
    // Takes the values this table lacks from another table of the same kind.
    virtual void FillMissing(const TFMTable& other) { (void)other; }

    uint16_t Generation() const { return generation; }
    int32_t Size() const { return size; }
    uint8_t Precision() const { return precision; }
    uint8_t Flags() const { return flags; }
    void SetFlags(uint8_t f) { flags = f; }

protected:
    virtual ~TFMTable() = default;

    uint16_t generation = 1;
    int32_t size = 0x10000; // 16.16
    uint8_t precision = 16; // fraction bits kept in 16-bit entries
    uint8_t flags = 0;

private:
    int16_t refCount = 1;
    uint32_t kind;
};
