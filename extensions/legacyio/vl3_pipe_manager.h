// CPipeManager: the text chains of a version-3 document. While the containers are converted it
// collects each chained container with its link to the next one, and for each chain's first
// container the text that flows through the chain; once all containers exist it makes one text
// chain per head, through the containers in link order, holding that text.
#pragma once

#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCPipeManagerClassTag = 0x1A4F842;
// A link that names the container itself as the end of its chain.
constexpr int16_t kVL3ChainSelfLink = static_cast<int16_t>(0x8001);
// A refused chain head, and a link to a container that was never recorded.
constexpr int32_t kStatusVL3BadChainHead = -69;
constexpr int32_t kStatusVL3MissingLink = static_cast<int32_t>(0x800CE018);
// The longest chain followed: a chain cannot be longer than the slot table.
constexpr int32_t kVL3MostChainLinks = 32767;

// Shows the contents in the container: the contents installs itself there. A refusal is
// thrown.
void VL3InstallContents(const TToken& contents, const TToken& container);

class CPipeManager : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // `selfLinks`: the file's flag that allows links to the container itself (header bit 0).
    CPipeManager(const TToken& document, bool selfLinks);
    ~CPipeManager() override;
    CPipeManager(const CPipeManager&) = delete;

    void AddChainLink(int16_t slot, int16_t link, const TToken& container);
    void AddChainHead(int16_t slot, int16_t link, const TToken& container, const TToken& text);
    // Makes the chains; a broken one is left out and counted, its text shown in the chain's
    // first container alone, the others staying empty.
    void BuildChains();

    int32_t LinkCount() const { return static_cast<int32_t>(links.size()); }
    int32_t HeadCount() const { return static_cast<int32_t>(heads.size()); }
    int32_t BrokenChains() const { return broken; }
    // The containers of the chain that starts at the head, in link order; refuses a head of 0,
    // a head with the top bit set without self links, a link to a container not recorded or a
    // chain that comes back on itself.
    std::vector<const TToken*> ChainOf(int16_t head) const;

private:
    struct TLink {
        int16_t slot;
        int16_t link;
        TToken container;
    };
    struct THead {
        int16_t slot;
        TToken text;
    };
    const TLink* Find(int16_t slot) const;

    TToken document;
    bool selfLinks;
    std::vector<TLink> links; // sorted by slot
    std::vector<THead> heads;
    int32_t broken = 0;
};
