// CPrintDriver: the application's print driver, one per program. This form keeps the table of
// known paper formats (read from the program's 'PaFo' resource 700 on first use) and the
// look-ups that map a paper size onto it; jobs, page information and print properties come
// with printing.
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCPrintDriverClassTag = 0x00086042;
// The paper format table's resource.
constexpr uint32_t kResTypePaperFormats = 0x5061466F; // 'PaFo'
constexpr int16_t kResPaperFormats = 700;
// Paper format ids with a meaning of their own: the paper follows the document, and a size of
// the user's.
constexpr uint32_t kPaperAutomatic = 0x70464175; // 'pFAu'
constexpr uint32_t kPaperCustom = 0x70464375;    // 'pFCu'
// A guessed format that matches with width and height exchanged.
constexpr uint16_t kPaperTurned = 0x8000;

// One known paper format: its id, its portrait size in 16.16 points and its Windows paper
// codes (the low 14 bits a paper number, the top two flags).
struct TPaperFormat {
    uint32_t id = 0;
    Fixed width = 0;
    Fixed height = 0;
    int16_t winCodes[6] = {};
};

class CPrintDriver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPrintDriver() = default;

    // The program's print driver; null while none is installed (the tests install theirs).
    static CPrintDriver* Installed();
    // Installs a driver (one reference taken) and answers the one it replaces, with its
    // reference for the caller.
    static CPrintDriver* Install(CPrintDriver* driver);

    // The table, read on first use; a missing or short resource gives what it holds.
    const std::vector<TPaperFormat>& LoadPaperFormats();
    // Adds a format behind those known (the table is read first).
    void AddPaperFormat(const TPaperFormat& format);
    bool GetPaperFormat(uint32_t id, TPaperFormat* out);
    // The format within 3 points of the size in both directions that lies closest, upright
    // (flags 0) before turned (flags 0x8000); false when none is that close.
    bool GuessPaperFormat(Fixed width, Fixed height, TPaperFormat* out, uint16_t* flags);

private:
    std::vector<TPaperFormat> formats;
    bool loaded = false;
};
