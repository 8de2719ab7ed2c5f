// Feeds raw bytes to the readers of value format entries; the first byte picks the reader:
//   0: a stored entry (name index and compiled picture); when whole, it is converted from the
//      other byte order and a few numbers are shown in it
//   1: picture text (UTF-16, machine order) compiled and used to show a few numbers; bit 1 of
//      the first byte compiles it in the local notation instead of the neutral one
//   bit 2 of the first byte (with bit 0): the text is compiled for a document with fill and
//      character styles, so that the names in its brackets resolve; the picture is written back
//      with the styles' names, copied into the document again and its style uses given back
// Each picture also shows dates and durations, rounds the numbers, chooses its sections, reads
// what it wrote back through itself, is written as text (in both notations) and compiled
// again, and loses its thousands scaling on a copy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calc/format/complete_picture.h"
#include "calc/format/format_data_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <memory>
#include <string>

namespace {

constexpr double kNumbers[] = {0, -1.5, 1234567.891, 1e300, -1e-300, 0.9999, -2.5e-7, 100};

// A compiled picture freed also when what is done with it throws.
struct TFreePicture {
    void operator()(TCompletePicture* p) const { Free(p); }
};
using TPicturePtr = std::unique_ptr<TCompletePicture, TFreePicture>;

void ShowNumbers(const TCompletePicture* picture) {
    CStr out(u"");
    for (double number : kNumbers) {
        for (uint32_t type : {kTypeDouble, kTypeDateTime, kTypeDuration}) {
            TCompletePicture::ValueToText(picture, nullptr, number, type, &out);
            const std::u16string text = out.ToUTF16();
            TValue value;
            int32_t penalty = 0;
            TCompletePicture::MatchesFormat(picture, text.c_str(), &penalty, nullptr, &value, true);
        }
        double rounded = number;
        TCompletePicture::RoundNumber(picture, kTypeDouble, &rounded, 0);
        TNumberPicture section;
        TCompletePicture::GetPictFormat(picture, kTypeDouble, 0, number, &section, false);
    }
    for (uint16_t flags : {1, 0, 3}) {
        TCompletePicture::DecompilePictFormat(picture, &out, flags, nullptr);
        TPicturePtr again(TCompletePicture::CompilePictFormat(&out, flags & 1, nullptr));
    }
    const int32_t size = picture->ByteSize();
    TPicturePtr copy(
        static_cast<TCompletePicture*>(Malloc(static_cast<uint32_t>(size), kAllocThrow)));
    std::memcpy(copy.get(), picture, static_cast<size_t>(size));
    copy->RemoveNegativeExponents();
    TCompletePicture::ValueToText(copy.get(), nullptr, 1234.5, &out);
}

// A document that lives for the run, with a fill style "Sea" and a character style "Heading";
// the colours the pictures name are made in it once.
CMivoDocument* StyledDocument() {
    static CMivoDocument* document = [] {
        CDrawStyleList::RegisterClass();
        CCharStyle::RegisterClass();
        auto* d = new CMivoDocument;
        auto* draws = new CDrawStyleList(nullptr, d);
        auto* texts = new CTextStyles(nullptr, nullptr, 0, 0);
        texts->SetStyleDocument(d);
        d->SetTextStyles(texts);
        CStr sea(u"Sea"), heading(u"Heading");
        draws->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, &sea, nullptr, 0);
        texts->AddStyleElement(kCCharStyleClassTag, 0, &heading, nullptr, 0);
        return d;
    }();
    return document;
}

// A picture compiled for the styled document: shown, written back with its styles, copied into
// the document and freed with the uses it holds.
void CompileForDocument(const CStr& str, uint16_t notation) {
    CMivoDocument* document = StyledDocument();
    TPicturePtr picture(TCompletePicture::CompilePictFormat(&str, notation, document));
    try {
        CStr out(u"");
        for (double number : kNumbers)
            TCompletePicture::ValueToText(picture.get(), document, number, &out);
        for (uint16_t flags : {0, 1, 0x11}) {
            TCompletePicture::DecompilePictFormat(picture.get(), &out, flags, document);
            TPicturePtr again(TCompletePicture::CompilePictFormat(&out, flags & 1, document));
            again->FreeReferences(document);
        }
        TPicturePtr copy(TCompletePicture::CloneFormat(picture.get(), picture->ByteSize(), document,
                                                       document, 0));
        if (copy) copy->FreeReferences(document);
    } catch (...) {
        picture->FreeReferences(document);
        throw;
    }
    picture->FreeReferences(document);
}

void ReadEntry(const uint8_t* data, size_t size) {
    std::vector<uint8_t> entry(data, data + size);
    if (!CFormatDataList::EntryDataValid(entry.data(), static_cast<uint32_t>(entry.size()))) return;
    if (entry.size() <= static_cast<size_t>(kFormatEntryNameBytes)) return;
    uint8_t* picture = entry.data() + kFormatEntryNameBytes;
    const auto pictureBytes = static_cast<int32_t>(entry.size()) - kFormatEntryNameBytes;
    TCompletePicture::EleConv(picture, pictureBytes);
    // A picture needs at least one section to be shown.
    if (picture[0] == 0) return;
    ShowNumbers(reinterpret_cast<const TCompletePicture*>(picture));
}

void CompileText(const uint8_t* data, size_t size, uint16_t notation, bool styled) {
    std::vector<char16_t> text(size / 2 + 1, 0);
    std::memcpy(text.data(), data, size / 2 * 2);
    for (char16_t& c : text)
        if (c == 0) c = u' ';
    text.back() = 0;
    CStr str(text.data());
    if (styled) CompileForDocument(str, notation);
    TPicturePtr picture(TCompletePicture::CompilePictFormat(&str, notation, nullptr));
    ShowNumbers(picture.get());
    // The same text typed into a few pictures, and into the one it compiled to.
    static const char16_t* const kPictures[] = {u"#,##0.00;(#,##0.00)",
                                                u"0%",
                                                u"ddd d mmmm yyyy h:mm:ss AM/PM",
                                                u"h:mm",
                                                u"dd/mm/yy",
                                                u"0.00E+00",
                                                u"##0.0E-0",
                                                u"# ?/?",
                                                u"[<0]-0.0;[>=100]'b'#,##0;0",
                                                u"0.0\u2030",
                                                u"[Red]#,##0_);[Blue](#,##0)",
                                                u"*-0.0;_(0_)"};
    TValue value;
    int32_t penalty = 0;
    TCompletePicture::MatchesFormat(picture.get(), text.data(), &penalty, nullptr, &value, true);
    for (const char16_t* p : kPictures) {
        CStr pictureText(p);
        TPicturePtr typed(TCompletePicture::CompilePictFormat(&pictureText, 1, nullptr));
        TCompletePicture::MatchesFormat(typed.get(), text.data(), &penalty, nullptr, &value, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 1 << 16) return 0;
    try {
        if (data[0] & 1)
            CompileText(data + 1, size - 1, (data[0] & 2) ? 0 : 1, (data[0] & 4) != 0);
        else
            ReadEntry(data + 1, size - 1);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
