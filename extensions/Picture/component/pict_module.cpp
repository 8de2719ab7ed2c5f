#include "extensions/Picture/component/pict_module.h"

#include "extensions/Picture/component/pict_info_window.h"
#include "extensions/Picture/component/pict_size_dialog.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Picture/component/pict_rep_requests.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/storage_item.h"
#include "core/numeric/byte_order.h"
#include "core/resources/resource_dict.h"
#include "extensions/Picture/component/pict_doc_behavior.h"
#include "extensions/Picture/module_entry.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "graphics/values/point_to_pixel.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kDefaultSettings[kPictSettingCount] = {
    0x00020000, // upper representation limit factor, 2.0
    50,         // lower representation limit in pixels
    307200,     // largest single-strip TIFF pixel data drawn from its file
    600,        5,         0x00100000,
    32768, // byte budget of one band of the bitmap conversion
    0x0000C000, 0x00030000};

// The sizes per kind: entries 2^1 .. 2^12.
constexpr int kColorMapSizes = 12;
constexpr int kColorMapKinds = kPictColorMapSlots / kColorMapSizes;

constexpr Fixed kSixInches = IntToFixed(6);
constexpr int32_t kPointsPerInch = 72;

CObject* MakePictModule() {
    return new CPictModule;
}

// The quotient of a 16-bit pixel count and a 16.16 resolution is below six inches; a zero
// resolution skips the test.
bool BelowSixInches(int32_t pixels, Fixed resolution) {
    if (resolution == 0) return true;
    return FxDiv(IntToFixed(int16_t(pixels)), resolution) < kSixInches;
}

// size × resolution / 72 in 16.16, the 64-bit product rounded to nearest.
int32_t PixelsOf(Fixed size, Fixed resolution) {
    const int64_t product = int64_t(size) * int64_t(resolution);
    const int64_t divisor = int64_t(kPointsPerInch) << 16;
    const int64_t half = product < 0 ? -divisor / 2 : divisor / 2;
    return int32_t((product + half) / divisor);
}

} // namespace

TPoint PictDefaultResolution(int32_t widthPx, int32_t heightPx, int32_t aspect,
                             const TPoint& pointToPixel) {
    // The pixel counts are 16-bit, so a candidate below six inches is reached by k = 5462.
    for (int32_t k = 1;; ++k) {
        const Fixed x = FixMul(IntToFixed(k * kPointsPerInch), pointToPixel.x);
        const Fixed y = FxDiv(x, aspect);
        if ((BelowSixInches(widthPx, x) && BelowSixInches(heightPx, y)) || k >= 0x8000)
            return TPoint(x, y);
    }
}

TClass CPictModule::sClass(kCPictModuleClassTag, kCMivoModuleClassTag, 0,
                           &CPictModule::RegisterClass);
CPictModule* CPictModule::sPictModule = nullptr;

void CPictModule::RegisterClass() {
    // The module object is never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictModule), nullptr);
    if (gConstructorList) RegisterMaker(kPictModuleConstructorTag, &MakePictModule);
}

namespace {

// The application's hook for a document entering its list, as it was before the module.
CApplication::TDocumentOpened sDocumentOpenedBefore = nullptr;

// Every document the application takes gets the picture behaviour, after the hooks before.
void PictDocumentOpened(CActor* document) {
    if (sDocumentOpenedBefore) sDocumentOpenedBefore(document);
    if (CPictModule::sPictModule && !PictModuleEnded())
        CPictDocBehavior::AttachTo(dynamic_cast<CMivoDocument*>(document));
}

void WatchDocuments() {
    if (!gApplication) return;
    const CApplication::TDocumentOpened before =
        CApplication::SetDocumentOpened(&PictDocumentOpened);
    if (before != &PictDocumentOpened) sDocumentOpenedBefore = before;
    for (CActor* document : gApplication->DocumentList())
        CPictDocBehavior::AttachTo(dynamic_cast<CMivoDocument*>(document));
}

void StopWatchingDocuments() {
    // Only the module's own hook is taken back: one installed after it stays.
    const CApplication::TDocumentOpened now =
        CApplication::SetDocumentOpened(sDocumentOpenedBefore);
    if (now != &PictDocumentOpened)
        CApplication::SetDocumentOpened(now);
    else
        sDocumentOpenedBefore = nullptr;
    // The behaviours' code goes with the module: documents still open let them go.
    if (!gApplication) return;
    for (CActor* document : gApplication->DocumentList())
        CPictDocBehavior::DetachFrom(dynamic_cast<CMivoDocument*>(document));
}

} // namespace

CPictModule::CPictModule() : CMivoModule(1) {
    std::memcpy(settings, kDefaultSettings, sizeof settings);
    sPictModule = this;
}

CPictModule::~CPictModule() {
    // The creators end without the module: they no longer report to it.
    for (CPictureThread* thread : running) {
        thread->AddRef();
        thread->Forget();
        thread->Kill();
        thread->Release();
    }
    running.clear();
    while (pending) {
        TRepRequest* request = pending;
        pending = request->next;
        delete request;
    }
    for (CCPColorMap*& map : colorMaps)
        if (map) {
            map->Release();
            map = nullptr;
        }
    if (cachedReader) cachedReader->ReleaseAccess();
    cachedReader = nullptr;
    if (sPictModule == this) {
        StopWatchingDocuments();
        InstallPictInfoWindow(false);
        PictForgetFrameSelection();
        sPictModule = nullptr;
    }
}

void CPictModule::CacheReader(CPictReader* reader) {
    if (!reader) return;
    if (reader == cachedReader) {
        ++cachedUses;
        return;
    }
    CPictReader* previous = cachedReader;
    cachedReader = reader->AcquireAccess();
    cachedUses = 1;
    if (previous) previous->ReleaseAccess();
}

void CPictModule::UncacheReader(CPictReader* reader) {
    if (!reader || reader != cachedReader || --cachedUses > 0) return;
    cachedReader = nullptr;
    cachedUses = 0;
    reader->ReleaseAccess();
}

int32_t CPictModule::Initialize() {
    if (PictModuleEnded()) return 0;
    WatchDocuments();
    InstallPictInfoWindow(true);
    try {
        const RItem item = TResourceDict::Get(kPictSettingsKey);
        const std::vector<uint8_t> bytes = ItemBytes(item);
        const bool foreign = !item.IsEmpty() && !item.Record()->IsNativeOrder();
        LoadSettings(bytes.data(), int32_t(bytes.size()), foreign);
    } catch (CException* e) {
        // An unreadable resource leaves the defaults.
        e->Release();
    }
    return 0;
}

void CPictModule::LoadSettings(const uint8_t* bytes, int32_t size, bool foreign) {
    auto read = [&](int32_t index, int32_t* value) {
        if (bytes == nullptr || size < (index + 1) * 4) return false;
        int32_t v = 0;
        std::memcpy(&v, bytes + index * 4, 4);
        // The bytes lie in the item's order: low byte first, unless foreign.
        if constexpr (std::endian::native == std::endian::big) v = ChangeSex32(v);
        *value = foreign ? ChangeSex32(v) : v;
        return true;
    };
    int32_t count = 0;
    if (!read(0, &count)) return;
    if (count > kPictSettingCount) count = kPictSettingCount;
    for (int32_t i = 1; i <= count; ++i) {
        int32_t value = 0;
        if (!read(i, &value)) return;
        if (value != 0) settings[i - 1] = value;
    }
}

bool CPictModule::GetUpperScreenRepLimit(const TPoint* size, const TPoint* resolution,
                                         int16_t* width, int16_t* height) const {
    if (resolution->x == 0 || resolution->y == 0) return false;
    const int32_t factor = FixedRound(settings[0]);
    *width = int16_t(FixedRound(PixelsOf(size->x, resolution->x)) * factor);
    *height = int16_t(FixedRound(PixelsOf(size->y, resolution->y)) * factor);
    return true;
}

void CPictModule::AdaptLowerScreenRepLimit(int16_t* width, int16_t* height) const {
    const auto least = int16_t(settings[1]);
    if (*width < least) *width = least;
    if (*height < least) *height = least;
}

void CPictModule::DefaultResolution(int32_t width, int32_t height, int32_t aspect, TPoint* res) {
    *res = PictDefaultResolution(width, height, aspect, gPointToPixel);
}

CCPColorMap* CPictModule::GetColorMap(int kind, int entries) {
    if (kind < 0 || kind >= kColorMapKinds || entries < 2 ||
        !std::has_single_bit(unsigned(entries)))
        return nullptr;
    const int size = std::countr_zero(unsigned(entries));
    if (size > kColorMapSizes) return nullptr;
    CCPColorMap*& map = colorMaps[kind * kColorMapSizes + size - 1];
    if (map == nullptr) {
        map = new CCPColorMap(entries);
        map->SetUp(kind);
    }
    map->AddRef();
    return map;
}

void CPictModule::ResetMouseDownView(const TPoint* stop) {
    stopView = stop ? mouseDownView : nullptr;
    if (stop) stopPosition = *stop;
    mouseDownView = nullptr;
}

bool CPictModule::MoveToolStopPosition(const CPictView* view, TPoint* out) const {
    if (!view || view != stopView) return false;
    if (out) *out = stopPosition;
    return true;
}

void CPictModule::ForgetMoveToolView(const CPictView* view) {
    if (mouseDownView == view) mouseDownView = nullptr;
    if (stopView == view) stopView = nullptr;
}
