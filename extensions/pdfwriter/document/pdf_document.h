// CPDFDocument: the PDF export's behaviour of a document. It keeps the number of the document's
// file-name formula, which names each output file when an export writes numbered files by
// formula; the formula itself (text, references, dependencies) lives in the formula service,
// addressed by this behaviour and the data part kPartFileNameFormula. The behaviour heads a
// storage cluster of its own in the document's container, so it is saved, read and cloned with
// the document. CPDFCalcInterface is how the calculation engine reaches the formula number.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "storage/documents/document.h"

#include <cstdint>

class TAddress;

namespace Pdfwriter {

class CPDFDocument;

constexpr uint32_t kCPDFDocumentClassTag = 0x1C0B842;
constexpr uint32_t kCPDFCalcInterfaceClassTag = 0x1C0B042;
// The stored field of the formula number, and the data part of the formula.
constexpr uint32_t kFieldFormulaNumber = 0x1C0B815;
constexpr uint32_t kPartFileNameFormula = 0x1C0B81A;
// A kind-0 clone may be asked for as this class or for no class; anything else is refused.
constexpr int32_t kStatusPDFDocumentCloneClass = static_cast<int32_t>(0x80050818);

class CPDFCalcInterface : public CCalcInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Lives on the document's run-time-only home; remembers its behaviour without a reference.
    CPDFCalcInterface(const CObject* home, CPDFDocument* owner);
    ~CPDFCalcInterface() override;

    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    // The behaviour keeps no value: the name is computed when a file is needed.
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;

private:
    CPDFDocument* owner;
};

class CPDFDocument : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPDFDocument(const CObject* placeholder);
    CPDFDocument(const RItem& item, TClassInstanceSize size);
    ~CPDFDocument() override;

    // A new behaviour heading a new cluster of the document's container, attached to the
    // document, with one reference for the caller; throws 0x80041018 when the document has no
    // cluster store.
    static CPDFDocument* CreateFor(CDocument* document);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    int32_t FormulaNumber() const { return formulaNumber; }
    void SetFormulaNumber(int32_t number);
    // The formula's address in the formula service: this behaviour and the formula's part.
    TAddress FormulaAddress() const;
    // The calculation interface, made on first request (owned by the behaviour).
    CPDFCalcInterface* CalcInterface();

private:
    int32_t formulaNumber = 0;
    CPDFCalcInterface* calcInterface = nullptr;
};

} // namespace Pdfwriter
