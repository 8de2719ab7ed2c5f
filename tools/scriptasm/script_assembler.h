// The control-script assembler: turns a readable listing into 'ScrC' script blocks.
//
//   script 720              # a 'ScrC' resource and its id
//   handler 5 code 3        # an entry for event bit 5 (0x20) and message code 3 (code optional)
//     getvalue 0x94017      # mnemonics of ui/scripts/script_opcodes.h with their operands
//     jumpif ok             # a jump to a label of the same entry
//     disable 0x71014
//     end
//   ok:
//     enable 0x71014
//     end
//   sub 1                   # subroutine 1
//     return
//
// Literal values (push, setvalueto, setownvalueto): `int8 N`, `uint8 N`, `int16 N`, `uint16 N`,
// `int32 N`, `uint32 N`, `index N`, `fixed X` (16.16, rounded), `bool true|false`, `tag N` (a
// number or 'abcd'). `#` starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TAssembledScript {
    int16_t id;
    std::vector<uint8_t> block;
};

// The scripts of the listing; a fault throws std::runtime_error naming the line.
std::vector<TAssembledScript> AssembleScripts(const std::string& listing);
// The scripts as resource source lines (resource 'ScrC' id, u8 fields, end).
std::string ScriptsAsResources(const std::vector<TAssembledScript>& scripts);
