// The main program's own insertions: a chain of insertions sent once, the deferred document
// comments, the procedure sets, the halftone screen, the separation dictionary and a
// reference to another insertion.
#pragma once

#include "print/postscript/ps_insertion.h"

#include <cstdint>

class CDomain;
class CObject;
class CStr;
class TValue;

constexpr uint32_t kScreenKeepPrinter = 0x43507373; // 'CPss'
constexpr uint32_t kScreenRoundDot = 0x43506474;    // 'CPdt'
constexpr uint32_t kScreenLine = 0x43506C6E;        // 'CPln'

// Properties the focus passes to its screening and separation insertions.
constexpr uint32_t kPropScreenKind = 0x170C96A;
constexpr uint32_t kPropScreenFrequency = 0x170CA8A;
constexpr uint32_t kPropScreenAngle = 0x170CA9A;
constexpr uint32_t kPropPlateColorNames = 0xB51CA;
constexpr uint32_t kPropSpotColorNames = 0xB51DA;
constexpr uint32_t kPropPlateColor = 0xB524A;
// The value types the screening properties take as they stand.
constexpr uint32_t kTypeScreenKind = 0x8D000;
constexpr uint32_t kTypeScreenFrequency = 0x23F840;
constexpr uint32_t kTypeScreenAngle = 0x240040;
// A successful property set.
constexpr int32_t kStatusChangedDone = 0x3C028;

// Members sent in order, once: sending empties the chain.
class TMultiPSInsertion final : public TPSInsertion {
public:
    ~TMultiPSInsertion() override;
    // Appends the insertion with a reference of its own.
    void Add(TPSInsertion* insertion);
    TPSInsertion* First() const { return first; }
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;

private:
    TPSInsertion* first = nullptr;
    TPSInsertion* last = nullptr;
};

// Writes the document comments known only at the end, through the focus's control interface.
class TDSCHeaderInsertion final : public TPSInsertion {
public:
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;
};

// The main program's domain, whose resources hold the procedure sets; null when its resources
// cannot be opened (the procedure sets are then left out, as missing resources are).
CDomain* PSProgramDomain();

// The first and the last procedure set id of the main program.
constexpr int16_t kFirstProcSet = 128;
constexpr int16_t kProcSetEnd = 160;

// Writes the procedure sets of its mask (bit n: set 128 + n) in ascending order.
class TStdProcSetInsertion final : public TPSInsertion {
public:
    // Per page: set 129; for the whole document: 128 and 129.
    explicit TStdProcSetInsertion(bool perPage) : procSetMask(perPage ? 0x2u : 0x3u) {}
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;
    void Mark(int16_t id) { procSetMask |= 1u << (id - kFirstProcSet); }
    uint32_t Mask() const { return procSetMask; }

private:
    uint32_t procSetMask;
};

// A halftone screen; kind 'CPss' without a spot function keeps the printer's and writes
// nothing.
class TScreeningInsertion final : public TPSInsertion {
public:
    ~TScreeningInsertion() override;
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;
    // The screening properties; kStatusRefused for another tag.
    int32_t SetProperty(uint32_t tag, const TValue* value);
    // Takes over another screen's kind, frequency, angle and spot function.
    void TakeSettings(const TScreeningInsertion& from);

    uint32_t screenKind = kScreenKeepPrinter;
    double frequency = 63.5; // lines per inch
    double angle = 45.0;     // degrees
    CStr* spotFunction = nullptr;
};

// The Helios separation dictionary set-up of a plate.
class TColorSepDictInsertion final : public TPSInsertion {
public:
    ~TColorSepDictInsertion() override;
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;
    int32_t SetProperty(uint32_t tag, const TValue* value);

    CObject* plateColorNames = nullptr; // a CStr or a CStrList
    CObject* spotColorNames = nullptr;
    CStr* plateColor = nullptr;
};

// Writes what its target writes; keeps the target until destroyed.
class TPSInsertionReference final : public TPSInsertion {
public:
    explicit TPSInsertionReference(TPSInsertion* target);
    ~TPSInsertionReference() override;
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;

private:
    TPSInsertion* target;
};
