// The command line and opening: the arguments of a start (or of a start handed over) become
// queued open and print messages; the application answers its open, new-document and web
// address messages, and writes the file-type entries of its 'wReg' resources into the registry.
#include "runtime/application/application.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/file_stream.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/processes/desktop_launch.h"
#include "host/processes/instance_channel.h"
#include "host/files/program_folder.h"
#include "host/registry/registry.h"
#include "runtime/hooks/application_files.h"
#include "runtime/application/dde_server.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/preferences/registry_entries.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/entry/program_options.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

IFileSpecValues* sFileSpecValues = nullptr;
TOpenInternetBrowser sOpenInternetBrowser = nullptr;

constexpr char16_t kQuote = u'"';
constexpr char16_t kBlank = u' ';
constexpr uint32_t kTypeClassValue = 0x3E800;
// A reference into the application's file list: the entry's 16-bit number.
constexpr uint32_t kTypeFileListIndex = 0x1FA880;
// The size information that gives a window's frame around its content.
constexpr int16_t kSizeInfoFrameOffset = 3;
// The second message of element creation.
constexpr uint32_t kMsgCreateElementAlt = 0x7D0B4;
constexpr uint32_t kPlaceholderProgramPath = 0;
// More entries than any resource of the program holds are not read.
constexpr uint16_t kMostRegistryEntries = 4096;
// The deepest key of an entry below the root.
constexpr int16_t kDeepestRegistryKey = 64;

// A switch: "/" or "-" and one letter. Paths begin with "/", so anything longer is a path.
bool IsSwitch(const std::u16string& argument) {
    return argument.size() == 2 && (argument[0] == u'/' || argument[0] == u'-');
}

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsWhite(const std::u16string& text) {
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

// Posts the message (the reference passes) from nobody.
void Post(CApplication* application, TMessage* message, CObject* receiver, uint16_t flags) {
    CMsgDispatcher* dispatcher = application->MsgDispatcher();
    try {
        if (!dispatcher) ThrowError(kStatusServiceMissing);
        dispatcher->PostMessage(message, receiver, nullptr, flags);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
}

// A new message of the tag about the file (its direct object); a document opened to be printed
// is only read, since printing changes nothing in it.
TMessage* FileMessage(uint32_t tag, TValue& file, bool readOnly) {
    auto* message = new TMessage(tag, nullptr);
    try {
        message->SetElement(kParamDirectObject, &file, true);
        if (readOnly) {
            TValue access(kTypeEnumeration, kOpenAccessRead);
            message->SetElement(kElemOpenAccess, &access, true);
        }
    } catch (...) {
        message->Release();
        throw;
    }
    return message;
}

// ---- handlers ----

uintptr_t HandleOpen(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CApplication*>(self)->Open(message, nullptr));
}
uintptr_t HandleOpenApp(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CApplication*>(self)->OpenApp(message));
}
uintptr_t HandleNewDocument(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CApplication*>(self)->NewDocumentMsg(message));
}
uintptr_t HandleOpenURL(CObject* self, TMessage* message) {
    TValue* address = message->LookupParameter(kElemURL);
    CStr* text = address ? address->AcquireStr() : nullptr;
    if (address) address->Release();
    int32_t status = 0;
    try {
        status = static_cast<CApplication*>(self)->OpenURL(message, text);
    } catch (...) {
        if (text) text->Release();
        throw;
    }
    if (text) text->Release();
    return static_cast<uint32_t>(status);
}
uintptr_t HandleCreateElement(CObject* self, TMessage* message) {
    TValue* kind = message->LookupParameter(kElemElementClass);
    uint32_t elementClass = 0;
    if (kind) {
        try {
            elementClass = kind->GetTag();
        } catch (...) {
            kind->Release();
            throw;
        }
        kind->Release();
    }
    return static_cast<uint32_t>(
        static_cast<CApplication*>(self)->CreateElement(message, elementClass));
}

// Calls `each` with every element of a list value, in order, or with the value itself.
template <class Each>
void ForEachElement(const TValue& value, Each each) {
    if (value.Type() != kTypeValueList) {
        each(value);
        return;
    }
    const auto& list = static_cast<const TValueList&>(value);
    for (int32_t i = 1; i <= list.ElementCount(); ++i) {
        TempRef<TValue> element(list.NthElement(i));
        if (element) ForEachElement(*element.Get(), each);
    }
}

// The point of a message element, false without one.
bool PointElement(TMessage* message, uint32_t key, TPoint* point) {
    TempRef<TValue> given(message->LookupParameter(key));
    if (!given || given->IsEmpty()) return false;
    TempRef<TValue> converted(given->Convert(kTypePoint));
    if (!converted->payload || converted->size < static_cast<int16_t>(sizeof *point))
        ThrowError(kStatusBadParameter);
    std::memcpy(point, reinterpret_cast<const void*>(converted->payload), sizeof *point);
    return true;
}

// A window of the template, placed where the message says and shown; closed again when any
// of that fails.
void OpenTemplateWindow(TMessage* message, uint32_t templateId) {
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) ThrowError(kStatusServiceMissing);
    TempRef<CObject> window(windows->CreateWindow(templateId, nullptr));
    if (!window) return;
    try {
        TPoint at;
        if (PointElement(message, kElemOpenWindowAt, &at)) {
            windows->MoveWindow(window.Get(), at);
        } else if (PointElement(message, kElemOpenContentAt, &at)) {
            TRect frame;
            if (windows->SizeInfo(window.Get(), kSizeInfoFrameOffset, &frame)) {
                at.x -= frame.left;
                at.y -= frame.top;
            }
            windows->MoveWindow(window.Get(), at);
            // The place found is the one the next window of the request takes too.
            TValue place(kTypePoint, &at, static_cast<int16_t>(sizeof at), false);
            message->DeleteElement(kElemOpenContentAt);
            message->SetElement(kElemOpenWindowAt, &place, true);
        }
        windows->ShowWindow(window.Get());
    } catch (...) {
        windows->CloseWindow(window.Get());
        throw;
    }
}

// The path of a file-list reference of the application's file list; a reference that finds no
// file throws kStatusFileListEntryGone with what the entry knows of the file.
std::string FileListPath(CApplication* application, const TValue& reference) {
    std::string path;
    std::string known;
    IApplicationFiles* files = ApplicationFiles();
    CObject* list = application->AppFileList(false);
    // The value holds the entry's 16-bit number itself.
    const int32_t index = static_cast<int16_t>(reference.payload);
    if (files && list && files->ResolveFileListEntry(list, index, &path, &known)) return path;
    auto* e = new CErrorException(kStatusFileListEntryGone);
    if (!known.empty()) e->SetParamText(new CStr(known.c_str()));
    throw static_cast<CException*>(e);
}

} // namespace

IFileSpecValues* SetFileSpecValues(IFileSpecValues* values) {
    IFileSpecValues* before = sFileSpecValues;
    sFileSpecValues = values;
    return before;
}

void MakeFileValue(const std::string& path, TValue* out) {
    if (sFileSpecValues) {
        sFileSpecValues->MakeFileValue(path, out);
        return;
    }
    CStr* text = new CStr;
    text->Set(path.data(), static_cast<int32_t>(path.size()), kStrEncodingSystem);
    out->Set(text, kTypeCStr);
    text->Release();
}

bool PathOfValue(const TValue& value, std::string* path) {
    if (sFileSpecValues && sFileSpecValues->PathOfValue(value, path)) return true;
    if (value.Kind() != kKindText && !dynamic_cast<CStr*>(value.ObjectPayload())) return false;
    CStr* text = value.AcquireStr();
    if (!text) return false;
    *path = text->ToUTF8();
    text->Release();
    return !path->empty();
}

TOpenInternetBrowser SetOpenInternetBrowser(TOpenInternetBrowser open) {
    TOpenInternetBrowser before = sOpenInternetBrowser;
    sOpenInternetBrowser = open;
    return before;
}

void RegisterCommandLineMessages(TClass* cls) {
    struct {
        uint32_t tag;
        uintptr_t (*handler)(CObject*, TMessage*);
    } const handlers[] = {
        {kMsgOpen, &HandleOpen},
        {kMsgOpenFiles, &HandleOpen},
        {kMsgNothingNamed, &HandleOpenApp},
        {kMsgOpenApplication, &HandleOpenApp},
        {kMsgNewDocument, &HandleNewDocument},
        {kMsgOpenURL, &HandleOpenURL},
        {kMsgCreateElement, &HandleCreateElement},
        {kMsgCreateElementAlt, &HandleCreateElement},
    };
    for (const auto& entry : handlers) {
        CObject::RegisterMessageMethod(cls, entry.tag, entry.handler);
    }
}

// ---- the command line ----

void CApplication::EvaluateCommandLine() {
    const std::string line = HostInstance::ProcessCommandLine();
    CStr text;
    text.Set(line.data(), static_cast<int32_t>(line.size()), kStrEncodingUTF8);
    if (PerformCommandLine(text.ToUTF16())) return;
    Post(this, new TMessage(kMsgNothingNamed, this), this, 0);
}

bool CApplication::PerformCommandLine(const std::u16string& commandLine) {
    TItemStream stream;
    for (char16_t c : commandLine)
        stream << static_cast<uint16_t>(c);
    stream.SetPos(0, 0);
    stream.SetEncoding(kEncodingUnicode);
    std::vector<std::u16string> arguments;
    CStr field;
    while (stream.ReadDelimited(&field, kQuote, kBlank) != kFieldNone)
        arguments.push_back(field.ToUTF16());
    // The first argument is the program's own path.
    if (arguments.empty()) return false;
    bool result = false;
    bool print = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        if (argument.empty() || IsWhite(argument)) continue;
        // A long option (--headless) chose how the program runs; it names no document.
        if (IsLongOption(CStr(argument.c_str()).ToUTF8())) continue;
        result = true;
        if (IsSwitch(argument)) {
            switch (Upper(argument[1])) {
            case u'L':
                result = false;
                ++i; // the language operand
                break;
            case u'N':
                break;
            case u'P':
                print = true;
                break;
            default:
                result = false;
                break;
            }
            continue;
        }
        TValue file;
        MakeFileValue(CStr(argument.c_str()).ToUTF8(), &file);
        Post(this, FileMessage(kMsgOpenDocument, file, print), this, 0);
        // The print request names its file, so that it prints that document and no other that
        // happens to be in front.
        if (print) Post(this, FileMessage(kMsgPrintDocument, file, true), nullptr, 0);
    }
    return result;
}

// ---- the messages of opening ----

bool CApplication::OpenAppMsgHelper(bool always) {
    if (always) return true;
    return !gDesktopTargets || !gDesktopTargets->FrontDocumentWindow();
}

int32_t CApplication::OpenApp(TMessage* message) {
    if (!OpenAppMsgHelper(message->MessageTag() == kMsgNothingNamed)) return 0;
    TMessage create(kMsgCreateElement, this);
    TValue kind(kTypeClassValue, kClassNewDocument);
    create.SetElement(kElemElementClass, &kind, true);
    return Message(&create);
}

int32_t CApplication::NewDocumentMsg(TMessage* message) {
    if (message->IsQuery()) return 0;
    auto* create = new TMessage(kMsgCreateElement, this);
    try {
        TValue kind(kTypeClassValue, kClassNewDocument);
        create->SetElement(kElemElementClass, &kind, true);
    } catch (...) {
        create->Release();
        throw;
    }
    Post(this, create, this, kPostRecord);
    return 0;
}

int32_t CApplication::OpenURL(TMessage* message, const CStr* address) {
    if (message->IsQuery() || !address || address->IsEmpty()) return 0;
    if (sOpenInternetBrowser)
        sOpenInternetBrowser(*address);
    else
        HostLaunch::OpenAddress(address->ToUTF8());
    return 0;
}

int32_t CApplication::CreateElement(TMessage* message, uint32_t elementClass) {
    if (CObject* responsible = ObjectResp(elementClass)) return responsible->Message(message);
    if (elementClass == kClassShortcutsElement) {
        CShortcuts* global = GlobalShortcuts();
        if (!global) return kStatusNothingToOpen;
        return global->Message(message);
    }
    ThrowError(kStatusUnknownElementClass);
}

int32_t CApplication::Open(TMessage* message, const TValue* given) {
    if (gDesktopTargets && gDesktopTargets->ModalWindow()) return kStatusOpenWhileModal;
    if (message->IsQuery()) return 0;
    TempRef<TValue> owned;
    bool chosen = false;
    if (!given) {
        owned.Attach(message->LookupParameter(kParamDirectObject));
        if (!owned || owned->IsEmpty()) {
            AskUser(kQuestionOpenFile, this, message);
            owned.Attach(message->LookupParameter(kParamDirectObject));
            chosen = true;
        }
        if (!owned || owned->IsEmpty()) ThrowError(kStatusNothingToOpen);
        given = owned.Get();
    }
    // Restored on every path: an open within an open names its own files.
    struct TChosenScope {
        bool& flag;
        bool before;
        ~TChosenScope() { flag = before; }
    } scope{openingChosenFiles, openingChosenFiles};
    openingChosenFiles = chosen;
    const bool shellFallback = message->MessageTag() == kMsgOpenFilesOrShell;
    ForEachElement(*given, [&](const TValue& element) {
        const TValue* file = &element;
        if (TToken::IsToken(&element)) {
            file = static_cast<const TToken&>(element).PartCode();
            if (!file || file->IsEmpty()) ThrowError(kStatusTokenWithoutPart);
            if (file->Type() == kTypeClassValue) {
                OpenTemplateWindow(message, file->GetTag());
                return;
            }
        }
        std::string path;
        if (file->Type() == kTypeFileListIndex)
            path = FileListPath(this, *file);
        else if (!PathOfValue(*file, &path))
            ThrowError(kStatusTokenWithoutPart);
        OpenRequestedFile(message, path, shellFallback);
    });
    return 0;
}

void CApplication::OpenRequestedFile(TMessage* message, const std::string& path,
                                     bool shellFallback) {
    OpenAndShow(message, path, shellFallback);
}

void CApplication::OpenAndShow(TMessage* message, const std::string& path, bool shellFallback) {
    CActor* document = nullptr;
    try {
        document = OpenDocument(TFilePath(path), message, 0);
    } catch (CException* e) {
        if (!shellFallback) throw;
        e->Release();
        HostLaunch::OpenFile(path);
        return;
    }
    if (!document) return;
    if (!DocumentShown(document)) {
        TValue name;
        if (document->GetProperty(kPropElementName, &name, nullptr, false) == 0) {
            CStr* text = name.AcquireStr();
            CActor* same = text ? FindDocument(*text, 0, kFindVisibleOnly) : nullptr;
            if (text) text->Release();
            if (same && same != document)
                CautionUser(kCautionListDocuments, kCautionSameName, nullptr, message, document,
                            nullptr);
        }
    }
    try {
        ShowDocument(document);
    } catch (...) {
        RemoveDocument(document);
        throw;
    }
}

// ---- the program's file and its file types ----

TFilePath CApplication::AppFile() const {
    const std::string file = ProgramFile();
    if (file.empty()) ThrowError(kStatusServiceMissing);
    return TFilePath(file);
}

std::string CApplication::AppFileName() const {
    const std::string path = AppFile().PathString();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CApplication::RegisterFileExtensions(int16_t number) {
    RItem item(kResTypeRegistryEntries, number, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return;
    std::vector<TRegistryEntry> entries;
    int32_t listId = 0;
    try {
        TItemStream stream(&item);
        uint32_t unused = 0;
        uint16_t count = 0;
        stream >> listId >> unused >> count;
        if (count > kMostRegistryEntries) count = kMostRegistryEntries;
        for (uint16_t k = 0; k < count; ++k) {
            TRegistryEntry e;
            stream >> e.depth >> e.flags >> e.key >> e.valueName >> e.valueText;
            entries.push_back(e);
        }
    } catch (CException* e) {
        e->Release(); // an unreadable resource changes nothing
        return;
    }
    if (listId < INT16_MIN || listId > INT16_MAX) return;
    TStringList strings(static_cast<int16_t>(listId), nullptr);
    strings.Init();
    if (strings.Count() == 0) return;
    std::string programPath;
    try {
        programPath = AppFile().PathString();
    } catch (CException* e) {
        e->Release();
    }
    WriteRegistryEntries(
        entries,
        [&strings](int16_t n) {
            if (n <= 0) return std::string();
            CStr s;
            strings.GetString(n, &s);
            return s.ToUTF8();
        },
        programPath);
}

void WriteRegistryEntries(const std::vector<TRegistryEntry>& entries,
                          const std::function<std::string(int16_t)>& text,
                          const std::string& programPath) {
    using HostRegistry::TRoot;
    if (HostRegistry::CreateKey(TRoot::kLocalMachine, kRegClassesRoot) != 0) return;
    // The open keys by depth: the root stands at depth 0's parent; an empty path is a key that
    // is missing, so nothing below it is written.
    std::vector<std::string> open{kRegClassesRoot};
    for (const TRegistryEntry& e : entries) {
        if (e.depth < 0 || e.depth > kDeepestRegistryKey) continue;
        const auto depth = static_cast<size_t>(e.depth);
        // The keys above the entry's depth are closed.
        if (open.size() > depth + 1) open.resize(depth + 1);
        // An entry deeper than any open key has no parent.
        const std::string parent = depth < open.size() ? open[depth] : std::string();
        const std::string name = text(e.key);
        std::string key;
        // An entry without a key name opens no key: nothing is written there or below it.
        if (!name.empty() && !parent.empty()) {
            const std::string path = parent + "\\" + name;
            if (e.flags & kRegOpenExisting) {
                if (HostRegistry::OpenKey(TRoot::kLocalMachine, path) == 0) key = path;
            } else if (e.flags & kRegCreateNewOnly) {
                // Kept only when it was made now: an existing key and its subtree stay as they are.
                if (HostRegistry::OpenKey(TRoot::kLocalMachine, path) != 0 &&
                    HostRegistry::CreateKey(TRoot::kLocalMachine, path) == 0)
                    key = path;
            } else if (e.flags & kRegCreateOrOpen) {
                if (HostRegistry::CreateKey(TRoot::kLocalMachine, path) == 0) key = path;
            }
        }
        std::string value = text(e.valueText);
        if (!key.empty() && !value.empty()) {
            if (e.flags & kRegProgramPath) {
                std::string placeholder = std::to_string(kPlaceholderProgramPath);
                placeholder.insert(placeholder.begin(), '^');
                for (size_t at = value.find(placeholder); at != std::string::npos;
                     at = value.find(placeholder, at + programPath.size()))
                    value.replace(at, placeholder.size(), programPath);
            }
            // A write that fails is skipped.
            HostRegistry::SetValue(TRoot::kLocalMachine, key, text(e.valueName),
                                   HostRegistry::TextValue(value));
        }
        if (open.size() < depth + 2) open.resize(depth + 2);
        open[depth + 1] = key;
    }
}
