// Sheet > Borders…: the border panel of the selected cells, a dialog posed over the sheet's
// window. Its side list shows the handler's side items with their on, off or mixed states
// (a click into the box switches an item); the width, line kind and colour lists offer the
// program's choices for the line of the item chosen in the side list. OK applies the changes
// as one undo step; Cancel leaves the cells as they were.
#include "extensions/Spreadsheet/views/sp_selection.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_node.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The dialog's template and its tree lists.
constexpr uint32_t kSpBorderPanelTemplate = 0x016600F7;
constexpr uint32_t kTagSideList = 0x016630A7;
struct TChoiceList {
    uint32_t tag;
    int16_t strings; // the choices: 'Str#' entries with their values
    uint32_t property;
};
constexpr TChoiceList kChoiceLists[] = {{0x016630B7, 5508, 0x0007D04A},  // line widths
                                        {0x016630C7, 5509, 0x014600CA},  // line kinds (dashes)
                                        {0x016630D7, 5511, 0x0007D02A}}; // colours
// The nodes show the items' topic infos (the separator, the disabled inner items).
constexpr uint16_t kSideNodeFlags = kNodeTopicInfo;
constexpr uint16_t kChoiceNodeFlags = 0;

// The choices of one line property: the strings of a list with values, the chosen one checked
// when the item chosen in the side list has that value; a click on another sets it for that
// item.
class CBorderChoices final : public CObject {
public:
    CBorderChoices(CBorderDialogHandler* handler_, CActa* sides_, const TChoiceList& list,
                   std::shared_ptr<int32_t> chosenItem)
        : handler(handler_), sides(sides_), property(list.property), strings(list.strings),
          lastItem(std::move(chosenItem)) {
        handler->AddRef();
        if (sides) sides->ZombieHold();
    }
    ~CBorderChoices() override {
        if (sides) CObject::ZombieFree(sides);
        handler->Release();
    }
    CBorderChoices(const CBorderChoices&) = delete;
    CBorderChoices& operator=(const CBorderChoices&) = delete;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        TStringList list(strings, SpModuleDomain());
        list.Init();
        const int32_t topic = parameter ? static_cast<int32_t>(parameter->payload) : 0;
        switch (tag) {
        case kPropTopicCount:
            if (out) out->Set(kTypeIndex, static_cast<uintptr_t>(list.Count()));
            return 0;
        case kPropTopicName: {
            if (topic < 1 || topic > list.Count()) return kStatusRefused;
            TempRef<CStr> name(list.GetString(topic, nullptr));
            if (out) out->Set(name.Get(), kTypeCStr);
            return 0;
        }
        case kPropBorderItemState: {
            if (topic < 1 || topic > list.Count()) return kStatusRefused;
            TValue choice;
            list.GetValue(topic, &choice);
            TValue now;
            const TValue item(kTypeIndex, static_cast<uintptr_t>(Item()));
            const bool shown = handler->GetProperty(property, &now, &item, false) >= 0 &&
                               !now.IsEmpty() && now.Equal(choice);
            if (out) out->Set(kTypeBoolean, shown ? 1 : 0);
            return 0;
        }
        default:
            return CObject::GetProperty(tag, out, parameter, flag);
        }
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropBorderItemState || !parameter)
            return CObject::SetProperty(tag, value, parameter);
        // Only a choice taken counts: the checked one stays checked.
        if (!value || !value->GetBoolean()) return 0;
        TStringList list(strings, SpModuleDomain());
        list.Init();
        const auto topic = static_cast<int32_t>(parameter->payload);
        if (topic < 1 || topic > list.Count()) return kStatusRefused;
        TValue choice;
        list.GetValue(topic, &choice);
        const TValue item(kTypeIndex, static_cast<uintptr_t>(Item()));
        try {
            handler->SetProperty(property, &choice, &item);
        } catch (CException* e) {
            // A style the list cannot make leaves the line as it was.
            e->Release();
        }
        if (CActa* acta = static_cast<CActa*>(CObject::TestZombie(sides))) acta->InvalAll();
        return 0;
    }

private:
    // The item chosen in the side list (the last one chosen while a click elsewhere took its
    // selection), else the one the handler shows as current.
    int32_t Item() const {
        auto* acta = static_cast<CActa*>(CObject::TestZombie(sides));
        CActaSelection* chosen = acta ? acta->Selection() : nullptr;
        CActaNode* node = nullptr;
        int32_t topic = 0;
        if (chosen && chosen->CountSelection() == 1 && chosen->GetSelectedTopic(1, &node, &topic) &&
            topic >= 1 && topic <= kBorderItemCount && topic != kBorderItemSeparator)
            *lastItem = topic;
        return *lastItem > 0 ? *lastItem : handler->CurrentItem();
    }

    CBorderDialogHandler* handler; // counted
    CObject* sides;                // zombie-held: the side list
    uint32_t property;
    int16_t strings;
    std::shared_ptr<int32_t> lastItem; // shared by the lists of one panel
};

// The tree list of the window with the tag, drawing its own face in the posed dialog.
CActa* ListOf(CWindow* window, uint32_t tag) {
    CView* found = window->FindSubViewWithTag(tag, nullptr, 0);
    if (!CObject::IsA(found, kCActaWrapperClassTag)) ThrowError(kStatusMissing);
    auto* wrapper = static_cast<CActaWrapper*>(found);
    wrapper->SetDrawsOwnFace(true);
    if (!wrapper->Acta()) ThrowError(kStatusMissing);
    return wrapper->Acta();
}

void ShowList(CActa* acta, CObject* data, uint16_t nodeFlags) {
    TempRef<CStdActaNode> root(new CStdActaNode(acta, data, nodeFlags));
    acta->SetRoot(root.Get());
}

} // namespace

int32_t CSpSelection::OpenBorderPanel(TMessage* message) {
    if (!Sheet() || RangeCount() == 0) return kStatusSpNothingSelected;
    if (message && message->IsQuery()) return 0;
    AddRef();
    TempRef<CSpSelection> hold(this);
    // The handler is made with the window, on the thread that runs it; it is the window's
    // delayed command, which the window's OK performs.
    TempRef<CBorderDialogHandler> handler;
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        window->SetTarget(this, nullptr);
        handler.Attach(new CBorderDialogHandler(window, this));
        CActa* sides = ListOf(window, kTagSideList);
        ShowList(sides, handler.Get(), kSideNodeFlags);
        TValue list(sides, kCObjectClassTag);
        handler->SetProperty(kPropViewingNode, &list, nullptr);
        const auto chosenItem = std::make_shared<int32_t>(0);
        for (const TChoiceList& list : kChoiceLists) {
            TempRef<CBorderChoices> choices(
                new CBorderChoices(handler.Get(), sides, list, chosenItem));
            ShowList(ListOf(window, list.tag), choices.Get(), kChoiceNodeFlags);
        }
    };
    int32_t chosen = 0;
    AskChoiceWithWindow(kSpBorderPanelTemplate, nullptr, {}, &chosen, prepare);
    return 0;
}
