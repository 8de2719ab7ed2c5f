/*
 * Turns a translate message into a PNG picture. RegisterClass ties the message to
 * TranslateHandler, which calls Translate; that finds the token's view, sizes an offscreen world
 * for it, lets the view draw through a focus on that world and writes the world to a file or
 * stream. The steps run in this order so that the target is touched last. Apart from a null
 * message, which returns a status, failures found along the way are thrown.
 */
#include "desktop/services/convert_to_png.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "graphics/writers/offscreen_writer.h"
#include "transfer/files/file_spec.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>

TClass CConvert2PNG::sClass(kCConvert2PNGClassTag, kCTranslatorClassTag, 0,
                            &CConvert2PNG::RegisterClass);

namespace {

constexpr uint32_t kTypeTranslatorRegistry = 0x0008B052;
// A PNG file of the picture.
constexpr uint32_t kPNGFileType = 0x504E4766; // 'PNGf'
constexpr char kPNGFileExtension[] = "png";
constexpr int16_t kPNGFilePermission = 51; // read and write, not shared
// The world's layout: four components of 8 bits with premultiplied alpha.
constexpr int32_t kWorldComponents = 4;
constexpr int32_t kWorldBitsPerComponent = 8;
constexpr int32_t kWorldAlphaPremultiplied = 8;
// The focus draws as for printing (no hilites, no screen-only marks), smoothed.
constexpr uint32_t kPictureFocusFlags = 0xB10;

uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    // Going through uint32_t keeps a negative status from being sign-extended where uintptr_t has
    // 64 bits: 0x80326018 stays that value instead of gaining leading F digits.
    return static_cast<uint32_t>(static_cast<CConvert2PNG*>(self)->Translate(message));
}

CObject* MakeConverter(uintptr_t registry) {
    // The registry arrives as a plain integer, as the single constructor parameter that
    // RegisterClass declares for this maker.
    return new CConvert2PNG(reinterpret_cast<CBaseTranslators*>(registry));
}

// The view the token shows itself through, with a reference; throws when it has none.
CView* AcquireViewOf(TToken* token) {
    TValue answer;
    const int32_t status = token->GetProperty(kCViewClassTag, &answer, 0, false);
    // A failing property request is passed on with its own status. An answer that is no single
    // value, or no view, gets kStatusNoViewToConvert below.
    if (status < 0) ThrowError(status);
    CObject* object = answer.IsSingleValue() ? answer.ObjectPayload() : nullptr;
    if (!object || !object->IsA(kCViewClassTag)) ThrowError(kStatusNoViewToConvert);
    // The IsA test above makes the cast valid. The reference is taken before answer goes out of
    // scope, so the view does not depend on it.
    object->AddRef();
    return static_cast<CView*>(object);
}

// Whole pixels for a length in points, at least one.
int32_t PixelsOf(Fixed length, double scale) {
    // Fixed holds 16 fraction bits, so 65536 is one point. A length of 100.25 points is 6569984
    // and gives 101 pixels at scale 1. The clamp keeps a very thin side at one pixel and the long
    // side within the limit after rounding up.
    const double pixels = std::ceil(static_cast<double>(length) / 65536.0 * scale);
    return static_cast<int32_t>(std::clamp(pixels, 1.0, double{kPNGPictureMaxSide}));
}

} // namespace

void CConvert2PNG::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CConvert2PNG), nullptr);
    // The maker must be registered first, because its number is what the parameter is attached to.
    const int32_t maker = RegisterMaker(sClass.tag, &MakeConverter);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TranslateHandler);
}

CConvert2PNG::CConvert2PNG(CBaseTranslators* owner) : CTranslator(owner) {}

int32_t CConvert2PNG::Translate(TMessage* message) {
    if (!message) return kStatusBadParameter;
    TempRef<TValue> given(message->LookupElement(kElemTranslateSourceToken));
    if (!given || !TToken::IsToken(given.Get())) ThrowError(kStatusMissing);
    TempRef<CView> view(AcquireViewOf(static_cast<TToken*>(given.Get())));
    const TPoint size = view->Size();
    // An empty view is refused before a world is asked for; PixelsOf would otherwise turn its
    // sides into one pixel.
    if (size.x <= 0 || size.y <= 0) ThrowError(kStatusNoViewToConvert);
    // One point to a pixel; a view too large for the picture is drawn smaller, as a whole.
    const double longest = static_cast<double>(std::max(size.x, size.y)) / 65536.0;
    // One factor serves both sides, which keeps the proportions. A view of 8192 by 2048 points
    // gets scale 0.5 and a picture of 4096 by 1024 pixels.
    const double scale = longest > kPNGPictureMaxSide ? kPNGPictureMaxSide / longest : 1.0;
    const int32_t width = PixelsOf(size.x, scale), height = PixelsOf(size.y, scale);

    TempRef<Sorvex::IOffscreenService> service;
    service.Attach(Sorvex::AcquireOffscreenService());
    if (!service) ThrowError(kStatusMissing);
    const TDirectColor clear(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
    TempRef<Sorvex::IOffscreenWorld> world;
    world.Attach(static_cast<Sorvex::IOffscreenWorld*>(service->AcquireWorld(
        width, height, kWorldComponents, kWorldBitsPerComponent, kWorldAlphaPremultiplied, &clear,
        0.0f, Sorvex::kIID_IOffscreenWorld)));
    if (!world) ThrowMissingInterface(Sorvex::kIID_IOffscreenWorld);
    {
        // The block ends the focus's life before the world is written below.
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(nullptr));
        if (!focus) ThrowError(kStatusMissing);
        focus->SetFlags(kPictureFocusFlags, true);
        focus->SetAntialiasing(true);
        // The pixel size alone would crop a large view, so the drawing is shrunk by the same
        // factor. Scale 0.5 becomes 32768 as a Fixed, and the matrix must be in place before
        // Display.
        if (scale != 1.0) {
            TSMatrix smaller;
            const auto s = static_cast<Fixed>(scale * 65536.0);
            smaller.Scale(s, s);
            focus->ConcatMatrix(smaller);
        }
        view->Display(focus.Get(), 0);
    }

    // The target is looked up after the drawing, so a view that fails to draw leaves no new file
    // behind. A file specification has precedence over a target object.
    TStream* stream = nullptr;
    TempRef<TValue> file(message->LookupElement(kElemTranslateTargetFile));
    if (file && file->Type() == kFileSpecValueType && file->payload) {
        auto* spec = reinterpret_cast<TFileSpec*>(file->payload);
        spec->SetFileType(TFileType(kPNGFileType, kPNGFileExtension), 0, nullptr);
        stream = spec->Create(true, kPNGFilePermission);
    } else {
        TempRef<TValue> target(message->LookupElement(kElemTranslateTargetObject));
        stream = target ? dynamic_cast<TStream*>(target->ObjectPayload()) : nullptr;
        // The stream from Create is already this method's to release; a stream from the message
        // gets a reference here, so that both ways owe exactly one Release. A target that is no
        // stream stays null and is refused.
        if (stream) stream->AddRef();
    }
    if (!stream) ThrowError(kStatusMissing);
    try {
        const TRecord options(0);
        const int32_t status = world->Write(stream, Sorvex::kPictureFormatPNG, options);
        // Thrown inside the try block so that a failed write takes the same path as an exception
        // and the stream is released once.
        if (status < 0) ThrowError(status);
        // Written out before the answer, so that a failing medium is not taken for a picture.
        stream->Flush();
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release();
    return 0;
}
