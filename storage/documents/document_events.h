// The events a document tells the objects that subscribed to them (a page layout follows its
// document's saving and changes this way), and the document's list of subscribers.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>
#include <list>
#include <vector>

class TFilePath;

inline constexpr TGUID kIID_IVLDocumentEvents = {
    0x6C2E41B0, 0x3D57, 0x4A1E, {0x9B, 0x20, 0x51, 0x7A, 0x0C, 0x44, 0xD2, 0x91}};

// The order of the operations is binding: subscribers of other modules call through it.
class IVLDocumentEvents : public IVLUnknown {
public:
    virtual void FileChanged(const TFilePath& file) = 0;
    virtual void Shown() = 0;
    virtual void BeforeSave() = 0;
    // Kept for the order of the operations; documents tell nothing through it.
    virtual void Unused() = 0;
    virtual void Closing() = 0;
    virtual void DirtyChanged(bool dirty) = 0;

protected:
    ~IVLDocumentEvents() = default;
};

// The subscribers of one document, told in the order they subscribed. A subscriber may
// subscribe or unsubscribe itself or others while it is told: a walk in progress reaches a
// sink added meanwhile and passes over one removed.
class TDocumentEventsCP {
public:
    TDocumentEventsCP() = default;
    ~TDocumentEventsCP();
    TDocumentEventsCP(const TDocumentEventsCP&) = delete;
    TDocumentEventsCP& operator=(const TDocumentEventsCP&) = delete;

    // The sink's events interface (a reference kept), which is also the cookie to unsubscribe
    // with; a sink without it throws CMissingInterface.
    IVLDocumentEvents* Advise(IVLUnknown* sink);
    // An unknown cookie does nothing.
    void Unadvise(IVLDocumentEvents* cookie);
    int32_t SinkCount() const { return static_cast<int32_t>(sinks.size()); }

    // Tells every sink, each held while it is told.
    template <class TTell>
    void Fire(TTell tell) {
        TWalk walk{sinks.begin()};
        walks.push_back(&walk);
        try {
            while (walk.at != sinks.end()) {
                IVLDocumentEvents* sink = *walk.at;
                ++walk.at;
                sink->AddRef();
                try {
                    tell(sink);
                } catch (...) {
                    sink->Release();
                    throw;
                }
                sink->Release();
            }
        } catch (...) {
            EndWalk(&walk);
            throw;
        }
        EndWalk(&walk);
    }

private:
    using TSinks = std::list<IVLDocumentEvents*>;
    struct TWalk {
        TSinks::iterator at;
    };
    void EndWalk(TWalk* walk);

    TSinks sinks;              // a reference on each
    std::vector<TWalk*> walks; // the walks in progress
};
