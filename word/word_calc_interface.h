// CCalcCWInterface: a word text's part in calculation as a reference target. A name of the
// text's marker-names dictionary designates a text marker; a formula that refers to the name
// holds an entry of the text's reference administrator (data part 0x0A000000 | entry), whose
// dependency index marks the marker as having dependents while one remains.
#pragma once

#include "calc/calculator/calc_interface.h"

#include <cstdint>
#include <string>

class CWordContents;
struct TReferenceDesc;

constexpr uint32_t kCCalcCWInterfaceClassTag = 0x15FE842;
// The descriptor kind of a text reference (the text's class tag) and its data type: the name in
// 16-bit characters.
constexpr uint32_t kTextReferenceKind = 0x15E0842;
constexpr uint32_t kTypeTextReferenceName = 0xC8042;
// Data parts of reference administrator entries.
constexpr uint32_t kPartKindReference = 0x0A000000;
// A reference to a marker that was removed from the text.
constexpr int32_t kStatusMarkerRemoved = static_cast<int32_t>(0x800B8848);
// The marker element flag that it has dependents.
constexpr uint16_t kMarkerHasDependents = 0x2;

class CCalcCWInterface final : public CCalcInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    // Small texts get their calculation interface from here.
    static void InstallSmallTextInterface();
    // Formulas of texts recalculate through the registered formula service.
    static void InstallFormulaRecalc();

    explicit CCalcCWInterface(CWordContents* text);

    uint32_t DescriptorKind() override { return kTextReferenceKind; }
    using CCalcInterface::DescToDataPart;
    // A descriptor of a name of the text: its entry for (the name's marker, the descriptor's
    // flags), a use more when it is there already. False for another kind, for name data of an
    // odd or zero byte count and for an unknown name.
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    // The index of the formula whose result a formula element receives, kept in the element.
    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    void FreeReference(uint32_t part) override;
    uint32_t CloneReference(uint32_t part) override;
    uint32_t OwnerFlags(uint32_t mask, uint32_t part) override;
    // A formula element's result becomes its text: an empty result one space, the same text in
    // the same single style nothing at all. 1 when the element was handled.
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    // The text a reference's marker holds, without the placeholders of embedded objects;
    // 0x800B8848 once the marker is gone from the text.
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    // A name of the text's marker names at the stream's position: a new descriptor of the
    // text kind with the name (and refFlags), the stream behind the name; null with the stream
    // unmoved for no name, an unknown one, or a search among all modules (flag 0x20).
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition,
                                CObject** object) override;
    using CCalcInterface::CreateText;
    // A descriptor of a known name written as that name (after the with-formats prefix for
    // flag 0x8000): 1, the text is complete. Another kind, or a name the text does not know,
    // writes the null reference and answers 0.
    int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                       CStr* text) override;
    // A reference's name, the same way; 0 with the text unchanged for a reference whose marker
    // lost its name.
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    // A reference whose marker has a name as the text with a descriptor of that name.
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;

    // The name that a text reference's data holds, in machine order; false for another kind
    // or data of an odd or zero byte count.
    static bool NameOfDesc(const TReferenceDesc* desc, std::u16string* name);

private:
    CWordContents* Text() const;
    // The name that designates the reference's marker; false for none.
    bool NameOfReference(uint32_t part, std::u16string* name, uint16_t* flags);
};
