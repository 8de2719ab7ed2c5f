// TSingleWindowContentWrapper: stands between a window and the content it holds (a component's
// open-content proxy). It keeps the content and its document alive, builds the window title
// from the document's name, the content's window number and the content's own title, and
// passes every other content operation to the content.
#pragma once

#include "core/kernel/object.h"
#include "ui/component_views/window_content.h"

#include <cstdint>

class CDocument;

class TSingleWindowContentWrapper final : public ISorvexWindowContent,
                                          public ISorvexWindowContentHolder,
                                          public IVLProperty,
                                          public ISorvexFlattenState {
public:
    // Takes references on both; a null content (or one without the content interface) throws
    // 0x80041018.
    TSingleWindowContentWrapper(CDocument* document, IVLUnknown* content);
    TSingleWindowContentWrapper(const TSingleWindowContentWrapper&) = delete;
    TSingleWindowContentWrapper& operator=(const TSingleWindowContentWrapper&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // "^0: ^2" (text 11 of string list 3000), or with a window number "^0: ^2 (^1)" (text 12).
    void GetTitle(CStr* out) override;
    ISorvexWindowContent* Clone() override;
    CView* CreateContentView() override { return content->CreateContentView(); }
    void SetWindowSite(IVLUnknown* site) override { content->SetWindowSite(site); }
    IVLUnknown* AcquireWindowSite(const TGUID& iid) override {
        return content->AcquireWindowSite(iid);
    }
    void GetContentToken(TToken* token) override { content->GetContentToken(token); }
    bool GetContentAddress(TAddress* address) override {
        return content->GetContentAddress(address);
    }
    int32_t MakeDefaultSelection(TMessage* message) override {
        return content->MakeDefaultSelection(message);
    }

    // ISorvexWindowContentHolder: the content itself.
    IVLUnknown* AcquireActiveContent(const TGUID& iid) override {
        return content->AcquireInterface(iid);
    }
    IVLUnknown* NewContentIterator(const TGUID& iid) override;
    // IVLProperty, answered only when the content has properties.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        return properties ? properties->GetProperty(tag, out, parameter, flag)
                          : kStatusPropertyRefused;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        return properties ? properties->SetProperty(tag, value, parameter) : kStatusPropertyRefused;
    }
    // ISorvexFlattenState, answered only when the content keeps a state.
    void StoreState(Sorvex::ITaggedAccess* block) override {
        if (state) state->StoreState(block);
    }
    void RestoreState(Sorvex::ITaggedAccess* block) override {
        if (state) state->RestoreState(block);
    }

    // The open-content proxy behind the content, or null.
    IVLOpenContentProxy* Proxy() const { return proxy; }

private:
    ~TSingleWindowContentWrapper();

    int32_t refCount = 1;
    CDocument* document;                  // counted, may be null
    ISorvexWindowContent* content;        // counted
    IVLOpenContentProxy* proxy;           // counted, or null: a content without window numbers
    IVLProperty* properties = nullptr;    // counted, or null
    ISorvexFlattenState* state = nullptr; // counted, or null
};
