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

// The document's index window: its template, which is also the window's identifier. The
// user-interface area installs the window opener of the template (the owner it is given is the
// index component); without it the component opens no window.
constexpr uint32_t kIndexWindowTemplate = 0x1485027;
// The index window hears the component's changes as this message with a token of the component
// as its direct object: it lists the entries anew and, when the token's part code is an index
// address, selects that row; with kElemIndexBeginEdit set it also begins editing the row's text.
constexpr uint32_t kMsgIndexWindowShow = 0x66044;
constexpr uint32_t kElemIndexBeginEdit = 0x1485057;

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
    // The document's index window: with kind 0 the one it has, else (or without one) a new one
    // (the content is not used: the window lists the entries itself); no reference for the
    // caller. Throws kStatusMissing without a window opener.
    CObject* MakeWindow(int16_t kind, IVLUnknown* content) override;
    // The document's index window on the screen, or null.
    CObject* IndexWindow();
    // A synonym for the addressed entry, with the entry's header as its first text; an entry
    // without synonyms gets two (its old text and the new one). Answers the new synonym.
    TINDEXAddress AddSynonym(const TINDEXAddress& address);
    // Deletes the addressed synonym, or the entry with its mark; a list left empty leaves its
    // component. The document's undo history is discarded.
    void DeleteAddressed(const TINDEXAddress& address);
    // Generates the index into the message's page scopes, else those the user chooses.
    void GenerateIndex(TMessage* message);

private:
    static CObject* Make(uintptr_t owner);
    static CObject* Stored(const RItem& item, TClassInstanceSize size);
};
