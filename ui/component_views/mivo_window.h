// CMivoWindow: the document window that shows one object of a document and takes its title
// from the document's name, a window number and, when asked, the shown component's name. Its
// placement puts a window of kind 81 beside its document's front window and one of kind 82 at
// the top right of the document area.
#pragma once

#include "core/kernel/token.h"
#include "storage/item_addresses/address.h"
#include "ui/views/windows/window.h"

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class TMessage;

constexpr uint32_t kCMivoWindowClassTag = 0x1453042;
// Window kinds: a plain document window, one placed beside its document's front window, one
// placed at the top right.
constexpr int8_t kMivoWindowKind = 80;
constexpr int8_t kMivoWindowBesideKind = 81;
constexpr int8_t kMivoWindowTopRightKind = 82;
// Title flags: the first pattern's index, and whether the component's name is in the title.
constexpr uint16_t kTitlePatternMask = 0x7FFF;
constexpr uint16_t kTitleWithComponentName = 0x8000;
// The window's title as a property.
constexpr uint32_t kPropWindowTitle = 0x7D01A;
// Content operations such a window cannot do (duplicating it, a separate content view).
constexpr int32_t kStatusMivoWindowCannot = static_cast<int32_t>(0x8003B018);
// Hidden, the window removes its selections of this kind.
constexpr uint16_t kMivoWindowHiddenSelections = 8;
// The message that the window hands to what it shows.
constexpr uint32_t kMsgMivoWindowDispatch = 0x5004;
// The registered constructor's parameters beyond the owner: kind, frame, title list and flags.
constexpr uint32_t kParamMivoWindowKind = 0x6608A;
constexpr uint32_t kParamMivoWindowFrame = 0x6501A;
constexpr uint32_t kParamMivoWindowTitleList = 0x145301A;
constexpr uint32_t kParamMivoWindowTitleFlags = 0x145302A;

class CMivoWindow : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMivoWindow(CObject* owner, int8_t kind, int16_t titleList, uint16_t titleFlags);
    ~CMivoWindow() override;

    // Gives the window what it shows: the content token is made from the address. The index is
    // the window's place in its document's persistent list; 0 (none yet) marks the window
    // changed.
    virtual void Initialize(const TAddress& content, int16_t persistentIndex);
    const TAddress& ContentAddress() const { return contentAddress; }
    // The same with the token itself (a content outside any document).
    void SetContentToken(const TToken& token) { contentToken = token; }
    const TToken& ContentToken() const { return contentToken; }
    // Delivers the message to what the window shows.
    int32_t Dispatch(TMessage* message);
    // What the window refuses goes to what it shows.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The window is its own content: it answers ISorvexWindowContentHolder and
    // ISorvexWindowContent itself.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // Shown, the window rebuilds its title; hidden, it removes its selections of kind 8.
    void VisibilityChanges(bool visible, CView* view) override;

    int16_t WindowNumber() const { return windowNumber; }
    // A new number rebuilds the title; the current one changes nothing.
    void SetWindowNumber(int16_t n);
    void SetIncludeCompNameInTitle() { titleFlags |= kTitleWithComponentName; }
    uint16_t TitleFlags() const { return titleFlags; }
    // Builds the title and sets it as the window's title.
    void UpdateTitle();
    // The title from pattern `index` (+1 with a number, +2 with the component's name) of the
    // window's string list: ^0 the document's name, ^1 the number, ^2 the component's name.
    virtual void BuildTitle(CStr* out, int16_t index);
    int32_t UpdateTitleCount() const { return titleUpdates; }

    bool DefaultPos(const TPoint* size, TPoint* out, int32_t* area) override;

    // The window cannot be duplicated nor give a separate content view: both throw
    // kStatusMivoWindowCannot.
    void CloneContent();
    void CreateContentView();

protected:
    // The name of the shown component; empty when the window shows none.
    virtual std::u16string ComponentName() { return {}; }

private:
    class XContent;
    class XContentHolder;
    XContent* content;
    XContentHolder* holder;
    TAddress contentAddress;
    TToken contentToken;
    int16_t titleList;
    uint16_t titleFlags;
    int16_t windowNumber = 0;
    int32_t titleUpdates = 0;
};

// The placement of a kind-81 window beside the front window F of its document, in 16.16:
// A the area available on F's screen, `step` and `margin` the desktop's stagger values.
// Answers false when a size is needed and none is given. When there is room on neither side of
// F, F stands on the first screen (`frontArea` 1) and `others` holds the areas of the screens
// 2, 3, ..., the screen whose area the window overflows least (the first that holds it whole)
// goes into `otherArea` and `out` is left for the caller to stagger there; else `out` is the
// rightmost place that keeps the window inside A.
bool PlaceBesideFrontWindow(const TRect& front, bool frontIsBeside, const TRect& area, Fixed step,
                            Fixed margin, const TPoint* size, TPoint* out, int32_t frontArea = 0,
                            const std::vector<TRect>* others = nullptr,
                            int32_t* otherArea = nullptr);
