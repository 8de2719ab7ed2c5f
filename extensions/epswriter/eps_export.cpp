#include "extensions/epswriter/eps_export.h"

#include "components/kernel/mivo_component.h"
#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/number_text/date_time.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/writers/offscreen_writer.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "pictures/eps/eps_preview_header.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "ui/views/view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The module's own domain, which its resources are looked up in.
extern CDomain* gOwnDomain;

TClass CEPSExport::sClass(kCEPSExportClassTag, kCTranslatorClassTag, 0, &CEPSExport::RegisterClass);

namespace {

constexpr uint32_t kTypeTranslatorsList = 0x23A852;
constexpr uint8_t kEPSLanguageLevel = 2;
constexpr double kEPSSecondsPerDay = 86400.0;
constexpr int16_t kEPSCreatePermission = 51;
// The font manager's class, made by the typography extension.
constexpr TGUID kFontManagerClassId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// The most pixels of a preview's side.
constexpr int32_t kMostPreviewSide = 8000;
constexpr int32_t kEPSCopyChunk = 64 * 1024;
constexpr int32_t kStatusEPSSeveralViews = static_cast<int32_t>(0x8007D148);

uintptr_t EPSTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CEPSExport*>(self)->HandleTranslate(message));
}

CObject* MakeEPSExport(uintptr_t registry) {
    return new CEPSExport(reinterpret_cast<CBaseTranslators*>(registry));
}

std::string EPSUserName() {
    for (const char* variable : {"LOGNAME", "USER"})
        if (const char* name = std::getenv(variable); name && *name) return name;
    return {};
}

// The page the token names: a page itself, the first page selected of a layout's pages, or
// the layout's first page.
CPage* PageOf(const TToken* token) {
    CObject* object = token ? **token : nullptr;
    if (CObject::IsA(object, kCPageClassTag)) return static_cast<CPage*>(object);
    if (!CObject::IsA(object, kCPagesClassTag)) return nullptr;
    auto* pages = static_cast<CPages*>(object);
    if (TValue* part = token->PartCode()) {
        TTokenIterator walk(part, kTokenIterateAsStored);
        TToken* each = nullptr;
        while (walk.PlusPlus(&each))
            if (CObject::IsA(**each, kCPageClassTag)) return static_cast<CPage*>(**each);
    }
    return pages->PageCount() > 0 ? pages->PageAt(1) : nullptr;
}

// The one view the token answers, with a reference (none: null; several: a failure).
CObject* AcquireViewOf(TToken* token) {
    TValue answer;
    if (token->GetProperty(kCViewClassTag, &answer, 0, false) < 0 || answer.IsEmpty())
        return nullptr;
    if (!answer.IsSingleValue()) ThrowError(kStatusEPSSeveralViews);
    CObject* object = answer.ObjectPayload();
    if (!CObject::IsA(object, kCViewClassTag)) return nullptr;
    object->AddRef();
    return object;
}

void CopyAll(TStream* from, TStream* to) {
    from->SetPos(0);
    std::vector<char> chunk(kEPSCopyChunk);
    for (;;) {
        const int32_t got = from->ReadMax(kEPSCopyChunk, chunk.data());
        if (got <= 0) break;
        to->Write(got, chunk.data());
    }
}

// The PostScript of the view into `out`.
void WritePostScript(CView* view, const TPoint& size, CObject* document, const CStr* title,
                     bool embedFonts, TStream* out) {
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    if (!factories) ThrowError(kStatusEPSMissing);
    TempRef<IVLUnknown> fonts;
    fonts.Attach(factories->CreateInstance(kFontManagerClassId, nullptr, IID_IVLUnknown));
    if (!fonts) ThrowError(kStatusEPSMissing);
    // The export's option: every font downloaded, or each referred to by its name.
    TempRef<TPX::IPSFontManager> manager;
    manager.Attach(
        static_cast<TPX::IPSFontManager*>(fonts->AcquireInterface(TPX::IID_IPSFontManager)));
    if (manager) manager->SetDownloadMode(embedFonts ? TPX::kPSDownloadAll : TPX::kPSDownloadNever);
    TempRef<Sorvex::IPSFocusControl> control;
    control.Attach(static_cast<Sorvex::IPSFocusControl*>(
        factories->CreateInstance(Sorvex::kPSFocusClassId, nullptr, Sorvex::IID_IPSFocusControl)));
    if (!control) ThrowError(kStatusEPSMissing);
    const TRect bounds(0, 0, size.x, size.y);
    control->Open(&bounds, nullptr, fonts.Get(), out, document);
    TempRef<IFocus> focus(control.Get(), kIID_IFocus);
    TempRef<Sorvex::IPSFocus> writer(control.Get(), Sorvex::IID_IPSFocus);
    focus->Setup();
    focus->SetView(view);
    CStr creator;
    if (gApplication) gApplication->GetStdName(kStdNameMainWindow, creator);
    const std::string user = EPSUserName();
    CStr forUser(user.c_str());
    control->BeginDeferredOutput();
    control->WriteHeader(true, kEPSLanguageLevel, double(VHDateTime()) / kEPSSecondsPerDay, title,
                         &creator, user.empty() ? nullptr : &forUser);
    writer->WriteText(EPSBoundingBoxLines(size).c_str());
    control->WriteProlog();
    control->BeginSetup();
    control->WriteSetup(false);
    control->EndSetup();
    // Transparent drawing is collected while the view draws and flattened into bitmaps after.
    control->TakeTransparencyTarget();
    // Held within the bounding box: the view of one object of a drawing or a page also draws
    // its neighbours, which would spill over the box a reader gives the picture.
    focus->SaveState();
    TRect box = bounds;
    focus->ClipShape(0, RShape(kShapeRect, &box, kShapeCopy), 0);
    view->Display(focus.Get(), 0);
    control->FlushTransparency(nullptr);
    focus->RestoreState();
    writer->WriteText("showpage\n");
    control->Close(nullptr);
}

// The TIFF of the view drawn offscreen at 72 pixels per inch, into `out`; answers its length.
int32_t WriteTIFFPreview(CView* view, const TPoint& size, CObject* document, TStream* out) {
    const int32_t width = std::min<int32_t>((size.x + 0xFFFF) >> 16, kMostPreviewSide);
    const int32_t height = std::min<int32_t>((size.y + 0xFFFF) >> 16, kMostPreviewSide);
    if (width < 1 || height < 1) return 0;
    TempRef<Sorvex::IOffscreenService> service;
    service.Attach(Sorvex::AcquireOffscreenService());
    if (!service) ThrowError(kStatusEPSMissing);
    const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
    TempRef<Sorvex::IOffscreenWorld> world;
    world.Attach(static_cast<Sorvex::IOffscreenWorld*>(
        service->AcquireWorld(width, height, 4, 8, 8, &white, 1.0f, Sorvex::kIID_IOffscreenWorld)));
    if (!world) ThrowMissingInterface(Sorvex::kIID_IOffscreenWorld);
    world->SetOrigin(0, 0);
    {
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(document));
        if (!focus) ThrowError(kStatusEPSMissing);
        focus->SetView(view);
        focus->SetAntialiasing(true);
        view->Display(focus.Get(), 0);
    }
    const TRecord options;
    return world->Write(out, Sorvex::kPictureFormatTIFF, options);
}

} // namespace

std::string EPSBoundingBoxLines(const TPoint& size) {
    const auto up = [](Fixed v) { return static_cast<int32_t>((int64_t(v) + 0xFFFF) >> 16); };
    const auto exact = [](Fixed v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", v / 65536.0);
        std::string number(text);
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.') number.pop_back();
        return number;
    };
    return "%%BoundingBox: 0 0 " + std::to_string(up(size.x)) + " " + std::to_string(up(size.y)) +
           "\n%%HiResBoundingBox: 0 0 " + exact(size.x) + " " + exact(size.y) + "\n";
}

void CEPSExport::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeEPSExport);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &EPSTranslateHandler);
}

void CEPSExport::ReadOptions(const TRecord* record, bool usePreferences) {
    preview = kEPSPreviewTIFF;
    fonts = kEPSFontsEmbedded;
    CPropertyDict* preferences =
        usePreferences && gApplication ? gApplication->UIPreferences() : nullptr;
    const auto lookup = [&](uint32_t tag, TValue* kept) -> TValue* {
        if (record)
            if (TValue* given = record->LookupElement(tag)) return given;
        if (preferences && preferences->GetDictProperty(tag, kept) >= 0 && !kept->IsEmpty())
            return new TValue(*kept);
        return nullptr;
    };
    TValue keptKind, keptFont;
    TempRef<TValue> kind(lookup(kElemEPSPreview, &keptKind));
    if (kind.Get())
        preview = kind->Type() == kTypeBoolean
                      ? (kind->GetBoolean() ? kEPSPreviewTIFF : kEPSPreviewNone)
                      : static_cast<uint32_t>(kind->GetEnumeration());
    TempRef<TValue> font(lookup(kElemEPSFonts, &keptFont));
    if (font.Get())
        fonts = font->Type() == kTypeBoolean
                    ? (font->GetBoolean() ? kEPSFontsEmbedded : kEPSFontsNotEmbedded)
                    : static_cast<uint32_t>(font->GetEnumeration());
}

uint16_t CEPSExport::SelectedByUser(bool selected, CObject* target, uint32_t kind,
                                    const TRecord* record, const TMatchParams*) {
    if (!selected) {
        descriptionTarget = nullptr;
        return 0;
    }
    descriptionTarget = target;
    if (kind == 0) {
        ReadOptions(record, true);
        UpdateDescription();
    }
    // The dialog's Options… button opens the options.
    return 1;
}

CStr* CEPSExport::DescribeOptions() const {
    const auto text = [](int32_t index) {
        CStr* got = ResGetString(kStrListEPSOptions, index, nullptr, gOwnDomain);
        return got ? got : new CStr;
    };
    CStr* sentence = text(kStrEPSDescription);
    if (sentence->IsEmpty()) sentence->Concat("^0, ^1");
    TempRef<CStr> kind(
        text(preview == kEPSPreviewNone ? kStrEPSWithoutPreview : kStrEPSWithPreview));
    TempRef<CStr> font(
        text(fonts == kEPSFontsNotEmbedded ? kStrEPSFontsNotEmbedded : kStrEPSFontsEmbedded));
    sentence->ReplaceParam(kind.Get(), 0);
    sentence->ReplaceParam(font.Get(), 1);
    return sentence;
}

void CEPSExport::UpdateDescription() {
    if (!descriptionTarget) return;
    TempRef<CStr> text(DescribeOptions());
    TValue value;
    value.Set(text.Get(), kTypeCStr);
    descriptionTarget->SetProperty(kPropEPSDescription, &value, nullptr);
}

void CEPSExport::OptionsDialog(TRecord* record) {
    AskOptions(record, true);
}

void CEPSExport::AskOptions(TRecord* record, bool usePreferences) {
    if (!record) return;
    ReadOptions(record, usePreferences);
    std::vector<uint32_t> added;
    const auto add = [&](uint32_t tag, bool on) {
        TempRef<TValue> there(record->LookupElement(tag));
        if (there.Get()) return;
        TValue value(kTypeBoolean, uintptr_t(on ? 1 : 0));
        record->SetElement(tag, &value, true);
        added.push_back(tag);
    };
    add(kElemEPSPreview, preview != kEPSPreviewNone);
    add(kElemEPSFonts, fonts == kEPSFontsEmbedded);
    try {
        if (!gApplication) Cancel();
        gApplication->AskUser(kEPSOptionsDialog, this, record);
    } catch (CException*) {
        for (const uint32_t tag : added)
            record->DeleteElement(tag);
        throw;
    }
    ReadOptions(record, false);
    // The answers are kept for the next export.
    if (CPropertyDict* preferences = usePreferences ? gApplication->UIPreferences() : nullptr) {
        TValue kind(kTypeEnumeration, uintptr_t{preview});
        preferences->SetDictProperty(kElemEPSPreview, &kind);
        TValue font(kTypeEnumeration, uintptr_t{fonts});
        preferences->SetDictProperty(kElemEPSFonts, &font);
    }
    UpdateDescription();
}

void CEPSExport::WriteEPS(CView* view, const TPoint& size, CObject* document, const CStr* title,
                          TStream* out) {
    if (preview != kEPSPreviewTIFF && preview != kEPSPreviewMetafile && preview != kEPSPreviewNone)
        ThrowError(kStatusEPSBadOption);
    if (fonts != kEPSFontsEmbedded && fonts != kEPSFontsNotEmbedded)
        ThrowError(kStatusEPSBadOption);
    if (!view || !out) ThrowError(kStatusEPSMissing);
    TempRef<TStream> postScript(new TTempStream);
    WritePostScript(view, size, document, title, fonts == kEPSFontsEmbedded, postScript.Get());
    if (preview == kEPSPreviewNone) {
        CopyAll(postScript.Get(), out);
        out->Flush();
        return;
    }
    // A metafile preview is not made here: the header names none, and the TIFF stands in.
    TempRef<TStream> tiff(new TTempStream);
    const int32_t tiffLength = WriteTIFFPreview(view, size, document, tiff.Get());
    const int32_t start = out->GetPos();
    TEPSPreviewHeader header;
    header.postScriptLength = static_cast<uint32_t>(postScript->EoF());
    header.Write(out);
    CopyAll(postScript.Get(), out);
    if (tiffLength > 0) {
        PadEPSPreviewSection(out);
        header.tiffStart = static_cast<uint32_t>(out->GetPos() - start);
        header.tiffLength = static_cast<uint32_t>(tiff->EoF());
        CopyAll(tiff.Get(), out);
    }
    const int32_t end = out->GetPos();
    out->SetPos(start);
    header.Write(out);
    out->SetPos(end);
    out->Flush();
}

int32_t CEPSExport::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusEPSMissing);
    TempRef<TValue> source(message->LookupElement(kElemTranslateSourceToken));
    if (!source.Get() || !TToken::IsToken(source.Get())) ThrowError(kStatusEPSMissing);
    auto* token = static_cast<TToken*>(source.Get());
    CPage* page = PageOf(token);
    // The user's kept options apply unless the request says not to use them.
    TempRef<TValue> kept(message->LookupElement(kElemEPSUsePreferences));
    const bool usePreferences = !kept.Get() || kept->GetBoolean();
    TempRef<TValue> ask(message->LookupElement(kElemEPSAskOptions));
    if (ask.Get() && ask->GetBoolean()) AskOptions(message, usePreferences);
    ReadOptions(message, usePreferences);
    // A page draws its contents; anything else (a drawing in its own window) the view it
    // answers, which covers what it holds and no more.
    TempRef<CObject> made(page ? page->ContentsView(nullptr) : AcquireViewOf(token));
    if (!CObject::IsA(made.Get(), kCViewClassTag)) ThrowError(kStatusEPSMissing);
    auto* view = static_cast<CView*>(made.Get());
    const TPoint size = page ? page->PageSize() : view->Size();
    CObject* owner = **token;
    CObject* document = page ? page->Document()
                        : CObject::IsA(owner, kCMivoComponentClassTag)
                            ? static_cast<CMivoComponent*>(owner)->MivoDocument()
                            : nullptr;
    TempRef<TValue> target(message->LookupElement(kElemTranslateTargetFile));
    TFileSpec* file = target.Get() && target->Type() == kFileSpecValueType
                          ? reinterpret_cast<TFileSpec*>(target->payload)
                          : nullptr;
    TempRef<TValue> streamValue(message->LookupElement(kElemTranslateTargetObject));
    TStream* stream =
        streamValue.Get() ? dynamic_cast<TStream*>(streamValue->ObjectPayload()) : nullptr;
    if (!file && !stream) ThrowError(kStatusEPSMissing);
    TempRef<CStr> title;
    if (file) {
        title.Attach(new CStr);
        file->FileName(title.Get());
    }
    if (!file) {
        WriteEPS(view, size, document, nullptr, stream);
        return 0;
    }
    TempRef<TStream> out(file->Create(true, kEPSCreatePermission));
    if (!out) ThrowError(kStatusEPSMissing);
    try {
        out->SetEoF(0);
        WriteEPS(view, size, document, title.Get(), out.Get());
        out->Close();
    } catch (...) {
        out.Clear();
        try {
            file->Delete();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
    return 0;
}
