/*
 * Collects the links between text containers by slot number and later joins each recorded head's
 * containers into one automatic chain holding the head's text. Links may arrive in any order,
 * because nothing is followed until BuildChains runs; by then every link of a chain must have been
 * added. A chain that can't be made is counted, and its text goes to the head's own container
 * instead.
 */
#include "extensions/legacyio/vl3_pipe_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "layout/chains/pipeline.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <set>

TClass CPipeManager::sClass(kCPipeManagerClassTag, kCFixedListClassTag, 0,
                            &CPipeManager::RegisterClass);

namespace {
// The chain's contents, as the chain maker takes it.
constexpr uint32_t kElemVL3ChainContents = 0x7D0CA;
constexpr uint32_t kRecordTypeVL3Chain = 0x37040;
} // namespace

// Does nothing when the contents token holds no object; a negative status from the component is
// thrown.
void VL3InstallContents(const TToken& contents, const TToken& container) {
    CObject* component = contents.Object();
    if (!component) return;
    TToken host = container;
    TMessage install(kMsgInstallInContainer, nullptr, 0, 0);
    install.AddElement(kElemChainContainer, &host, true);
    const int32_t status = component->Message(&install);
    if (status < 0) ThrowError(status);
}

CPipeManager::CPipeManager(const TToken& documentToken, bool self)
    : CFixedList(nullptr, 8, 0, 0, kFixedNoContainer, 0), document(documentToken), selfLinks(self) {
}

CPipeManager::~CPipeManager() = default;

void CPipeManager::AddChainLink(int16_t slot, int16_t link, const TToken& container) {
    // A self link is stored as the negated slot: slot 9 gets link -9, which ends the walk in
    // ChainOf yet still names the container.
    if (link == kVL3ChainSelfLink) link = static_cast<int16_t>(-slot);
    // Keeps the links sorted by slot, as the binary search in Find needs. A repeated slot goes in
    // front of its equals, so Find returns the latest one.
    const auto at = std::lower_bound(links.begin(), links.end(), slot,
                                     [](const TLink& l, int16_t s) { return l.slot < s; });
    links.insert(at, TLink{slot, link, container});
}

void CPipeManager::AddChainHead(int16_t slot, int16_t link, const TToken& container,
                                const TToken& text) {
    heads.push_back(THead{slot, text});
    AddChainLink(slot, link, container);
}

const CPipeManager::TLink* CPipeManager::Find(int16_t slot) const {
    const auto at = std::lower_bound(links.begin(), links.end(), slot,
                                     [](const TLink& l, int16_t s) { return l.slot < s; });
    return at != links.end() && at->slot == slot ? &*at : nullptr;
}

// The pointers returned point into the links, so adding a link may invalidate them. With self
// links on, a negative head gives an empty chain.
std::vector<const TToken*> CPipeManager::ChainOf(int16_t head) const {
    if (head == 0 || (head < 0 && !selfLinks)) ThrowError(kStatusVL3BadChainHead);
    std::vector<const TToken*> chain;
    std::set<int16_t> seen;
    int16_t at = head;
    const TLink* last = nullptr;
    while (at >= 1) {
        const TLink* link = Find(at);
        // A link to an unknown slot, a loop back to a visited slot or too long a chain ends in an
        // exception, so the walk terminates.
        if (!link || !seen.insert(at).second || int32_t(chain.size()) >= kVL3MostChainLinks)
            ThrowError(kStatusVL3MissingLink);
        chain.push_back(&link->container);
        last = link;
        at = link->link;
    }
    // A chain that ends on its own container names that container once more.
    if (last && at < 0 && selfLinks) {
        // With links 5 to 9 and 9 to -9, the result is the containers of 5, 9 and 9 again; without
        // self links it is 5 and 9.
        if (const TLink* self = Find(static_cast<int16_t>(-at))) chain.push_back(&self->container);
    }
    return chain;
}

void CPipeManager::BuildChains() {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    for (const THead& head : heads) {
        try {
            if (!mivo) ThrowError(kStatusVL3BadChainHead);
            const std::vector<const TToken*> chain = ChainOf(head.slot);
            TValueList frames;
            for (const TToken* container : chain)
                frames.AddElement(const_cast<TToken*>(container), true);
            TRecord record(kRecordTypeVL3Chain);
            record.SetElement(kElemVL3ChainContents, const_cast<TToken*>(&head.text), true);
            if (!CPipeline::MakeAutomaticChain(mivo, &frames, &record))
                ThrowError(kStatusVL3BadChainHead);
        } catch (CException* e) {
            // Cancelling must stop the whole import, so it is passed on; other failures cost just
            // this chain and the loop goes on.
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
            ++broken;
            // The text is not lost with its chain: the first container shows it.
            const TLink* first = Find(head.slot);
            try {
                if (first) VL3InstallContents(head.text, first->container);
            } catch (CException* again) {
                if (dynamic_cast<CCancelException*>(again)) throw;
                again->Release();
            }
        }
    }
}
