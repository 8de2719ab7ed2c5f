// CWinSearchField: the desktop side of the framework's search field. A view behaviour that fills
// the field with two framework controls of its own: an edit text that carries the field's
// command (the typed text is the command's value) and, when asked for, a clear button (an icon
// control) at its right end. It lays the two out, shows the field's title as the cue text of the
// empty entry, passes text access to the entry, and lets the field empty itself and run its
// command when the clear button is clicked.
#pragma once

#include "desktop/window_behaviors/joined_view_behavior.h"
#include "core/kernel/identifier.h"
#include "core/kernel/interface_impl.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/edit_text_interfaces.h"

#include <cstdint>

class CEditText;
class CIconControl;
class CSearchField;
class CSearchClearTarget;

constexpr uint32_t kCWinSearchFieldClassTag = 0x331842;
// The class of the clear command's target: a class of this file's own, never stored, with an id
// outside the program's registered families.
constexpr uint32_t kCSearchClearTargetClassTag = ClassId(0x2B5B); // 0x15AD842
// The message the clear button's command sends to the behaviour.
constexpr uint32_t kMsgSearchFieldClear = 0x331810;
constexpr uint32_t kMsgSearchFieldClearSent = 0x331814;
// The clear button's icon and its command's resource number.
constexpr int16_t kSearchClearIcon = 1730;
// The view flags of the entry and the clear button: flexible width and height.
constexpr uint16_t kSearchPartViewFlags = 0x18;

class CWinSearchField : public CJoinedViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinSearchField(const CObject* control, IVLUnknown* outer);
    ~CWinSearchField() override;

    void Attach(CControl* control, int16_t maxLength, int16_t widthInChars, uint32_t flags);
    // Without an entry that has a native window nothing is sent and nothing kept.
    void SetCueBanner(const CStr* text);
    CEditText* EditText() const { return editText; }
    CIconControl* ClearButton() const { return clearButton; }
    bool CueDone() const { return titleCueDone; }

    // The clear button's message: a query answers 0 and does nothing.
    int32_t ClearMessage(TMessage* message);
    // Puts the entry and the clear button (at the right end, centred) into the field's size.
    void PlaceParts();

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool DesiredSizeSelf(TLayoutPB* request) override;
    uint16_t DeltaNotification(CView* changed, uint16_t flags, TLayouter* layouter) override;
    // Entering a window, becoming visible and drawing place the parts again when the field's
    // size changed meanwhile (a template sets the size without telling), and take the cue text.
    bool HierachyChange(THierachyInfo* info, int32_t kind) override;
    bool VisibilityChanges(bool visible, CView* view) override;
    void Draw(IFocus* focus, uint16_t pass) override;

protected:
    IVLUnknown* OwnInterface(const TGUID& iid) override;

private:
    // Places the parts when the size changed since they were placed, and takes the cue text.
    void Follow();

    class XImpl final : public ISearchFieldImpl {
    public:
        explicit XImpl(CWinSearchField* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        void Attach(CControl* field, int16_t maxLength, int16_t widthInChars,
                    uint32_t flags) override {
            behavior->Attach(field, maxLength, widthInChars, flags);
        }
        void SetCueBanner(const CStr* text) override { behavior->SetCueBanner(text); }

    private:
        CWinSearchField* behavior;
    };
    // The entry's text access, or 0x80041018 before Attach.
    class XText final : public ISorvexBasicTextAccess {
    public:
        explicit XText(CWinSearchField* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        void MakeToken(int32_t start, int32_t end, TToken* token) override;
        int32_t ResolveToken(const TToken* token, int32_t* start, int32_t* end) override;
        void SetText(const CStr* text, const TToken* token) override;
        void GetText(const TToken* token, CStr* out) override;

    private:
        ISorvexBasicTextAccess* Access() const;
        CWinSearchField* behavior;
    };

    CSearchField* Field() const;

    XImpl impl{this};
    XText text{this};
    CEditText* editText = nullptr;                // counted
    ISorvexBasicTextAccess* textAccess = nullptr; // counted
    CIconControl* clearButton = nullptr;          // counted
    // What the clear button's command sends its message to: it passes the message on to the
    // behaviour while there is one. The command holds its target, so the behaviour (counted on
    // the field) cannot be the target itself: field, button and command would hold each other.
    CSearchClearTarget* clearTarget = nullptr; // counted
    bool hasClearButton = false;
    bool titleCueDone = false;
    bool placing = false;
    TPoint placedFor{-1, -1};
};
