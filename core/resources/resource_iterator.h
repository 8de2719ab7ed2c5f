// TResourceIterator: a walk over the resources of one type, in every domain, in one domain or
// in one resource file. Each step answers the next resource as an item. The walk's state is
// kept by the installed resource files (an IResourceIteration); without them nothing is found.
#pragma once

#include "core/kernel/iterator.h"

#include <cstdint>
#include <functional>

class CDomain;
class CWinResContainer;
class RItem;
struct TResSpec;

// The state of one walk, made by the resource files. Within a file ids come in ascending
// signed order, each once, from the first of the file's files that has it.
class IResourceIteration {
public:
    virtual ~IResourceIteration() = default;
    // The next resource into `item` (one reference), its record stamped with the domain being
    // walked; false at the end.
    virtual bool PlusPlus(RItem& item) = 0;
    virtual bool More() = 0;
    // Back to the start (a walk over the domains starts again from the first).
    virtual void Reset() = 0;
    // A walk over the domains passes the first domain (the main program's) by.
    virtual void SkipBaseDomain() = 0;
    virtual int16_t CurrentResId() const = 0;
    virtual CDomain* CurrentDomain() const = 0;
    virtual CWinResContainer* CurrentResFile() const = 0;
};

class TResourceIterator : public TIterator {
public:
    // The bool of the constructors has no effect; it is kept for callers that pass it.
    TResourceIterator(uint32_t type, bool unused);
    TResourceIterator(uint32_t type, CDomain* domain, bool unused);
    TResourceIterator(uint32_t type, CWinResContainer* file);
    ~TResourceIterator() override;

    // The next resource into `item` (one reference); false at the end.
    bool PlusPlus(RItem& item);
    bool UPlusPlus(void* out) override { return PlusPlus(*static_cast<RItem*>(out)); }
    bool More() override;
    void Reset() override;

    int16_t CurrentResId() const;
    CDomain* CurrentDomain() const;
    CWinResContainer* CurrentResFileRef() const;
    // {id, 0, domain}; with byFile, or for a resource without domain, {id, file, null}.
    void GetCurResSpec(TResSpec* spec, bool byFile) const;
    // Steps the domain walk past the main program's domain.
    void SkipBaseDomain();
    void RemoveCurrentRes() {}

private:
    IResourceIteration* iteration; // null while no resource files are installed
};

// Hands the bytes of every non-empty resource of the type to `read`, in the iterator's order; a
// CException that `read` throws leaves that resource out (a damaged one does not stop the rest).
void ForEachResourceBytes(uint32_t type,
                          const std::function<void(const uint8_t* bytes, int32_t size)>& read);
