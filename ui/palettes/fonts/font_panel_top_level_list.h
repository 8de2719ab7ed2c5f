// The top level of the font panel's tree: a node for the fonts of the target document (while
// there is one) and a node for the installed fonts. It follows the target document and keeps,
// from one run of the program to the next, which of the two nodes the user has opened.
#pragma once

#include "core/kernel/object.h"
#include "core/services/list_provider.h"

#include <cstdint>

class CMivoDocument;
class TMessage;

namespace Sorvex {
class IMutableDictionary;
}

constexpr uint32_t kCFontPanelTopLevelListClassTag = 0x17F1842;
// What the list answers for the panel's item kind.
constexpr uint32_t kPropFontPanelItemKind = 0x10481A;
// The aspect of the document node that changes with the target document.
constexpr uint32_t kFontPanelDocumentAspect = 0x1048AA;
// The texts of the two nodes: the document's fonts (^0 the document's name), the installed.
constexpr int16_t kFontPanelTexts = 1280;
constexpr int32_t kFontPanelTextDocument = 1;
constexpr int32_t kFontPanelTextInstalled = 2;
// Where the open state is kept: Palettes / States / this node, with two booleans.
constexpr uint32_t kFontPanelStateTag = 0x145D7D7;

class CFontPanelTopLevelList : public CObject, public Sorvex::IHierachicalListProvider {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Reads the kept open state (the document node open, the installed one closed when none is
    // kept) and follows the target document.
    CFontPanelTopLevelList();
    ~CFontPanelTopLevelList() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The target document may have changed: its node comes or goes, or shows another document.
    int32_t TargetNotice(TMessage* message);
    void TargetChanged();

    // IListProvider: item 0 the document node while there is a target document, the last the
    // installed node. Every index outside throws 0x800CE018.
    IVLUnknown* AcquireInfo() override;
    int32_t Count() override { return hasDocument ? 2 : 1; }
    TValue* GetAt(int32_t index, TValue* out) override;
    int32_t Find(const TValue*, Sorvex::IListIndexSink*) override { return 0; }
    // The title (0x6A03A) of a node; other tags 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }
    // IHierachicalListProvider: 2 for an open node, 1 for a closed one.
    int32_t SubTreeState(int32_t index) override;
    // The document node: the families the document uses, each with its typefaces; the
    // installed node: the installed families, with a target document those it uses marked.
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override;
    // Keeps the node's state, in the settings too.
    void SetSubTreeExpanded(int32_t index, bool expanded) override;

    // The document whose window is in front, or null.
    static CMivoDocument* TargetDocument();

private:
    // Whether the index names the document node; throws 0x800CE018 outside the items.
    bool IsDocumentNode(int32_t index) const;

    Sorvex::TListObservers observers;
    bool hasDocument = false;
    bool documentExpanded = true;
    bool installedExpanded = false;
    Sorvex::IMutableDictionary* stateNode = nullptr; // counted, or null
};
