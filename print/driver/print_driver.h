// CPrintDriver: the application's print driver, one per program. It makes the print jobs for
// the print handlers, describes the current printer's paper, answers the print properties that
// do not depend on a job, and keeps the table of known paper formats (read from the program's
// 'PaFo' resource 700 on first use) with the look-ups that map paper sizes and device-mode
// paper numbers onto it. The printer-side driver derives it.
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CPrintHandler;
class CPrintJob;
class TDefaultGroup;
class TMessage;

constexpr uint32_t kCPrintDriverClassTag = 0x00086042;
// The paper format table's resource, and the string list whose first entry is the default
// paper format id.
constexpr uint32_t kResTypePaperFormats = 0x5061466F; // 'PaFo'
constexpr int16_t kResPaperFormats = 700;
constexpr int16_t kStrListDefaultPaper = 709;
// Paper format ids with a meaning of their own: the paper follows the document, and a size of
// the user's.
constexpr uint32_t kPaperAutomatic = 0x70464175; // 'pFAu'
constexpr uint32_t kPaperCustom = 0x70464375;    // 'pFCu'
// What the page information falls back to: A4.
constexpr uint32_t kPaperA4 = 0x70464134; // 'pFA4'
constexpr Fixed kA4Width = 0x2530000;     // 595 points
constexpr Fixed kA4Height = 0x34A0000;    // 842 points
// A guessed format that matches with width and height exchanged.
constexpr uint16_t kPaperTurned = 0x8000;
// The bits of a paper code: the paper number, and the flags beside it.
constexpr int16_t kPaperCodeNumber = 0x3FFF;
constexpr uint16_t kPaperCodeFlags = 0xC000;
// Print properties the driver answers.
constexpr uint32_t kPropPaperSize = 0xB501A;
constexpr uint32_t kPropPrintableRect = 0xB502A;
// One stored paper format: id, two 16.16 sizes, six 16-bit codes.
constexpr int32_t kPaperFormatBytes = 24;

// One known paper format: its id, its portrait size in 16.16 points and its device-mode paper
// codes (the low 14 bits a paper number, the top two flags; unused entries 0).
struct TPaperFormat {
    uint32_t id = 0;
    Fixed width = 0;
    Fixed height = 0;
    int16_t winCodes[6] = {};
};

// What GetPageInfo tells of the paper: the caller sets `size` to kPaperInfoSize first.
constexpr int32_t kPaperInfoSize = 34;
struct TPaperInfo {
    int32_t size = kPaperInfoSize;
    ::TPoint paperSize;
    ::TRect printable; // on the paper, in paper coordinates
    uint32_t paperFormat = 0;
    uint16_t flags = 0;
};

// Reads a 'PaFo' resource as the resource files store it (low byte first): a signed 16-bit
// count, then that many 24-byte records, of which only the whole ones present are taken.
std::vector<TPaperFormat> ReadPaperFormats(const uint8_t* data, int32_t size);

class CPrintDriver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPrintDriver() = default;

    // The program's print driver (not counted): the one a test installed, else the
    // application's, made on first use; null without either.
    static CPrintDriver* Installed();
    // Installs a driver (one reference taken) and answers the one it replaces, with its
    // reference for the caller.
    static CPrintDriver* Install(CPrintDriver* driver);

    // A new job for the handler and the print message; the caller owns its one reference.
    virtual CPrintJob* CreateJob(CPrintHandler* handler, TMessage* message);
    // The current printer's paper: here the default paper of the resources (A4 when its id is
    // unknown), printable all over.
    virtual void GetPageInfo(TPaperInfo* info);
    // The print properties that need no job: the paper size (a point) and the printable
    // rectangle; any other tag from the print defaults (0x8003C038 when there is none).
    virtual int32_t GetPrintProp(uint32_t tag, TValue* value);
    // The system's default printer changed.
    virtual void DefaultPrinterChanged() {}

    // The table, read on first use and never again; a missing resource gives an empty table.
    const std::vector<TPaperFormat>& LoadPaperFormats();
    // Adds a format behind those known (the table is read first).
    void AddPaperFormat(const TPaperFormat& format);
    bool GetPaperFormat(uint32_t id, TPaperFormat* out);
    // The first format with a code for the device-mode paper number; `flags` gets the code's
    // top bits (0 or 0x4000). A number below 1 answers false without reading the table.
    bool LookupWinPaperFormat(int32_t winPaper, TPaperFormat* out, uint16_t* flags);
    // The format within 3 points of the size in both directions that lies closest, upright
    // (flags 0) before turned (flags 0x8000); false when none is that close.
    bool GuessPaperFormat(Fixed width, Fixed height, TPaperFormat* out, uint16_t* flags);
    bool PaperFormatsLoaded() const { return loaded; }

private:
    std::vector<TPaperFormat> formats;
    bool loaded = false;
};

// What makes the application's print driver (the printer-side driver installs itself here);
// without one the application gets a plain CPrintDriver.
using TPrintDriverFactory = CObject* (*)();
TPrintDriverFactory SetPrintDriverFactory(TPrintDriverFactory factory);

// The print defaults, once the application's print driver exists (so that every module's
// print defaults are registered).
TDefaultGroup* GetPrintDefaults();
