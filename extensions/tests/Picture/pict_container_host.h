// A small container host for the picture's tests: a component that takes tenants, lets them
// go, answers a fixed extent for its containers, logs each step beside the steps the picture
// logs, and may show its containers in views of its own (found by the view lookup through the
// view calls the fixture sets).
#pragma once

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/host_messages.h"
#include "core/kernel/object_snapshot_iterator.h"
#include "core/kernel/class_list.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pict_test {

// A view of a host, in a window; it keeps the shape it was asked to bring into sight.
class CPictHostView : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgScrollIntoView, &ScrollIntoView);
    }
    TClass* Class() const override { return &sClass; }
    explicit CPictHostView(CObject* window_) : CActor(nullptr), window(window_) {}
    // It scrolls its host's containers itself.
    bool HasFeature(uint32_t feature) override {
        return feature == kFeatureScroller || CActor::HasFeature(feature);
    }
    static uintptr_t ScrollIntoView(CObject* self, TMessage* message) {
        auto* view = static_cast<CPictHostView*>(self);
        TempRef<TValue> polygon(message->LookupElement(kElemScrollPolygon));
        if (polygon) {
            const auto* shape = reinterpret_cast<const TPolygon*>(polygon->payload);
            view->scrolled.assign(shape->points, shape->points + shape->count);
        }
        return 0;
    }
    CObject* window;
    std::vector<TPoint> scrolled;
};
inline TClass CPictHostView::sClass(ClassId(0xF3732), kCActorClassTag, 0,
                                    &CPictHostView::RegisterClass);

// View calls for host views: each view's window, one window list front first.
inline std::vector<CObject*>* gPictHostWindows = nullptr;
inline TViewCalls PictHostViewCalls() {
    TViewCalls calls;
    calls.windowOf = [](CObject* view) { return static_cast<CPictHostView*>(view)->window; };
    calls.inSwitchedOffPane = [](CObject*) { return false; };
    calls.superView = [](CObject*) -> CObject* { return nullptr; };
    calls.isWindow = [](CObject* object) {
        return gPictHostWindows && std::find(gPictHostWindows->begin(), gPictHostWindows->end(),
                                             object) != gPictHostWindows->end();
    };
    calls.frontDocumentWindow = []() -> CObject* {
        return gPictHostWindows && !gPictHostWindows->empty() ? gPictHostWindows->front() : nullptr;
    };
    calls.nextDocumentWindow = [](CObject* window) -> CObject* {
        if (!gPictHostWindows) return nullptr;
        auto it = std::find(gPictHostWindows->begin(), gPictHostWindows->end(), window);
        return it == gPictHostWindows->end() || it + 1 == gPictHostWindows->end() ? nullptr
                                                                                  : *(it + 1);
    };
    return calls;
}

class CPictTestHost : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CPictTestHost), nullptr);
        EnterHandlers(&sClass);
    }
    // The host's handlers, for its kind and for the kinds that pose as others.
    static void EnterHandlers(TClass* cls) {
        host_messages::EnterHandler(cls, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(cls, kMsgDeInstallTenant, &DeInstallTenant);
        host_messages::EnterHandler(cls, kMsgGetExtend, &GetExtend);
        host_messages::EnterHandler(cls, kMsgTenantBounds, &TakeBounds);
        host_messages::EnterHandler(cls, kMsgChanged, &Changed);
    }
    TClass* Class() const override { return &sClass; }
    explicit CPictTestHost(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    TIterator* GetViewsIterator(const TValue*, uint32_t kind) override {
        return kind == kViewsIteratorTag ? new TObjectSnapshotIterator(views) : nullptr;
    }
    // Points keep their places between the host and its tenants.
    void TransformForContainer(const TValue*, TPoint*, int, bool) override {}
    bool TransformForTenant(const TValue*, TPoint*, int, bool, TToken*) override { return true; }

    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CPictTestHost*>(self);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!out) return uintptr_t(kStatusFailure);
        out->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                 kTenantPart | ++host->tenants);
        host->Log("install");
        return 0;
    }
    static uintptr_t DeInstallTenant(CObject* self, TMessage*) {
        static_cast<CPictTestHost*>(self)->Log("de-install");
        return 0;
    }
    static uintptr_t GetExtend(CObject* self, TMessage* message) {
        auto* host = static_cast<CPictTestHost*>(self);
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        TempRef<TValue> flag(message->LookupElement(kElemContExtentFlag));
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = host->extent;
        if (flag) *reinterpret_cast<bool*>(flag->payload) = true;
        return 0;
    }
    // The run-around distances of the host (horizontal lengths, then vertical ones), and the
    // fill style of each tenant's frame (by its tenant part; a draw-style index).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) override {
        if (tag == kFillPropSelf && part) {
            if (out) out->Set(kTypeFillIndex, uintptr_t(uint16_t(FillOf(uint32_t(part->payload)))));
            return 0;
        }
        for (size_t k = 0; k < std::size(kAreaTags); ++k) {
            if (tag != kAreaTags[k]) continue;
            if (out) out->Set(k % 2 ? kTypeVLength : kTypeHLength, uintptr_t(uint32_t(area[k])));
            return 0;
        }
        return CMivoComponent::GetProperty(tag, out, part, flag);
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* part) override {
        if (tag != kFillPropSelf || !part || !value)
            return CMivoComponent::SetProperty(tag, value, part);
        fills[uint32_t(part->payload)] = int16_t(value->payload);
        return 0x0003C028;
    }
    int16_t FillOf(uint32_t tenantPart) const {
        const auto it = fills.find(tenantPart);
        return it == fills.end() ? defaultFill : it->second;
    }
    // A tenant asks for new bounds: they are kept, and the extent follows their size; the
    // first run-around distance that comes with them is kept too.
    static uintptr_t TakeBounds(CObject* self, TMessage* message) {
        auto* host = static_cast<CPictTestHost*>(self);
        TempRef<TValue> bounds(message->LookupElement(kElemTenantBounds));
        if (!bounds) return uintptr_t(kStatusFailure);
        TempRef<TValue> distance(message->LookupElement(kAreaTags[0]));
        if (distance) host->area[0] = Fixed(uint32_t(distance->payload));
        host->bounds = *reinterpret_cast<const TRect*>(bounds->payload);
        // An outline comes as one contour: its count, its point count, then the points.
        TempRef<TValue> outline(message->LookupElement(kElemTenantOutline));
        host->outline.clear();
        if (outline) {
            const auto* words = reinterpret_cast<const uint32_t*>(outline->payload);
            host->outline.assign(words, words + 2 + 2 * size_t(words[1]));
        }
        host->Log("bounds");
        return 0;
    }
    // A tenant tells of a change: what changed is kept.
    static uintptr_t Changed(CObject* self, TMessage* message) {
        TempRef<TValue> what(message->LookupElement(kElemDirectObject));
        static_cast<CPictTestHost*>(self)->notices.push_back(what ? what->GetTag() : 0);
        return 0;
    }
    void Log(const std::string& step) {
        if (log) log->push_back(step);
    }

    static constexpr uint32_t kTenantPart = 0xC0000000;
    static constexpr int32_t kStatusFailure = static_cast<int32_t>(0x8003B018);
    static constexpr uint32_t kMsgTenantBounds = 0x01451954;
    static constexpr uint32_t kElemTenantBounds = 0x01451867;
    static constexpr uint32_t kElemTenantOutline = 0x01451B67;
    static constexpr uint32_t kAreaTags[] = {0x014E81CA, 0x014E818A, 0x014E81DA, 0x014E819A};
    static constexpr uint32_t kTypeHLength = 0x01493800;
    static constexpr uint32_t kTypeVLength = 0x01494000;
    static constexpr uint32_t kFillPropSelf = 0x0145E01A;
    static constexpr uint32_t kTypeFillIndex = 0x0147C080;
    Fixed area[4] = {0x10000 * 3, 0x10000 * 4, 0x10000 * 5, 0x10000 * 6};
    TRect bounds;
    uint32_t tenants = 0;
    TPoint extent{0x10000 * 30, 0x10000 * 40};
    std::vector<std::string>* log = nullptr; // shared with the picture under test
    std::vector<CObject*> views;             // not counted
    std::map<uint32_t, int16_t> fills;       // by tenant part
    int16_t defaultFill = 0;                 // of a tenant without its own
    std::vector<uint32_t> notices;           // the change notices tenants sent
    std::vector<uint32_t> outline;           // the outline that came with the last bounds
};
inline TClass CPictTestHost::sClass(ClassId(0xF3731), kCMivoComponentClassTag, 1,
                                    &CPictTestHost::RegisterClass);

// A host that the picture takes for a drawing: it may take the outline of a clip path. Its
// kind only answers to the drawing's tag: it is kept out of the class list, which would take
// the fields of a drawing for its own.
class CPictDrawingHost : public CPictTestHost {
public:
    static TClass sClass;
    static void RegisterClass() { EnterHandlers(&sClass); }
    TClass* Class() const override { return &sClass; }
    using CPictTestHost::CPictTestHost;
};
inline TClass CPictDrawingHost::sClass(ClassId(0xF3733), 0x014E6842, 1,
                                       &CPictDrawingHost::RegisterClass);

// A host heading a cluster of its own in the container, with a token naming it; a drawing
// host when asked.
struct THostCluster {
    RClusterItem cluster;
    CPictTestHost* host = nullptr;
    TToken token;

    explicit THostCluster(IClusterStore* container, bool drawing = false) {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x686F7374, 1);
        host = drawing ? new CPictDrawingHost(placeholder) : new CPictTestHost(placeholder);
        cluster.SetClusterHead(host, &placeholder);
        host->Release(); // the cluster holds its head
        token = TToken(host, nullptr);
    }
    ~THostCluster() {
        token = TToken();
        cluster = RClusterItem();
    }
};

} // namespace pict_test
