// CModuleDocument: what one kind of component module keeps per document (the calculation
// module's settings and lists, say). It is a behaviour of its document, so that it hears the
// document's life-cycle hooks, and the document finds it by its module kind.
#pragma once

#include "core/kernel/identifier.h"
#include "storage/documents/document.h"

#include <cstdint>

class CDomain;
class CStr;

constexpr uint32_t kCModuleDocumentClassTag = ClassId(0x28B2); // 0x1459042

class CModuleDocument : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new module document of `moduleKind` for the document (not counted: the document holds
    // its module documents).
    CModuleDocument(CDocument* document, uint32_t moduleKind);
    // A module document read with its document: no document until the document adopts it.
    CModuleDocument(const RItem& item, TClassInstanceSize size);
    uint32_t ModuleKind() const { return moduleKind; }
    // The document the module document belongs to; null before it is added to one.
    CDocument* Document() const { return document; }
    void SetDocument(CDocument* d) { document = d; }

    // The counter of default names: marks the document's cluster changed and answers the
    // next number.
    int32_t GetNextSequenzNumber();
    int32_t SequenceNumber() const { return sequenceNumber; }

    // A plain clone into a document becomes (or fills the result made by a derived class as) a
    // module document of the same kind with the same counter, one of the destination's module
    // documents; without a destination document there is none. Other clones pass to the base.
    CObject* Clone(TClonePB* pb) override;
    // Asked for a fallback, a derived module document names this class.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Whether the module document hears its document's change notices (it follows a property
    // of the document). The document's stored form brings no observer of it back, so a
    // document read with such a module document has it observe again.
    virtual bool HearsDocument() const { return false; }
    // Observes the document from now on when the module document hears it (once).
    void ObserveDocument();
    // The same for a module document just read with its document whose stored observer entry
    // names it already: observing again changes nothing stored, so it marks nothing changed.
    // (A document saved while the module document did not observe it holds no such entry:
    // that one observes through ObserveDocument, which marks the cluster to be written.)
    void ObserveReadDocument();
    // Observes the document from now on, marking its cluster unless the file it was read from
    // names the module document in its stored observer entry: for one that begins to observe
    // after the read (as its document opens). Only the first observation after the read can
    // match the file.
    void ObserveAsStored();
    // Set as a read document adopts it: whether the file's stored observer entry names it.
    void SetNamedAsStoredObserver(bool named) { namedAsStoredObserver = named; }
    // Leaves its document (let go of by it, or the document closing): it is no longer one of
    // its behaviours nor observes it, so that no notice reaches it and the document holds
    // nothing of it. Without `observed` (a document in its destructor, whose end lets go of
    // its observers) the observation is left to the document.
    void LeaveDocument(bool observed = true);

    // Whether the behaviour, stored in its document's own cluster, moves to a cluster of its
    // own when the document opens (it is then freed there); module documents stay with their
    // document.
    virtual bool MoveToCluster() { return false; }

    // A new name for a component of the document from string `index` of string list
    // `listId` (of the domain; the program's own without one): an empty string comes back as
    // it is; otherwise ^0 takes the next sequence number until no component of the document
    // carries the name (without regard to case).
    CStr* CreateDefaultName(int16_t listId, int32_t index, CDomain* domain);
    // The same from the string itself (a new string for the caller). A string without ^0 is
    // tried once: numbering it could never free the name.
    CStr* CreateDefaultName(const CStr& pattern);

private:
    uint32_t moduleKind = 0;
    int32_t sequenceNumber = 0;
    CDocument* document = nullptr;      // not stored: the document sets it
    bool namedAsStoredObserver = false; // not stored
    // Observes the document without marking its cluster (which stores the observer entry).
    void ObserveUnmarked();
};
