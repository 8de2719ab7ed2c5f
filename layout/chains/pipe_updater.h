// CPipeUpdater: rebuilds a slave chain from its master chain for one pass of the layout's
// master-page updater. Page after page, each group of the master chain whose part the page
// follows is matched with the page's copies of the group's containers; where the master chain
// leaves the part through an exit, the slave chain waits in its continuation queue for the next
// page whose part has a group entered through that exit. A chain that waits for more room at
// the end of the pages asks the layout for another page.
#pragma once

#include "layout/chains/slave_updater.h"

#include <cstdint>

class CMasterPipe;
class TAddress;
class TToken;

constexpr uint32_t kCPipeUpdaterClassTag = 0x01472042;
// The bit of a continuation's exit id that says an extension after its element is outstanding.
constexpr uint16_t kPendingExtension = 0x8000;

class CPipeUpdater : public CSlaveUpdater {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CPipeUpdater(CPipeline* slave, CMasterPipe* master);
    ~CPipeUpdater() override;

    void Reset() override;
    bool UpdatePage(const TAddress* masterPageAddress, const TToken* page,
                    CObject* pageContents) override;
    void CleanUp() override;

    // One group on one page, from the master element and the slave element the flow comes
    // from (0: the group starts the slave chain on this page).
    void MatchGroup(int16_t masterElement, const TToken* page, CObject* pageContents,
                    int16_t slaveElement);
    int16_t FirstChanged() const { return firstChanged; }

private:
    void RememberChange(int16_t element);
    // Takes the oldest continuation whose exit leads into a group of a part that only pages
    // counted from the start follow: later pages never enter it.
    bool TakeStranded(int16_t* from);

    CPipeline* slave;    // zombie hold
    CMasterPipe* master; // zombie hold
    int16_t firstChanged = -1;
    bool cleaned = false;
};
