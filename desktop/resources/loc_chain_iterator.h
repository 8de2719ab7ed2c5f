// TLocChainIterator: a walk over the user-interface language chain of a module's resource
// container ("DE_CH", "DE", "EN"), for readers of localized files that lie beside the resource
// files (help, documents) in the language folders.
#pragma once

#include "core/kernel/iterator.h"

#include <cstddef>

class CDomain;
class CStr;
class CWinResContainer;

class TLocChainIterator : public TIterator {
public:
    // The chain of the domain's container; a null domain means the main program's domain.
    explicit TLocChainIterator(CDomain* domain);
    ~TLocChainIterator() override;

    // The code at the cursor into `code`, and the cursor one on; false at the end.
    bool Next(CStr& code);
    bool UPlusPlus(void* out) override { return Next(*static_cast<CStr*>(out)); }
    bool More() override;
    void Reset() override { position = 0; }

private:
    CWinResContainer* container; // with a reference; null when the domain has none
    size_t position = 0;
};
