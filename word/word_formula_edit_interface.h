// CTextFormulaEditInterface: what the formula palette edits of a text: the formula at the
// selection (with the caret in a formula's result, or the result selected, that formula; else a
// new one). Its formula is the text's element there; a compiled formula is handed to the
// selection as the text's formula property, which puts it in as one undo step. A text holds no
// plain text in a formula's place, so the field is always in formula mode.
#pragma once

#include "calc/calculator/formula_edit_interface.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class CWordContents;

constexpr uint32_t kCTextFormulaEditInterfaceClassTag = ClassId(0x2AD2); // 0x1569042

class CTextFormulaEditInterface final : public CFormulaEditInterface {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // For the formula element at the code (0: none yet) of the text of the selection.
    CTextFormulaEditInterface(const CObject* owner, CWordContents* text, CObject* selection,
                              uint32_t element);
    ~CTextFormulaEditInterface() override;

    uint32_t Element() const { return element; }

    uint32_t FormulaProperty() override;
    void FormulaAddress(TAddress* out) override;
    CStr* CurrentText(CStr* text) override;
    // The compiled formula's text goes to the selection as the text's formula.
    void SetFormula(const TAddress& source, bool record) override;
    // An empty field leaves the text as it is.
    void SetText(const CStr& text, bool record) override;

    // The edit interface for a text selection of one record, or null for another selection (a
    // new reference); the formula palette's maker.
    static CFormulaEditInterface* MakeForSelection(CObject* selection, int32_t place);
    // The formula element whose result holds a caret inside it or a range within it, else 0;
    // `from` and `to` are positions of the text.
    static uint32_t FormulaElementOver(CWordContents* text, int32_t from, int32_t to,
                                       int32_t* start = nullptr, int32_t* end = nullptr);

private:
    CWordContents* text; // counted
    CObject* selection;  // counted
    uint32_t element;
};
