// CINDEXComponent: the one component of a document that gathers the index lists of its texts.
// Made on demand by the document (CMivoDocument::INDEXComponent) and stored with it, it is the
// document's responsible object for its index: it names and counts the components that hold
// index lists, passes requests addressed to an entry or synonym (an index token) to that
// entry's list, adds, deletes and shows synonyms and marks, opens the document's index window
// (its only window) and generates the index.
#pragma once

#include "components/kernel/mivo_component.h"
#include "storage/documents/index_list.h"
#include "storage/documents/mivo_document.h"

#include <vector>

// The class of a synonym, for element creation.
constexpr uint32_t kClassINDEXSynonym = 0x148403A;
// Removes the index mark of an entry (the entry number, an index value, as its direct object):
// the message the index component sends to the owner of an index list.
constexpr uint32_t kMsgRemoveIndexMark = 0x1484024;
// Shows the index mark of an index token in its text.
constexpr uint32_t kMsgShowIndexMark = 0x1485020;
// The index component's errors: a request it never answers, and generating without it.
constexpr int32_t kStatusINDEXComponentRefuses = static_cast<int32_t>(0x81485028);
constexpr int32_t kStatusNoINDEXComponent = static_cast<int32_t>(0x81485018);
// The string list of the index texts and its entry that names the component.
constexpr int16_t kStrListIndexTexts = 3032;
constexpr int32_t kStrIndexComponentName = 9;

// The document's index window, which belongs to the user-interface area; it installs these at
// start-up. Without them the component opens no window.
struct TINDEXWindowCalls {
    // The document's index window (a hidden one too), or null.
    CObject* (*find)(CMivoDocument* document) = nullptr;
    // A new index window of the document, shown; no reference for the caller.
    CObject* (*make)(CMivoDocument* document) = nullptr;
    // Brings the window to the front.
    void (*select)(CObject* window) = nullptr;
    // The window lists the entries anew; with an address it selects that row (and begins
    // editing its first text with `edit`).
    void (*show)(CObject* window, const TINDEXAddress* address, bool edit) = nullptr;
};
// Installs the calls; answers those they replace (tests put them back).
TINDEXWindowCalls SetINDEXWindowCalls(const TINDEXWindowCalls& calls);

class CINDEXComponent final : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CINDEXComponent(const CObject* owner, int32_t index);
    CINDEXComponent(const RItem& item, TClassInstanceSize size);
    // The component answers its name itself (the index texts' string); it stores none, so
    // that it never takes a name a user's component may want.
    CStr* CreateDefaultName() override { return nullptr; }
    // Registers the component as the document's responsible cluster for its index.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;

    // With an index address as parameter a request goes to the addressed index list; else
    // the component's name, the components with index lists, their display state and the
    // page scopes of the generation.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The component-list positions of the components that hold a non-empty index list, in
    // the order of their names.
    std::vector<int32_t> IndexedComponents();
    // The index list of the address a token names, or null (with the address filled in).
    CINDEXList* AddressedList(const TValue* target, TINDEXAddress* address);
    // The document's index window, made when there is none (kind 0 uses an existing one, a
    // hidden one too); no reference for the caller. Throws kStatusMissing without windows.
    CObject* MakeWindow(int16_t kind);
    // A synonym for the addressed entry, with the entry's header as its first text; an entry
    // without synonyms gets two (its old text and the new one). Answers the new synonym.
    TINDEXAddress AddSynonym(const TINDEXAddress& address);
    // Deletes the addressed synonym, or the entry with its mark; a list left empty leaves its
    // component. The document's undo history is discarded.
    void DeleteAddressed(const TINDEXAddress& address);
    // Generates the index into the message's page scopes (or the document's).
    void GenerateIndex(TMessage* message);

private:
    static CObject* Make(uintptr_t owner);
    static CObject* Stored(const RItem& item, TClassInstanceSize size);
};
