// CEditText: the framework's edit-text control. It knows nothing of the window system: it
// asks the constructor list for its implementation, configures it and attaches it with a
// backlink through which the implementation tells it of typed text, of becoming the target
// and of the end of an entry.
#pragma once

#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text_interfaces.h"

#include <cstdint>

constexpr int32_t kEditTextDefaultMaxLength = 32757;

class CEditText : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CEditText(const CObject* owner = nullptr);
    ~CEditText() override;

    struct TSettings {
        int32_t justification = 0;
        int32_t maxLength = kEditTextDefaultMaxLength;
        int16_t widthInChars = 0;
        int16_t lines = 1;
        bool returnEndsEntry = true;
        uint16_t creationFlags = kEditCreateAlways;
        int8_t editable = kEditEditable;
    };
    // Makes, configures and attaches the implementation; a list command makes it an edit
    // combo box. False when no implementation is registered.
    bool MakeImplementation(const TSettings& settings, CCommand* listCommand);

    ITextEditImpl* Impl() const { return impl; }
    // The implementation's text access and selection (with a reference), or null.
    ISorvexBasicTextAccess* AcquireTextAccess();
    ISorvexTextSelection* AcquireTextSelection();

    // The backlink's calls.
    virtual CObject* Target();
    virtual void MakeTarget();
    virtual void TextChanged() { ++textChanges; }
    virtual void OKOrCancel(bool ok);
    int32_t TextChanges() const { return textChanges; }
    int32_t Endings() const { return endings; }
    bool LastEndingOK() const { return lastEndingOK; }

private:
    class TEditTextBacklink final : public ITextEditBacklink {
    public:
        explicit TEditTextBacklink(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return iid == IID_ITextEditBacklink || iid == IID_IVLUnknown ? this : nullptr;
        }
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        CObject* Target() override { return control->Target(); }
        void MakeTarget() override { control->MakeTarget(); }
        void Reserved(int32_t) override {}
        void TextChanged() override { control->TextChanged(); }
        void SelectionChanged() override {}
        bool KeyFilter(int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
        void OKOrCancel(bool ok) override { control->OKOrCancel(ok); }

    private:
        CEditText* control;
    };

    TEditTextBacklink backlink{this};
    ITextEditImpl* impl = nullptr; // counted
    int32_t textChanges = 0;
    int32_t endings = 0;
    bool lastEndingOK = false;
};
