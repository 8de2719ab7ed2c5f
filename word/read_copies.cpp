/*
 * The live objects form a stack per thread: construction puts one on top and destruction puts back
 * its predecessor, so they must end in reverse order of creation.
 */
#include "word/read_copies.h"

#include <algorithm>
#include <utility>

thread_local const TRetakingReadCopies* TRetakingReadCopies::sCurrent = nullptr;

TRetakingReadCopies::TRetakingReadCopies(std::vector<uint32_t> owedCopies)
    : outer(sCurrent), owed(std::move(owedCopies)) {
    sCurrent = this;
}

TRetakingReadCopies::~TRetakingReadCopies() {
    sCurrent = outer;
}

bool TRetakingReadCopies::Retakes(uint32_t masterReference) {
    // The innermost one names the page being brought up to date.
    if (!sCurrent) return false;
    // With an empty list here the answer is false, whatever an outer object names.
    const std::vector<uint32_t>& owed = sCurrent->owed;
    return std::find(owed.begin(), owed.end(), kEveryMasterCopy) != owed.end() ||
           std::find(owed.begin(), owed.end(), masterReference) != owed.end();
}
