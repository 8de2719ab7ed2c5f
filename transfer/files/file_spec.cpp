/*
 * Paths are kept as encoded text, turned into native file names when the disk is looked at, and
 * carried as heap objects inside the program's typed values. Setting a file stores its text, with
 * Windows separators converted, and in the usual forms then looks it up, while StatusOf turns
 * thrown errors into statuses. A folder's text is made to end in a separator, which the joining
 * and splitting of names relies on. Failed lookups are reported as Windows error codes, so callers
 * deal with one set of codes whatever the system's errno was. The static objects at the end tie
 * the specifications to the value system and to the application's file messages.
 */
#include "transfer/files/file_spec.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/script_services.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/compare_bits.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "host/files/file_access.h"
#include "host/files/folder_listing.h"
#include "host/kernel/os_error_code.h"
#include "host/text/utf_text.h"
#include "host/files/volume_info.h"
#include "runtime/application/application.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/path_text.h"

#include <cerrno>
#include <type_traits>
#include <vector>

using PathText::kDot;
using PathText::kSeparator;

namespace PathText {

// Positions count units, not bytes, and the end is exclusive: units 1 to 3 of a two-byte text are
// its bytes 2 to 6. The result keeps the source's encoding.
void CopyUnits(const TTextBuffer& source, int32_t from, int32_t to, TTextBuffer* out) {
    const int32_t width = source.UnitWidth();
    out->SetText(source.Data() + from * width, (to - from) * width, source.Encoding());
}

// Text in a non-Unicode encoding goes through the script manager into a buffer of one unit for
// each source byte, which is then cut to the count really written.
std::u16string ToUnits(const TTextBuffer& text) {
    if (text.Encoding() == kEncodingUnicode) return std::u16string(text.Units());
    std::u16string units(static_cast<size_t>(text.Size()), u'\0');
    if (text.Size() == 0) return units;
    const int32_t n =
        gScriptMngr->TranslateToUnicode(text.Encoding(), text.Data(), units.data(), text.Size());
    units.resize(static_cast<size_t>(n));
    return units;
}

// The string is added in the encoding the text already has, so one path never mixes two. An empty
// text with encoding 0 becomes Unicode first, which also fixes its unit width.
void AppendString(TTextBuffer* text, const CStr& string) {
    if (text->Size() == 0 && text->Encoding() == 0) text->SetEncoding(kEncodingUnicode);
    const auto encoding = static_cast<int16_t>(text->Encoding());
    if (string.Encoding() == encoding) {
        text->Append(string.Bytes(), string.ByteLength());
        return;
    }
    const int32_t need = string.EncodedSize(encoding);
    if (need <= 0) return;
    const int32_t old = text->Size();
    // The text grows before its data pointer is taken, since growing can move the bytes. The
    // second SetSize cuts the tail to what Get wrote, in case that is less than the size asked
    // for.
    text->SetSize(old + need);
    text->SetSize(old + string.Get(static_cast<void*>(text->Data() + old), need, encoding));
}

// A one-byte text gets only the low byte of the unit. The callers here pass the dot and the
// separator, which both fit in one byte.
void AppendUnit(TTextBuffer* text, char16_t unit) {
    if (text->UnitWidth() == 2) {
        text->Append(&unit, 2);
    } else {
        const auto byte = static_cast<uint8_t>(unit);
        text->Append(&byte, 1);
    }
}

// The search runs backwards from the unit before the end. The answer -1 for no match is useful as
// it is: adding 1 gives the start of the text, which SetName relies on.
int32_t LastIndexOf(const TTextBuffer& text, char16_t unit, int32_t end) {
    for (int32_t i = end - 1; i >= 0; --i)
        if (UnitAt(text, i) == unit) return i;
    return -1;
}

bool ToNative(const TTextBuffer& text, std::string* out) {
    const std::u16string units = ToUnits(text);
    // A zero unit inside the text would end the name early in a system call and so name another
    // file. Such a text is refused and the output is left untouched.
    if (units.find(u'\0') != std::u16string::npos) return false;
    *out = HostText::Utf16ToFileName(units);
    return true;
}

void ToString(const TTextBuffer& text, CStr* out) {
    out->Set(text.Data(), text.Size(), static_cast<int16_t>(text.Encoding()));
}

// With a null output a new string is made and passed to the caller, who then holds its reference.
// The string getters of both specification classes share this rule.
CStr* StringOf(const TTextBuffer& text, CStr* out) {
    if (!out) out = new CStr;
    ToString(text, out);
    return out;
}

} // namespace PathText

namespace {

using namespace PathText;

// Seconds from 1601-01-01 to 1904-01-01, the start of the 32-bit modification dates.
constexpr uint64_t kSecondsFrom1601To1904 = 9561628800ull;

// A text in Windows form: a drive root ("C:\") or a UNC root ("\\").
bool IsWindowsForm(const TTextBuffer& text) {
    const int32_t n = UnitCount(text);
    if (n >= 2 && UnitAt(text, 0) == u'\\' && UnitAt(text, 1) == u'\\') return true;
    // A drive root needs all three units, so "C:" alone and "C:name" are not in Windows form.
    if (n < 3) return false;
    const char16_t drive = UnitAt(text, 0);
    return ((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z')) &&
           UnitAt(text, 1) == u':' && UnitAt(text, 2) == u'\\';
}

// Turns the backslashes of a Windows-form text into the system's separators.
void SeparatorsFromWindowsForm(TTextBuffer* text) {
    // Only a text in Windows form is changed: "C:\a\b" becomes "C:/a/b". In other texts a
    // backslash stays, because it is an ordinary character in a file name on systems that separate
    // with "/".
    if (!IsWindowsForm(*text)) return;
    const int32_t n = UnitCount(*text);
    for (int32_t i = 0; i < n; ++i) {
        if (UnitAt(*text, i) != u'\\') continue;
        if (text->UnitWidth() == 2)
            reinterpret_cast<char16_t*>(text->Data())[i] = kSeparator;
        else
            text->Data()[i] = static_cast<uint8_t>(kSeparator);
    }
}

bool EndsInSeparator(const TTextBuffer& text) {
    const int32_t n = UnitCount(text);
    return n > 0 && UnitAt(text, n - 1) == kSeparator;
}

// The Windows error of a failed look at the native path: a missing file whose folder exists is
// "file not found", a folder missing on the way "path not found".
uint32_t LookupError(const std::string& native, int error) {
    // Only ENOENT is ambiguous and needs the second look. For "/a/b/c.txt" the folder "/a/b" is
    // looked up: if it is there, only the file is missing.
    if (error != ENOENT) return HostError::WindowsErrorFromErrno(error);
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return HostError::kFileNotFound;
    // For a name directly under the root, such as "/x", the part before the slash is empty, so the
    // root has to be named explicitly.
    const std::string folder = slash == 0 ? std::string("/") : native.substr(0, slash);
    HostFile::TFileEntry entry;
    int folderError = 0;
    if (HostFile::GetEntry(folder, &entry, &folderError) &&
        (entry.attributes & HostFile::kAttributeFolder))
        return HostError::kFileNotFound;
    return HostError::kPathNotFound;
}

// Looks up the path; false with the Windows error (0 for an empty one) when nothing is there.
bool LookUp(const TTextBuffer& path, HostFile::TFileEntry* entry, uint32_t* windowsError) {
    std::string native;
    if (!ToNative(path, &native)) {
        *windowsError = HostError::kInvalidName;
        return false;
    }
    int error = 0;
    if (HostFile::GetEntry(native, entry, &error)) return true;
    *windowsError = LookupError(native, error);
    return false;
}

// The date is given in local time. An empty path or a failed lookup gives a default time instead
// of an error.
TPlfmFileTime PlfmModDateOf(const TTextBuffer& path) {
    HostFile::TFileEntry entry;
    uint32_t error = 0;
    if (path.Size() == 0 || !LookUp(path, &entry, &error)) return {};
    return LocalFileTime(entry.lastWrite);
}

uint32_t ModDateOf(const TTextBuffer& path) {
    const uint64_t ticks = PlfmModDateOf(path).Ticks();
    // Zero ticks mean that there is no date. They are answered before the subtraction, which would
    // wrap around to a meaningless date. A file written one day after the start of 1904 gives
    // 86400.
    if (ticks == 0) return 0;
    return static_cast<uint32_t>(ticks / kFileTimeTicksPerSecond - kSecondsFrom1601To1904);
}

// The local time is turned back into system time before it is written. A failure is not reported,
// so a caller who has to know must read the date again.
void SetPlfmModDateOf(const TTextBuffer& path, TPlfmFileTime time) {
    std::string native;
    if (path.Size() == 0 || !ToNative(path, &native)) return;
    HostFile::SetLastWrite(native, SystemNanoseconds(time), nullptr);
}

// Runs a setting step and turns its exceptions into statuses.
template <class Step>
int32_t StatusOf(Step step) {
    // The error code is read before the exception is released, as the release may free it. An
    // exception that carries no system error becomes the general failure status.
    try {
        return step();
    } catch (CException* e) {
        int32_t status = kFileSpecFailure;
        if (e->IsA(kCOSErrExceptionClassTag))
            status = StatusFromOSError(
                static_cast<uint32_t>(static_cast<COSErrException*>(e)->ErrorCode()));
        e->Release();
        return status;
    }
}

// True for a path on a mount of the network.
bool OnNetworkMount(const TTextBuffer& path) {
    std::string native;
    if (!ToNative(path, &native) || native.empty() || native[0] != '/') return false;
    // The nearest existing folder tells the mount.
    HostFile::TVolume volume;
    // The path itself need not exist. If "/net/share/new.txt" has no volume of its own,
    // "/net/share" is asked next, and so on upwards.
    for (;;) {
        if (HostFile::VolumeOf(native, &volume, nullptr))
            return volume.kind == HostFile::TVolumeKind::kNetwork;
        const size_t slash = native.find_last_of('/');
        // The root is the last folder asked. Without this test it would be cut down to itself and
        // the loop would not end.
        if (slash == std::string::npos || native == "/") return false;
        native = slash == 0 ? std::string("/") : native.substr(0, slash);
    }
}

// Nothing is converted: the answer only tells whether the path is a network path. A UNC path
// begins with two separators here because its backslashes were replaced when it was stored.
bool ConvertPathToUNC(const TTextBuffer& path) {
    const int32_t n = UnitCount(path);
    if (n >= 2 && UnitAt(path, 0) == kSeparator && UnitAt(path, 1) == kSeparator) return true;
    return OnNetworkMount(path);
}

// The separator is added only where it is missing, so repeated calls change nothing. An empty text
// becomes a lone separator, the root, so callers who do not want that have to refuse empty texts
// first.
void AddSeparator(TTextBuffer* text) {
    if (text->Size() == 0 && text->Encoding() == 0) text->SetEncoding(kEncodingUnicode);
    if (!EndsInSeparator(*text)) AppendUnit(text, kSeparator);
}

bool IsFolderQuietly(const TFileSpec& spec) {
    return Quietly([&] { return spec.IsDirectory(); });
}

} // namespace

// Exists throws its errors and StatusOf brings them here, so this table decides what the Set
// methods return. Drives that are invalid or not ready and network paths that are not found count
// as a missing path, not as a missing file.
int32_t StatusFromOSError(uint32_t error) {
    switch (error) {
    case 0:
        return kFileSpecExists;
    case HostError::kFileNotFound:
        return kFileSpecNothingThere;
    case HostError::kAccessDenied:
        return kFileSpecAccessDenied;
    case HostError::kInvalidName:
        return kFileSpecInvalidName;
    case HostError::kPathNotFound:
    case HostError::kInvalidDrive:
    case HostError::kNotReady:
    case HostError::kBadNetworkPath:
        return kFileSpecPathNotFound;
    default:
        return kFileSpecOtherOSError;
    }
}

// ---- file types

TFileType::TFileType(uint32_t code, const char* ext) : typeCode(code) {
    extension.SetText(ext, ext ? static_cast<int32_t>(std::char_traits<char>::length(ext)) : 0,
                      kEncodingWinLatin1);
}

// Only the extensions count and the type code is ignored. The answer is 1 for equal and 0 for
// different, not an ordering.
uint16_t TFileType::Compare(const TFileType& other) const {
    return extension.Equal(other.extension, kFileNameCompareOptions) ? 1 : 0;
}

// The first character lands in the highest byte, so "ABCD" gives 0x41424344. The array size of 5
// admits exactly four characters and the terminator.
constexpr uint32_t FourCharCode(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

// The first two types share one type code, so only their extensions tell them apart.
const TFileType sMivoDocumentType(FourCharCode("C#+D"), "vld");
const TFileType sMivoStationaryType(FourCharCode("C#+D"), "vlt");
const TFileType sVL3DocumentType(FourCharCode("R#+A"), "vl3");
const TFileType sVL3StationaryType(FourCharCode("R#+F"), "vls");
const TFileType sWinShellLinkFileType(FourCharCode("????"), "LNK");

// ---- file specifications: setting

void TFileSpec::Dispose() {
    path.Clear();
}

namespace {

// Paths are equal when they are the same text: the bytes when both have one encoding.
bool SamePathText(const TTextBuffer& a, const TTextBuffer& b) {
    // The disk is not asked, so "/a/b" and "/a/b/" are different paths even when both lead to the
    // same folder.
    return a.Encoding() == b.Encoding() ? Compare(a, b) == 1 : a.Equal(b, 0);
}

} // namespace

bool TFileSpec::operator==(const TFileSpec& other) const {
    return SamePathText(path, other.path);
}

// The Set methods that take a whole path as text come through here. The full path mark has to be
// set again because SetNameOnly may have cleared it.
void TFileSpec::StoreText(const void* bytes, int32_t count, uint16_t encoding) {
    path.SetText(bytes, count, encoding);
    SeparatorsFromWindowsForm(&path);
    fullPath = true;
}

int32_t TFileSpec::SetChecked() {
    return StatusOf([&] { return Exists() ? kFileSpecExists : kFileSpecNothingThere; });
}

int32_t TFileSpec::Set(const CStr* text) {
    if (!text || text->IsEmpty()) return kFileSpecEmptyPath;
    // The path is stored before the disk is looked at, so a status such as nothing there still
    // leaves the new path in place. A file about to be created can therefore be named this way. An
    // empty text is refused earlier and keeps the old path.
    return StatusOf([&] {
        const std::u16string units = text->ToUTF16();
        StoreText(units.data(), static_cast<int32_t>(units.size() * 2), kEncodingUnicode);
        return SetChecked();
    });
}

int32_t TFileSpec::Set(const char* text) {
    if (!text || !*text) return kFileSpecEmptyPath;
    return StatusOf([&] {
        const std::u16string units = HostText::FileNameToUtf16(text);
        StoreText(units.data(), static_cast<int32_t>(units.size() * 2), kEncodingUnicode);
        return SetChecked();
    });
}

int32_t TFileSpec::Set(const char16_t* text) {
    if (!text || !*text) return kFileSpecEmptyPath;
    return StatusOf([&] {
        const auto n = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
        StoreText(text, n * 2, kEncodingUnicode);
        return SetChecked();
    });
}

int32_t TFileSpec::Set(const TTextBuffer* text) {
    if (!text || text->Size() == 0) return kFileSpecEmptyPath;
    return StatusOf([&] {
        StoreText(text->Data(), text->Size(), text->Encoding());
        return SetChecked();
    });
}

// The status says that the file exists although nobody looked. Here it means only that the text
// was accepted, and exceptions are not turned into statuses.
int32_t TFileSpec::SetWithoutExistsCheck(const TTextBuffer* text) {
    if (!text || text->Size() == 0) return kFileSpecEmptyPath;
    StoreText(text->Data(), text->Size(), text->Encoding());
    return kFileSpecExists;
}

// The folder's text has to end in a separator, since SetName keeps everything up to the last one:
// "/a/b/" and "c.txt" give "/a/b/c.txt", while "/a/b" would lose its "b".
TFileSpec& TFileSpec::Set(const TDirSpec& folder, const CStr& name, uint16_t) {
    path = folder.Text();
    fullPath = true;
    SetName(&name);
    return *this;
}

// The path comes from the system, so its backslashes belong to the names and are kept, unlike in
// the Set methods. The disk is not looked at.
void TFileSpec::SetNativePath(const std::string& systemPath) {
    const std::u16string units = HostText::FileNameToUtf16(systemPath);
    path.SetText(units);
    fullPath = true;
}

bool TFileSpec::ConvertToUNC() {
    return ConvertPathToUNC(path);
}

// ---- names, parts and extensions

void TFileSpec::SetName(const CStr* name) {
    // Everything after the last separator is replaced, extension included: "/a/b.txt" with the
    // name "c.vld" becomes "/a/c.vld". A null name leaves just the folder "/a/".
    const int32_t slash = LastIndexOf(path, kSeparator, UnitCount(path));
    path.SetSize((slash + 1) * path.UnitWidth());
    if (name) AppendString(&path, *name);
}

// The name's bytes are appended without translation, so it must come in the path's encoding. Only
// a path left empty by the cut takes over the encoding of the name.
void TFileSpec::SetName(const TTextBuffer* name) {
    const int32_t slash = LastIndexOf(path, kSeparator, UnitCount(path));
    path.SetSize((slash + 1) * path.UnitWidth());
    if (!name) return;
    if (path.Size() == 0) path.SetEncoding(name->Encoding());
    path.Append(name->Data(), name->Size());
}

// The text is a bare name from here on. With the mark cleared, SplitFileSpec does not take a
// trailing separator as the sign of a folder.
void TFileSpec::SetNameOnly(const CStr& name) {
    const std::u16string units = name.ToUTF16();
    path.SetText(units);
    fullPath = false;
}

void TFileSpec::SplitFileSpec(TTextBuffer* folder, TTextBuffer* name,
                              TTextBuffer* extension) const {
    // The outputs are cleared before anything else, so a part that the path lacks comes back empty
    // and not with its former content. Each output may be null when that part is not wanted.
    for (TTextBuffer* out : {folder, name, extension})
        if (out) out->Clear();
    const int32_t n = UnitCount(path);
    if (n == 0) return;
    for (TTextBuffer* out : {folder, name, extension})
        if (out) out->SetEncoding(path.Encoding());
    // A full path that ends in a separator is all folder, with no name and no extension.
    if (fullPath && UnitAt(path, n - 1) == kSeparator) {
        if (folder) *folder = path;
        return;
    }
    int32_t dot = -1;
    int32_t slash = -1;
    // The scan runs from the end and stops at the first separator, so a dot in a folder name is
    // never taken for an extension. "/a.b/x.tar.gz" gives the folder "/a.b/", the name "x.tar" and
    // the extension "gz".
    for (int32_t i = n - 1; i >= 0; --i) {
        const char16_t unit = UnitAt(path, i);
        if (unit == kSeparator) {
            slash = i;
            break;
        }
        if (unit == kDot && dot < 0) dot = i;
    }
    const int32_t nameEnd = dot >= 0 ? dot : n;
    if (folder && slash >= 0) CopyUnits(path, 0, slash + 1, folder);
    if (name) CopyUnits(path, slash + 1, nameEnd, name);
    if (extension && dot >= 0) CopyUnits(path, dot + 1, n, extension);
}

CStr* TFileSpec::GetFileNameOnly(CStr* out) const {
    TTextBuffer name;
    SplitFileSpec(nullptr, &name, nullptr);
    return StringOf(name, out);
}

CStr* TFileSpec::GetPathOnly(CStr* out) const {
    TTextBuffer folder;
    SplitFileSpec(&folder, nullptr, nullptr);
    return StringOf(folder, out);
}

TTextBuffer* TFileSpec::FileExtension(TTextBuffer* out) const {
    SplitFileSpec(nullptr, nullptr, out);
    return out;
}

CStr* TFileSpec::FileExtension(CStr* out) const {
    TTextBuffer extension;
    SplitFileSpec(nullptr, nullptr, &extension);
    return StringOf(extension, out);
}

// Only the extension is filled in. The type code in the output stays what it was, which does not
// disturb Compare.
TFileType* TFileSpec::GetFileType(TFileType* out) const {
    SplitFileSpec(nullptr, nullptr, &out->Extension());
    return out;
}

CStr* TFileSpec::FileName(CStr* out) const {
    // A folder's name is taken whole, so a folder "/a/b.c" gives "b.c". This asks the disk, so the
    // answer depends on what is there at the moment.
    if (IsFolderQuietly(*this)) return GetLastDirectoryName(out);
    TTextBuffer name, extension;
    SplitFileSpec(nullptr, &name, &extension);
    if (extension.Size() > 0) {
        AppendUnit(&name, kDot);
        name.Append(extension.Data(), extension.Size());
    }
    return StringOf(name, out);
}

CStr* TFileSpec::GetLastDirectoryName(CStr* out) const {
    TTextBuffer text;
    if (Valid()) {
        text = path;
        // A folder first gets its separator so that its own name is the last directory: the folder
        // "/a/b" gives "b". A file "/a/b/c.txt" is left alone and gives "b" too. The root has no
        // earlier separator and gives an empty name.
        if (IsFolderQuietly(*this)) AddSeparator(&text);
        const int32_t last = LastIndexOf(text, kSeparator, UnitCount(text));
        const int32_t before = last > 0 ? LastIndexOf(text, kSeparator, last) : -1;
        if (before >= 0)
            CopyUnits(text, before + 1, last, &text);
        else
            text.Clear();
    }
    return StringOf(text, out);
}

TDirSpec* TFileSpec::GetParentDir(TDirSpec* out) const {
    TFileSpec copy(*this);
    // Without this step a folder path would answer itself. With it "/a/b/" becomes "/a/b", whose
    // folder part is "/a/". The work is done on a copy, as the method is const.
    RemoveTrailingBackslash(copy.path);
    TTextBuffer folder;
    copy.SplitFileSpec(&folder, nullptr, nullptr);
    out->Set(folder);
    return out;
}

const CStr* TFileSpec::Path(CStr* out) const {
    return StringOf(path, out);
}

TTextBuffer* TFileSpec::Path(TTextBuffer* out) const {
    *out = path;
    return out;
}

// A path that is not Unicode is handed out in its own encoding. Otherwise each unit becomes
// exactly one byte, and "?" stands for one that has no single-byte form in Latin 1.
TTextBuffer* TFileSpec::AnsiPath(TTextBuffer* out) const {
    if (path.Encoding() != kEncodingUnicode) return Path(out);
    out->Clear();
    out->SetEncoding(kEncodingWinLatin1);
    for (const char16_t unit : path.Units()) {
        uint8_t byte = '?';
        if (unit == u'*' || unit == u'.' || unit == u':' || unit == u'\\' || unit == kSeparator) {
            byte = static_cast<uint8_t>(unit);
        } else {
            uint8_t code[4];
            int32_t count = 0;
            if (gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, unit, code, &count) &&
                count == 1)
                byte = code[0];
        }
        out->Append(&byte, 1);
    }
    return out;
}

// With the replace flag and a matching old extension the extension is exchanged: "x.vl3" with old
// "vl3" and type "vld" becomes "x.vld". Otherwise the new extension is added behind the present
// one, giving "x.vl3.vld", unless the path has it already.
void TFileSpec::SetFileType(const TFileType& type, uint16_t flags, const TFileType* old) {
    const bool oldApplies = (flags & kReplaceOldExtension) && old && old->Extension().Size() > 0;
    if (path.Size() == 0 || (type.Extension().Size() == 0 && !oldApplies)) return;
    std::u16string text = ToUnits(path);
    const bool trailingZero = !text.empty() && text.back() == u'\0';
    // A closing zero unit is taken off while the extension is compared and changed, then put back,
    // so that it stays behind the new extension.
    if (trailingZero) text.pop_back();
    const size_t dot = text.rfind(kDot);
    TTextBuffer current;
    if (dot != std::u16string::npos) current.SetText(std::u16string_view(text).substr(dot + 1));
    const std::u16string wanted = ToUnits(type.Extension());
    bool changed = false;
    if ((flags & kReplaceOldExtension) && old &&
        current.Equal(old->Extension(), kFileNameCompareOptions)) {
        if (dot != std::u16string::npos) {
            text.erase(dot);
            changed = true;
        }
        if (!wanted.empty()) {
            text += kDot;
            text += wanted;
            changed = true;
        }
    } else if (!wanted.empty() && !current.Equal(type.Extension(), kFileNameCompareOptions)) {
        text += kDot;
        text += wanted;
        changed = true;
    }
    if (!changed) return;
    if (trailingZero) text += u'\0';
    path.SetText(text);
}

// A path that ToNative refuses gives an empty string, so callers test for empty to detect failure.
std::string TFileSpec::NativePath() const {
    std::string native;
    ToNative(path, &native);
    return native;
}

TFilePath TFileSpec::FilePath() const {
    return TFilePath(NativePath());
}

// ---- existence, attributes and dates

bool TFileSpec::Exists() const {
    // An empty path throws here, while IsDirectory answers false for it. A missing file is an
    // ordinary false, but a missing folder on the way or a denied access is thrown.
    if (path.Size() == 0) ThrowOSErr(HostError::kFileNotFound);
    HostFile::TFileEntry entry;
    uint32_t error = 0;
    if (LookUp(path, &entry, &error)) return true;
    if (error == HostError::kFileNotFound) return false;
    ThrowOSErr(error);
}

bool TFileSpec::IsDirectory(TDirSpec* folder) const {
    if (path.Size() == 0) return false;
    HostFile::TFileEntry entry;
    uint32_t error = 0;
    if (!LookUp(path, &entry, &error)) {
        if (error == HostError::kFileNotFound) return false;
        ThrowOSErr(error);
    }
    if (!(entry.attributes & HostFile::kAttributeFolder)) return false;
    // The folder is filled only when the path really is one; otherwise the caller's object keeps
    // its content.
    if (folder) folder->Set(path);
    return true;
}

uint32_t TFileSpec::Attributes(uint32_t newAttributes) const {
    if (path.Size() == 0) return 0;
    std::string native;
    if (!ToNative(path, &native)) return 0;
    // Zero means read only the present attributes. Any other value first sets or clears the
    // read-only state, the one attribute that is written, so clearing it takes a nonzero value
    // without that bit.
    if (newAttributes != 0 &&
        !HostFile::SetReadOnly(native, (newAttributes & HostFile::kAttributeReadOnly) != 0,
                               nullptr))
        return 0;
    HostFile::TFileEntry entry;
    if (!HostFile::GetEntry(native, &entry, nullptr)) return 0;
    // An entry without attributes is answered as normal, which keeps 0 free to mean failure.
    return entry.attributes == 0 ? HostFile::kAttributeNormal : entry.attributes;
}

uint32_t TFileSpec::ModDate() const {
    return Valid() ? ModDateOf(path) : 0;
}

TPlfmFileTime TFileSpec::PlfmModDate() const {
    return Valid() ? PlfmModDateOf(path) : TPlfmFileTime{};
}

void TFileSpec::SetPlfmModDate(TPlfmFileTime time) const {
    if (Valid()) SetPlfmModDateOf(path, time);
}

// ---- folders

TDirSpec& TDirSpec::operator=(const TDirSpec& other) {
    // Assigning an invalid folder leaves the target as it was instead of emptying it.
    if (this != &other && other.Valid()) path = other.path;
    return *this;
}

bool TDirSpec::operator==(const TDirSpec& other) const {
    return SamePathText(path, other.path);
}

int32_t TDirSpec::Set(const CStr* text) {
    if (!text || text->IsEmpty()) return kFileSpecEmptyPath;
    return StatusOf([&] {
        const std::u16string units = text->ToUTF16();
        TTextBuffer buffer;
        buffer.SetText(units);
        return Set(buffer);
    });
}

// The disk is not asked, so the success status means only that the text was taken. An empty text
// is refused before AddSeparator could turn it into the root.
int32_t TDirSpec::Set(const TTextBuffer& text) {
    if (text.Size() == 0) return kFileSpecEmptyPath;
    return StatusOf([&] {
        path = text;
        path.SetEncoding(text.Encoding());
        SeparatorsFromWindowsForm(&path);
        AddSeparator(&path);
        return kFileSpecExists;
    });
}

void TDirSpec::SetNativePath(const std::string& systemPath) {
    TTextBuffer buffer;
    buffer.SetText(HostText::FileNameToUtf16(systemPath));
    Set(buffer);
}

bool TDirSpec::ConvertToUNC() {
    return ConvertPathToUNC(path);
}

TFileSpec* TDirSpec::FileSpec(TFileSpec* out) const {
    const int32_t status = out->Set(&path);
    // Only negative statuses are thrown; the other statuses pass and the specification is
    // returned.
    if (status < 0) ThrowError(status);
    return out;
}

const CStr* TDirSpec::Path(CStr* out) const {
    return StringOf(path, out);
}

TTextBuffer* TDirSpec::Path(TTextBuffer* out) const {
    *out = path;
    return out;
}

TTextBuffer* TDirSpec::AnsiPath(TTextBuffer* out) const {
    TFileSpec spec;
    spec.path = path;
    return spec.AnsiPath(out);
}

std::string TDirSpec::NativePath() const {
    std::string native;
    ToNative(path, &native);
    return native;
}

CStr* TDirSpec::DirName(CStr* out) const {
    TFileSpec spec;
    FileSpec(&spec);
    return spec.FileName(out);
}

uint32_t TDirSpec::ModDate() const {
    return ModDateOf(path);
}

TPlfmFileTime TDirSpec::PlfmModDate() const {
    return PlfmModDateOf(path);
}

void TDirSpec::SetPlfmModDate(TPlfmFileTime time) const {
    SetPlfmModDateOf(path, time);
}

bool TDirSpec::IsEmpty() const {
    std::vector<HostFile::TFileEntry> entries;
    const std::string native = NativePath();
    // A folder that cannot be listed also answers true, so the answer does not show that the
    // folder exists. The entries "." and ".." do not count as content.
    if (native.empty() || !HostFile::ListFolder(native, &entries, nullptr)) return true;
    for (const HostFile::TFileEntry& entry : entries)
        if (entry.name != "." && entry.name != "..") return false;
    return true;
}

// ---- path texts

void AddTrailingBackslash(TTextBuffer& text) {
    AddSeparator(&text);
}

// At most one separator is removed, and a lone "/" becomes empty. Callers who want to keep the
// root have to check the length first.
void RemoveTrailingBackslash(TTextBuffer& text) {
    if (EndsInSeparator(text)) text.SetSize(text.Size() - text.UnitWidth());
}

void AddTrailingBackslash(CStr& text) {
    std::u16string all = text.ToUTF16();
    // A text that already ends in the separator is left as it is, in its own encoding; a changed
    // one is stored as UTF-16.
    if (!all.empty() && all.back() == kSeparator) return;
    all += kSeparator;
    text.Set(all.data(), static_cast<int32_t>(all.size() * 2), kStrEncodingUTF16);
}

void RemoveTrailingBackslash(CStr& text) {
    std::u16string all = text.ToUTF16();
    if (all.empty() || all.back() != kSeparator) return;
    all.pop_back();
    text.Set(all.data(), static_cast<int32_t>(all.size() * 2), kStrEncodingUTF16);
}

// ---- value types

namespace {

// The cast is unchecked, so the value's type id must be known to match before this is called.
template <class T>
T* Held(const TSimpleValue* value) {
    return reinterpret_cast<T*>(value->payload);
}

// Fills a specification from a value that yields a file reference; false when it yields none
// or the reference does not resolve.
template <class T>
bool FromFileReference(const TSimpleValue* source, T* made) {
    // The acquired reference belongs to this function and is released on both ways out, the normal
    // one and the one by exception. A reference to a file, when a folder is asked for, can answer
    // the folder that holds it.
    IVLUnknown* unknown =
        static_cast<const TValue*>(source)->AcquireInterface(Sorvex::IID_IFileRefToFileSpec);
    if (!unknown) return false;
    auto* reference = static_cast<Sorvex::IFileRefToFileSpec*>(unknown);
    bool resolved = false;
    try {
        if constexpr (std::is_same_v<T, TFileSpec>)
            resolved = reference->FileSpec(made);
        else
            resolved = reference->DirSpec(made);
    } catch (...) {
        reference->Release();
        throw;
    }
    reference->Release();
    return resolved;
}

template <class T>
bool SameValue(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, TFileType>)
        return a.Compare(b) == 1;
    else
        return a == b;
}

// The managers of the three value types: the payload points to a heap object of the class.
template <class T, uint32_t kTypeId>
uint32_t SpecTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        // Clearing the payload after the delete makes a second dispose harmless, because deleting
        // null does nothing.
        delete Held<T>(v);
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        // On entry the block still carries the source's pointer. It is replaced by a copy of the
        // object and marked as owned; otherwise two values would delete the same object. A null
        // payload stays null.
        const T* source = Held<T>(v);
        v->payload = source ? reinterpret_cast<uintptr_t>(new T(*source)) : 0;
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        // Both type ids are checked before the payloads are read as this class. Two empty values
        // are equal, and an empty one differs from a filled one.
        if (b->first->typeId != kTypeId || b->second->typeId != kTypeId) return kManagerNotHandled;
        const T* x = Held<T>(b->first);
        const T* y = Held<T>(b->second);
        const bool equal = x == y || (x && y && SameValue(*x, *y));
        // Unequal values answer greater in either direction, so the result tells equality and is
        // no use for sorting.
        return CompareAnswer(operation, b, equal ? kCompareEqual : kCompareGreater);
    }
    case kOpConvertFrom: {
        if constexpr (std::is_same_v<T, TFileType>) {
            return DefaultLargeTypeManager(operation, block);
        } else {
            auto* b = static_cast<TConvertBlock*>(block);
            // The new object belongs to this function until the destination takes it over in Set.
            // Before that, a failed or throwing conversion has to delete it.
            auto* made = new T;
            bool resolved = false;
            try {
                resolved = FromFileReference(b->source, made);
            } catch (...) {
                delete made;
                throw;
            }
            if (!resolved) {
                delete made;
                return kManagerNotHandled;
            }
            b->destination->Set(kTypeId, reinterpret_cast<uintptr_t>(made));
            return kManagerHandled;
        }
    }
    default:
        // The payload is a heap object, not bytes: it has no stored form, and stored bytes
        // never become one.
        if (IsStoredFormOperation(operation)) return kManagerNotHandled;
        return DefaultLargeTypeManager(operation, block);
    }
}

// The id is given twice, to the registration and to the template. The two must agree, since the
// manager checks and writes its own copy of the id.
const TTypeRegistrator sFileSpecType(kFileSpecValueType,
                                     &SpecTypeManager<TFileSpec, kFileSpecValueType>);
const TTypeRegistrator sDirSpecType(kDirSpecValueType,
                                    &SpecTypeManager<TDirSpec, kDirSpecValueType>);
const TTypeRegistrator sFileTypeType(kFileTypeValueType,
                                     &SpecTypeManager<TFileType, kFileTypeValueType>);

} // namespace

// ---- paths in the application's messages ----

namespace {

// The application's open and print messages carry their files as file-specification values.
class XFileSpecValues final : public IFileSpecValues {
public:
    // Building the one static object below makes it the service that is used for file values, so
    // nothing else has to call it to install it.
    XFileSpecValues() { SetFileSpecValues(this); }
    void MakeFileValue(const std::string& path, TValue* out) override {
        // The value takes over the heap object, and the type manager above deletes it when the
        // value is disposed of. The path is taken as the system wrote it, without a check that the
        // file exists.
        auto* spec = new TFileSpec;
        spec->SetNativePath(path);
        out->Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(spec));
    }
    bool PathOfValue(const TValue& value, std::string* path) override {
        // The type has to be checked before the payload is read as a specification, because other
        // types keep something else there. False is also the answer when no native path can be
        // made.
        if (value.Type() != kFileSpecValueType || !value.payload) return false;
        *path = reinterpret_cast<const TFileSpec*>(value.payload)->NativePath();
        return !path->empty();
    }
} sFileSpecValues;

} // namespace
