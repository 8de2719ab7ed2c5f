// How the product application opens files: its documents are opened, shown and listed among
// the files used last; another file goes to the current target when that takes it, else to the
// desktop's program for it. And the localized "Read Me" document.
#include "product/mivo_app.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_palette_services.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <string>

namespace {

// The file of the "Read Me" document, the question when it is missing, and how the open
// message for it is posted.
constexpr int16_t kStrListProduct = 3000;
constexpr int32_t kStrReadMeFile = 81;
constexpr uint16_t kReadMePostFlags = kPostRecord | kPostWhileModal;

// The name of a file without its folder and without its extension.
std::u16string BaseName(const std::u16string& fileName) {
    const std::u16string::size_type dot = fileName.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

} // namespace

void CMivoApp::OpenRequestedFile(TMessage* message, const std::string& path, bool shellFallback) {
    const uint32_t tag = message ? message->MessageTag() : 0;
    if (tag != kMsgOpenFiles && tag != kMsgOpenFilesOrShell) {
        CApplication::OpenRequestedFile(message, path, shellFallback);
        return;
    }
    TFileSpec file;
    file.SetNativePath(path);
    // A missing file is an error of the open, not something for the desktop; so is a document
    // of ours that fails to open (the desktop would only hand it back to this program). A file
    // the user chose in the open dialog was offered because a translator opens it: it is opened
    // here, as the format it was chosen as.
    if (!TFilePath(path).Exists() || OpeningChosenFiles() || CMivoDocuTranslator::ReadsFile(file)) {
        OpenAndShow(message, path, false);
        TellFileWritten(file); // the files used last
        return;
    }
    if (TargetTakesFile(path)) return;
    HostLaunch::OpenFile(path);
}

bool CMivoApp::TargetTakesFile(const std::string& path) {
    CObject* targeteer = LookupTargeteer(kTargetDocuSelTargeteer);
    if (!targeteer) return false;
    TValue piece;
    if (targeteer->GetProperty(kPropTargetPiece, &piece, nullptr, false) < 0 ||
        !TToken::IsToken(&piece))
        return false;
    CObject* current = TToken::Verify(&piece)->Object();
    if (!current) return false;
    TValue taker;
    if (current->GetProperty(kPropTargetToken, &taker, nullptr, false) < 0 ||
        !TToken::IsToken(&taker))
        return false;
    CObject* receiver = TToken::Verify(&taker)->Object();
    if (!receiver) return false;
    TMessage setData(kMsgSetData, this);
    TValue file;
    MakeFileValue(path, &file);
    setData.SetElement(kElemDirectObject, &taker, true);
    setData.SetElement(kElemData, &file, true);
    int32_t status = 0;
    try {
        status = receiver->Message(&setData);
    } catch (CException* e) {
        e->Release(); // a target that cannot take the file leaves it to the desktop
        return false;
    }
    return status >= 0; // a target without a handler answers kStatusNotHandled
}

int32_t CMivoApp::OpenReadMe(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    TStringList strings(kStrListProduct, nullptr);
    strings.Init();
    CStr name;
    strings.GetString(kStrReadMeFile, &name);
    if (name.IsEmpty()) ThrowError(kStatusNotAvailable);
    std::u16string fileName = name.ToUTF16();
    const std::u16string::size_type dot = fileName.rfind(u'.');
    const CStr base(BaseName(fileName).c_str());
    const CStr extension(
        (dot == std::u16string::npos ? std::u16string() : fileName.substr(dot + 1)).c_str());
    TFileSpec file;
    file.SetLocalized(base, extension);
    // The copy opened before, under its dated name, is shown again.
    const CStr title(CMivoDocuTranslator::DatedCopyName(BaseName(fileName), nullptr).c_str());
    // One whose close has begun is losing its windows: the file is opened anew.
    CActor* before = FindDocument(title, 0, 0);
    if (before && !(CObject::IsA(before, kCDocumentClassTag) &&
                    static_cast<CDocument*>(before)->AboutToBeClosed())) {
        ShowDocument(before);
        return 0;
    }
    if (!TFilePath(file.NativePath()).Exists()) {
        TRecord named(kTypeRecordPlain);
        TempRef<CStr> text(CStr::Create(name));
        TValue nameValue(text.Get(), kTypeCStr);
        named.SetElement(kElemDirectObject, &nameValue, true);
        AskUser(kQuestionReadMeMissing, this, &named);
        return 0;
    }
    CMsgDispatcher* dispatcher = MsgDispatcher();
    if (!dispatcher) ThrowError(kStatusNotAvailable);
    auto* open = new TMessage(kMsgOpenDocument, nullptr);
    try {
        TValue value;
        MakeFileValue(file.NativePath(), &value);
        open->SetElement(kElemDirectObject, &value, true);
        dispatcher->PostMessage(open, this, nullptr, kReadMePostFlags);
    } catch (...) {
        open->Release();
        throw;
    }
    open->Release();
    return 0;
}
