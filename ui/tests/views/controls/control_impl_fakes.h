// Stand-in implementations of the controls' platform objects, entered under the controls'
// constructor tags for one test: they record what the control asks of them.
#pragma once

#include "core/kernel/constructor_list.h"
#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "graphics/values/style.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/edit_text_interfaces.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The edit field's stand-in: the text, the selection and the settings it was given.
class CFakeEditImpl final : public CObject,
                            public ITextEditImpl,
                            public ISorvexBasicTextAccess,
                            public ISorvexRichTextAccess,
                            public ISorvexTextSelection,
                            public ISorvexEditTextSettings,
                            public ITextEditAdvicePopupImpl {
public:
    // Lets a test reach the object that a control made for itself. It holds no reference, and
    // being inline static it is one variable for all sources that include this header.
    static inline CFakeEditImpl* last = nullptr;
    CFakeEditImpl() { last = this; }
    ~CFakeEditImpl() override {
        // An older fake that dies late must not wipe out the pointer to a newer one. When the
        // newest dies, the pointer becomes null even if an older one still lives.
        if (last == this) last = nullptr;
    }

    // Each cast yields the address of that interface's own base part, which is what the caller
    // will use the pointer as. With hasRich off, the rich text interface falls through to CObject
    // like an unknown id.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* answer = nullptr;
        if (iid == IID_ITextEditImpl)
            answer = static_cast<ITextEditImpl*>(this);
        else if (iid == IID_ISorvexBasicTextAccess)
            answer = static_cast<ISorvexBasicTextAccess*>(this);
        else if (iid == IID_ISorvexTextSelection)
            answer = static_cast<ISorvexTextSelection*>(this);
        else if (iid == IID_ISorvexEditTextSettings)
            answer = static_cast<ISorvexEditTextSettings*>(this);
        else if (iid == IID_ISorvexRichTextAccess && hasRich)
            answer = static_cast<ISorvexRichTextAccess*>(this);
        else if (iid == IID_ITextEditAdvicePopupImpl)
            answer = static_cast<ITextEditAdvicePopupImpl*>(this);
        else
            return CObject::AcquireInterface(iid);
        // The reference belongs to the caller, who has to release it through the interface
        // received.
        CObject::AddRef();
        return answer;
    }
    // CObject and the interfaces each declare AddRef and Release. These overrides send them all to
    // the one count in CObject, whichever pointer is used.
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // ITextEditImpl
    TWinTextControlProxy* Attach(CControl*, IVLUnknown*, ITextEditBacklink* b, CCommand*,
                                 uint16_t flags) override {
        // Only the backlink and the flags are kept; the null answer means that no proxy exists for
        // the field.
        backlink = b;
        creationFlags = flags;
        return nullptr;
    }
    void PlaceTextAt(const ::TPoint&, Fixed) override { ++placed; }
    // From here on SetText and Type still change the text but have nobody to tell.
    void DetachBacklink() override { backlink = nullptr; }
    void SetTextStyle(const RStyle* style) override {
        // A null style is recorded as a null entry, so the number of entries equals the number of
        // calls.
        givenStyles.push_back(style ? style->Record() : nullptr);
    }
    void GetTextStyle(RStyle*) override {}
    void ChangeHilite(int32_t, IFocus*) override {}
    void SelectionNotification(int32_t, uint32_t, bool, const TToken*) override {}
    bool HandleChar(TCharEvents*) override {
        ++chars;
        // Every character is reported as handled while the text stays as it is; Type is the method
        // that changes it.
        return true;
    }
    int32_t HandleKeyEvent(int32_t, uint16_t, uint32_t, TEventData*, TShortcutDesc*) override {
        return 0;
    }
    bool SetEditable(int8_t s) override {
        // Compared before the new state is stored, so that giving the current state again answers
        // false.
        const bool changed = s != editState;
        editState = s;
        return changed;
    }
    int8_t Editable() override { return editState; }

    // ISorvexBasicTextAccess: tokens carry the range as their part code "start end".
    void MakeToken(int32_t start, int32_t end, TToken* token) override {
        // The range goes into the list and the token itself is handed back blank. lastMadeToken is
        // the position counted from 1, so 0 can mean that no token was made yet.
        ranges.emplace_back(start, end);
        lastMadeToken = static_cast<int32_t>(ranges.size());
        *token = TToken();
    }
    int32_t ResolveToken(const TToken*, int32_t* start, int32_t* end) override {
        // The token is ignored and the whole text is the answer: five characters give 0 and 5,
        // with 5 returned. Either output may be null.
        if (start) *start = 0;
        if (end) *end = static_cast<int32_t>(text.size());
        return static_cast<int32_t>(text.size());
    }
    void SetText(const CStr* t, const TToken*) override {
        // A null string empties the text. It is stored before the notice goes out, so a field that
        // reads back during TextChanged finds the new text.
        text = t ? t->ToUTF16() : u"";
        if (backlink && !quiet) backlink->TextChanged();
    }
    void GetText(const TToken*, CStr* out) override {
        if (out) *out = text.c_str();
    }
    // ISorvexTextSelection
    void GetSelectionToken(TToken*) override {}
    void Select(const TToken* token) override {
        // No token selects everything. Any token selects the range made last, whichever token it
        // is: after making (0, 2) and (3, 5), passing the first one still selects (3, 5). A test
        // should therefore expect the range of the newest MakeToken call.
        if (!token) {
            selected = {0, kTextEnd};
        } else if (lastMadeToken > 0) {
            selected = ranges[static_cast<size_t>(lastMadeToken - 1)];
        }
        // Counted even when a token arrives before any was made and selected stays unchanged.
        ++selects;
    }
    // Replaces the whole text whatever is selected, and unlike SetText sends no TextChanged.
    void ReplaceSelected(const CStr* t) override { text = t ? t->ToUTF16() : u""; }
    // Only the call is counted; the text and the selection stay.
    void Cut() override { ++cuts; }
    void Copy() override {}
    void Paste() override {}
    void Delete() override {}
    // Answers whatever the test put into status; it is not worked out from the selection.
    uint16_t EditStatus() override { return status; }
    // ISorvexEditTextSettings
    int32_t Justification() override { return justification; }
    void SetJustification(int32_t j) override { justification = j; }
    int32_t MaxLength() override { return maxLength; }
    void SetMaxLength(int32_t m) override { maxLength = m; }
    int16_t WidthInChars() override { return width; }
    void SetWidthInChars(int16_t w) override { width = w; }
    int16_t Lines() override { return lines; }
    void SetLines(int16_t l) override { lines = l; }
    bool ReturnEndsEntry() override { return returnEnds; }
    void SetReturnEndsEntry(bool on) override { returnEnds = on; }
    void SetTextFilter(IVLUnknown*) override {}
    // ISorvexRichTextAccess: the rich text is the plain text here.
    void SetRichText(const TValue* value, const TToken*) override {
        ++richSets;
        // Both a null value and a value without a string end as empty text. The acquired string is
        // released once its characters are copied, and no TextChanged follows.
        CStr* s = value ? value->AcquireStr() : nullptr;
        text = s ? s->ToUTF16() : u"";
        if (s) s->Release();
    }
    void GetRichText(const TToken*, TValue* into) override {
        // Counted before the null check, so a request without a destination shows up as well.
        ++richGets;
        if (!into) return;
        const CStr plain(text.c_str());
        CStr* s = CStr::Create(plain);
        into->Set(s, kCStrClassTag);
        // Gives up the reference from Create, and only after Set, since until then it is what
        // keeps the string alive.
        s->Release();
    }
    // ITextEditAdvicePopupImpl
    void SetAdviceCommand(CCommand* c) override { adviceCommand = c; }
    void CloseAdvice() override {
        // The command is cleared together with the count, so a test can tell closed advice from
        // advice that is still set.
        adviceCommand = nullptr;
        ++adviceCloses;
    }
    void UpdateAdvice() override { ++adviceRefreshes; }

    // Types as the user would: each character a change.
    void Type(const std::u16string& typed) {
        for (char16_t c : typed) {
            text += c;
            // One notice per character: typing "abc" reports "a", "ab" and "abc". The quiet flag
            // has no effect here, and the backlink is tested each time round because a notice may
            // lead to DetachBacklink.
            if (backlink) backlink->TextChanged();
        }
    }

    ITextEditBacklink* backlink = nullptr;
    std::u16string text;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::vector<TStyleData*> givenStyles; // each style the field gave, in order
    int32_t lastMadeToken = 0;
    // Stays at -1, -1 until a Select call supplies a range.
    std::pair<int32_t, int32_t> selected{-1, -1};
    int32_t selects = 0;
    int32_t cuts = 0;
    int32_t placed = 0;
    int8_t editState = 1;
    uint16_t status = 0;
    uint16_t creationFlags = 0;
    int32_t justification = 0;
    int32_t maxLength = 0;
    int16_t width = 0;
    int16_t lines = -99;
    bool returnEnds = false;
    // When set, SetText stores the text without calling the backlink.
    bool quiet = false;
    // Has to be turned off before the control asks for its interfaces; one it already acquired
    // keeps working.
    bool hasRich = true;
    int32_t chars = 0;
    int32_t richSets = 0;
    int32_t richGets = 0;
    CCommand* adviceCommand = nullptr;
    int32_t adviceCloses = 0;
    int32_t adviceRefreshes = 0;
};

// A button family stand-in: the states it was told to show.
class CFakeButtonImpl final : public CObject,
                              public IPushButtonImpl,
                              public ICheckBoxImpl,
                              public IRadioButtonImpl,
                              public IDisclosureControlImpl {
public:
    // Works as in the edit fake: no reference held, and null once the newest fake is gone.
    static inline CFakeButtonImpl* last = nullptr;
    CFakeButtonImpl() { last = this; }
    ~CFakeButtonImpl() override {
        if (last == this) last = nullptr;
    }
    // One object answers for all four kinds of button, which is why a single maker can serve every
    // button tag.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* answer = nullptr;
        if (iid == IID_IPushButtonImpl)
            answer = static_cast<IPushButtonImpl*>(this);
        else if (iid == IID_ICheckBoxImpl)
            answer = static_cast<ICheckBoxImpl*>(this);
        else if (iid == IID_IRadioButtonImpl)
            answer = static_cast<IRadioButtonImpl*>(this);
        else if (iid == IID_IDisclosureControlImpl)
            answer = static_cast<IDisclosureControlImpl*>(this);
        else
            return CObject::AcquireInterface(iid);
        CObject::AddRef();
        return answer;
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    // Attach and Init both raise the same counter, so a test can check it whichever of the two a
    // control uses.
    void Attach(CControl*, uint32_t) override { ++attached; }
    void SetMode(int32_t) override {}
    void WillPress() override { ++feedbacks; }
    // This overload, the bool one and SetState append to the same list, with true as 1. The list
    // thus keeps the order of states for every kind of button.
    void SetValue(int32_t s) override { shown.push_back(s); }
    void SetValue(bool on) override { shown.push_back(on ? 1 : 0); }
    void Init(CControl*, uint16_t) override { ++attached; }
    void SetState(int8_t s) override { shown.push_back(s); }

    int32_t attached = 0;
    int32_t feedbacks = 0;
    std::vector<int32_t> shown;
};

// The makers take two arguments to fit the signature EnterFakeImpl expects and use neither; the
// control introduces itself later through Attach or Init.
inline CObject* MakeFakeEditImpl(uintptr_t, uintptr_t) {
    return new CFakeEditImpl;
}
inline CObject* MakeFakeButtonImpl(uintptr_t, uintptr_t) {
    return new CFakeButtonImpl;
}

// The icon button's stand-in: the icon it shows and the looks it was given.
class CFakeIconImpl final : public CObject, public IIconControlImpl {
public:
    // There is no static pointer to the newest icon fake, so a test has to reach it through the
    // control that holds it.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IIconControlImpl) return CObject::AcquireInterface(iid);
        CObject::AddRef();
        return static_cast<IIconControlImpl*>(this);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    bool Init(CView*, uint32_t flags, const TResSpec* shown) override {
        initFlags = flags;
        // A null resource is recorded as icon 0, here and in SetIcon, so 0 also stands for no
        // icon.
        icon = shown ? shown->id : 0;
        return true;
    }
    void SetIcon(const TResSpec* shown) override { icon = shown ? shown->id : 0; }
    void SetState(int16_t s) override { state = s; }

    uint32_t initFlags = 0;
    int16_t icon = 0;
    int16_t state = 0;
};

inline CObject* MakeFakeIconImpl(uintptr_t, uintptr_t) {
    return new CFakeIconImpl;
}

// The slider's stand-in: the ranges and values it was told to show.
class CFakeSliderImpl final : public CObject, public ISliderImpl {
public:
    static inline CFakeSliderImpl* last = nullptr;
    CFakeSliderImpl() { last = this; }
    ~CFakeSliderImpl() override {
        if (last == this) last = nullptr;
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISliderImpl) return CObject::AcquireInterface(iid);
        CObject::AddRef();
        return static_cast<ISliderImpl*>(this);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void Attach(CControl*, bool hide) override {
        ++attached;
        hideIfDoesNotApply = hide;
    }
    struct TRange {
        // The fields stand in the order of SetRange's parameters, because the braced initialiser
        // there fills them by position.
        double min, max;
        int32_t steps, ticks, tickKind, vertical;
    };
    void SetRange(double min, double max, int32_t steps, int32_t ticks, int32_t tickKind,
                  int32_t vertical) override {
        ranges.push_back({min, max, steps, ticks, tickKind, vertical});
    }
    // Recorded as given, without clipping to the last range, so a test sees exactly what the
    // control sent.
    void SetValue(double v) override { values.push_back(v); }

    int32_t attached = 0;
    bool hideIfDoesNotApply = false;
    std::vector<TRange> ranges;
    std::vector<double> values;
};

inline CObject* MakeFakeSliderImpl(uintptr_t, uintptr_t) {
    return new CFakeSliderImpl;
}

// Enters a stand-in under each tag with the two parameters the controls give.
inline void EnterFakeImpl(uint32_t tag, CObject* (*make)(uintptr_t, uintptr_t)) {
    // The maker's number links the two parameters below to this entry.
    const int32_t maker = RegisterMaker(tag, make);
    // Both parameters are passed as uintptr_t, so the declared size follows the platform: 8 bytes
    // on a 64-bit build.
    const auto size = static_cast<int16_t>(sizeof(uintptr_t));
    gConstructorList->AddParameter(maker, kElemControlImplControl, kTypeControlImplControl, 0, size,
                                   0);
    gConstructorList->AddParameter(maker, kElemControlImplOuter, kTypeControlImplOuter, 0, size, 0);
}

// Call it once the kernel has set up gConstructorList, which is used without a null check, and
// before the first control is made.
inline void EnterFakeControlImpls() {
    EnterFakeImpl(kEditTextImplTag, &MakeFakeEditImpl);
    // Five tags lead to the same maker, so CFakeButtonImpl::last finds the newest object for push
    // buttons, both kinds of check box, radio buttons and disclosures alike.
    for (uint32_t tag : {kPushButtonImplTag, kCheckBoxImplTag, kCheckBoxImplSwappedTag,
                         kRadioButtonImplTag, kDisclosureImplTag})
        EnterFakeImpl(tag, &MakeFakeButtonImpl);
    for (uint32_t tag : {kIconControlImplTag, kIconMenuControlImplTag})
        EnterFakeImpl(tag, &MakeFakeIconImpl);
    EnterFakeImpl(kSliderImplTag, &MakeFakeSliderImpl);
}
