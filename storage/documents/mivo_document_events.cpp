// The events a product document tells its subscribers around saving and changes.
#include "storage/documents/mivo_document.h"

#include "core/kernel/message.h"
#include "runtime/application/application.h"
#include "storage/documents/document_events.h"

CMivoDocument::TEventsHold::~TEventsHold() {
    delete point;
}

TDocumentEventsCP* CMivoDocument::DocumentEvents(bool create) {
    if (!events.point && create) events.point = new TDocumentEventsCP;
    return events.point;
}

void CMivoDocument::BeforeSaveSelf(TMessage* message) {
    if (events.point) events.point->Fire([](IVLDocumentEvents* sink) { sink->BeforeSave(); });
    CItemDocument::BeforeSaveSelf(message);
}

void CMivoDocument::AfterSaveSelf(TMessage* message) {
    CItemDocument::AfterSaveSelf(message);
    if (events.point)
        events.point->Fire([](IVLDocumentEvents* sink) { sink->DirtyChanged(false); });
}

void CMivoDocument::DocuIncDirty() {
    const int32_t before = ChangeCount();
    CItemDocument::DocuIncDirty();
    // A change that counts nothing is no first change: no window closes for it.
    if (!CountsChanges()) return;
    if (hiddenWindows && !hiddenClosePosted && gApplication) {
        hiddenClosePosted = true;
        TMessage close(kMsgCloseHiddenWindows, nullptr);
        gApplication->PostNotification(&close, this);
    }
    if (before == 0 && ChangeCount() == 1 && events.point)
        events.point->Fire([](IVLDocumentEvents* sink) { sink->DirtyChanged(true); });
}

void CMivoDocument::SelectComp(int32_t index, TMessage* message) {
    if (sDocumentServices.selectComp) sDocumentServices.selectComp(this, index, message);
}
