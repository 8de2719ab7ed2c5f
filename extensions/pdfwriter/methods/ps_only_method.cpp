#include "extensions/pdfwriter/methods/ps_only_method.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "transfer/files/file_spec.h"

namespace Pdfwriter {

namespace {

inline constexpr const char* kPostScriptExtension = "ps";

} // namespace

XPSOnlySession::~XPSOnlySession() {
    DropDocument();
}

int32_t XPSOnlySession::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropFileExtension && !parameter) {
        if (out) {
            TempRef<CStr> text(CStr::Create(kPostScriptExtension));
            out->Set(text.Get(), kCStrClassTag);
        }
        return kStatusPropertyAdded;
    }
    return TConversionSession::GetProperty(tag, out, parameter, flag);
}

TStream* XPSOnlySession::StartDocument() {
    auto* session = static_cast<CPDFSession*>(exportSession);
    if (!session) ThrowError(kStatusMissing);
    TFileSpec file;
    session->NextOutputFile(&file);
    DropDocument();
    // A file already there stays as it was until the whole PostScript takes its place.
    TStream* made = file.Create(true, kPermReadWriteShareRead);
    if (!made) ThrowError(kStatusMissing);
    if (!made->IsA(kTFileStreamClassTag)) {
        made->Release();
        ThrowError(kStatusMissing);
    }
    output = static_cast<TFileStream*>(made);
    output->SetDeleteFile(true); // until the document is whole
    output->AddRef();
    return output;
}

void XPSOnlySession::FinishDocument() {
    if (!output) return;
    output->SetDeleteFile(false);
    TFileStream* done = output;
    output = nullptr;
    TempRef<TFileStream> held;
    held.Attach(done);
    // Closing puts the file in its place; a failure to do so is the export's.
    done->Close();
}

void XPSOnlySession::DropDocument() {
    if (!output) return;
    TFileStream* dropped = output;
    output = nullptr;
    try {
        dropped->Close(); // marked for deletion: the partial file goes
    } catch (CException* e) {
        e->Release(); // the export's own failure is the one told
    }
    dropped->Release();
}

} // namespace Pdfwriter
