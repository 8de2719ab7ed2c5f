// The PostScript output of EPS pictures: on a PostScript focus the picture is not rendered but
// its own PostScript is placed into the output, scaled from its bounding box onto the frame and
// enclosed so that it cannot disturb what follows. When the output is separated and the file
// names a plate for the current separation, that plate is copied instead, between the plate
// markers of the prolog.
#include "extensions/Picture/readers/eps_reader.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Picture/readers/ps_scanner.h"
#include "extensions/Picture/component/pict_contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "transfer/files/file_spec.h"
#include "graphics/values/matrix.h"
#include "pictures/eps/eps_preview_header.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_notifiers.h"
#include "extensions/Picture/component/pict_types.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Texts of the PostScript list: before the transformation, the transformation (the focus's
// matrix, then the frame's corner and the scale), the picture's own placement, the document
// comment (^0 the format name) and the end.
constexpr int32_t kStrEPSBegin = 25;
constexpr int32_t kStrEPSMatrix = 24;
constexpr int32_t kStrEPSOrigin = 28;
constexpr int32_t kStrEPSDocument = 26;
constexpr int32_t kStrEPSEnd = 27;
constexpr int32_t kStrEPSFormatName = 1;
// The copy's piece size.
constexpr int32_t kCopyBytes = 16384;

std::string ModuleText(int16_t list, int32_t index) {
    CStr text;
    TStringList(list, PictModuleDomain()).GetString(index, &text);
    return text.ToUTF8();
}

// A 16.16 quotient rounded to nearest, -1 for a zero divisor.
Fixed Quotient(int64_t numerator, int64_t divisor) {
    if (divisor == 0) return -1;
    const double q = std::round(double(numerator) / double(divisor) * 65536.0);
    return Fixed(std::clamp(q, -2147483647.0, 2147483647.0));
}

// Copies `length` bytes of the stream from `offset` on into the output (fewer when it ends).
void CopyInto(Sorvex::IPSFocus* writer, TStream* data, int32_t offset, int32_t length) {
    const int32_t end = data->EoF();
    if (offset < 0 || offset >= end) return;
    int64_t left = std::min<int64_t>(length, end - offset);
    data->SetPos(offset);
    std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
    while (left > 0) {
        const int32_t got =
            data->ReadMax(int32_t(std::min<int64_t>(left, kCopyBytes)), buffer.get());
        if (got <= 0) break;
        writer->WriteBytes(buffer.get(), got);
        left -= got;
    }
}

// The plate file of that name in the folder of the picture's linked file, opened for reading;
// null when the picture is not linked or the file is not there. Only the name's last part is
// taken, so that a name in the picture's comments cannot lead out of that folder.
TStream* OpenPlateFile(CPictContents* contents, std::string name) {
    const size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (name.empty() || name == "." || name == "..") return nullptr;
    TFileSpec linked;
    if (!contents->Source(&linked, true)) return nullptr;
    std::string path = linked.NativePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    path.erase(slash + 1);
    TFileSpec plate;
    plate.SetNativePath(path + name);
    if (!plate.Exists()) return nullptr;
    return plate.Open(kPictReadPermission);
}

} // namespace

bool CEPSFReader::CheckSkills(uint16_t skills, CPictContents* contents) {
    // Its own PostScript is always there to print.
    if (skills & kPictSkillPostScript) return true;
    return CServiceBitmapReader::CheckSkills(skills, contents);
}

bool CEPSFReader::Draw(IFocus* focus, TDirectColor* colour, const TRect& frame, const TRect* crop,
                       uint32_t options, CPictView* view, CPictContents* contents) {
    TempRef<Sorvex::IPSFocus> writer;
    if (focus && focus->IsPrinting() && writer.AcquireFrom(focus, Sorvex::IID_IPSFocus))
        return DrawPostScript(focus, writer.Get(), frame, contents);
    return CServiceBitmapReader::Draw(focus, colour, frame, crop, options, view, contents);
}

bool CEPSFReader::DrawPostScript(IFocus* focus, Sorvex::IPSFocus* writer, const TRect& frame,
                                 CPictContents* contents) {
    if (!focus || !writer) ThrowError(kStatusPictNoBitmap);
    TempRef<Sorvex::IFocusCTM> ctm;
    TSMatrix m;
    if (ctm.AcquireFrom(focus, Sorvex::kIID_IFocusCTM)) ctm->GetCTM(&m);
    TempRef<Sorvex::IFocusColorSep> separation;
    const bool separating =
        separation.AcquireFrom(focus, Sorvex::kIID_IFocusColorSep) && separation->IsSeparating();

    TTempPRStream data(this);
    TStream* stream = data.Stream();
    stream->SetPos(0);
    TEPSPreviewHeader header;
    {
        TempRef<TStream> section;
        section.Attach(AcquirePSStream(stream, &header));
    }
    Fixed box[4] = {};
    TDCSPlate plate;
    plate.focus = focus;
    TPSFontMap fonts;
    {
        stream->SetPos(0);
        std::unique_ptr<TPSScanner> scanner(AcquirePSScanner(stream));
        auto* bounds = new TBoundingBoxInfo(box);
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(bounds);
        if (separating) scanner->AddInfo(new TDCSInfo(&plate, nullptr));
        try {
            scanner->Scan();
        } catch (CException* e) {
            // A damaged comment leaves what was read before it.
            if (e->IsA(kCMemoryExceptionClassTag)) throw;
            e->Release();
        }
        if (bounds->mask != kScanSectionDone) ThrowError(kStatusEPSNoBoundingBox);
    }
    TempRef<CStr> plateName;
    plateName.Attach(plate.fileName);
    // A plate for this separation that names no data of this file prints nothing; a plate in a
    // file of its own is looked for beside the picture's file: without it, the picture's own
    // data stand for the plate.
    int32_t offset = header.postScriptStart ? int32_t(header.postScriptStart) : 0;
    int32_t length = header.postScriptStart ? int32_t(header.postScriptLength) : INT32_MAX;
    if (plate.state == kDCSPlateFile && !plateName.Get()) {
        if (plate.offset == 0 && plate.length == 0) return true;
        offset = plate.offset;
        length = plate.length;
    } else if (plate.state != kDCSPlateNone && plateName.Get() && plateName->ByteLength() == 0) {
        return true;
    }
    const bool isPlate = plate.state != kDCSPlateNone;
    // A plate in a file of its own, beside the linked picture file.
    TempRef<TStream> plateFile;
    if (isPlate && plateName.Get() && plateName->ByteLength() > 0 && contents)
        plateFile.Attach(OpenPlateFile(contents, plateName->ToUTF8()));

    const int64_t boxWidth = int64_t(box[2]) - box[0];
    const int64_t boxHeight = int64_t(box[3]) - box[1];
    const Fixed sx = Quotient(int64_t(frame.right) - frame.left, boxWidth);
    const Fixed sy = Quotient(int64_t(frame.bottom) - frame.top, boxHeight);
    const std::string begin = ModuleText(kPictStrPostScript, kStrEPSBegin);
    const std::string matrix = ModuleText(kPictStrPostScript, kStrEPSMatrix);
    const std::string origin = ModuleText(kPictStrPostScript, kStrEPSOrigin);
    const std::string document = ModuleText(kPictStrPostScript, kStrEPSDocument);
    const std::string end = ModuleText(kPictStrPostScript, kStrEPSEnd);
    writer->WriteText(begin.c_str());
    // The focus's matrix, then the frame's lower-left corner with the page's downward y, the
    // scale onto the frame, and the box's lower-left corner at the origin.
    writer->WriteFixed(matrix.c_str(), 10, m.a, m.b, m.c, m.d, m.tx, m.ty, frame.left, frame.bottom,
                       sx, Fixed(-int64_t(sy)));
    writer->WriteFixed(origin.c_str(), 2, Fixed(-int64_t(box[0])), Fixed(-int64_t(box[1])));
    CStr name(ModuleText(PictTypeByTag(kPictTypeEPSF).stringList, kStrEPSFormatName).c_str());
    writer->WriteFormatted(document.c_str(), Sorvex::kPSArgStr, &name, 0u);
    if (isPlate) writer->WriteText(Sorvex::kPSPlateBegin);
    if (plateFile.Get())
        CopyInto(writer, plateFile.Get(), 0, INT32_MAX);
    else
        CopyInto(writer, stream, offset, length);
    if (isPlate) writer->WriteText(Sorvex::kPSPlateEnd);
    writer->WriteText(end.c_str());
    return true;
}
