// CStyleChgNotifier: the thread that delivers a document's style changes to its components.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/threads/thread.h"

#include <cstdint>

class CMivoDocument;

// The message that tells a component that styles of a kind changed (element 0x3B017: the kind).
constexpr uint32_t kMsgStyleChanged = 0x1451054;
constexpr uint32_t kCStyleChgNotifierClassTag = ClassId(10479);

// A low-priority thread of the loom that walks a document's components and tells each of the
// kinds of styles that changed, one message per kind, yielding between components. A kind
// reported meanwhile restarts the walk at the first component, so every component hears every
// kind. It ends when the walk is through (or the document is gone) and clears the pending
// kinds; the next report makes a new one.
class CStyleChgNotifier : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CStyleChgNotifier(CMivoDocument* document);
    ~CStyleChgNotifier() override;
    int32_t Run() override;
    // A kind was queued: the walk starts again at the first component.
    void Restart() { position = 0; }

private:
    // Tells the components from `position` on; returns at the end or when the document goes.
    void Walk();
    // Clears the document's pending kinds and its pointer back, and lets go of the document.
    void Finish();

    CMivoDocument* document; // a zombie hold: the document points back at the notifier
    int32_t position = 0;    // the next component of the walk
};
