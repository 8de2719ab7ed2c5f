// The statistics settings of a document (File > Statistics Settings…): which of its components
// count in the statistics. CStatSettingsDlgHandler is the dialog's behaviour: when the dialog
// shows it takes the document's list of components with statistics settings, keeps every edit
// in a cache of its own while the dialog is open, and writes the edits to the components only
// when the dialog is confirmed; a dialog closed otherwise changes nothing.
#pragma once

#include "components/commands/command_target.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/value.h"
#include "core/services/view_notification.h"
#include "ui/views/view_behavior.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIndList;
class CPanel;
class TMessage;

constexpr uint32_t kCStatSettingsDlgHandlerClassTag = 0x17F2042;
// The document's list of the components with statistics settings, and the property each of
// them keeps (whether it counts).
constexpr uint32_t kPropStatisticsList = 0x145128A;
constexpr uint32_t kPropCountsInStatistics = 0x145489A;
// The command of File > Statistics Settings… and the key of its window.
constexpr uint32_t kMsgStatisticsSettings = 0x1451284;
constexpr uint32_t kStatisticsSettingsWindow = 0x1451287;

class CStatSettingsDlgHandler : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The view is `second` when it is a window, else `first`.
    CStatSettingsDlgHandler(CObject* first, CObject* second);
    ~CStatSettingsDlgHandler() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Shown: takes the list from the panel's target; hidden: stops observing the panel.
    void VisibilityWillChange(bool visible);
    // A change notice of the panel's target: the list is taken anew.
    int32_t TargetNotice(TMessage* message);
    // The dialog is confirmed: every cached edit goes to its component.
    int32_t PerformDelayed(TMessage* message);

    CIndList* EditedList() const { return edited; }
    size_t CachedEdits() const { return cache.size(); }
    CView* HandlerView() const { return view; }

private:
    class XViewNotification final : public Sorvex::IViewNotification {
    public:
        explicit XViewNotification(CStatSettingsDlgHandler* h) : handler(h) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return handler->AcquireInterface(iid);
        }
        int32_t AddRef() override { return handler->AddRef(); }
        int32_t Release() override { return handler->Release(); }
        void VisibilityWillChange(bool visible) override { handler->VisibilityWillChange(visible); }
        void SubViewNotification(int32_t, CView*) override {}

    private:
        CStatSettingsDlgHandler* handler;
    };
    struct TEdit {
        int32_t element;
        uint32_t tag;
        std::unique_ptr<TValue> value;
    };

    CPanel* FindPanel() const;
    // Reads the list from the panel's target; false when it answers none.
    bool TakeList();
    void DropList();

    IVLUnknown* outer = nullptr; // the view's aggregate, not counted
    Sorvex::TBehaviorUnknown<CStatSettingsDlgHandler> aggregatee{this};
    XViewNotification notification{this};
    CView* view = nullptr;
    CPanel* observed = nullptr; // the panel observed while shown
    TTarget panelTarget;
    CIndList* edited = nullptr; // counted
    std::vector<TEdit> cache;
};

// The statistics settings of the document in their window until the user confirms or cancels.
void RunStatSettings(CObject* document);
