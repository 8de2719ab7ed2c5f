/*
 * Forwards list changes to a set of observers with their indices shifted, and ties a relay to the
 * list it hears. A relay hears one list at a time and holds a counted reference to it from Start
 * until Stop.
 */
#include "extensions/TPX/font_list_relay.h"

namespace TPX {

void PassOn(Sorvex::TListObservers& observers, const TListNotice& notice, int32_t shift) {
    switch (notice.change) {
    case TListChange::kInsertBefore:
        observers.InsertBefore(notice.index + shift);
        break;
    case TListChange::kDeleteAt:
        observers.DeleteAt(notice.index + shift);
        break;
    case TListChange::kExchange:
        observers.Exchange(notice.index + shift, notice.second + shift);
        break;
    case TListChange::kAllChanged:
        observers.AllChanged();
        break;
    case TListChange::kChangeAt:
        observers.ChangeAt(notice.index + shift, notice.tag);
        break;
    }
}

void XListRelay::Start(Sorvex::IListProvider* heard) {
    Stop();
    if (!heard) return;
    heard->AddRef();
    list = heard;
    list->AddObserver(this);
}

void XListRelay::Stop() {
    if (!list) return;
    Sorvex::IListProvider* heard = list;
    // Cleared before the calls below, so that a Stop arriving while the observer is being removed
    // returns at once.
    list = nullptr;
    // Keeps itself while the list lets go of it.
    AddRef();
    heard->RemoveObserver(this);
    heard->Release();
    Release();
}

} // namespace TPX
