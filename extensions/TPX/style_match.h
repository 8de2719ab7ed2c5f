// The choice of a family's member for wanted style bits when no style name is asked for: the
// member with the fewest style bits beyond those wanted, then the smaller such bits, then the
// most of the wanted bits; the earliest of equally good members stays. With a reference style
// name, a member sharing more character positions with it wins a full tie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TPX {

class XWinTypeFace;

class TStyleMatch {
public:
    explicit TStyleMatch(int32_t wanted) : wanted(wanted) {}
    TStyleMatch(int32_t wanted, std::u16string referenceName)
        : wanted(wanted), reference(std::move(referenceName)) {}

    // Offers a member with its style bits; answers whether they are exactly the wanted ones.
    bool Offer(XWinTypeFace* face, int32_t bits);
    // Offers the member with its own style bits.
    bool Offer(XWinTypeFace* face);
    // The best member offered (not counted), or null.
    XWinTypeFace* Best() const { return best; }

private:
    int32_t wanted;
    XWinTypeFace* best = nullptr;
    int32_t extraCount = 33; // more than any count of bits
    uint32_t extraBits = 0;
    int32_t commonBits = 0;
    int32_t nameScore = 0;
    std::optional<std::u16string> reference;
};

} // namespace TPX
