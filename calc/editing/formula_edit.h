// CFormulaEdit: the edit field in which the user types a formula or a plain text for a value of
// a component; the standard element of the formula command. Over an ordinary edit field it adds
// a formula mode (an equal sign typed into an empty field switches it on), references inserted
// by pointing into documents while the field has the focus (a CMouseRefCommand is the mouse
// tool meanwhile, the component pointed at tracks the mouse and tells the field's reference
// sink), and OK and Cancel that hand the text to the command. CFormulaEditSelection is the
// field's text selection.
#pragma once

#include "calc/reference/reference_sink.h"
#include "core/kernel/identifier.h"
#include "ui/views/controls/edit_text.h"

#include <cstdint>
#include <string>

class CFormulaCommand;
class CMouseRefCommand;
class XEqualSniffer;

constexpr uint32_t kCFormulaEditClassTag = ClassId(0x2A9F);          // 0x154F842
constexpr uint32_t kCFormulaEditSelectionClassTag = ClassId(0x2ACB); // 0x1565842

// The field's messages.
constexpr uint32_t kMsgTransformReferences = 0x0154A080;
constexpr uint32_t kMsgInsertFunction = 0x0154F810;
constexpr uint32_t kMsgFormulaEditOK = 0x0154F820;
constexpr uint32_t kMsgFormulaEditCancel = 0x0154F830;
// Posted to the field after a Return that ended the entry: the key goes on to the selection
// then on top, once the entry's value (posted before it) is in.
constexpr uint32_t kMsgFormulaEditHandOnKey = 0x0154F840;
// Properties: the formula mode (the command's), the edit interface's information, the
// reference owner a target names.
constexpr uint32_t kPropFormulaMode = 0x0155581A;
constexpr uint32_t kPropEditInterfaceInfo = 0x0155582A;
constexpr uint32_t kPropReferenceOwner = 0x0145A02A;
// The cursor the field shows while references are picked and it has none of its own.
constexpr uint32_t kFormulaEditPickCursor = 0x0154F817;
// The window kind of the function palette, whose selections are temporary.
constexpr uint32_t kFunctionPaletteKind = 0x0154A027;

// Where a reference goes into the text: the text with its selection and the start of the
// temporary reference, before and after.
struct TReferencePlacement {
    std::u16string text;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    int32_t tempStart = 0;
};

class CFormulaEdit : public CEditText {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The command's field with the edit values of a formula line.
    CFormulaEdit(const CObject* owner, CView* parent, CCommand* command);
    ~CFormulaEdit() override;

    CFormulaCommand* FormulaCommand() const;
    bool FormulaMode() const { return formulaMode; }
    bool ModeSwitchable() const { return switchable; }
    bool PicksReferences() const { return mouseCommand != nullptr; }
    CMouseRefCommand* MouseCommand() const { return mouseCommand; }
    RAVudoro::IReferenceSink* Sink() { return &sink; }
    CObject* FormulaOwner() const;
    uint32_t OwnerPart() const { return ownerPart; }
    bool R1C1() const { return r1c1; }

    // The field's own mode follows; switching on starts references when the field's selection
    // is the target, switching off ends them.
    void SetFormulaMode(bool on);
    // A typed '=' (the filter's call): in text mode with nothing but white space outside the
    // selection the text is cleared and formula mode switched on.
    void EqualSignTyped();

    // A reference to the part of the object goes in at the selection (selected when `select`);
    // `startNew` begins a new temporary reference, else the temporary one is replaced.
    void InsertReference(CObject* object, uintptr_t part, bool startNew, bool select);
    // The temporary reference stays: the selection collapses to its end.
    void CommitReference();
    // The reference callback's kinds: 0 and 1 start a reference, 2 replaces it (1 and 2
    // select it), 3 and above commit.
    void ReferenceCallback(int32_t kind, CObject* object, uintptr_t part);
    // The reference text placed into a text: the plus sign after a reference, a closing
    // bracket or a letter or digit; the temporary reference replaced unless `startNew`.
    static TReferencePlacement PlaceReference(const TReferencePlacement& before,
                                              const std::u16string& reference, bool startNew,
                                              bool select);

    // Mouse references: the reference tool made, current and locked, the formula owner read
    // from the command's target; ending unlocks and switches back.
    void StartMouseReferences();
    void EndMouseReferences();
    // The tool's deactivation: it, the tracker and the owner are let go.
    void ReferencesEnded();
    // The tracker of the object hit (or of the formula owner) for the field's sink, one made
    // for another object ended first; null when there is none (not counted).
    RAVudoro::IReferenceTracker* TrackerFor(CObject* hit);

    // The function text replaces the selection; the range given (from its start) is selected.
    int32_t InsertFunctionText(const CStr& text, int32_t selectStart, int32_t selectEnd);

    // The messages.
    int32_t OKOrCancelMsg(TMessage* message, bool ok);
    int32_t InsertFunctionMsg(TMessage* message);
    int32_t TransformReferencesMsg(TMessage* message);

    // Sending while typing (2) tells the command that editing started; else the field's send.
    virtual void SendText(int16_t how);

    void Setup(uint16_t flags) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void OKOrCancel(bool ok) override;
    // Return (Shift+Return) ends the entry and goes on to the selection the field edits for,
    // as Return there does: a sheet's formula line moves the cell cursor on as after a value
    // typed into the cell.
    void SetReturnHandsOn(bool on) { returnHandsOn = on; }
    int32_t HandleFieldKey(bool repeat, uint16_t key, uint8_t modifiers,
                           TShortcutDesc* shortcut) override;
    int32_t HandOnKeyMsg(TMessage* message);
    CEditTextSelection* CreateSelection(CContextTarget* target) override;
    void SelectionNotification(int32_t kind, uint16_t flags, int32_t phase,
                               CSelection* other) override;
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // Whether a window that becomes active leaves the field's selection standing: the
    // function palette's does, so that the function goes where the user was typing.
    bool IsTemporarySelection(CObject* window) const;

    // The text and its selection through the field's text interfaces.
    bool TextAndSelection(std::u16string* text, int32_t* start, int32_t* end);
    void Select(int32_t start, int32_t end);

private:
    void DropFormulaOwner();
    void ReleaseTracker();
    // The field's selection is the target of its context.
    bool SelectionIsTarget() const;

    class XSink final : public RAVudoro::IReferenceSink {
    public:
        explicit XSink(CFormulaEdit* f) : field(f) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void InsertReference(CObject* object, uintptr_t part, bool startNew) override {
            field->InsertReference(object, part, startNew, true);
        }
        void InsertReferenceNoSelect(CObject* object, uintptr_t part, bool startNew) override {
            field->InsertReference(object, part, startNew, false);
        }
        void CommitReference() override { field->CommitReference(); }
        CObject* ReferenceOwner() override { return field->FormulaOwner(); }

    private:
        CFormulaEdit* field;
    };

    XSink sink{this};
    CObject* formulaOwner = nullptr; // zombie-held
    uint32_t ownerPart = 0;
    bool r1c1 = false;
    CMouseRefCommand* mouseCommand = nullptr;       // counted
    CMouseRefCommand* spentCommand = nullptr;       // counted: ended, let go at the next start
    RAVudoro::IReferenceTracker* tracker = nullptr; // counted
    CObject* trackedObject = nullptr;               // whose tracker it is (not counted)
    int32_t tempStart = 0;
    bool formulaMode = true;
    bool switchable = false;
    bool returnHandsOn = false;
    // The key to hand on, and the context whose top selection takes it (counted).
    CContextTarget* handOnContext = nullptr;
    uint16_t handOnKey = 0;
    uint8_t handOnModifiers = 0;
    XEqualSniffer* sniffer = nullptr; // counted
};

class CFormulaEditSelection final : public CEditTextSelection {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFormulaEditSelection(CFormulaEdit* edit, CContextTarget* target);
    // The edit interface's information comes from the field's command.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
};
