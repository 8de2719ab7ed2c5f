// CWinPageSetupHandler: the behaviour behind the page-setup window. While the window is shown
// it holds a print job for the print handler of the window's target, so that the window's
// controls read and change the page setup as properties of the job; confirming saves the page
// setup into the print handler with the defaults that were changed meanwhile.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/object.h"
#include "core/kernel/value_list.h"
#include "core/services/view_notification.h"

#include <cstdint>

class CPrintHandler;
class CPrintJob;
class TMessage;

constexpr uint32_t kCWinPageSetupHandlerClassTag = 0x332042;
// The key the living handler is registered under with the application.
constexpr uint32_t kPageSetupHandlerKey = 0x332042;
// The property answered with nothing while a print handler is held.
constexpr uint32_t kPropPageSetupNoValue = 0xA081A;
// The OK message of a dialog.
constexpr uint32_t kMsgDialogOK = 0x71014;
// A print default kept until the page setup is confirmed.
constexpr int32_t kStatusPendingDefault = 0x3C028;
// The constructor's parameters: the window's owner and the window.
constexpr uint32_t kParamPageSetupFirst = 0x3C037;
constexpr uint32_t kParamPageSetupSecond = 0x780BA;

class CWinPageSetupHandler : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The window is `second` when it is one, else `first`; neither: 0x80041018.
    CWinPageSetupHandler(CObject* first, CObject* second);
    ~CWinPageSetupHandler() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The aggregate's lookup of the handler's own interfaces.
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount);

    void ViewShown(bool shown);
    int32_t ApplyPageSetup(TMessage* message);
    int32_t DoAdvancedProps(TMessage* message);

    CPrintHandler* PrintHandler() const { return printHandler; }
    CPrintJob* Job() const { return job; }
    CObject* Window() const { return window; }
    const TRecord& PendingDefaults() const { return pendingDefaults; }

private:
    class XViewNotification final : public Sorvex::IViewNotification {
    public:
        explicit XViewNotification(CWinPageSetupHandler* h) : handler(h) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return handler->AcquireInterface(iid);
        }
        int32_t AddRef() override { return handler->AddRef(); }
        int32_t Release() override { return handler->Release(); }
        void VisibilityWillChange(bool visible) override { handler->ViewShown(visible); }
        void SubViewNotification(int32_t, CView*) override {}

    private:
        CWinPageSetupHandler* handler;
    };

    // Ends the use of the print handler and lets it go.
    void EndUse();

    IVLUnknown* outer = nullptr; // the window's aggregate, not counted
    Sorvex::TBehaviorUnknown<CWinPageSetupHandler> aggregatee{this};
    XViewNotification notification{this};
    CPrintHandler* printHandler = nullptr; // counted
    CPrintJob* job = nullptr;              // held by the print handler
    CObject* window = nullptr;
    TRecord pendingDefaults;
};
