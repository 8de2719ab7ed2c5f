/*
 * Creates screen representations in the background, on one thread at a time. LaunchRepCreation
 * lets a view join an equal request or queues a new one in `pending`; CheckRepCreators hands the
 * head to a CPictureThread, whose Run makes the representation and gives it to the contents or
 * reports the failure. The thread's destructor calls RepCreatorDone, which starts the next
 * request. Views and contents can die meanwhile, so they are held as zombies and tested before
 * use.
 */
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
#include "extensions/Picture/readers/screen_rep_interface.h"
#include "extensions/Picture/readers/service_bitmap_reader.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/streams/item_stream.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/colour.h"
#include "graphics/writers/offscreen_writer.h"
#include "product/mivo_app.h"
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
    // The member is cleared before the call, so a second release, as from the destructor, finds
    // nothing to do.
    CPictReader* r = reader;
    reader = nullptr;
    r->ReleaseAccess();
}

// Asks the head of the list, which is the view that joined last, since AddView puts new nodes in
// front. Null without views or when that view is dead.
CPictContents* TRepRequest::FirstContents() const {
    if (!views || !CObject::TestZombie(views->view)) return nullptr;
    return views->view->Contents();
}

void TRepRequest::AddView(CPictView* view) {
    auto* node = new TRepWaitingView;
    node->view = view;
    // The hold keeps the pointer testable with TestZombie after the view dies; it does not keep
    // the view alive.
    view->ZombieHold();
    CPictContents* contents = view->Contents();
    node->changeCount = contents ? contents->ChangeCount() : 0;
    node->next = views;
    views = node;
}

// A request whose first view joined at change count 5 stops matching once its contents stand at 6,
// so a view that asks after the change gets a new request. `contents` must not be null.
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
    // `link` points at the pointer that leads to the current node, so removing the head needs no
    // special case. An emptied request is not deleted here but left to DropRequestsWithoutViews.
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

// A pending request belongs to the queue and is deleted at once. A running one belongs to its
// thread, so the thread is killed and its destructor deletes the request.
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
        // The thread making this very call is not killed; it is left to finish Run by itself.
        if (gLoom && gLoom->ThisThread() == thread) continue;
        // Kill can drop the last other reference; this one keeps the thread valid until Kill has
        // returned.
        thread->AddRef();
        thread->Kill();
        thread->Release();
    }
}

void CPictModule::LaunchRepCreation(CPictContents* contents, CPictView* view,
                                    const TScreenRepDescription& description, const TRect& crop) {
    if (!contents || !view) return;
    // Takes the view out of requests for other representations first, so that it waits for one at
    // a time. True means that it already waits for this one.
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
    // New requests go in front, so the latest is made first: with A running and B, then C queued,
    // C comes before B.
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

// Called from the thread's destructor, so the pointer serves only for comparison. The entry has to
// go before CheckRepCreators, which starts nothing while `running` has one.
void CPictModule::RepCreatorDone(CPictureThread* thread) {
    for (auto it = running.begin(); it != running.end(); ++it)
        if (*it == thread) {
            running.erase(it);
            break;
        }
    CheckRepCreators();
}

// With a null description or crop nothing counts as equal, and the view leaves every request. The
// same happens for a dead view, which has no contents to compare.
bool CPictModule::CancelRepCreation(CPictView* view, const TScreenRepDescription* description,
                                    const TRect* crop) {
    bool kept = false;
    CPictContents* contents = CObject::TestZombie(view) ? view->Contents() : nullptr;
    const auto visit = [&](TRepRequest* request) {
        // Worked out before DropViews, because Matches reads the list that DropViews changes.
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
    // Left until both walks are over: it deletes requests and can take threads off `running`,
    // which would break the loops above.
    DropRequestsWithoutViews();
    return kept;
}

void CPictModule::CancelRepCreation(CPictContents* contents) {
    const auto drop = [contents](TRepWaitingView* node) {
        // Dead views go too; the test comes first because a dead view must not be asked for its
        // contents.
        return !CObject::TestZombie(node->view) || node->view->Contents() == contents;
    };
    for (TRepRequest* request = pending; request; request = request->next)
        DropViews(request, drop);
    for (CPictureThread* thread : running)
        if (thread->Request()) DropViews(thread->Request(), drop);
    DropRequestsWithoutViews();
}

// Reaches only the thread running now; the next one starts with kPictureThreadPriority again.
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
    // First off the list, then the request: while the thread is in `running`, the module's walks
    // can reach the request through it. This call may already start the next thread.
    if (module) module->RepCreatorDone(this);
    delete request;
}

namespace {

using namespace Sorvex;

// Names and options of the representations stored from a bitmap.
constexpr const char* kRepProperty = "Varnholtia:ScreenRep";
constexpr const char* kRepJPEGType = "Apple:OSType:Scrap:JPEG";
constexpr const char* kRepPNGType = "Varnholtia:PNG";
constexpr int32_t kRepBitmapJPEGQuality = 100;
constexpr int32_t kRepBitmapPNGLevel = 1;
constexpr uint32_t kRepOptionType = 0x34800; // a 32-bit integer
// The whole picture, as the interface takes it.
constexpr float kRepWholeCrop = 32767.0f;
// Colour management is on in the program's colour status.
constexpr uint16_t kCMStatusEnabled = 0x10;
// The colour-matching step of a conversion.
constexpr int32_t kRepMatchIntent = 0x20;

// The bitmap with its colours matched to `profile`, with a reference.
IBitmap* MatchedBitmap(IBitmap* bitmap, const TValue* profile) {
    TempRef<IBitmapService> service;
    service.Attach(AcquirePictBitmapService());
    TempRef<IBitmapConversion> conversion;
    conversion.Attach(
        static_cast<IBitmapConversion*>(service->AcquireConversion(bitmap, IID_IBitmapConversion)));
    if (!conversion.Get()) ThrowMissingInterface(IID_IBitmapConversion);
    conversion->MatchProfiles(nullptr, profile, kRepMatchIntent, 0, nullptr, nullptr);
    auto* converted = static_cast<IBitmap*>(conversion->AcquireInterface(IID_IBitmap));
    if (!converted) ThrowMissingInterface(IID_IBitmap);
    return converted;
}

// Writes the bitmap as JPEG at quality 100 when it has no colour table, else as PNG at level 1;
// answers whether it is a JPEG.
bool WriteRepBitmap(IBitmap* bitmap, TStream* into) {
    TempRef<IVLUnknown> table;
    table.Attach(bitmap->AcquireColorTable(IID_ICLUT));
    const bool jpeg = table.Get() == nullptr;
    TRecord options(0);
    TValue quality(kRepOptionType, uintptr_t(kRepBitmapJPEGQuality));
    TValue level(kRepOptionType, uintptr_t(kRepBitmapPNGLevel));
    options.AddElement(jpeg ? kOptionJPEGQuality : kOptionPNGLevel, jpeg ? &quality : &level, true);
    const TGUID& format = jpeg ? kPictureFormatJPEG : kPictureFormatPNG;
    if (jpeg && bitmap->CanWriteAs(kPictureFormatJPEG)) {
        bitmap->WriteAs(into, kPictureFormatJPEG, options);
    } else if (bitmap->CanWriteAs(kPictureFormatPNG)) {
        // Also reached by a bitmap without a colour table that cannot write JPEG. `options` then
        // holds the JPEG quality, so PNG gets a record of its own, and the answer is false
        // whatever `jpeg` says.
        TRecord png(0);
        png.AddElement(kOptionPNGLevel, &level, true);
        bitmap->WriteAs(into, kPictureFormatPNG, png);
        return false;
    } else {
        TempRef<IBitmapService> service;
        service.Attach(AcquirePictBitmapService());
        TempRef<IOffscreenIterator> pixels;
        pixels.Attach(static_cast<IOffscreenIterator*>(
            service->AcquireBitmapIterator(bitmap, IID_IOffscreenIterator)));
        if (!pixels.Get()) ThrowMissingInterface(IID_IOffscreenIterator);
        WriteOffscreen(into, pixels.Get(), format, options);
    }
    return jpeg;
}

} // namespace

bool CPictureThread::MakeFromBitmap(VLPicture::IScreenRep* maker, CPictContents* contents,
                                    CItemContainer* container, RItem* result) {
    TScreenRepDescription& d = request->description;
    float width = 0, height = 0;
    maker->GetPictureSize(&width, &height);
    // Pixels wanted over the picture's size: 150 for a width of 600 gives 0.25. A zero size gives
    // 0 instead of a division by zero.
    const float scaleX = width != 0 ? float(d.width) / width : 0.0f;
    const float scaleY = height != 0 ? float(d.height) / height : 0.0f;
    const TRect& r = request->crop;
    const bool whole = r.left <= 0 && r.top <= 0 && r.right >= kPictNotCropped.right &&
                       r.bottom >= kPictNotCropped.bottom;
    // The edges are 16.16 and go over as floats: 0x18000 becomes 1.5. A crop that cuts nothing off
    // becomes 0 to 32767.
    const float crop[4] = {whole ? 0.0f : float(r.left) / 65536.0f,
                           whole ? 0.0f : float(r.top) / 65536.0f,
                           whole ? kRepWholeCrop : float(r.right) / 65536.0f,
                           whole ? kRepWholeCrop : float(r.bottom) / 65536.0f};
    const bool match = maker->TakesColorMatching() &&
                       (contents->PictInfo().infoFlags & kPictInfoColorMatched) &&
                       gGestaltColorSync && gMivoApp && (gMivoApp->CMStatus() & kCMStatusEnabled);
    const TValue* profile = match ? d.matchValue : nullptr;
    TempRef<IBitmap> bitmap;
    bitmap.Attach(
        maker->CreateBitmap(scaleX, scaleY, &d, profile, crop, 0, contents, 0, 0, &d.pending));
    if (!bitmap.Get()) return false;
    if (match && !bitmap->IsColorMatched()) {
        IBitmap* matched = MatchedBitmap(bitmap.Get(), profile);
        bitmap.Attach(matched);
    }
    TempRef<TItemStream> written(new TItemStream());
    const bool jpeg = WriteRepBitmap(bitmap.Get(), written.Get());
    if (!container) {
        written->BufferItem(result);
        return true;
    }
    RItem stored;
    stored.New(container, 0, 0);
    stored.SelectValue(kRepProperty, jpeg ? kRepJPEGType : kRepPNGType, true);
    TempRef<TItemStream> into(new TItemStream(&stored));
    // Writing left the position at the end, and the copy has to start from the beginning. `result`
    // is set only after the flush, so an exception before that leaves it untouched.
    written->SetPos(0);
    written->Copy(0x7FFFFFFF, into.Get());
    into->Flush();
    *result = stored;
    return true;
}

// The reader must be set. One that offers IScreenRep renders a bitmap, which is encoded here;
// another makes the item itself. The container is null when the contents have no cluster item.
bool CPictureThread::Make(CPictContents* contents, RItem* result) {
    TempRef<CItemContainer> container;
    Sorvex::IItemRecord* own = contents->ClusterItem();
    container.Attach(own ? own->ItemContainer() : nullptr);
    TempRef<VLPicture::IScreenRep> maker;
    maker.Attach(static_cast<VLPicture::IScreenRep*>(
        request->reader->AcquireInterface(VLPicture::IID_IScreenRep)));
    if (maker.Get()) return MakeFromBitmap(maker.Get(), contents, container.Get(), result);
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
        // Each waiting view still alive hears of the failure first. The report is left out when
        // living contents already count as failed.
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
        // The last view may have been cancelled while the reader was acquired. Then nothing is
        // made, `success` stays true and the thread ends without a report.
        if (request->views) {
            success = request->reader && Make(contents, &result);
        }
        // Tested again because the contents may have died during Make; the result is then dropped.
        if (success && !result.IsEmpty() && CObject::TestZombie(contents))
            contents->AddScreenRep(result, &request->description, false);
        // Without an exception the reader simply made nothing: living contents are marked as
        // failed, but no alert appears.
        if (!success) tellFailure(nullptr);
    } catch (CException* exception) {
        // Comes before the hold is given back, since tellFailure still tests the contents pointer.
        // The exception then travels on.
        tellFailure(exception);
        CObject::ZombieFree(contents);
        throw;
    }
    CObject::ZombieFree(contents);
    return 0;
}

// ---- the failure report ----

namespace {

// Lack of memory, a killed thread and a cancel raise no alert; a kill is the ordinary end of a
// request that lost its views.
bool IsSilent(CException* exception) {
    return CObject::IsA(exception, kCMemoryExceptionClassTag) ||
           CObject::IsA(exception, CKillThreadException::sClass.tag) ||
           CObject::IsA(exception, kCCancelExceptionClassTag);
}

CStr* ListString(int16_t list, int32_t index) {
    return ResGetString(list, index, nullptr, PictModuleDomain());
}

} // namespace

CStr* ScreenRepFailureName(CPictContents* contents) {
    if (!contents) return ListString(kStrListGeneric, 26);
    // The component fills the string it is given.
    auto* name = new CStr();
    contents->GetComponentName(name);
    return name;
}

CStr* ScreenRepFailureSubject(CPictContents* contents) {
    TempRef<CStr> name;
    name.Attach(ScreenRepFailureName(contents));
    CStr* what = ListString(kPictStrMessages, 3);
    if (what) what->ReplaceParam(name.Get(), 0);
    return what;
}

// No exception marks the contents and stays quiet, a silent one leaves even the mark unset, and
// another marks the contents and poses the alert. Null `contents` leave only the alert.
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
        // SetRepFailure is handed one reference, and the text is needed again below, so a second
        // is added; the Release near the end gives back this method's own.
        if (errorText) errorText->AddRef();
        contents->SetRepFailure(linkMissing, errorText ? errorText : new CStr());
    }
    TempRef<CStr> name;
    name.Attach(ScreenRepFailureName(contents));
    TempRef<CStr> text;
    // A TIFF picture with a missing link has its own message, joined from two strings. Without
    // contents the type cannot be asked, so the general text is used.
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
        what.Attach(ScreenRepFailureSubject(contents));
        text.Attach(ResGetString(kStrListErrors, 26, nullptr, nullptr));
        if (text.Get()) {
            text->ReplaceParam(what.Get(), 0);
            text->ReplaceParam(errorText, 1);
        }
    }
    if (errorText) errorText->Release();
    // A missing string still leads to an alert, with empty text, rather than to a null pointer.
    if (!text.Get()) text.Attach(new CStr());
    if (gApplication) gApplication->PoseAlert(kPictFailureAlert, text.Get(), gApplication, true);
}
