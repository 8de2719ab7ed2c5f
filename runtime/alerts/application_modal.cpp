// The application's modal windows: a window made from a template, and the dialogs that ask the
// user with a window whose data is the asker's object or its records.
#include "core/kernel/exception.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/domain_services.h"
#include "runtime/alerts/alert_scope.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"

CObject* CApplication::PoseModalWindow(uint32_t templateId, CObject* owner) {
    IAlertWindows* windows = AlertWindows();
    if (!windows) ThrowError(kStatusMissing);
    return windows->PoseModalWindow(templateId, owner);
}

int32_t CApplication::AskUser(uint32_t templateId, CObject* object, TRecord* record1,
                              TRecord* record2) {
    if (AnswersWithoutAsking()) Cancel();
    // A dialog service of the registry takes the whole request.
    TempRef<ISorvexDialogService> service(static_cast<ISorvexDialogService*>(
        AcquireSorvexServiceIfRegistry(kDialogServiceId, IID_ISorvexDialogService)));
    if (service) return service->AskUser(templateId, object, record1, record2);
    IAlertWindows* windows = AlertWindows();
    if (!windows) Cancel();
    RequestForeground();
    TProgressHidden hidden;
    TempRef<CObject> wrapper;
    CObject* data = object;
    if (record1 || record2) {
        // The first record is read, the second (the first when none) written.
        wrapper =
            TempRef<CObject>(new CRecordWrapper(nullptr, object, nullptr, record1, record2, 0));
        data = wrapper.Get();
    }
    return windows->AskUser(templateId, this, data);
}
