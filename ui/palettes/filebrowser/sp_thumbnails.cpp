/*
 * Turns files into small bitmaps for the file browser's tiles and works the two queues that do it.
 * RequestThumbnail queues a request for reading or reads at once; ReadStoredThumbnail then either
 * tells the destination the outcome or passes the request on to the render queue, where
 * RenderThumbnail scales a picture or draws an open document. Requests move between the queues by
 * list splicing, so the references they hold are never copied. The signals readBusy, renderBusy
 * and pause, with currentRead and currentRender, tie the queues to BeginFileUse and EndFileUse,
 * and MakeThumbnailSignals has to run before a queue does. Results go out through Deliver, which
 * moves them to the main thread when another loom thread produced them.
 */
#include "ui/palettes/filebrowser/sp_thumbnails.h"

#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/generic_threads/generic_thread.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "ui/palettes/filebrowser/sp_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/streams/temp_stream.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "graphics/writers/jpeg_writer.h"
#include "graphics/writers/offscreen_writer.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/bento_container.h"
#include "ui/component_views/mivo_view.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstring>

using namespace Sorvex;

namespace SPThumbnails {

namespace {

// The four-character code under which the file browser opens document containers.
constexpr char kDocumentContainerCode[] = "C#+D";
// Bit 2 of a container's label flags: a thumbnail is stored.
constexpr uint8_t kLabelThumbnailStored = 0x04;
// The start of a PNG and of a JPEG file.
constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJPEGSignature[3] = {0xFF, 0xD8, 0xFF};
// The world a thumbnail is drawn in: four components of 8 bits, premultiplied alpha.
constexpr int32_t kWorldComponents = 4;
constexpr int32_t kWorldBitsPerComponent = 8;
constexpr int32_t kWorldAlphaPremultiplied = 8;
// The drawing flags of a document's thumbnail.
constexpr uint32_t kThumbnailFocusFlags = 0x10B10;
constexpr int32_t kThumbnailQuality = 85;

// Gives the caller one reference to release, and throws rather than answering null, so callers
// attach the result without a test.
IBitmapService* AcquireBitmapService() {
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    if (!factories.Get()) ThrowMissingInterface(IID_IBitmapService);
    auto* service = static_cast<IBitmapService*>(
        factories->CreateInstance(CLSID_XBitmapService, nullptr, IID_IBitmapService));
    if (!service) ThrowMissingInterface(IID_IBitmapService);
    return service;
}

// The world starts out filled with white whose alpha is 1 or 0. PictureThumbnail asks for the
// clear one, so a picture's transparent parts stay so in its PNG; RenderViewThumbnail asks for the
// opaque one, since a JPEG has no alpha. The caller owns the reference.
IOffscreenWorld* MakeWorld(int32_t width, int32_t height, bool opaque) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IOffscreenService> service;
    if (registry)
        service.Attach(static_cast<IOffscreenService*>(
            registry->AcquireService(CLSID_XGDIPlusOffscreenService, IID_IOffscreenService)));
    if (!service) ThrowMissingInterface(IID_IOffscreenService);
    const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
    auto* made = static_cast<IOffscreenWorld*>(service->AcquireWorld(
        width, height, kWorldComponents, kWorldBitsPerComponent, kWorldAlphaPremultiplied, &white,
        opaque ? 1.0f : 0.0f, kIID_IOffscreenWorld));
    if (!made) ThrowMissingInterface(kIID_IOffscreenWorld);
    return made;
}

// The pixels of a picture of that size once scaled to fit the thumbnail (at least one).
int32_t Fitted(int32_t side, int32_t longest) {
    // A picture that already fits keeps its size, so nothing is enlarged. Otherwise both sides
    // shrink by the same ratio: with a longest side of 1000, a side of 500 becomes half of kSide.
    // The product is taken in 64 bits, and a very thin side that would come to 0 becomes 1.
    if (longest <= kSide) return std::max(side, 1);
    return std::max(1, static_cast<int32_t>(int64_t(side) * kSide / longest));
}

} // namespace

// Decides by the leading bytes alone, not by a file name. The stream is left at position 0 so that
// a decoder can read it from the start.
TPictureKind PictureKindOf(TStream* stream) {
    if (!stream) return TPictureKind::kNone;
    uint8_t head[sizeof(kPNGSignature)] = {};
    stream->SetPos(0);
    const int32_t got = stream->ReadMax(sizeof(head), head);
    stream->SetPos(0);
    if (got == int32_t(sizeof(kPNGSignature)) &&
        std::memcmp(head, kPNGSignature, sizeof(kPNGSignature)) == 0)
        return TPictureKind::kPNG;
    // Three bytes are enough here, so a stream of 5 bytes beginning FF D8 FF counts as a JPEG
    // although it is too short for the PNG test.
    if (got >= int32_t(sizeof(kJPEGSignature)) &&
        std::memcmp(head, kJPEGSignature, sizeof(kJPEGSignature)) == 0)
        return TPictureKind::kJPEG;
    return TPictureKind::kNone;
}

// Answers a bitmap with at least one pixel each way, as one reference for the caller, or throws.
// Callers may therefore divide by its sides.
IBitmap* BitmapOfStream(TStream* stream, bool png) {
    if (!stream) ThrowError(kStatusMissing);
    TempRef<IBitmapService> service;
    service.Attach(AcquireBitmapService());
    stream->SetPos(0);
    auto* bitmap =
        static_cast<IBitmap*>(png ? service->AcquirePNGBitmap(stream, nullptr, 1, IID_IBitmap)
                                  : service->AcquireJPEGBitmap(stream, nullptr, 1, IID_IBitmap));
    if (!bitmap) ThrowError(kStatusThumbnailBadPicture);
    if (bitmap->Width() < 1 || bitmap->Height() < 1) {
        bitmap->Release();
        ThrowError(kStatusThumbnailBadPicture);
    }
    return bitmap;
}

// Null means that the document keeps no thumbnail; one that is there but too long or of an unknown
// kind throws instead. The flags are cleared before anything can fail, so the caller never sees an
// unset value.
IBitmap* ReadStoredThumbnail(TStream* document, uint8_t* flags) {
    if (flags) *flags = 0;
    if (!document) ThrowError(kStatusMissing);
    const uint8_t label = CBentoContainer::LabelFlags(document);
    if (flags) *flags = label;
    // The label alone settles this, so a document without a thumbnail is never opened as a
    // container.
    if (!(label & kLabelThumbnailStored)) return nullptr;
    TempRef<CBentoContainer> container(new CBentoContainer(nullptr, kDocumentContainerCode));
    TempRef<TStream> stored;
    try {
        container->OpenOnStream(document, false, false, false);
        stored.Attach(container->ReadThumbnail());
    } catch (...) {
        // OpenOnStream may fail before or after the container counts as open, hence the test
        // before closing.
        if (container->IsOpen()) container->Close(true);
        throw;
    }
    // The picture is decoded only after the container is closed, so this relies on ReadThumbnail
    // giving a stream that stays readable without it.
    container->Close(true);
    if (!stored) return nullptr;
    if (stored->EoF() > kMostStoredBytes) ThrowError(kStatusThumbnailBadPicture);
    const TPictureKind kind = PictureKindOf(stored.Get());
    if (kind == TPictureKind::kNone) ThrowError(kStatusThumbnailBadPicture);
    TempRef<IBitmap> bitmap;
    bitmap.Attach(BitmapOfStream(stored.Get(), kind == TPictureKind::kPNG));
    // A stored thumbnail larger than a thumbnail is scaled as any picture would be.
    if (bitmap->Width() > kSide || bitmap->Height() > kSide) return PictureThumbnail(stored.Get());
    return bitmap.Forget();
}

// Works for files and for oversized stored thumbnails alike. The byte limit is tested before
// decoding, the pixel limit after it, because the sides are known only from the decoded bitmap.
// Pictures that break a limit, or are neither PNG nor JPEG, throw.
IBitmap* PictureThumbnail(TStream* picture) {
    if (!picture) ThrowError(kStatusMissing);
    if (picture->EoF() > kMostPictureBytes) ThrowError(kStatusThumbnailBadPicture);
    const TPictureKind kind = PictureKindOf(picture);
    if (kind == TPictureKind::kNone) ThrowError(kStatusThumbnailBadPicture);
    TempRef<IBitmap> source;
    source.Attach(BitmapOfStream(picture, kind == TPictureKind::kPNG));
    const int32_t width = source->Width(), height = source->Height();
    // Multiplied in 64 bits: 70000 by 70000 is 4.9 billion, which would overflow 32 bits and could
    // slip under the limit.
    if (int64_t(width) * height > kMostPicturePixels) ThrowError(kStatusThumbnailBadPicture);
    const int32_t longest = std::max(width, height);
    const int32_t w = Fitted(width, longest), h = Fitted(height, longest);
    // The picture is drawn once into a world of the thumbnail's size, which becomes the bitmap
    // the tile keeps: a large picture's pixels are not held by the file browser.
    TempRef<IOffscreenWorld> world;
    world.Attach(MakeWorld(w, h, false));
    {
        // The inner block lets the focus go before the world's pixels are written out.
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(nullptr));
        if (!focus) ThrowError(kStatusMissing);
        focus->SetAntialiasing(true);
        TRect all(0, 0, IntToFixed(w), IntToFixed(h));
        RShape shape(source.Get(), all);
        focus->DrawShape(shape);
    }
    TempRef<TStream> png;
    png.Attach(new TTempStream());
    TRecord options(0);
    if (world->Write(png.Get(), kPictureFormatPNG, options) <= 0)
        ThrowError(kStatusThumbnailBadPicture);
    // The PNG just written is read back as a new bitmap, which no longer depends on the source or
    // the world.
    return BitmapOfStream(png.Get(), true);
}

// Answers a JPEG stream that the caller owns, or null when there is no view, when it is under one
// pixel either way, or when nothing was written. A missing world or focus throws.
TStream* RenderViewThumbnail(CView* view) {
    if (!view) return nullptr;
    const ::TPoint size = view->Size();
    const int32_t width = FixedRound(size.x), height = FixedRound(size.y);
    if (width < 1 || height < 1) return nullptr;
    const Fixed scale = ThumbnailScale(size.x, size.y);
    // The clamp keeps rounding from giving an unusable side: a view 1 pixel high at a scale of 0.1
    // rounds to 0 and becomes 1. It also stops a side from passing kSide.
    const int32_t w = std::clamp(FixedRound(FixMul(size.x, scale)), 1, kSide);
    const int32_t h = std::clamp(FixedRound(FixMul(size.y, scale)), 1, kSide);
    TempRef<IOffscreenWorld> world;
    world.Attach(MakeWorld(w, h, true));
    {
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(nullptr));
        if (!focus) ThrowError(kStatusMissing);
        focus->SetFlags(kThumbnailFocusFlags, true);
        TSMatrix matrix;
        // The same factor goes on both axes, so the view draws itself at full size in its own
        // coordinates and lands in the small world undistorted.
        matrix.a = scale;
        matrix.d = scale;
        matrix.UpdateComplexity();
        focus->ConcatMatrix(matrix);
        focus->SetAntialiasing(true);
        view->Display(focus.Get(), 0);
    }
    TempRef<IOffscreenIterator> pixels;
    pixels.Attach(world->AcquireIterator());
    if (!pixels) ThrowError(kStatusMissing);
    TempRef<TStream> jpeg;
    jpeg.Attach(new TTempStream());
    if (WriteJPEG(jpeg.Get(), pixels.Get(), kThumbnailQuality) <= 0) return nullptr;
    // Writing leaves the position at the end; it goes back to 0 because the callers read or store
    // the stream from its start.
    jpeg->SetPos(0);
    return jpeg.Forget();
}

// Goes through the document windows from the front one back, so of several windows on a document
// the frontmost is taken. The pointer is not counted.
CObject* WindowShowing(CMivoDocument* document) {
    if (!document || !CObject::IsA(gDesktop, kCDesktopClassTag)) return nullptr;
    auto* desktop = static_cast<CDesktop*>(gDesktop);
    for (CWindow* window = desktop->FrontDocumentWindow(); window;
         window = desktop->NextWindow(window, 1))
        if (WindowDocument(window) == document) return window;
    return nullptr;
}

} // namespace SPThumbnails

namespace {

// The largest view of a component in the window (not counted), or null.
CView* ComponentViewIn(CView* view) {
    CView* best = nullptr;
    int64_t bestArea = 0;
    TViewIterator* subs = view->SubViews(0, nullptr);
    CView* sub = nullptr;
    while (subs && subs->PlusPlus(&sub)) {
        // A component view is taken whole and not searched further, so a component nested in
        // another is never the answer; other views are searched recursively.
        CView* found = sub->IsA(kCMivoViewClassTag) ? sub : ComponentViewIn(sub);
        if (!found) continue;
        const int64_t area = int64_t(FixedRound(found->Size().x)) * FixedRound(found->Size().y);
        // With views of 300 by 200 and 400 by 100, the first wins with 60000 against 40000. Equal
        // areas keep the earlier view, and a view without area is never chosen, as bestArea starts
        // at 0.
        if (area > bestArea) best = found, bestArea = area;
    }
    if (subs) subs->Release();
    return best;
}

} // namespace

// A saved document keeps a thumbnail drawn from the component view of the window that shows
// it.
TStream* SPThumbnails::RenderDocumentThumbnail(CMivoDocument* document, CObject* window) {
    // A window given by the caller is used as it is; only without one is the document's own window
    // looked up. When the window has no component view with an area, the whole window is drawn.
    CObject* shown = window ? window : WindowShowing(document);
    if (!shown || !shown->IsA(kCWindowClassTag)) return nullptr;
    CView* content = ComponentViewIn(static_cast<CView*>(shown));
    return RenderViewThumbnail(content ? content : static_cast<CView*>(shown));
}

namespace {

TStream* MakeDocumentThumbnail(CMivoDocument* document, CObject* window) {
    return SPThumbnails::RenderDocumentThumbnail(document, window);
}

// The constructor of this static object runs during static initialisation, so the maker is
// installed without any explicit call.
struct TThumbnailMakerInstaller {
    TThumbnailMakerInstaller() { CMivoDocument::SetThumbnailMaker(&MakeDocumentThumbnail); }
} sThumbnailMakerInstaller;

} // namespace

// ---- the service's thumbnail queues ----

namespace {

// The priority of the queues' threads.
constexpr int8_t kThumbnailPriority = -10;
// The match of a document file by the program's own translator.
constexpr uint16_t kMatchFileForKind = 0x4200;
// File permissions: read and write shared for reading; read shared for reading and writing.
constexpr int16_t kPermissionReadWriteShared = 35;
constexpr int16_t kPermissionRead = 1;
// Label flags: a stream is being opened, a document is being read, a thumbnail is being built.
constexpr uint8_t kLabelInUse = 0x01;
constexpr uint8_t kLabelReading = 0x02;
// The same bit as kLabelThumbnailStored above; the two have to change together.
constexpr uint8_t kLabelStored = 0x04;
constexpr uint8_t kLabelBuilding = 0x08;

// Null means there is no loom thread to wait on or yield from, and the code below then works
// synchronously.
CThread* RunningThread() {
    return gLoom ? gLoom->ThisThread() : nullptr;
}

void YieldIfDue() {
    if (RunningThread()) gLoom->YieldIfTimeSliceOver();
}

// Asks again after each wake-up, because the signal may have become pending once more before this
// thread got to run. Without a running thread it returns at once, so a pause does not hold up work
// done synchronously.
void WaitFor(CSignal* signal) {
    CThread* me = RunningThread();
    if (!me || !signal) return;
    while (signal->Pending())
        me->Wait(signal, kWaitUninterruptible);
}

// A kill of the thread goes on; any other failure is the answer.
CException* Caught(CException* e) {
    // A kill has to leave the thread's main function, so it is not turned into a failed thumbnail.
    // For other exceptions the caller gets the reference and must attach or release it.
    if (e->IsA(kCKillThreadExceptionClassTag)) ThrowThreadException(e);
    return e;
}

enum class TDeliveryKind { kReady, kPending, kFailed };
// Borrows all its pointers and lives on Deliver's stack, so it is valid only during that call.
// With kFailed the error may be null: that is how a file with no file spec, or of a kind that has
// no thumbnail, is reported.
struct TDelivery {
    IVLUnknown* destination;
    TDeliveryKind kind;
    IBitmap* bitmap;
    CException* error;
};

uintptr_t DeliverNow(uintptr_t argument) {
    auto* d = reinterpret_cast<TDelivery*>(argument);
    if (!d->destination) return 0;
    TempRef<RAVudoro::IThumbnailDestination> to(static_cast<RAVudoro::IThumbnailDestination*>(
        d->destination->AcquireInterface(RAVudoro::IID_IThumbnailDestination)));
    if (!to) return 0;
    try {
        switch (d->kind) {
        case TDeliveryKind::kReady:
            to->ThumbnailReady(d->bitmap);
            break;
        case TDeliveryKind::kPending:
            to->ThumbnailPending();
            break;
        case TDeliveryKind::kFailed:
            to->ThumbnailFailed(d->error);
            break;
        }
    } catch (CException* e) {
        e->Release(); // a destination that fails takes nothing from the queue
    }
    return 0;
}

// The destinations are views: they hear of their thumbnails on the main thread.
void Deliver(IVLUnknown* destination, TDeliveryKind kind, IBitmap* bitmap, CException* error) {
    TDelivery d{destination, kind, bitmap, error};
    CThread* main = gLoom ? gLoom->MainThread() : nullptr;
    // The hand-over is needed only from a loom thread other than the main one; on the main thread,
    // or without a loom, the destination is called directly.
    if (main && RunningThread() && !main->IsCurrentThread())
        gLoom->DoUIOperation(&DeliverNow, reinterpret_cast<uintptr_t>(&d));
    else
        DeliverNow(reinterpret_cast<uintptr_t>(&d));
}

IFileRefToFileSpec* NamingOf(IFileReference* file) {
    if (!file) ThrowError(kStatusMissing);
    auto* named = static_cast<IFileRefToFileSpec*>(file->AcquireInterface(IID_IFileRefToFileSpec));
    if (!named) ThrowMissingInterface(IID_IFileRefToFileSpec);
    return named;
}

// Bit 0 of the label flags of a writable document stream, set while the thumbnail is read.
class TInUseMark {
public:
    // For a stream opened read only the mark keeps null and does nothing, at either end.
    TInUseMark(TStream* s, bool writable) : stream(writable ? s : nullptr) {
        if (stream) CBentoContainer::SetDocumentLabelFlag(stream, true);
    }
    ~TInUseMark() {
        if (!stream) return;
        // A destructor that throws while another exception is unwinding would end the program, so
        // a failure to clear the flag is dropped here.
        try {
            CBentoContainer::SetDocumentLabelFlag(stream, false);
        } catch (CException* e) {
            e->Release();
        }
    }
    TInUseMark(const TInUseMark&) = delete;
    TInUseMark& operator=(const TInUseMark&) = delete;

private:
    TStream* stream;
};

} // namespace

// Releases what RequestThumbnail acquired. Copying is deleted and the queues splice whole list
// nodes, so this happens once for each request.
CSPService::TThumbnailRequest::~TThumbnailRequest() {
    if (file) file->Release();
    if (destination) destination->Release();
}

void CSPService::MakeThumbnailSignals() {
    // Made with the first request: a program that asks for no thumbnail makes none.
    if (pause) return;
    for (CSignal** signal : {&readBusy, &renderBusy, &pause}) {
        *signal = new CSignal();
        (*signal)->Alert(); // none is pending at first
    }
    // A file use that began before the signals existed could only be counted; it is turned into a
    // pause here.
    if (fileUseCount > 0) pause->SetPending(true);
}

void CSPService::ReleaseThumbnailSignals() {
    for (CSignal** signal : {&readBusy, &renderBusy, &pause}) {
        if (*signal) (*signal)->Release();
        *signal = nullptr;
    }
}

// The lookup is limited to the translators of the program's own document class, so a file that
// some other translator could read does not count. Translator positions are 1-based.
bool CSPService::IsNativeDocument(const TFileSpec* file) {
    if (!file || !file->Valid()) return false;
    CTranslators* registry = CTranslators::List(false);
    if (!registry) return false;
    auto* candidates = new std::vector<int32_t>();
    for (int32_t i = 1; i <= registry->TranslatorCount(); ++i)
        if (registry->Header(i).classId == kCMivoDocuTranslatorClassTag) candidates->push_back(i);
    if (candidates->empty()) {
        // The list passes to the match parameters only further down, so this early return has to
        // delete it.
        delete candidates;
        return false;
    }
    TMatchParams params;
    params.flags = kMatchFileForKind;
    params.listMask = 0xFFFF;
    params.SetFile(*file);
    params.matchList = candidates; // the parameters own it
    try {
        return registry->Lookup(&params) > 0;
    } catch (CException* e) {
        e->Release(); // a file that cannot be matched is no document of ours
        return false;
    }
}

// Opens the file and looks at its first bytes, so a picture with a wrong or missing extension is
// recognised. It costs a file access on each call.
bool CSPService::IsPictureFile(const TFileSpec* file) {
    if (!file || !file->Valid()) return false;
    try {
        TFileSpec named = *file;
        TempRef<TStream> stream;
        stream.Attach(named.Open(kPermissionRead));
        return SPThumbnails::PictureKindOf(stream.Get()) != SPThumbnails::TPictureKind::kNone;
    } catch (CException* e) {
        e->Release(); // a file that cannot be read shows no picture
        return false;
    }
}

// The request is built in a list of one, so that it can be spliced into a queue without being
// copied; if it goes to neither queue, it is released on return. A null file is still queued or
// read, and its destination is told of a failure.
void CSPService::RequestThumbnail(IVLUnknown* file, bool readNow, IVLUnknown* destination) {
    MakeThumbnailSignals();
    TThumbnailQueue made(1);
    TThumbnailRequest& request = made.front();
    if (file)
        request.file = static_cast<IFileReference*>(file->AcquireInterface(IID_IFileReference));
    if (destination) {
        destination->AddRef();
        request.destination = destination;
    }
    if (!readNow) {
        readQueue.splice(readQueue.end(), made);
        StartThread(false);
        return;
    }
    // Reads on the caller's own thread, without waiting for a pause. True means the destination
    // has heard that its thumbnail is pending and the request must now be rendered.
    if (ReadStoredThumbnail(request)) {
        renderQueue.splice(renderQueue.end(), made);
        StartThread(true);
    }
}

void CSPService::StartThread(bool render) {
    CGenericThread*& thread = render ? renderThread : readThread;
    // A running thread works until its queue is empty, so it picks up the request that the caller
    // has just appended.
    if (thread) return;
    if (!RunningThread()) {
        // Without a loom there is no thread to hand the work to: it is done now.
        if (render)
            RunRenderQueue();
        else
            RunReadQueue();
        return;
    }
    // This reference is given back in the thread's destroy call, so the service outlives the
    // thread even if everyone else lets go of it. When no thread was made, it is taken back below.
    AddRef(); // the thread holds the service until it is destroyed
    thread = NewGenericThread(render ? &RenderThreadMain : &ReadThreadMain,
                              reinterpret_cast<uintptr_t>(this), gLoom, kThumbnailPriority, 0);
    if (!thread) {
        Release();
        ThrowMemoryException();
    }
    // From here the slot holds a plain pointer without a reference; the thread's main function
    // clears it when the thread ends.
    thread->Release(); // the loom holds the thread while it lives
}

// Called once to do the work and once with kGenericThreadDestroy when the thread goes. The
// service's reference is released only in the second call, because the first still uses the
// service.
int32_t CSPService::ReadThreadMain(int call, CGenericThread* thread) {
    auto* service = reinterpret_cast<CSPService*>(thread->Param());
    if (!service) return 0;
    if (call == kGenericThreadDestroy) {
        if (service->readThread == thread) service->readThread = nullptr;
        service->Release();
        return 0;
    }
    // Clears the slot however the run ends, by an empty queue or by an exception, so that the next
    // request starts a new thread. The comparison matters: when the old thread is destroyed later,
    // the slot may already hold its successor.
    struct TEnd {
        CSPService* service;
        CGenericThread* thread;
        ~TEnd() {
            if (service->readThread == thread) service->readThread = nullptr;
        }
    } end{service, thread};
    service->RunReadQueue();
    return 0;
}

// Works as ReadThreadMain does, with the render queue and its slot.
int32_t CSPService::RenderThreadMain(int call, CGenericThread* thread) {
    auto* service = reinterpret_cast<CSPService*>(thread->Param());
    if (!service) return 0;
    if (call == kGenericThreadDestroy) {
        if (service->renderThread == thread) service->renderThread = nullptr;
        service->Release();
        return 0;
    }
    struct TEnd {
        CSPService* service;
        CGenericThread* thread;
        ~TEnd() {
            if (service->renderThread == thread) service->renderThread = nullptr;
        }
    } end{service, thread};
    service->RunRenderQueue();
    return 0;
}

void CSPService::WaitWhilePaused() {
    WaitFor(pause);
}

void CSPService::RunReadQueue() {
    while (!readQueue.empty()) {
        WaitWhilePaused();
        // StopThumbnails may have emptied the queue while this thread waited, so it is tested
        // again before the first request is taken.
        if (readQueue.empty()) break;
        // The request leaves the queue while it is read, so that nothing else touches it.
        TThumbnailQueue working;
        // Splicing moves the list node itself, so the address kept in currentRead stays valid
        // until the node leaves this function's hands.
        working.splice(working.begin(), readQueue, readQueue.begin());
        currentRead = &working.front();
        readBusy->SetPending(true);
        bool render = false;
        try {
            render = ReadStoredThumbnail(working.front());
        } catch (...) {
            // Without this, an exception such as a kill would leave readBusy pending, and a
            // BeginFileUse on the same file would wait for ever. currentRead is cleared first, so
            // that a woken waiter finds no match.
            currentRead = nullptr;
            readBusy->Alert();
            throw;
        }
        currentRead = nullptr;
        readBusy->Alert();
        YieldIfDue();
        if (render) {
            // The request takes its references along to the render queue. One that needs no
            // rendering is released with `working` at the end of this round.
            renderQueue.splice(renderQueue.end(), working);
            StartThread(true);
        }
    }
}

// Takes requests as RunReadQueue does, but the request stays current until its destination has
// been told, not only until the bitmap is made.
void CSPService::RunRenderQueue() {
    while (!renderQueue.empty()) {
        WaitWhilePaused();
        if (renderQueue.empty()) break;
        TThumbnailQueue working;
        working.splice(working.begin(), renderQueue, renderQueue.begin());
        TThumbnailRequest& request = working.front();
        currentRender = &request;
        renderBusy->SetPending(true);
        TempRef<IBitmap> bitmap;
        TempRef<CException> error;
        try {
            bitmap.Attach(RenderThumbnail(request.file));
        } catch (CException* e) {
            error.Attach(Caught(e));
        } catch (...) {
            currentRender = nullptr;
            renderBusy->Alert();
            throw;
        }
        try {
            YieldIfDue();
            // RenderThumbnail answers null when the file reference gives no file spec; that too is
            // reported as failed, with a null error.
            if (bitmap)
                Deliver(request.destination, TDeliveryKind::kReady, bitmap.Get(), nullptr);
            else
                Deliver(request.destination, TDeliveryKind::kFailed, nullptr, error.Get());
        } catch (...) {
            currentRender = nullptr;
            renderBusy->Alert();
            throw;
        }
        currentRender = nullptr;
        renderBusy->Alert();
    }
}

// Tells the destination exactly one of ready, pending or failed, and answers true only after
// pending. Failures other than a kill do not leave this method: they become the error that the
// destination gets.
bool CSPService::ReadStoredThumbnail(TThumbnailRequest& request) {
    bool render = false;
    bool native = false;
    TempRef<IBitmap> bitmap;
    TempRef<CException> error;
    try {
        TempRef<IFileRefToFileSpec> named(NamingOf(request.file));
        TFileSpec spec;
        if (named->FileSpec(&spec)) {
            YieldIfDue();
            if (IsPictureFile(&spec)) {
                render = true; // a picture is scaled down by the render queue
            } else if (IsNativeDocument(&spec)) {
                native = true;
                bool writable = true;
                TempRef<TStream> stream;
                try {
                    stream.Attach(spec.Open(kPermissionReadWriteShared));
                } catch (CException* e) {
                    // Running out of memory says nothing about permissions, so it is not answered
                    // by a second opening; it goes to the outer handler and is reported as a
                    // failure.
                    if (Caught(e)->IsA(kCMemoryExceptionClassTag)) throw;
                    e->Release(); // read only, without the in-use mark
                    writable = false;
                    stream.Attach(spec.Open(kPermissionRead));
                }
                // The flags are read once, before the in-use mark is set, so the tests below do
                // not trip over our own mark. With 0x04 the stored thumbnail is read; 0x05 fails
                // as in use; 0x02 fails as being read; 0 leads to rendering. With 0x0C the stored
                // thumbnail is tried first, and only if there is none does the request fail as
                // building.
                const uint8_t flags = CBentoContainer::LabelFlags(stream.Get());
                if (flags & kLabelInUse) ThrowError(kStatusThumbnailFileInUse);
                if (flags & kLabelStored) {
                    // Lasts just for the reading. It is set only when the stream can be written
                    // and has its label at the start.
                    TInUseMark mark(stream.Get(),
                                    writable && CBentoContainer::HasLabelAtStart(stream.Get()));
                    bitmap.Attach(SPThumbnails::ReadStoredThumbnail(stream.Get(), nullptr));
                }
                if (!bitmap) {
                    if (flags & kLabelReading) ThrowError(kStatusThumbnailFileReading);
                    if (flags & kLabelBuilding) ThrowError(kStatusThumbnailBuilding);
                    render = true;
                }
            }
        }
    } catch (CException* e) {
        error.Attach(Caught(e));
        render = false;
    }
    (void)native;
    if (bitmap)
        Deliver(request.destination, TDeliveryKind::kReady, bitmap.Get(), nullptr);
    else if (render)
        Deliver(request.destination, TDeliveryKind::kPending, nullptr, nullptr);
    else
        Deliver(request.destination, TDeliveryKind::kFailed, nullptr, error.Get());
    return render && !bitmap;
}

// Needs an open document with a window, since a document is drawn from the screen and never opened
// for this. Null means that the reference gives no file spec; other obstacles throw.
IBitmap* CSPService::RenderThumbnail(IFileReference* file) {
    TempRef<IFileRefToFileSpec> named(NamingOf(file));
    TFileSpec spec;
    if (!named->FileSpec(&spec)) return nullptr;
    if (IsPictureFile(&spec)) {
        TempRef<TStream> stream;
        stream.Attach(spec.Open(kPermissionRead));
        return SPThumbnails::PictureThumbnail(stream.Get());
    }
    // A document that keeps no thumbnail is drawn from a window that shows it.
    CActor* open = gApplication ? gApplication->FindDocument(spec.FilePath(), 0) : nullptr;
    if (!CObject::IsA(open, kCMivoDocumentClassTag)) ThrowError(kStatusThumbnailNoSource);
    auto* document = static_cast<CMivoDocument*>(open);
    // The added reference keeps the document alive while its views draw.
    document->AddRef();
    TempRef<CMivoDocument> hold;
    hold.Attach(document);
    // Tested separately so that a document without a window reports a missing source, while a
    // drawing that yields nothing reports that the thumbnail was not made.
    if (!SPThumbnails::WindowShowing(document)) ThrowError(kStatusThumbnailNoSource);
    TempRef<TStream> jpeg;
    jpeg.Attach(SPThumbnails::RenderDocumentThumbnail(document, nullptr));
    if (!jpeg) ThrowError(kStatusThumbnailNotMade);
    return SPThumbnails::BitmapOfStream(jpeg.Get(), false);
}

// A reference that is not in the available state counts as no match, so BeginFileUse does not wait
// for it.
bool CSPService::RequestIsOnFile(const TThumbnailRequest* request, const TFileSpec& file) const {
    if (!request || !request->file) return false;
    if (request->file->ResolutionState() != kFileRefStateAvailable) return false;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(request->file->AcquireInterface(IID_IFileRefToFileSpec)));
    TFileSpec spec;
    return named && named->FileSpec(&spec) && spec == file;
}

void CSPService::BeginFileUse(const TFileSpec* file, int16_t) {
    // Uses nest: after two begins, one end leaves the count at 1 and the queues paused. The pause
    // is set before the waiting below, so a queue that finishes its request stops instead of
    // taking the next.
    if (++fileUseCount <= 1) {
        fileUseCount = 1;
        if (pause) pause->SetPending(true);
    }
    CThread* me = RunningThread();
    if (!file || !me) return;
    // A queue's own thread is not made to wait for itself.
    if ((readThread && me == readThread) || (renderThread && me == renderThread)) return;
    // After each wait both queues are looked at anew, because either may have changed its request
    // meanwhile. The loop ends when neither is working on this file; work on other files is not
    // waited for.
    for (;;) {
        if (readBusy && readBusy->Pending() && RequestIsOnFile(currentRead, *file)) {
            me->Wait(readBusy, kWaitUninterruptible);
            continue;
        }
        if (renderBusy && renderBusy->Pending() && RequestIsOnFile(currentRender, *file)) {
            me->Wait(renderBusy, kWaitUninterruptible);
            continue;
        }
        break;
    }
}

// Only the last end lets the queues go on. A surplus end leaves the count at 0 instead of going
// negative.
void CSPService::EndFileUse(int16_t) {
    if (--fileUseCount < 1) {
        fileUseCount = 0;
        if (pause) pause->Alert();
    }
}

// The queues are emptied first, so a thread released from a pause finds nothing and ends. Without
// a loom thread that is all there is to do.
void CSPService::StopThumbnails() {
    readQueue.clear();
    renderQueue.clear();
    CThread* me = RunningThread();
    // The order matters: the last read may still pass a request on and start the render thread.
    // The slot is read at the start of each round, so that thread is found and waited for as well.
    for (CGenericThread** slot : {&readThread, &renderThread}) {
        CGenericThread* thread = *slot;
        if (!thread || !me || thread == me) continue;
        // The slot holds no reference and is cleared as the thread ends, so the thread needs one
        // of its own while it is waited for.
        thread->AddRef();
        // A paused queue is let go for its last check.
        if (pause && pause->Pending()) pause->Alert();
        while (thread->Pending())
            me->Wait(thread, kWaitUninterruptible);
        thread->Release();
    }
    // File uses may still be open, so the pause lifted above is put back for requests that come
    // later.
    if (fileUseCount > 0 && pause) pause->SetPending(true);
}
