#include "storage/documents/docu_service_mgr.h"

#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/lists/list.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "storage/documents/docu_chain_targeteer.h"

TClass CDocuServiceMgr::sClass(kCDocuServiceMgrClassTag, kCObjectClassTag, 0,
                               &CDocuServiceMgr::RegisterClass);

namespace {

// Constant-initialised, so that managers made during static initialisation find it.
constinit CDocuServiceMgr* sFirstManager = nullptr;

uintptr_t ObserverNoticeHandler(CObject* self, uintptr_t notice) {
    static_cast<CDocuServiceMgr*>(self)->ObserverNotice(static_cast<uint32_t>(notice));
    return 0;
}

uintptr_t ListChangeHandler(CObject* self, uintptr_t message) {
    // The change goes on to the manager's own observers as it came.
    self->NotifyObservers(reinterpret_cast<TMessage*>(message), false);
    return 0;
}

} // namespace

void CDocuServiceMgr::RegisterClass() {
    int32_t at = RegisterMethod(&sClass, kMsgObserverNotice, &ObserverNoticeHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, 0, 4, 0);
    at = RegisterMethod(&sClass, kMsgListChange, &ListChangeHandler);
    AddParameter(&sClass, at, kParamMessage, 0, 0, sizeof(void*), 0);
}

void CDocuServiceMgr::ObserverNotice(uint32_t notice) {
    if (notice == kNoticeFirstObserver && !observingChain) {
        observingChain = true;
        gDocuChainTargeteer.AddObserver(this);
    } else if (notice == kNoticeLastObserverGone && observingChain) {
        observingChain = false;
        gDocuChainTargeteer.RemoveObserver(this);
    }
}

CDocuServiceMgr::CDocuServiceMgr(uint32_t id_, TDocuServiceProc proc_)
    : CObject(nullptr), id(id_), proc(proc_), next(sFirstManager) {
    SetFlags(kDocuServiceMgrFlag); // also asks for the first and last observer's notice
    sFirstManager = this;
}

CDocuServiceMgr::~CDocuServiceMgr() {
    if (observingChain) gDocuChainTargeteer.RemoveObserver(this);
    for (CDocuServiceMgr** link = &sFirstManager; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

CDocuServiceMgr* CDocuServiceMgr::First() {
    return sFirstManager;
}

void CDocuServiceMgr::RegisterWithApplication() {
    if (gApplication) gApplication->RegisterObject(id, this);
}

int32_t CDocuServiceMgr::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    int32_t number = 0;
    if (parameter && !parameter->IsEmpty()) {
        number = parameter->GetIndex();
    } else if (tag == kPropListContentKind) {
        if (out) out->Set(kTypeInt16, kDocuServiceKind);
        return 0;
    }
    const int32_t chainStatus = gDocuChainTargeteer.GetChainProperty(tag, out, number - 1);
    if (chainStatus >= 0) return chainStatus;
    if (number == 0 || !proc) return CObject::GetProperty(tag, out, parameter, flag);
    if (number < 1 || number > gDocuChainTargeteer.ChainCount()) return chainStatus;
    TToken token;
    TDocuServicePB pb;
    pb.document = number;
    pb.token = &token;
    const int32_t status = proc(kDocuServiceSetToken, &pb);
    if (status < 0) return status;
    if (tag == kPropListToken) {
        if (out) out->Set(&token, true);
        return 0;
    }
    return token.GetProperty(tag, out, 0, flag);
}
