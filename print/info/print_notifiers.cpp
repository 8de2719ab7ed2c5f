/*
 * Shows the PostScript output's reports as task texts and step counts of a TProgress; with a null
 * progress the reports are dropped. Neither notifier counts references, so AcquireInterface hands
 * out `this` as it is, and the notifier must outlive the output's use of it.
 */
#include "print/info/print_notifiers.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "ui/progress/progress.h"

namespace {

constexpr int16_t kListPrintTexts = 700;

} // namespace

IVLUnknown* XPrintInsertionNotifier::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == Sorvex::IID_IPSInsertionNotifier) return this;
    return nullptr;
}

void XPrintInsertionNotifier::SetTaskText(const CStr& name, uint32_t kind, Sorvex::IPSInsertion*,
                                          Sorvex::IPSFocus*) {
    if (!progress) return;
    TempRef<CStr> text(NewResGetVarString(
        kListPrintTexts,
        kind == kInsertionKindResource ? kTextSendingResource : kTextSendingInsertion, nullptr));
    if (!text) return;
    text->ReplaceParam(&name, 0);
    progress->SetTask(text.Get(), kProgressTextNow);
}

IVLUnknown* XPrintAlphaBitmapNotifier::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == Sorvex::IID_IPSAlphaBitmapNotifier) return this;
    return nullptr;
}

void XPrintAlphaBitmapNotifier::StartEncoding(int32_t steps) {
    if (!progress) return;
    TempRef<CStr> text(NewResGetVarString(kListPrintTexts, kTextEncodingBitmaps, nullptr));
    // A missing text costs only the caption: the steps are still pushed, so EncodingProgress has a
    // range to count in.
    if (text) progress->SetTask(text.Get(), kProgressTextNow);
    if (steps > 0) progress->PushProgress(steps, false);
}

void XPrintAlphaBitmapNotifier::EncodingProgress(int32_t done) {
    if (progress) progress->Progress(done);
}
