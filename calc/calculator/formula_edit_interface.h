// CFormulaEditInterface: what a component hands the formula editor for one of its values that
// can be a plain text or a formula. It says where the formula lives and which property holds
// the plain text, and it makes the editor's three changes: a text compiled into a formula, a
// compiled formula moved to the component, a plain text in place of the formula. Components
// subclass it and say where; the base talks to the calculation service and to the
// component's calculation interface.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CCalcInterface;
class CStr;
class TAddress;
class TMessage;
class TValue;

constexpr uint32_t kCFormulaEditInterfaceClassTag = ClassId(0x2ACC); // 0x1566042
// A component without calculation interface refuses the editor with this.
constexpr int32_t kStatusNoCalcInterface = static_cast<int32_t>(0x80041018);

class CFormulaEditInterface : public CObject {
public:
    static TClass sClass;
    // A class record without fields: an edit interface is never stored.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CFormulaEditInterface(const CObject* owner);
    ~CFormulaEditInterface() override;

    // The property under which the component's formula is set.
    virtual uint32_t FormulaProperty() = 0;
    // The address of the formula: the component and its part.
    virtual void FormulaAddress(TAddress* out) = 0;
    // The plain text the component shows now, into `text` or (null) a new string.
    virtual CStr* CurrentText(CStr* text) = 0;
    virtual uint16_t EditOptions();
    // The property that holds a plain text, or 0 when the component holds none.
    virtual uint32_t TextProperty();
    // The component's calculation interface, a reference taken; none throws
    // kStatusNoCalcInterface.
    virtual CCalcInterface* AcquireCalcInterface();
    // The value as text, into `text` or (null) a new string.
    virtual CStr* ValueToText(const TValue* value, CStr* text);
    // Compiles the text into a formula at the address; a refusal is thrown.
    virtual void TextToFormula(const CStr& text, const TAddress& address);
    // Lets a subclass add parameters to the message that creates a formula.
    virtual void AugmentCreateFormulaMessage(TMessage* message);
    // Moves the compiled formula at `source` to the component.
    virtual void SetFormula(const TAddress& source, bool record);
    // Gives the component a plain text in place of its formula.
    virtual void SetText(const CStr& text, bool record);
    // The editor's state after compiling (0 done, 2 failed); nothing here.
    virtual void SetEditStatus(int status);

    // Record the changes for a script recorder; no recorder of property changes exists, so
    // nothing is recorded yet.
    void RecordSetText(const CStr& text);
    void RecordSetFormula();

protected:
    // The registered calculation service as an object to send messages to; none throws
    // kStatusNoCalcInterface.
    static CObject* ServiceObject();
};
