// Making components from imported data, and finding linked picture files.
#include "transfer/elements/picture_element.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "host/files/folder_listing.h"
#include "storage/documents/mivo_document.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_data.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Extensions (in lower case) of the picture kinds a linked file may have.
constexpr std::array<std::u16string_view, 12> kPictureExtensions = {
    u"png", u"jpg", u"jpeg", u"jpe", u"gif", u"bmp",
    u"dib", u"tif", u"tiff", u"wmf", u"emf", u"pct"};

// Both slashes count, since linked names come in Windows form as well as Unix form.
bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// What follows the last dot of the whole string is compared, with A to Z folded: "Photo.JPG" gives
// "jpg" and passes. For "a.png/b" it gives "png/b", which is not in the list, and a name ending in
// a dot gives an empty extension, which is not either.
bool HasPictureExtension(const std::u16string& name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    std::u16string extension = name.substr(dot + 1);
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) !=
           kPictureExtensions.end();
}

// A scheme ("http:", "file:", "mailto:"): two or more letters before the first colon. A drive
// letter ("C:") is one.
bool HasScheme(const std::u16string& name) {
    const size_t colon = name.find(u':');
    // In "C:\a.png" the colon is at index 1, so the name is no scheme here and is left to
    // IsFullPath.
    if (colon == std::u16string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char16_t c = name[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' || c == u'-' ||
              c == u'.'))
            return false;
    }
    return true;
}

// "C:b.png", with no separator after the colon, counts as full too, as does a share name, which
// begins with two separators.
bool IsFullPath(const std::u16string& name) {
    if (!name.empty() && IsSeparator(name[0])) return true;
    return name.size() >= 2 && name[1] == u':';
}

} // namespace

int32_t MakeComponentElement(CObject* document, uint32_t classTag, const TValue* data, TValue* out,
                             CObject** made) {
    *made = nullptr;
    if (!dynamic_cast<CMivoDocument*>(document)) return kStatusElementNotMade;
    TToken where(document, nullptr);
    TToken result;
    const int32_t status =
        CTCreateElementNF(&where, classTag, false, const_cast<TValue*>(data), &result);
    // The status of a failed creation goes no further: callers see kStatusElementNotMade whatever
    // the cause, and `out` keeps its old value.
    auto* component = status >= 0 ? dynamic_cast<CMivoComponent*>(result.Object()) : nullptr;
    // A component that cannot be made leaves the object out.
    if (!component) return kStatusElementNotMade;
    *out = result;
    // The caller's own reference, which stays good after the local tokens are gone; the caller has
    // to release it.
    component->AddRef();
    *made = component;
    return 0;
}

void DeleteComponentElement(CObject* made) {
    if (auto* component = dynamic_cast<CMivoComponent*>(made)) component->DeleteComp(nullptr, 0);
}

int32_t MakePictureElement(CObject* document, TStream* data, TValue* out, CObject** made) {
    if (data) {
        // The channel value refers to this transfer object, so it has to live until
        // MakeComponentElement has returned.
        TempRef<CStreamTransfer> transfer(new CStreamTransfer(nullptr, data));
        const TValue channel(transfer.Get(), kCStreamTransferClassTag);
        if (MakeComponentElement(document, kCPictContentsClass, &channel, out, made) == 0) return 0;
    }
    // Data the picture refuses, or none: an empty picture.
    return MakeComponentElement(document, kCPictContentsClass, nullptr, out, made);
}

int32_t MakeLinkedPictureElement(CObject* document, const TFileSpec* file, TValue* out,
                                 CObject** made) {
    if (file) {
        // The value carries just the address of the specification, so a local copy that can be
        // written to stands behind it for the length of the call, and the caller's const file is
        // left alone.
        TFileSpec copy(*file);
        const TValue spec(kFileSpecValueType, reinterpret_cast<uintptr_t>(&copy));
        if (MakeComponentElement(document, kCPictContentsClass, &spec, out, made) == 0) return 0;
    }
    return MakeComponentElement(document, kCPictContentsClass, nullptr, out, made);
}

// Walks back from the end to a separator or to the colon of a drive: "C:b.png" stops at index 2
// and gives "b.png". A name that ends in a separator gives an empty string, which
// FindLinkedPicture refuses.
std::u16string LinkedNameOnly(const std::u16string& name) {
    size_t start = name.size();
    while (start > 0 && !IsSeparator(name[start - 1]) && !(start == 2 && name[1] == u':'))
        --start;
    return name.substr(start);
}

bool FindLinkedPicture(const std::string& folder, const std::u16string& name, TFileSpec* file) {
    if (folder.empty() || name.empty() || HasScheme(name)) return false;
    // A zero character would end the name early at c_str() below, so the extension tested and the
    // file looked for could differ.
    if (name.find_first_of(std::u16string_view(u"|\0", 2)) != std::u16string::npos) return false;
    std::u16string relative = IsFullPath(name) ? LinkedNameOnly(name) : name;
    // With one kind of separator left, the test for a trailing slash below covers "pictures\" too.
    std::replace(relative.begin(), relative.end(), u'\\', u'/');
    if (relative.empty() || relative.back() == u'/' || !HasPictureExtension(relative)) return false;
    const std::string path = folder + "/" + CStr(relative.c_str()).ToUTF8();
    // A name such as "../x.png" passes the tests above on its text alone, so keeping to the folder
    // rests on this call. `file` is set after it has agreed, and stays untouched on every false
    // answer.
    if (!HostFile::IsRegularFileInside(folder, path, kLargestLinkedPictureBytes)) return false;
    file->SetNativePath(path);
    return true;
}
