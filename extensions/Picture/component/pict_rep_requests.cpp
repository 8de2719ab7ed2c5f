#include "extensions/Picture/component/pict_rep_requests.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/module_entry.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"

TClass CPictureThread::sClass(kCPictureThreadClassTag, kCThreadClassTag, 0,
                              &CPictureThread::RegisterClass);

void CPictureThread::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictureThread), nullptr);
}

// ---- requests ----

TRepRequest::~TRepRequest() {
    ReleaseReader();
    while (views) {
        TRepWaitingView* node = views;
        views = node->next;
        CObject::ZombieFree(node->view);
        delete node;
    }
}

void TRepRequest::ReleaseReader() {
    if (!reader) return;
    CPictReader* r = reader;
    reader = nullptr;
    r->ReleaseAccess();
}

CPictContents* TRepRequest::FirstContents() const {
    if (!views || !CObject::TestZombie(views->view)) return nullptr;
    return views->view->Contents();
}

void TRepRequest::AddView(CPictView* view) {
    auto* node = new TRepWaitingView;
    node->view = view;
    view->ZombieHold();
    CPictContents* contents = view->Contents();
    node->changeCount = contents ? contents->ChangeCount() : 0;
    node->next = views;
    views = node;
}

bool TRepRequest::Matches(CPictContents* contents, const TScreenRepDescription& d,
                          const TRect& r) const {
    if (d.width != description.width || d.height != description.height ||
        d.pending != description.pending)
        return false;
    if (!views) return false;
    CPictContents* first = FirstContents();
    if (!first) return false;
    // The request's last view is the first that joined: its picture and change count decide.
    const TRepWaitingView* firstNode = views;
    while (firstNode->next)
        firstNode = firstNode->next;
    CPictContents* c0 =
        CObject::TestZombie(firstNode->view) ? firstNode->view->Contents() : nullptr;
    if (!c0 || (contents != c0 && !contents->SharesDataWith(c0))) return false;
    if (c0->ChangeCount() != firstNode->changeCount) return false;
    if (d.depthClass != description.depthClass) return false;
    if (!(r == crop)) return false;
    if (d.profileFlags != description.profileFlags || d.profiles != description.profiles)
        return false;
    if (d.colorKind != description.colorKind) return false;
    for (int i = 0; i < 4; ++i)
        if (d.color[i] != description.color[i]) return false;
    return true;
}

// ---- the module's queue ----

template <class Drop>
bool CPictModule::DropViews(TRepRequest* request, Drop drop) {
    for (TRepWaitingView** link = &request->views; *link;) {
        TRepWaitingView* node = *link;
        if (drop(node)) {
            *link = node->next;
            CObject::ZombieFree(node->view);
            delete node;
        } else {
            link = &node->next;
        }
    }
    return request->views == nullptr;
}

void CPictModule::DropRequestsWithoutViews() {
    for (TRepRequest** link = &pending; *link;) {
        TRepRequest* request = *link;
        if (request->views) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        delete request;
    }
    // Killing can end a thread at once and take it off the list: walk a copy.
    const std::vector<CPictureThread*> threads = running;
    for (CPictureThread* thread : threads) {
        TRepRequest* request = thread->Request();
        if (!request || request->views) continue;
        request->ReleaseReader();
        if (gLoom && gLoom->ThisThread() == thread) continue;
        thread->AddRef();
        thread->Kill();
        thread->Release();
    }
}

void CPictModule::LaunchRepCreation(CPictContents* contents, CPictView* view,
                                    const TScreenRepDescription& description, const TRect& crop) {
    if (!contents || !view) return;
    if (CancelRepCreation(view, &description, &crop)) return;
    for (TRepRequest* request = pending; request; request = request->next)
        if (request->Matches(contents, description, crop)) {
            request->AddView(view);
            return;
        }
    for (CPictureThread* thread : running) {
        TRepRequest* request = thread->Request();
        if (request && request->Matches(contents, description, crop)) {
            request->AddView(view);
            return;
        }
    }
    auto* request = new TRepRequest;
    request->description = description;
    request->crop = crop;
    request->AddView(view);
    request->next = pending;
    pending = request;
    CheckRepCreators();
}

void CPictModule::CheckRepCreators() {
    if (!pending || !running.empty() || !gLoom) return;
    TRepRequest* request = pending;
    pending = request->next;
    request->next = nullptr;
    auto* thread = new CPictureThread(this, request);
    thread->SetBackTaskFlags(kPictureThreadBackTask);
    running.push_back(thread);
    thread->Release(); // the loom holds the thread until it ends
}

void CPictModule::RepCreatorDone(CPictureThread* thread) {
    for (auto it = running.begin(); it != running.end(); ++it)
        if (*it == thread) {
            running.erase(it);
            break;
        }
    CheckRepCreators();
}

bool CPictModule::CancelRepCreation(CPictView* view, const TScreenRepDescription* description,
                                    const TRect* crop) {
    bool kept = false;
    CPictContents* contents = CObject::TestZombie(view) ? view->Contents() : nullptr;
    const auto visit = [&](TRepRequest* request) {
        const bool equal =
            description && crop && contents && request->Matches(contents, *description, *crop);
        DropViews(request, [&](TRepWaitingView* node) {
            if (node->view != view) return false;
            if (equal) {
                kept = true;
                return false;
            }
            return true;
        });
    };
    for (TRepRequest* request = pending; request; request = request->next)
        visit(request);
    for (CPictureThread* thread : running)
        if (thread->Request()) visit(thread->Request());
    DropRequestsWithoutViews();
    return kept;
}

void CPictModule::CancelRepCreation(CPictContents* contents) {
    const auto drop = [contents](TRepWaitingView* node) {
        return !CObject::TestZombie(node->view) || node->view->Contents() == contents;
    };
    for (TRepRequest* request = pending; request; request = request->next)
        DropViews(request, drop);
    for (CPictureThread* thread : running)
        if (thread->Request()) DropViews(thread->Request(), drop);
    DropRequestsWithoutViews();
}

void CPictModule::SetRepCreatorsPriority(int8_t priority) {
    for (CPictureThread* thread : running)
        thread->SetPriority(priority);
}

// ---- the creator thread ----

CPictureThread::CPictureThread(CPictModule* module, TRepRequest* request)
    : CThread(nullptr, kPictureThreadPriority, 0), module(module), request(request) {
    if (gLoom) gLoom->AddThread(this);
}

CPictureThread::~CPictureThread() {
    if (module) module->RepCreatorDone(this);
    delete request;
}

bool CPictureThread::Make(CPictContents* contents, RItem* result) {
    TempRef<CItemContainer> container;
    Sorvex::IItemRecord* own = contents->ClusterItem();
    container.Attach(own ? own->ItemContainer() : nullptr);
    const uint32_t made = request->reader->CreateScreenRep(
        result, &request->description, &request->crop, nullptr, container.Get(), contents);
    return made != 0;
}

int32_t CPictureThread::Run() {
    if (!request || !request->views || !CObject::TestZombie(request->views->view)) return 0;
    CPictContents* contents = request->views->view->Contents();
    if (!contents) return 0;
    contents->ZombieHold();
    const auto tellFailure = [&](CException* exception) {
        for (TRepWaitingView* node = request->views; node; node = node->next)
            if (CObject::TestZombie(node->view)) node->view->ScreenRepGenerationFailed(exception);
        const bool alive = CObject::TestZombie(contents) != nullptr;
        if (!(alive && contents->RepFailed()))
            ReportScreenRepFailure(alive ? contents : nullptr, 0, exception);
    };
    try {
        if (!request->reader) {
            if (!contents->Document()) ThrowError(kStatusPictNoDocument);
            request->reader = contents->AcquireReaderWithSkill(kPictSkillRepresent);
        }
        bool success = true;
        RItem result;
        if (request->views) {
            success = request->reader && Make(contents, &result);
        }
        if (success && !result.IsEmpty() && CObject::TestZombie(contents))
            contents->AddScreenRep(result, &request->description, false);
        if (!success) tellFailure(nullptr);
    } catch (CException* exception) {
        tellFailure(exception);
        CObject::ZombieFree(contents);
        throw;
    }
    CObject::ZombieFree(contents);
    return 0;
}

// ---- the failure report ----

namespace {

bool IsSilent(CException* exception) {
    return CObject::IsA(exception, kCMemoryExceptionClassTag) ||
           CObject::IsA(exception, CKillThreadException::sClass.tag) ||
           CObject::IsA(exception, kCCancelExceptionClassTag);
}

CStr* ListString(int16_t list, int32_t index) {
    return ResGetString(list, index, nullptr, PictModuleDomain());
}

} // namespace

void ReportScreenRepFailure(CPictContents* contents, uint8_t, CException* exception) {
    if (!exception) {
        if (contents) contents->SetRepFailure(false, new CStr());
        return;
    }
    if (IsSilent(exception)) return;
    const bool linkMissing =
        CObject::IsA(exception, kCErrorExceptionClassTag) &&
        static_cast<CErrorException*>(exception)->ErrorCode() == kStatusPictLinkMissing;
    CStr* errorText = exception->ErrorText(nullptr, 2);
    if (contents) {
        if (errorText) errorText->AddRef();
        contents->SetRepFailure(linkMissing, errorText ? errorText : new CStr());
    }
    TempRef<CStr> name;
    name.Attach(contents ? contents->GetComponentName(nullptr) : ListString(kStrListGeneric, 26));
    TempRef<CStr> text;
    if (linkMissing && contents && contents->PictType() == kPictTypeTIFF) {
        text.Attach(ListString(kPictStrTIFFNotes, 2));
        if (text.Get()) {
            text->ReplaceParam(name.Get(), 0);
            TempRef<CStr> more;
            more.Attach(ListString(kPictStrTIFFNotes, 3));
            if (more.Get()) text->Concat(*more.Get());
        }
    } else {
        TempRef<CStr> what;
        what.Attach(ListString(kPictStrMessages, 3));
        if (what.Get()) what->ReplaceParam(name.Get(), 0);
        text.Attach(ResGetString(kStrListErrors, 26, nullptr, nullptr));
        if (text.Get()) {
            text->ReplaceParam(what.Get(), 0);
            text->ReplaceParam(errorText, 1);
        }
    }
    if (errorText) errorText->Release();
    if (!text.Get()) text.Attach(new CStr());
    if (gApplication) gApplication->PoseAlert(kPictFailureAlert, text.Get(), gApplication, true);
}
