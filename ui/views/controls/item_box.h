// The item box and the value box. An item box is a control with a title, drawn by the
// platform's item box (a group box); a command decides whether it is enabled and a script runs
// at its set-up. A value box is an item box that holds a value: its command fills it at set-up,
// the user or a script changes it, and a changed value goes back through the command (or the
// script).
#pragma once

#include "core/kernel/value.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class IItemBoxImpl;

constexpr uint32_t kCItemBoxClassTag = 0x190842;
constexpr uint32_t kCValueBoxClassTag = 0x19D042;
// The constructor of the item box without a command.
constexpr uint32_t kItemBoxPlainConstructor = 0x190816;
// Read-only property: whether control flag 0x0800 is set.
constexpr uint32_t kPropItemBoxFlag = 0x19081A;
// The features every item box answers.
constexpr uint32_t kFeatureItemBox1 = 0x710B7;
constexpr uint32_t kFeatureItemBox2 = 0x710C7;
// Control flags of item boxes: set by the constructors that take a command; the flag property
// 0x19081A reads; no native implementation; no title.
constexpr uint16_t kControlItemBoxCommand = 0x0100;
constexpr uint16_t kControlItemBoxFlag = 0x0800;
constexpr uint16_t kControlNoNativeBox = 0x0008;
constexpr uint16_t kControlNoTitle = 0x0020;
// A kind of 0 stands for this text style.
constexpr int16_t kItemBoxDefaultKind = 17;
// Script events of the value box: a changed value, a value about to be sent.
constexpr uint32_t kScriptEventValueChange = 0x08;
constexpr uint32_t kScriptEventBeforeSend = 0x100;
// Elements of the plain constructor that are accepted and not used.
constexpr uint32_t kElemItemBoxActor = 0x7102A;
constexpr uint32_t kElemItemBoxActorTag = 0x7101A;
constexpr uint32_t kElemCtlLayoutClass = 0x6503A;
constexpr uint32_t kElemCtlResSpec = 0x6D81A;
// The refusal of a property whose value is fixed.
constexpr int32_t kStatusValueFixed = static_cast<int32_t>(0x8003C078);

class CItemBox : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without a command.
    CItemBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
             uint32_t layoutClass, const TResSpec* resSpec, CScript* script, const CStr* title,
             int16_t kind, uint16_t controlFlags, uint16_t viewFlags);
    // With a command made from the object, tag, target and message (control flag 0x0100 added).
    CItemBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
             uint32_t layoutClass, const TResSpec* resSpec, CObject* command, uint32_t commandTag,
             CObject* target, const CStr* title, int16_t kind, uint16_t controlFlags,
             uint16_t viewFlags, TMessage* message);
    ~CItemBox() override;

    IItemBoxImpl* Impl() const { return impl; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;
    // The set-up script (its errors dropped), then the availability of the command.
    void Setup(uint16_t flags) override;

protected:
    // The title (or the command's) and the native box.
    void Init(const CStr* title);

private:
    IItemBoxImpl* impl = nullptr;
};

class CValueBox : public CItemBox {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CValueBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
              uint32_t layoutClass, const TResSpec* resSpec, CObject* command, uint32_t commandTag,
              CObject* target, CScript* script, const CStr* title, int16_t kind,
              uint16_t controlFlags, uint16_t viewFlags, TMessage* message);

    const TValue& Value() const { return value; }
    // A value from the user or a script: kept and marked dirty, then sent (unless the script
    // takes the change). The same value again changes nothing.
    int32_t SetValue(const TValue* value, CObject* sender) override;
    // A value from the program (null: none): kept clean, the script told, the change reported.
    void NewValue(const TValue* value);
    // A dirty value goes to the command (unless the script takes it); the box is clean after.
    void SendValue();
    // With a command: its value while available (and enabled), else empty and disabled.
    void Setup(uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    void SetDirty(bool on);

    TValue value;
};

// The object element of a construction message as a view (not counted), or null.
CView* TemplateView(TMessage* message, uint32_t tag);
// The template record of a construction message: the message itself when the template service
// made it (it names itself as its record); null when the message gives the constructor's
// parameters, whose 0x44827 is the command's record.
TMessage* TemplateRecordOf(TMessage* message);
// The tag element of a construction message (a tag or a number), or 0 when it has none.
uint32_t TemplateTag(TMessage* message, uint32_t tag);
// The script element of a construction message (not counted), or null.
CScript* TemplateScript(TMessage* message);
// The resource specification element of a construction message, if it has one.
bool TemplateResSpec(TMessage* message, uint32_t tag, TResSpec* out);
