// CBtFormulaEditInterface: what the formula editor edits of a button: one of its formula parts
// (the title, whose plain text is the button's title text, one title a line; the enabled and
// the action formula, which have no plain text: an empty one removes the formula).
#pragma once

#include "calc/calculator/formula_edit_interface.h"

#include <cstdint>

class CButtonContents;

constexpr uint32_t kCBtFormulaEditInterfaceClassTag = 0x1D51042;

class CBtFormulaEditInterface : public CFormulaEditInterface {
public:
    static TClass sClass;
    // A class record without fields: the interface is never stored.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The interface for one part of the button (not owned; the interface keeps a reference).
    CBtFormulaEditInterface(const CObject* owner, CButtonContents* button, uint32_t part);
    ~CBtFormulaEditInterface() override;

    uint32_t FormulaProperty() override;
    void FormulaAddress(TAddress* out) override;
    // The title part: every title followed by a carriage return; other parts nothing.
    CStr* CurrentText(CStr* text) override;
    uint32_t TextProperty() override;
    CCalcInterface* AcquireCalcInterface() override;
    // The title part: every element of the value as text, each followed by a carriage return.
    CStr* ValueToText(const TValue* value, CStr* text) override;
    // The title part compiles a list of the text's lines, one title each.
    void TextToFormula(const CStr& text, const TAddress& address) override;
    // Sets the button's title text (its formula goes with it); for the other parts the formula
    // goes and the text is not kept. A refusal is thrown.
    void SetText(const CStr& text, bool record) override;
    // The enabled and action formulas are set as the button's own properties, which drop a
    // command in an action formula's place and tell the button's views; the title's is moved.
    void SetFormula(const TAddress& source, bool record) override;

    CButtonContents* Button() const { return button; }
    // The interface of a selected button's title, enabled or action formula (the formula
    // palette's places; a new reference), null for another selection; the palette's maker.
    static CFormulaEditInterface* MakeForSelection(CObject* selection, int32_t place);
    uint32_t Part() const { return part; }

private:
    CButtonContents* button;
    uint32_t part;
};
