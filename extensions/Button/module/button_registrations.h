// The button module's static registrations: the class records of its classes. The records link
// themselves while the library loads; the extension manager registers them and resolves their
// bases. A class of the module that is built holds its own record (`sClass`); the records of
// the classes not built yet are held here, one each, so that documents and lookups by tag find
// them.
#pragma once

#include <cstdint>
#include <span>

struct TBtClassRow {
    const char* name = nullptr;
    uint32_t tag = 0;
    uint32_t baseTag = 0;
    int16_t flags = 0;
    bool built = false; // the class holds its own record
};

// Every class of the module, in registration order.
std::span<const TBtClassRow> BtClassTable();
// The classes whose records the table holds.
std::span<const TBtClassRow> BtAwaitingClasses();
