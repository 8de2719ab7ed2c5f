// CSlaveUpdater: brings one slave chain of a layout in line with its master chain, for the
// layout's master-page updater. This form keeps the chain it works for and how often it was
// reset or cleaned up; CPipeUpdater rebuilds a slave chain from its master chain.
#pragma once

#include "core/kernel/object.h"
#include "layout/pages/master_updater.h"

#include <cstdint>

class CPipeline;

constexpr uint32_t kCSlaveUpdaterClassTag = 0x01471842;

class CSlaveUpdater : public CObject, public IChainUpdater {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSlaveUpdater(CPipeline* chain);
    ~CSlaveUpdater() override;

    // Drops the work in progress.
    void CleanUp() override;
    // Starts a new pass over the chain.
    void Reset() override;
    // This form changes nothing on the pages.
    bool UpdatePage(const TAddress*, const TToken*, CObject*) override { return false; }
    CPipeline* Chain() const { return chain; }
    int32_t Passes() const { return passes; }

private:
    CPipeline* chain; // zombie hold
    int32_t passes = 0;
    bool working = false;
};
