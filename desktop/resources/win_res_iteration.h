// TWinResIteration: the state of a walk over the resources of one type (behind
// TResourceIterator): over every domain in list order, one domain, or one container. A
// container is collected before its first step: the ids of the type in all its files, each
// once from the first file that has it, in ascending signed order.
#pragma once

#include "core/resources/resource_iterator.h"

#include <cstdint>
#include <map>
#include <utility>

class CDomain;
class CWinResContainer;
class TResFileEntry;
struct TResEntry;

class TWinResIteration final : public IResourceIteration {
public:
    // Over every domain: nothing is collected before the first step.
    TWinResIteration(uint32_t type, bool allDomains);
    // Over one domain (a null domain is the main program's, or gAppResFile without domains)
    // or one container: collected at once.
    TWinResIteration(uint32_t type, CDomain* domain, CWinResContainer* container);
    ~TWinResIteration() override;
    TWinResIteration(const TWinResIteration&) = delete;
    TWinResIteration& operator=(const TWinResIteration&) = delete;

    bool PlusPlus(RItem& item) override;
    bool More() override;
    void Reset() override;
    void SkipBaseDomain() override;
    int16_t CurrentResId() const override { return currentId; }
    CDomain* CurrentDomain() const override { return currentDomain; }
    CWinResContainer* CurrentResFile() const override { return current; }

private:
    using TFound = std::pair<TResFileEntry*, TResEntry*>;
    // Collects the container's ids of the type and puts the cursor on the smallest.
    void Collect(CWinResContainer* container, CDomain* domain);
    // Collects the next listed domain's container; false when none is left.
    bool NextDomain();
    void SetCurrent(CWinResContainer* container);

    uint32_t type;
    bool allDomains;
    int32_t domainIndex = 0; // the domain walk's position (1-based; 0 before the first)
    CDomain* onlyDomain = nullptr;
    CWinResContainer* only = nullptr; // with a reference
    std::map<int16_t, TFound> ids;
    std::map<int16_t, TFound>::iterator cursor;
    int16_t currentId = 0;
    CDomain* currentDomain = nullptr;
    CWinResContainer* current = nullptr; // with a reference while its ids are walked
};
