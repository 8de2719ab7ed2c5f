// The assembler's blocks against blocks assembled by hand, and the faults it names.
#include "tools/scriptasm/script_assembler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One listing covers a forward jump, both comment positions, a fixed and a tag literal, a
// subroutine, and a handler whose bit lies beyond the mask.
TEST(ScriptAssembler, AListingGivesTheBlockAssembledByHand) {
    const std::string listing = R"(
# enables OK while the field holds a value
script 720
handler 5
  getvalue 0x94017       # the field's value
  hasvalue
  jumpif filled
  drop
  disable 0x71014
  end
filled:
  drop
  enable 0x71014
  push fixed 1.5
  push tag 'Vorl'
  end
sub 2
  return
handler 40 code 3
  pass
)";
    // The total is 6 bytes of script header plus entries of 47, 5 and 5. The mask joins 0x20 from
    // handler 5 with the top bit from handler 40, while the subroutine adds nothing to it.
    const std::vector<uint8_t> handmade = {
        // total size 63, event mask 0x80000020
        63,
        0,
        0x20,
        0,
        0,
        0x80,
        // handler for bit 5, code 0, 47 bytes
        0,
        5,
        47,
        0,
        1,
        0x17,
        0x40,
        0x09,
        0x00, // getvalue 0x94017
        36,   // hasvalue
        121,
        9,
        0,  // jumpif filled: from the field (offset 7) to 16
        61, // drop
        83,
        0x14,
        0x10,
        0x07,
        0x00, // disable 0x71014
        0,    // end
        61,   // filled: drop
        82,
        0x14,
        0x10,
        0x07,
        0x00, // enable 0x71014
        3,
        0x00,
        0x30,
        0x03,
        0x00,
        4,
        0x00,
        0x80,
        0x01,
        0x00, // push fixed 1.5
        3,
        0x00,
        0xE8,
        0x03,
        0x00,
        4,
        'l',
        'r',
        'o',
        'V', // push tag 'Vorl'
        0,   // end
        // subroutine 2, 5 bytes
        2,
        0xFF,
        5,
        0,
        118,
        // handler for bit 40 (31), code 3, 5 bytes
        3,
        40,
        5,
        0,
        126,
    };
    const std::vector<TAssembledScript> scripts = AssembleScripts(listing);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].id, 720);
    EXPECT_EQ(scripts[0].block, handmade);
    const std::string source = ScriptsAsResources(scripts);
    // The first 16 bytes in decimal, so 0x80 reads as 128. The line end after 36 also checks where
    // the output wraps.
    EXPECT_NE(source.find("resource 'ScrC' 720\n  u8 63 0 32 0 0 128 0 5 47 0 1 23 64 9 0 36\n"),
              std::string::npos);
}

TEST(ScriptAssembler, FaultsNameTheirLine) {
    const struct {
        const char* listing;
        const char* message;
    } cases[] = {
        {"script 1\nhandler 5\n  frobnicate\n", "line 3: unknown mnemonic: frobnicate"},
        {"script 1\nhandler 5\n  jump nowhere\n", "line 3: no label nowhere"},
        {"script 1\nhandler 5\n  getvalue\n", "line 3: getvalue needs more operands"},
        {"script 1\nhandler 5\n  drop 3\n", "line 3: too many operands: 3"},
        {"handler 5\n", "line 1: outside a script"},
        {"script 1\n  drop\n", "line 2: outside a handler"},
        {"script 1\nhandler 5\n  push float 1\n", "line 3: unknown literal type: float"},
    };
    for (const auto& c : cases) {
        // Stays unset when nothing is thrown, and the comparison below then fails, so a listing
        // accepted by mistake is caught too. The listing is printed with the failure to tell the
        // cases apart.
        std::string what;
        try {
            AssembleScripts(c.listing);
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        EXPECT_EQ(what, c.message) << c.listing;
    }
}

} // namespace
