#include "print/handlers/print_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"

TClass CPrintHandler::sClass(kCPrintHandlerClassTag, kCBehaviorClassTag, 0,
                             &CPrintHandler::RegisterClass);

CPrintHandler::CPrintHandler(const CObject* home) : CBehavior(home) {}

int32_t CPrintHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropPrintedKind && !parameter && printedKind) {
        if (out) out->AddToList(kTypeTag, printedKind, true);
        return 0;
    }
    return CBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CPrintHandler::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    return CBehavior::SetProperty(tag, value, parameter);
}

void CPrintHandler::BeginUse(uint16_t, CObject* job_, CObject* data, bool readOnly_,
                             uint32_t setupKey_) {
    job = job_;
    jobData = data;
    readOnly = readOnly_;
    setupKey = setupKey_;
    dirty = 0;
}

void CPrintHandler::ChangeSetupProperties(bool readOnly_, uint32_t setupKey_) {
    readOnly = readOnly_;
    setupKey = setupKey_;
}

void CPrintHandler::EndUse(uint16_t) {
    job = nullptr;
    jobData = nullptr;
    dialogStatus = 0;
}

void CPrintHandler::PreparePrint(uint16_t) {}

void CPrintHandler::PrintDone(uint16_t, CException*) {}

void CPrintHandler::SetDialogStatus(int status) {
    dialogStatus = status;
}

void CPrintHandler::ValidateProperty(uint32_t, TValue*, int32_t*, const TValue*, bool) {}
