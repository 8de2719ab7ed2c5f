// Which page copies of master objects a master-page pass takes again from their masters
// although they were read from a file.
#pragma once

#include <cstdint>
#include <vector>

// While one is alive on a thread, the page copies of the master objects it names (by their
// references in the master's drawing; kEveryMasterCopy for all of them) are taken again from
// their masters although they were read from a file: those that the page, when saved, still owed
// its master's text. One per page of a master-page pass.
constexpr uint32_t kEveryMasterCopy = 0;
class TRetakingReadCopies {
public:
    explicit TRetakingReadCopies(std::vector<uint32_t> owed);
    ~TRetakingReadCopies();
    TRetakingReadCopies(const TRetakingReadCopies&) = delete;
    TRetakingReadCopies& operator=(const TRetakingReadCopies&) = delete;
    // Whether the copy of the master object of reference `masterReference` is taken again.
    static bool Retakes(uint32_t masterReference);

private:
    static thread_local const TRetakingReadCopies* sCurrent;
    const TRetakingReadCopies* outer;
    std::vector<uint32_t> owed;
};
