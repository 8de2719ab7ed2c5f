// CPDFImportTranslator: places a page of a PDF file as a picture. The PDF and PostScript
// service tells whether the file can be read and how many pages it has, and turns the page into
// an EPS file with a preview in a private folder; the EPS picture reader then places that file
// as a new picture (in a new document, or in the target's document) or into the picture given.
#pragma once

#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <string>

class TFileSpec;
class TMessage;

namespace Sorvex {
class IPDFAccess;
}

constexpr uint32_t kCPDFImportTranslatorClassTag = 0x2D50842;
// The task failures of the import are named by.
constexpr uint32_t kPDFImportTask = 0x2D50847;
// Elements of the page choice in the translate message: the page (from 1), the PDF access and
// the file's name.
constexpr uint32_t kElemPDFPage = 0x2D5081A;
constexpr uint32_t kElemPDFAccess = 0x2D50827;
constexpr uint32_t kElemPDFFileName = 0x2D50837;
// The page-choice dialog, with the previewer of the pages.
constexpr uint32_t kPDFPageDialog = 0x2D50817;
// Failures: a source that is no readable file, a document that cannot be read (protected, or
// not examined), a conversion that failed.
constexpr int32_t kStatusPDFNoSource = static_cast<int32_t>(0x8007D078);
constexpr int32_t kStatusPDFUnreadable = static_cast<int32_t>(0x80005028);
constexpr int32_t kStatusPDFNotExamined = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusPDFConversion = static_cast<int32_t>(0x80005018);
constexpr int32_t kStatusPDFMissing = static_cast<int32_t>(0x80041018);

// Stops the access's preview rendering, when one goes on; never throws (it runs while the page
// dialog or its previewer goes).
void StopAccessPreview(Sorvex::IPDFAccess* access) noexcept;

class CPDFImportTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPDFImportTranslator(CBaseTranslators* owner = nullptr) : CTranslator(owner) {}

    // 0, or the failure thrown with the import's task tag.
    int32_t HandleTranslate(TMessage* message);

    // The name of the EPS file the page is placed from, which the picture and a new document
    // are named after: the PDF's document name, with "," and the page when one was chosen,
    // reduced to one plain file name without an extension (the reader names the picture and a new
    // document after the file's whole name).
    static std::string EPSFileName(const std::string& documentName, int32_t page);

    // The page-choice dialog over the message, which gets the chosen page (a cancel throws):
    // the access and the file's name are put into it for the dialog's previewer.
    static void ChoosePage(TMessage* message, Sorvex::IPDFAccess* access, TFileSpec* file);

private:
    void Translate(TMessage* message);
};
