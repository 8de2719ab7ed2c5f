// CFCCalcInterface: the calculation interface that a formula edit field puts in front of the
// interface of the object whose value it edits. It holds the one formula being edited (its
// receiver is this interface, part 0), shares the target's formula list and hands every other
// request on to the target's interface, so that the formula compiles, prints and calculates as
// if it stood in the target. XEqualSniffer is the typing filter through which the field
// notices a typed equal sign.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "core/kernel/identifier.h"
#include "ui/views/controls/edit_text_interfaces.h"

#include <cstdint>

class CFormulaEdit;

constexpr uint32_t kCFCCalcInterfaceClassTag = ClassId(0x2ACD); // 0x1566842

class CFCCalcInterface final : public CCalcInterface {
public:
    static TClass sClass;
    // A class record without fields: the interface is never stored with a target.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // In front of `target` (counted); a null target throws 0x80041018.
    CFCCalcInterface(const CObject* owner, CCalcInterface* target);
    CFCCalcInterface(const RItem& item, TClassInstanceSize size);
    ~CFCCalcInterface() override;

    CCalcInterface* Target() const { return target; }
    int32_t FormulaIndex() const { return formulaIndex; }
    // Removes the held formula through the formula service (which sets the index to 0).
    void DeleteOwnFormula();

    // The calculation-interface property answers this interface.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    void MakeFormulaList(uint16_t flags) override;
    void MakeDepList(uint16_t flags) override;
    IRichTextServer* RichTextServer() override;
    uint32_t DescriptorKind() override;
    // The one formula, whatever the part.
    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    void GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count) override;
    int32_t GetDepReferences(uint32_t** parts) override;
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    void DescOfReferedChanged(uint32_t part) override;
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition,
                                CObject** object) override;
    bool DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser* parser,
                        uint32_t* part) override;
    void UseFreeReference(uint32_t part, bool use) override;
    void FreeReference(uint32_t part) override;
    uint32_t CloneReference(uint32_t part) override;
    int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                       CStr* text) override;
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    int32_t CreateTextForReceiver(const TAddress& receiver, uint16_t flags, CStr* text) override;
    bool DataPartToPartCode(uint32_t part, TValue* code) override;
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
    void ShowHideFormula(int32_t formula, bool show) override;
    CObject* TransferRefTarget(CCalcInterface* source, uint32_t part) override;
    uint32_t TransferReference(CCalcInterface* source, uint32_t part, TValue* relocation) override;
    void RelocateDesc(TObjAndRefDesc* desc, TValue* relocation) override;
    bool TransformReferences(uint32_t formula, CStr* text, int32_t a, int32_t b, CStr* result,
                             int32_t* c, int32_t* d) override;
    uint32_t NewRefKeepCoord(uint32_t ref) override;
    uint32_t NewRefChangeCoord(uint32_t ref, int32_t n) override;
    bool ExcludeFromExchange(int32_t formula) override;
    bool GetNthExchangeFormula(int32_t n, int32_t* formula) override;
    bool EqualReference(uint32_t a, uint32_t b) override;
    uint32_t OwnerFlags(uint32_t mask, uint32_t part) override;
    bool ResolveToFinal(uint32_t part, CObject** object, uint32_t* finalPart,
                        uint16_t flags) override;
    bool ProjectValue(uint32_t part, void* value) override;
    int16_t GetFormatIndex(uint32_t part) override;
    uint16_t GetReferenceFlags(uint32_t part) override;
    CCalcInterface* ResolveNameForInterface(CStr* name, CObject** object) override;
    uint32_t ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int oldKind) override;
    void FreeOldReference(uint32_t part) override;
    void ForgetAllDependencies() override;
    void ConvertToNewReceiver(TAddress* receiver) override;

private:
    CCalcInterface* target = nullptr; // counted
    int32_t formulaIndex = 0;
};

// The typing filter of a formula edit field: a typed '=' lets the field start a formula; every
// character is typed unchanged.
class XEqualSniffer final : public ISorvexEditTextFilter {
public:
    explicit XEqualSniffer(CFormulaEdit* field) : field(field) {}
    XEqualSniffer(const XEqualSniffer&) = delete;
    XEqualSniffer& operator=(const XEqualSniffer&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    // Deleted when released at a count of 1.
    int32_t Release() override;
    char16_t Filter(char16_t ch) override;
    // The field goes before the filter does.
    void Detach() { field = nullptr; }

private:
    ~XEqualSniffer() = default;
    int32_t refCount = 1;
    CFormulaEdit* field; // not counted
};
