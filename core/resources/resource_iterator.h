// TResourceIterator: a walk over the resources of one type, in every domain, in one domain or
// in one resource file. Each step answers the next resource as an item.
#pragma once

#include "core/kernel/iterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDomain;
class CWinResContainer;
class RItem;
struct TResSpec;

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

    int16_t CurrentResId() const { return currentId; }
    CDomain* CurrentDomain() const { return currentDomain; }
    CWinResContainer* CurrentResFileRef() const { return currentFile; }
    // {id, 0, domain}; with byFile, or for a resource without domain, {id, file, null}.
    void GetCurResSpec(TResSpec* spec, bool byFile) const;
    // Steps the domain walk past the main program's domain.
    void SkipBaseDomain();
    void RemoveCurrentRes() {}

private:
    // Moves to the next resource; false at the end.
    bool Advance();
    // Starts on the resource file of the next domain of the walk; false when none is left.
    bool NextDomain();

    uint32_t type;
    CDomain* onlyDomain = nullptr;        // walk one domain
    CWinResContainer* onlyFile = nullptr; // walk one file (one reference)
    int32_t domainIndex = 0;              // position in the domain list (1-based)
    bool fileDone = false;
    std::vector<int16_t> ids; // of the current file
    size_t nextId = 0;
    int16_t currentId = 0;
    CDomain* currentDomain = nullptr;
    CWinResContainer* currentFile = nullptr;
};
