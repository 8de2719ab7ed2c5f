// The function palette: a palette from which the user puts a calculation function into a formula
// field. It lists the function categories (in their sort order) and, beside them, the functions
// of the chosen category by name; below them the chosen function's call and its description.
// Insert, or a double click on a function, has the field's formula command insert the
// function's call with its first argument selected, and a floating palette closes (a docked one
// stays). A formula field's insert-function message (the Sheet menu's Insert Function… for the
// formula line of the active sheet window) opens it. The desktop's palette service floats and
// docks it; without one it opens a window of its own from its template.
#pragma once

#include "calc/editing/formula_edit.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/strings/str.h"

#include <cstdint>

class CActa;
class CIndList;
class CStaticText;
class CWindow;
class TToken;

constexpr uint32_t kCFunctionPaletteClassTag = ClassId(0x2AD0); // 0x1568042
// The palette's template (its window's kind), the view tags of its two lists and its strings
// (the Insert button's title).
constexpr uint32_t kFunctionPaletteTemplate = kFunctionPaletteKind;
constexpr uint32_t kFunctionCategoryViewTag = 0x154A037;
constexpr uint32_t kFunctionNameViewTag = 0x154A047;
constexpr int16_t kStrListFunctionPalette = 4510;
// What a double click on a function posts: the chosen function is inserted.
constexpr uint32_t kMsgFunctionPaletteInsert = 0x154A060;

class CFunctionPalette final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The palette's control over the two lists and two texts in `host` (its own window, or the
    // palette service's content view).
    CFunctionPalette(CView* host, CActa* categories, CActa* functions, CStaticText* call,
                     CStaticText* description);
    ~CFunctionPalette() override;

    CView* Host() const { return host; }
    // The field the palette inserts into while it lives (zombie-safe); without one, the field of
    // the active formula command (the formula line of the sheet window in front); else null.
    CFormulaEdit* Field() const;
    void SetField(CFormulaEdit* field);

    // The chosen category's position in the category list's order and the chosen function's
    // row in its list; 0 without one.
    int32_t SelectedCategory() const;
    int32_t SelectedFunction() const;
    void SelectCategory(int32_t position);
    void SelectFunction(int32_t row);
    // The functions of the chosen category (not counted), null before one is chosen.
    CIndList* Functions() const { return functionList; }
    // The name of the function at a row of the function list.
    CStr FunctionName(int32_t row) const;
    // The texts shown below the lists: the chosen function's call and description.
    CStr CallText() const;
    CStr Description() const;

    // The chosen function goes into the field through its formula command, and the palette
    // closes; a status (the command's refusal, or kStatusNotHandled without function or field).
    int32_t Insert();

    // The lists' selection changes.
    int32_t ChangedNotification(CObject* sender, uint32_t notice);

private:
    void ShowCategory();
    void ShowFunction();
    // The chosen function's token (its group with its tag); false without one.
    bool SelectedToken(TToken* out) const;

    CView* host;                      // not counted: it holds the button that holds this
    CActa* categories;                // counted
    CActa* functions;                 // counted
    CStaticText* call;                // counted
    CStaticText* description;         // counted
    CIndList* functionList = nullptr; // counted
    CObject* field = nullptr;         // zombie-held
};

// Opens the palette for the field (or brings the open one to the front, now inserting into
// the field); the palette, or null when the window layer makes none.
CFunctionPalette* OpenFunctionPalette(CFormulaEdit* field);
// The open palette, or null.
CFunctionPalette* FunctionPalette();
