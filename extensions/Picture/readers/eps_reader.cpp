/*
 * Reads EPS pictures by scanning the comments of their PostScript for facts and by having a
 * service render them for the screen. Scans start with AcquirePSStream, which steps past a binary
 * preview header, and AcquirePSScanner, which insists on a PostScript header line; the caller then
 * adds its info records and runs one pass. The bounding box and the rendered bitmap stay in the
 * reader after first use, while fonts, colours and the clip path are scanned afresh. The data must
 * stand at its beginning before a scan, since the preview header is looked for at the current
 * position.
 */
#include "extensions/Picture/readers/eps_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/eps_streams.h"
#include "extensions/Picture/readers/ps_scanner.h"
#include "extensions/Picture/component/pict_contents.h"
#include "core/kernel/memory.h"
#include "pictures/jpeg/photoshop_resources.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/colour.h"
#include "pictures/eps/eps_preview_header.h"

#include <memory>

TClass CEPSFReader::sClass(kCEPSFReaderClassTag, kCBitmapReaderClassTag, 0,
                           &CEPSFReader::RegisterClass);

namespace {

// The registry travels through the factory's signature as an integer and is turned back here into
// the pointer the constructor wants.
CObject* MakeEPSFReader(uintptr_t registry) {
    return new CEPSFReader(reinterpret_cast<CBaseTranslators*>(registry));
}

// Does not answer null: a missing registry and a missing service both throw kStatusPictNoBitmap.
Sorvex::IPsbridgeInterface* AcquirePsbridge() {
    TempRef<ISorvexServiceRegistry> registry;
    registry.Attach(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry.Get()) ThrowError(kStatusPictNoBitmap);
    auto* service = static_cast<Sorvex::IPsbridgeInterface*>(
        registry->AcquireService(Sorvex::kPsbridgeServiceId, Sorvex::IID_IPsbridgeInterface));
    if (!service) ThrowError(kStatusPictNoBitmap);
    return service;
}

// A font of a supplied subset, named with six capital letters and "+" before its own name.
constexpr size_t kSubsetPrefixLength = 6;
bool IsSubsetName(const std::string& name) {
    // The size test comes first so that the character at index 6 exists, and it asks for at least
    // one character after the plus. "ABCDEF+Arial" passes, "ABCDEF+" is too short and
    // "ABCdEF+Arial" fails on its small letter.
    if (name.size() <= kSubsetPrefixLength + 1 || name[kSubsetPrefixLength] != '+') return false;
    for (size_t i = 0; i < kSubsetPrefixLength; ++i)
        if (name[i] < 'A' || name[i] > 'Z') return false;
    return true;
}

} // namespace

// The offsets of a binary header count from the stream's position on entry, so callers must place
// the stream first. With a header, the sub-stream takes over the reference added here and the
// source is left behind the header bytes; without one, the source is put back where it stood.
TStream* CEPSFReader::AcquirePSStream(TStream* stream, TEPSPreviewHeader* header) {
    if (!stream) ThrowError(kStatusPictNoData);
    const int32_t start = stream->GetPos();
    uint8_t bytes[kEPSPreviewHeaderSize] = {};
    const int32_t got = stream->ReadMax(kEPSPreviewHeaderSize, bytes);
    // The fields are little-endian and are put together byte by byte, whatever the machine's own
    // order: 1E 00 00 00 gives 30.
    const auto le32 = [&](int at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    // Data shorter than a whole header is no error here; it is taken as plain PostScript.
    if (got == kEPSPreviewHeaderSize && le32(0) == kEPSPreviewMagic) {
        TEPSPreviewHeader read;
        read.postScriptStart = le32(4);
        read.postScriptLength = le32(8);
        read.metafileStart = le32(12);
        read.metafileLength = le32(16);
        read.tiffStart = le32(20);
        read.tiffLength = le32(24);
        // The PostScript section must lie inside the data, behind the header.
        const int64_t size = int64_t(stream->EoF()) - start;
        // The sum is taken in 64 bits because two 32-bit fields could wrap round and pass. Once
        // the test holds, both values fit an int32_t, which the casts below rely on.
        if (read.postScriptStart < uint32_t(kEPSPreviewHeaderSize) ||
            int64_t(read.postScriptStart) + read.postScriptLength > size)
            ThrowError(kStatusEPSNoHeader);
        if (header) *header = read;
        stream->AddRef();
        return new TSubStream(stream, true, false, start + int32_t(read.postScriptStart),
                              int32_t(read.postScriptLength));
    }
    stream->SetPos(start);
    // A start of zero tells the caller that there was no binary header; an accepted one starts at
    // kEPSPreviewHeaderSize or later.
    if (header) *header = TEPSPreviewHeader{0, 0, 0, 0, 0, 0};
    stream->AddRef();
    return stream;
}

TPSScanner* CEPSFReader::AcquirePSScanner(TStream* stream) {
    TempRef<TStream> section;
    section.Attach(AcquirePSStream(stream, nullptr));
    // The unique_ptr deletes the scanner when a missing header line throws.
    auto scanner = std::make_unique<TPSScanner>(section.Get());
    if (!(scanner->ReadHeaderLine(nullptr, nullptr, nullptr) & kScanRead))
        ThrowError(kStatusEPSNoHeader);
    return scanner.release();
}

void CEPSFReader::ReadBoundingBox(TStream* stream, Fixed box[4]) {
    std::unique_ptr<TPSScanner> scanner(AcquirePSScanner(stream));
    auto* bounds = new TBoundingBoxInfo(box);
    scanner->AddInfo(new TEndHeaderInfo);
    scanner->AddInfo(bounds);
    scanner->Scan();
    // The record was handed to the scanner, so its mask is read while the scanner still exists.
    if (bounds->mask != kScanSectionDone) ThrowError(kStatusEPSNoBoundingBox);
}

// Takes over the passed reference, which result also drops when something throws, and answers with
// one reference for the caller. The bounding box is mended before the header line because the
// deferred span is counted in the untouched stream; text inserted ahead of it first would shift
// it.
TStream* CEPSFReader::AcquireRepairedStream(TStream* stream) {
    if (!stream) return nullptr;
    TempRef<TStream> result;
    result.Attach(stream);
    const int32_t start = stream->GetPos();
    TEPSPreviewHeader header;
    {
        TempRef<TStream> section;
        // Only the header fields are wanted, so the section is let go at once.
        section.Attach(AcquirePSStream(stream, &header));
    }
    stream->SetPos(start);
    if (header.postScriptStart != 0) {
        // The sections of a binary header stay where the header says.
        stream->AddRef();
        return stream;
    }
    Fixed box[4] = {};
    {
        std::unique_ptr<TPSScanner> scanner(AcquirePSScanner(stream));
        auto* bounds = new TBoundingBoxInfo(box);
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(bounds);
        scanner->Scan();
        if (bounds->mask != kScanSectionDone) ThrowError(kStatusEPSNoBoundingBox);
        // Without a deferral the header already holds the box, and the stream needs no view over
        // it.
        if (scanner->DeferralCount() != 0) {
            stream->SetPos(start);
            // Built while the scanner is still there, because the view copies its text out of
            // bounds. The view has taken its own reference to the source before Attach replaces
            // the old one.
            result.Attach(new CBoundingBoxStream(stream, bounds));
        }
    }
    result->SetPos(0);
    bool isEPSF = false;
    int32_t end = 0;
    Fixed version = 0;
    {
        // A binary header was ruled out above, so the scanner can sit directly on the stream.
        TPSScanner scanner(result.Get());
        if (!(scanner.ReadHeaderLine(&isEPSF, &end, &version) & kScanRead))
            ThrowError(kStatusEPSNoHeader);
    }
    // With version 3.0 and end behind it, the line "%!PS-Adobe-3.0" is shown as "%!PS-Adobe-3.0
    // EPSF-3.0".
    if (!isEPSF) result.Attach(new CInsertEPSFInHeaderStream(result.Get(), end, version));
    result->SetPos(0);
    result->AddRef();
    return result.Get();
}

// The reference from the base class passes straight on to the repair; a null stream comes back as
// null.
TStream* CEPSFReader::CreateStream() {
    return AcquireRepairedStream(CServiceBitmapReader::CreateStream());
}

// Finds the Photoshop block in one scan, then decodes it through a hexadecimal view and has the
// resource service look for the path. Answers null when there is no block or it cannot be read,
// but throws when the factory or resource service is missing.
TCubics* CEPSFReader::ReadClipPath() {
    TEPSPhotoShopRange range;
    {
        TTempPRStream data(this);
        data.Stream()->SetPos(0);
        std::unique_ptr<TPSScanner> scanner(AcquirePSScanner(data.Stream()));
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(new TEPSPhotoShopInfo(&range));
        scanner->Scan();
    }
    if (range.byteCount < 1) return nullptr;
    TTempPRStream data(this);
    data.Stream()->SetPos(0);
    TempRef<TStream> section;
    // The range was found by scanning the PostScript section, so the view must lie over that same
    // section and not over the whole data. Being declared before resources, section also outlives
    // the view, which is told not to release it.
    section.Attach(AcquirePSStream(data.Stream(), nullptr));
    TempRef<TStream> resources;
    resources.Attach(new CPSHexSubStream(section.Get(), false, false, range.start, range.length,
                                         range.byteCount));
    resources->SetPos(0);
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    if (!factories.Get()) ThrowError(kStatusPictNoBitmap);
    TempRef<Sorvex::IPhotoShopResourceService> service;
    service.Attach(static_cast<Sorvex::IPhotoShopResourceService*>(factories->CreateInstance(
        Sorvex::CLSID_XPhotoShopResourceService, nullptr, Sorvex::IID_IPhotoShopResourceService)));
    if (!service.Get()) ThrowError(kStatusPictNoBitmap);
    // A block the service cannot read gives the picture no clip path, as in TIFF pictures.
    try {
        TempRef<Sorvex::IPhotoShopResourceHandler> handler;
        handler.Attach(static_cast<Sorvex::IPhotoShopResourceHandler*>(
            service->CreateHandler(resources.Get(), Sorvex::IID_IPhotoShopResourceHandler)));
        if (!handler.Get()) ThrowError(kStatusPictNoBitmap);
        return handler->AcquireClipPath();
    } catch (CException* e) {
        // Running out of memory says nothing about the block, so it is passed on. Other
        // exceptions, that of a missing handler included, end here and are released because they
        // are caught by pointer.
        if (e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
        return nullptr;
    }
}

void CEPSFReader::ImportRest(CPictContents* contents) {
    AddClipPathTo(contents);
}

void CEPSFReader::ReadBoundingBoxOnce() {
    // Both fields start negative and are set together after the checks below, so a picture without
    // a usable box is scanned again and throws again on the next call.
    if (boxWidth >= 0 && boxHeight >= 0) return;
    TTempPRStream data(this);
    data.Stream()->SetPos(0);
    Fixed box[4] = {};
    ReadBoundingBox(data.Stream(), box);
    data.Stream()->SetPos(0);
    // Taken in 64 bits, since corners at -20000 and 20000 points lie 40000 apart, more than a
    // 16.16 number can hold. A box of 0 0 612 792 gives 612 and 792 points, stored as 40108032 and
    // 51904512.
    const int64_t width = int64_t(box[2]) - box[0];
    const int64_t height = int64_t(box[3]) - box[1];
    // An empty or turned-over box is no usable bounding box.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        ThrowError(kStatusEPSNoBoundingBox);
    boxWidth = Fixed(width);
    boxHeight = Fixed(height);
}

// The first call may scan the data and throw; later ones answer from the field until Dispose.
Fixed CEPSFReader::BoundingWidth() {
    ReadBoundingBoxOnce();
    return boxWidth;
}

Fixed CEPSFReader::BoundingHeight() {
    ReadBoundingBoxOnce();
    return boxHeight;
}

void CEPSFReader::Dispose() {
    // Forgets the size, so that the next question about it scans the data again.
    boxWidth = boxHeight = kBoxNotRead;
    CServiceBitmapReader::Dispose();
}

// Answers two kinds of question and leaves other infos untouched. Named colours come from the
// comments alone, without the base class; a description is filled by the base class first, so that
// the bounding box can then replace its size.
void CEPSFReader::GetInfo(CPictContents* contents, TPictInfoICBase* info) {
    if (!info) return;
    if (info->kind == kPictInfoNamedColors) {
        auto* named = static_cast<TPictNamedColors*>(info);
        // Lists the caller brought are used as they are; missing ones are made here and left in
        // the info.
        if (!named->names) named->names = new CStrList(nullptr, 0, 0);
        if (!named->colors)
            named->colors = new CFixedList(nullptr, int16_t(sizeof(TDirectColor)), 0, 0, 0, 0);
        TTempPRStream data(this);
        data.Stream()->SetPos(0);
        std::unique_ptr<TPSScanner> scanner(AcquirePSScanner(data.Stream()));
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(new TColorNameInfo(named->names, named->colors, kKeyCustomColors));
        scanner->AddInfo(new TColorValueInfo(named->names, named->colors, true));
        scanner->AddInfo(new TColorValueInfo(named->names, named->colors, false));
        scanner->Scan();
        data.Stream()->SetPos(0);
        return;
    }
    if (info->kind != kPictInfoDescription) return;
    // The size is the bounding box's, read before the rendering so that data that is no EPS
    // fails with its own error.
    ReadBoundingBoxOnce();
    CServiceBitmapReader::GetInfo(contents, info);
    auto* d = static_cast<TPictDescription*>(info);
    d->width = boxWidth;
    d->height = boxHeight;
}

// Gathers needed and supplied fonts into one map from name to mark, then adds them to out as
// strings. A needed font appears under its bare name, a supplied one inside a text from the string
// list.
int32_t CEPSFReader::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropEPSFontNames)
        return CServiceBitmapReader::GetProperty(tag, out, parameter, flag);
    // Without a place for the value the answer is the same, and the scan is saved.
    if (!out) return kStatusPropertyAdded;
    TPSFontMap fonts;
    {
        TTempPRStream data(this);
        data.Stream()->SetPos(0);
        std::unique_ptr<TPSScanner> scanner(AcquirePSScanner(data.Stream()));
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(new TFontInfo(&fonts, kKeyDocumentFonts, kFontNeeded));
        scanner->AddInfo(new TFontInfo(&fonts, kKeyNeededFonts, kFontNeeded));
        scanner->AddInfo(new TResFontInfo(&fonts, kKeyNeededResources, kFontNeeded));
        scanner->AddInfo(new TFontInfo(&fonts, kKeySuppliedFonts, kFontSupplied));
        scanner->AddInfo(new TResFontInfo(&fonts, kKeySuppliedResources, kFontSupplied));
        scanner->Scan();
        data.Stream()->SetPos(0);
    }
    // A supplied subset is listed under the font's own name.
    std::vector<std::string> subsets;
    for (auto at = fonts.begin(); at != fonts.end();) {
        // A needed font keeps its full name even when it looks like a subset's.
        if (at->second == kFontSupplied && IsSubsetName(at->first)) {
            // "ABCDEF+Helvetica" is kept as "Helvetica", from index 7 on. The new names wait until
            // the walk is over, so that it does not meet entries it made itself.
            subsets.push_back(at->first.substr(kSubsetPrefixLength + 1));
            at = fonts.erase(at);
        } else {
            ++at;
        }
    }
    // emplace does not overwrite: a Helvetica already listed as needed keeps that mark.
    for (const std::string& name : subsets)
        fonts.emplace(name, kFontSubsetSupplied);
    for (const auto& [name, mark] : fonts) {
        TempRef<CStr> text;
        text.Attach(new CStr(name.c_str()));
        if (mark != kFontNeeded) {
            TempRef<CStr> marked;
            marked.Attach(new CStr());
            TStringList(kPictStrMessages, PictModuleDomain())
                .GetString(mark == kFontSupplied ? kStrFontSupplied : kStrFontSubsetSupplied,
                           marked.Get());
            // An empty text has no place for the name, so the bare name is listed instead.
            if (marked->ByteLength() > 0) {
                marked->ReplaceParam(text.Get(), 0);
                text = marked;
            }
        }
        TValue v;
        v.Set(text.Get(), kTypeCStr);
        out->AddToList(&v, true, true);
    }
    return kStatusPropertyAdded;
}

void CEPSFReader::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CEPSFReader), nullptr);
    RegisterReaderClass(&sClass, &MakeEPSFReader);
}

CEPSFReader::CEPSFReader(CBaseTranslators* registry)
    : CServiceBitmapReader(registry, kPictTypeEPSF) {}

CEPSFReader::~CEPSFReader() {
    // This is the reader's own reference; callers of MakeBitmap were given theirs.
    if (rendered) rendered->Release();
}

uint32_t CEPSFReader::ScreenRepFlavourType() {
    // PNG can store the transparency that HasTransparency promises, which JPEG cannot.
    return kScreenRepPNG;
}

// Renders on the first call and hands out the same bitmap afterwards, each time with a reference
// for the caller. The bitmap service, the crop and the last flag play no part.
Sorvex::IBitmap* CEPSFReader::MakeBitmap(Sorvex::IBitmapService*, TStream* data,
                                         const Sorvex::TBitmapCrop*, bool) {
    if (!rendered) {
        TempRef<Sorvex::IPsbridgeInterface> service(AcquirePsbridge());
        // Comes before the converter is asked for, so that missing tools surface as the service's
        // own error and not as a missing bitmap.
        service->CheckTools(true);
        TempRef<Sorvex::IPSStream2Raster> raster;
        raster.Attach(static_cast<Sorvex::IPSStream2Raster*>(
            service->AcquireConverter(data, Sorvex::kPSToRaster, Sorvex::IID_IPSStream2Raster)));
        if (!raster.Get()) ThrowError(kStatusPictNoBitmap);
        rendered = raster->Convert(kEPSRenderScale, kEPSRenderScale, false);
        if (!rendered) ThrowError(kStatusPictNoBitmap);
    }
    rendered->AddRef();
    return rendered;
}

// The colour space describes the rendering and not the PostScript's own colours, so it is fixed;
// the sample type follows the bitmap.
void CEPSFReader::DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) {
    Sorvex::TPixelFormat format;
    if (!bitmap->GetPixelFormat(&format)) ThrowError(kStatusPictNoBitmap);
    *colorSpace = kConvSpaceRGB;
    *type = SamplesPixelType(format);
}
