// The least controls of windows made from templates: a control with a title, a static text and
// a push button. The window layer shows them as host controls when it poses the window; until
// then they only keep what the template and the program gave them.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/hooks/alert_windows.h"
#include "ui/views/container.h"

#include <cstdint>

class CStr;
class TMessage;

constexpr uint32_t kCControlClassTag = 0x71042;
constexpr uint32_t kCPushButtonClassTag = 0x191842;
constexpr uint32_t kCStaticTextClassTag = 0x193042;

// Template formats of the view classes, and the parameters their records carry.
constexpr uint32_t kFmtTemplateWindow = 0x66040;
constexpr uint32_t kFmtPushButton = 0x191840;
constexpr uint32_t kFmtStaticText = 0x193040;
constexpr uint32_t kElemTemplateViewTag = 0x65027;   // int32: the view's tag
constexpr uint32_t kElemTemplateViewFrame = 0x65037; // frame in the superview, scaled
constexpr uint32_t kElemTemplateTitle = 0x71017;     // text: the title or the static text
constexpr uint32_t kElemButtonAnswer = 0x191817;     // int16: how a click ends the window
constexpr uint32_t kElemButtonDefault = 0x191827;    // int16: not 0 for the default button
constexpr uint32_t kElemWindowKind = 0x66017;        // int16: the window's kind

// Properties of controls: the title (text), and kPropDefaultButton (boolean) whether a push
// button is the default (the alerts name both for their buttons).
constexpr uint32_t kPropControlTitle = kPropButtonTitle;

class CControl : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CControl(const CObject* owner = nullptr);
    ~CControl() override;

    // The title (for a static text: its text); never null.
    const CStr& Title() const;
    virtual void SetTitle(const CStr& text);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Takes the tag, the frame and the title of the template record's message and enters the
    // control into the view the template made it for (the record's parent, when a view).
    void TakeTemplateValues(TMessage* message);

private:
    CStr* title; // one reference
};

class CStaticText : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CStaticText(const CObject* owner = nullptr) : CControl(owner) {}
    void SetText(const CStr& text) { SetTitle(text); }
    const CStr& Text() const { return Title(); }
};

class CPushButton : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPushButton(const CObject* owner = nullptr) : CControl(owner) {}

    // What a click on the button ends its posed window with (0: the click ends nothing).
    int32_t Answer() const { return answer; }
    void SetAnswer(int32_t a) { answer = a; }
    bool IsDefault() const { return isDefault; }
    void SetDefault(bool on) { isDefault = on; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    int32_t answer = 0;
    bool isDefault = false;
};

// The integer element of a construction message, or `otherwise` when it has none.
int32_t TemplateElement(TMessage* message, uint32_t tag, int32_t otherwise);
// Places the view at the frame a construction message gives, if it gives one.
void TakeTemplateFrame(CView* view, TMessage* message);
// The view a template record's object enters: the template's first object when it is a view
// that contains others and the record names it as its parent; else null.
CView* TemplateSuperView(TMessage* message);
