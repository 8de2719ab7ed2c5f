// A floating object's surroundings for the web export's tests: the component in its
// container (the head of a cluster that names the component by its address) and an exporter
// of that component's kind that writes a marker inline and says it can, in a translator
// registry of the test's own while the place lives.
#pragma once

#include "components/kernel/containers.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"
#include "extensions/tests/ZHQ/web_exporter_registry.h"

#include <vector>

namespace zhq_testing {

constexpr uint32_t kFloaterHostClass = ClassId(0xF3A95);
constexpr uint32_t kFloaterComponentClass = ClassId(0xF3A96);
constexpr uint32_t kInlineExporterClass = 0x7A0C0042;
constexpr uint32_t kKindInline = 0x7E5D842;
inline constexpr const char* kInlineMarker = "<p>inline</p>";
inline int sInlineAsked = 0;

// The component of a floating object: it gives the kind the inline exporter writes.
class CFloaterComponent : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropClassTags && !parameter) {
            out->AddToList(kTypeTag, uintptr_t(kKindInline), true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
};
inline TClass CFloaterComponent::sClass(kFloaterComponentClass, kCObjectClassTag, 0,
                                        &CFloaterComponent::RegisterClass);

// The head of the cluster that holds the object's container: it names the component. Like the
// components' own handler it takes the address only through a pointer to it.
class CFloaterHost : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgContentsToToken, &Token); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Token(CObject* self, TMessage* message) {
        TempRef<TValue> address(message->LookupElement(kElemContTarget));
        if (!address || !TAddress::TargetOf(address.Get()))
            return static_cast<uintptr_t>(kStatusBadParameter);
        TToken token(static_cast<CFloaterHost*>(self)->component, nullptr);
        message->SetElement(kElemContentsToken, &token, true);
        return 0;
    }
    CObject* component = nullptr;
};
inline TClass CFloaterHost::sClass(kFloaterHostClass, kCObjectClassTag, 0,
                                   &CFloaterHost::RegisterClass);

// An exporter that writes a marker inline and says it can.
class CInlineExporter : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMessageMethod(&sClass, kMsgTranslate, &Translate);
        RegisterMessageMethod(&sClass, kMsgZHQCanWriteHTML, &CanWrite);
        RegisterMessageMethod(&sClass, kMsgZHQAlignment, &Align);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CInlineExporter; }
    static uintptr_t Translate(CObject*, TMessage* message) {
        TempRef<TValue> stream(message->LookupElement(kElemTranslateTargetObject));
        if (stream && stream->payload)
            CHTMLTranslator::WriteText(reinterpret_cast<TStream*>(stream->payload), kInlineMarker,
                                       false);
        return 0;
    }
    static uintptr_t CanWrite(CObject*, TMessage* message) {
        ++sInlineAsked;
        TValue yes(kTypeBoolean, 1u);
        message->SetElement(kElemZHQCanWriteHTML, &yes, true);
        return 0;
    }
    static uintptr_t Align(CObject*, TMessage* message) {
        TValue centre(kTypeInt32, 2u);
        message->SetElement(kElemZHQAlignHorizontal, &centre, true);
        return 0;
    }
};
inline TClass CInlineExporter::sClass(kInlineExporterClass, kCTranslatorClassTag, 0,
                                      &CInlineExporter::RegisterClass);

struct TFloatingObjectPlace {
    TFloatingObjectPlace() : exporter(kInlineExporterClass, kKindInline, u"Inline") {
        component.Attach(new CFloaterComponent);
        store = new CMemoryClusterStore;
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, 0x666C6F74, 1);
        auto* host = new CFloaterHost;
        host->component = component.Get();
        cluster.SetClusterHead(host, &placeholder);
        host->Release();
        container = TAddress(cluster, 0);
    }
    ~TFloatingObjectPlace() {
        container = TAddress();
        cluster = RClusterItem();
        store->Release();
    }
    TFloatingObjectPlace(const TFloatingObjectPlace&) = delete;
    TFloatingObjectPlace& operator=(const TFloatingObjectPlace&) = delete;

    TWebExporterRegistry exporter;
    TempRef<CFloaterComponent> component;
    CMemoryClusterStore* store = nullptr;
    RClusterItem cluster;
    TAddress container;
};

} // namespace zhq_testing
