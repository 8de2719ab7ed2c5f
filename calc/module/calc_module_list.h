// CCalcModuleList: what the lists share that a document's calculation module document keeps for
// references formulas hold through them (the virtual list, the import list): use-counted
// reference descriptors as elements, the calculation interface that makes the elements
// reference targets, and the module document they belong to.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/use_var_list.h"

#include <cstdint>
#include <vector>

class CCalcModuleDocument;
class CMivoModule;
struct TReferenceDesc;

// The interface of such a list: a data part is an element number, a use of a part a use of
// the element; a compilation turns descriptors into parts as any other caller does.
class CCalcListInterface : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    using CCalcInterface::DescToDataPart;

    uint32_t DescriptorKind() override { return 0; }
    bool DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser* parser,
                        uint32_t* part) override;
    void UseFreeReference(uint32_t part, bool use) override;
    // A formula of a converted document names the element with its old flags (see
    // CCalcModuleList::ConvertOldPart).
    uint32_t ConvertOldDataPart(uint32_t part, uint16_t highFlags, int lowFlags) override;
};

// A field's type bit: the field holds a pointer to an object of the class.
constexpr uint32_t kPointerFieldBit = 0x10;
// The stored type of a 16-bit number of a name in the component name list.
constexpr uint32_t kTypeNameNumber = kTypeIndex16;

class CCalcModuleList : public CUseVarList {
public:
    // Answers kPropCalcInterface with the list's interface.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // A copy of the element's descriptor (Free frees), null for an element that is not valid.
    TReferenceDesc* CopyElementDesc(int32_t element);

    // Reading a cluster written in the other byte order: the base list turns the use counts;
    // the list turns the fixed parts of its elements (see SwapElementHead).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The part a formula of a converted document names, given the flags of its old reference
    // (high: the 0xE000 bits; low: the low 6 bits count). Without conversion marks (the list
    // was not converted) or for an element that is not valid: the part. The first conversion
    // of an element gives its descriptor and entry the flags high | stored | low and marks it;
    // a later one with other flags makes a new element (a copy with the flags
    // (stored & 0x1FC0) | low | high, the entry copied with its links, which take a use each)
    // and answers it; with the same flags the part.
    uint32_t ConvertOldPart(uint32_t part, uint16_t highFlags, int lowFlags);
    bool HasConversionMarks() const { return !conversionMarks.empty(); }

    // Null once the module document has gone (the list may outlive it in a reference).
    CCalcModuleDocument* Module() const { return module; }
    void ModuleGone() { module = nullptr; }
    // The module document that takes the list over when it was read with its cluster.
    void SetModule(CCalcModuleDocument* m) { module = m; }

protected:
    // `calc` is the list's own interface (a member of the list's class); each element has an
    // entry of `entryBytes` bytes of the element structure `entryType` beside it.
    CCalcModuleList(CObject* owner, CCalcModuleDocument* module, uint16_t flags,
                    CCalcInterface* calc, int16_t entryBytes, uint32_t entryType);
    // A list read with its cluster: no module document until one takes it over.
    CCalcModuleList(const RItem& item, TClassInstanceSize size, CCalcInterface* calc,
                    int16_t entryBytes, uint32_t entryType);
    ~CCalcModuleList() override;
    CCalcModuleList(const CCalcModuleList&) = delete;
    CCalcModuleList& operator=(const CCalcModuleList&) = delete;

    // The element's entry into `bytes` (entryBytes); false, zeros, for an element without one
    // (a read list's entries may be missing or short: damage reads as no entry).
    bool ReadEntry(int32_t element, void* bytes);
    // Stores the element's entry, the entries growing to the element's number.
    void WriteEntry(int32_t element, const void* bytes);

    // ---- the old format ----
    // The stored bytes of a valid element (empty for one that is not).
    std::vector<uint8_t> ElementBytes(int32_t element);
    // The element's data become the descriptor (freed here), or nothing without one.
    void ReplaceByDescriptor(int32_t element, TReferenceDesc* desc);
    // Whether the list was read in the old form: elements without entries.
    bool HoldsOldElements() const { return !entries && Count() > 0; }
    // After a conversion: one mark per element, none set.
    void MakeConversionMarks() { conversionMarks.assign(static_cast<size_t>(Count()) + 1, 0); }

    // Where an entry keeps the descriptor's flags (16 bits).
    virtual int32_t EntryFlagsOffset() const = 0;
    // A copy of an entry for a new element: its links take one more use each, what binds it
    // (key, dependency) is cleared.
    virtual void PrepareCopiedEntry(uint8_t* entry) = 0;
    // Puts the fixed part of an old-form element (behind its use count; `size` bytes) written
    // in the other byte order into the program's.
    virtual void SwapOldElementHead(uint8_t* data, uint32_t size) = 0;

    CCalcModuleDocument* module; // not counted: the module document owns the list
    // The entries, stored with the list (a field of the derived class); owned.
    CFixedList* entries = nullptr;

private:
    CCalcInterface* listInterface;
    int16_t entryBytes;
    uint32_t entryType;
    // Made by a conversion (not stored): element n converted once at n (index 0 unused).
    std::vector<uint8_t> conversionMarks;
};

// Turns the descriptors of documents of the old format ({old kind byte, one byte, data}) into
// descriptors of the component modules, asking first the modules that answered before (up to
// three), then every module of the application.
class TOldDescriptorConverter {
public:
    // Old descriptors are at most this long.
    static constexpr int32_t kMaxOldDescriptorBytes = 256;
    // A new descriptor (freed with Free), or null when the bytes are no old descriptor (fewer
    // than 2 bytes or more than the most) or no module knows its kind.
    TReferenceDesc* Convert(const uint8_t* old, int32_t size);

private:
    static constexpr int kRecentModules = 3;
    CMivoModule* recent[kRecentModules] = {};
};
