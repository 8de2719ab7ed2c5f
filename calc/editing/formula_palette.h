// The formula palette (Window > Formula Palette, Text > Insert Formula…), floating or docked in a
// bar of the frame, with one formula field for the selection of the document window in front: at a
// text's caret a new formula whose result the text shows (with the caret in a formula's result,
// that formula to be edited), for a selected button its title. The field is the field of a formula
// command aimed at the palette, which asks the areas that know the selection for the edit interface
// of its formula; while the palette is open its command is the application's active formula
// command, so a formula started elsewhere ("=" typed, Insert Function…) is typed here.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/strings/str.h"

#include <cstdint>

class CFormulaCommand;
class CFormulaEdit;
class CFormulaEditInterface;
class CStaticText;
class CView;
class CWindow;

constexpr uint32_t kCFormulaPaletteClassTag = ClassId(0x2AD1); // 0x1568842
// The palette's template (the kind of its window) and its strings: what it edits.
constexpr uint32_t kFormulaPaletteTemplate = 0x145D347;
constexpr int16_t kStrListFormulaPalette = 4511;
// The property under which the palette answers its command the edit interface of the
// selection's formula.
constexpr uint32_t kPropPaletteFormulaEditor = MakeId(0x2AD1, 1, TIdKind::kProperty);

// Which of a selection's formulas the palette edits: the one it has first (a text's at the
// caret, a button's title), and a button's enabled and action formulas.
constexpr int32_t kFormulaPlaceMain = 0;
constexpr int32_t kFormulaPlaceEnabled = 1;
constexpr int32_t kFormulaPlaceAction = 2;
constexpr int32_t kFormulaPlaceCount = 3;

// An area that knows a kind of selection makes the edit interface of its formula at the place
// (a new reference), or answers null for a selection or place it does not know.
using TFormulaEditorMaker = CFormulaEditInterface* (*)(CObject* selection, int32_t place);
void AddFormulaEditorMaker(TFormulaEditorMaker maker);
void RemoveFormulaEditorMaker(TFormulaEditorMaker maker);
// The edit interface for the selection's formula at the place from the first maker that knows
// it, or null.
CFormulaEditInterface* AcquireFormulaEditor(CObject* selection, int32_t place = kFormulaPlaceMain);

class CFormulaPalette final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The palette whose views `host` holds: its own window, or the content view that the
    // palette service floats and docks.
    explicit CFormulaPalette(CView* host);
    ~CFormulaPalette() override;

    CView* Host() const { return host; }
    CFormulaCommand* Command() const { return command; }
    CFormulaEdit* Field() const { return field; }
    // What the palette says it edits (its first line).
    CStr Caption() const;

    // The edit interface of the modeless selection's formula under kPropPaletteFormulaEditor;
    // the selection's token under the object-token property.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The front window's selection changed: the field shows its formula.
    int32_t ChangedNotification(CObject* sender, uint32_t notice);
    // The palette's window lets its views go: the palette lets go of its command (which its
    // field holds, and which holds the palette as its target) and follows nothing more.
    void WindowGone();
    // The field and the caption follow the selection.
    void Refresh();
    // The views are made: the caption, the field and the buttons that choose a button's formula.
    void Build(CStaticText* caption);
    // The formula of the selection the field edits (kFormulaPlaceMain for a new selection).
    int32_t Place() const { return place; }
    // The field edits the selection's formula at the place; false when the selection has none
    // there (nothing changes).
    bool ShowPlace(int32_t shown);
    // The message of a place's button: asked, whether the selection has that formula.
    int32_t ShowPlaceMsg(TMessage* message, int32_t shown);
    // The selection the palette types for: that of the document window in front, kept while
    // the palette's own window or its field (docked in the frame) is in front; null once it is
    // gone.
    CObject* Selection() const;
    // Takes the front window's selection when there is one; true when it changed.
    bool FollowSelection();

private:
    // The edit interface of the selection's formula at the place (a new reference), or null
    // when the selection has none there or asking it failed.
    CFormulaEditInterface* EditorAt(int32_t at) const;
    // What the palette says it edits with that interface.
    CStr CaptionFor(const CFormulaEditInterface* editor) const;
    // The palette hears the changes of the object whose formula its field shows (a button
    // whose title an undo put back), so that the field never shows a stale text.
    void Watch(CObject* object);

    CView* host;                    // not counted: its views hold the palette
    CFormulaCommand* command;       // counted until the window goes
    CFormulaEdit* field = nullptr;  // a sub-view of the window
    CStaticText* caption = nullptr; // a sub-view of the window
    CObject* selection = nullptr;   // zombie-held
    CObject* watched = nullptr;     // observed, not held: its deletion notice lets it go
    int32_t place = kFormulaPlaceMain;
};

// Opens the palette or brings it to the front; null without a window layer.
CFormulaPalette* OpenFormulaPalette();
// The open palette, or null.
CFormulaPalette* FormulaPalette();
// Installs the palette's opener for its window (the calculation module's start-up does).
void InstallFormulaPalette();
