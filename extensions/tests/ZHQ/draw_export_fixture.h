// The drawing exporter's tests' fixture: the rectangle tools' drawing with red and black fills,
// the web export's resources and an output folder of its own; the body of the drawing in a mode,
// the exporter's answer to a translate message into a stream, and the divs of a page.
#pragma once

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "draw/tests/tools/rect_fixture.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/exporters/draw_export_geometry.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/export_options.h"
#include "extensions/tests/ZHQ/zhq_test_tools.h"
#include "host/files/program_folder.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace draw_export_testing {

using ZHQ::CZHQDrawExport;

struct TDiv {
    TPixelRect rect;
    std::string colour; // the background declaration's colour, or the id
};

inline std::vector<TDiv> Divs(const std::string& text) {
    static const std::regex div(
        "<div( id=([^ ]+))? style=\"[^\"]*top: (-?\\d+)px; left: (-?\\d+)px; "
        "width: (-?\\d+)px; height: (-?\\d+)px;([^\"]*)\">");
    static const std::regex colour("background-color: (#[0-9a-f]{6})");
    std::vector<TDiv> divs;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), div);
         it != std::sregex_iterator(); ++it) {
        const int top = std::stoi((*it)[3]);
        const int left = std::stoi((*it)[4]);
        TDiv d;
        d.rect = TPixelRect(int16_t(left), int16_t(top), int16_t(left + std::stoi((*it)[5])),
                            int16_t(top + std::stoi((*it)[6])));
        const std::string rest = (*it)[7];
        std::smatch found;
        d.colour =
            std::regex_search(rest, found, colour) ? std::string(found[1]) : std::string((*it)[2]);
        divs.push_back(d);
    }
    return divs;
}

class DrawExportTest : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        domains.emplace(ProgramResourceFolder());
        SetZHQModuleDomain(domains->Add("ZHQ", TestBuildPath("program/Resources")));
        CHTMLTranslator::FreeStringLists();
        CHTMLTranslator::ResetExport(nullptr);
        char folder[] = "/tmp/zhq-draw-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        out = folder;
        TFileSpec page;
        page.SetNativePath(out + "/index.html");
        CHTMLTranslator::SetCurrentOutputFile(page);
        black = FillStyle(TDirectColor(kColorRGB, 0, 0, 0));
        red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    }
    void TearDown() override {
        CHTMLTranslator::ResetExport(nullptr);
        CHTMLTranslator::FreeStringLists();
        SetZHQModuleDomain(nullptr);
        domains.reset();
        std::filesystem::remove_all(out);
        RectTools::TearDown();
    }

    // A printing rectangle of the fill, with the border style (0 none).
    int32_t Rectangle(const TRect& r, int16_t fill, int16_t border,
                      uint32_t flags = kDrawObjPrints) {
        const int32_t index = Make(rectTool, &r, fill);
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
        drawrec::PutFlags(&handle, (drawrec::Flags(&handle) & ~kDrawObjPrints) | flags);
        contents->ReleaseObjectData(index, &handle, true);
        rectTool->Recalc(contents, index, true);
        return index;
    }
    // Makes the object translucent as its opacity property does: the alpha and the flag.
    void SetOpacity(int32_t index, float alpha) {
        contents->SetAlpha(contents->CreateObjectDataRef(index, 0), alpha);
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjOpacity);
        contents->ReleaseObjectData(index, &handle, true);
    }
    // A black line of the width and frame position (0: none given).
    int16_t BlackLine(Fixed width, uint32_t position) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        if (position)
            a.SetTypedData(kLinePropFramePos, kTypeEnumeration, &position, sizeof position);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &black, sizeof black);
        return static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex,
                                                            nullptr, a.Buffer(), a.BufferSize()));
    }
    // A black line of the width, dashed by the lengths.
    int16_t DashedLine(Fixed width, const std::vector<Fixed>& dashes) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &black, sizeof black);
        a.SetTypedData(kLinePropDash, kTypeDashLengths, dashes.data(),
                       static_cast<uint32_t>(dashes.size() * sizeof(Fixed)));
        return static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex,
                                                            nullptr, a.Buffer(), a.BufferSize()));
    }
    // A printing oval of the fill, turned by the angle (a full turn 0x10000) about its centre.
    int32_t TurnedOval(const TRect& r, int16_t fill, int32_t angle) {
        const int32_t oval = Make(ovalTool, &r, fill);
        THandle handle;
        contents->GetObjectData(oval, &handle, nullptr, true);
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjPrints);
        contents->ReleaseObjectData(oval, &handle, true);
        TMatrix turn;
        turn.Rotate(angle);
        Transform(oval, turn);
        ovalTool->Recalc(contents, oval, true);
        return oval;
    }
    // What the body of the drawing is in the mode, with the message's elements.
    std::string Body(uint32_t mode, const TMessage* elements = nullptr) {
        TMessage options(kMsgTranslate, nullptr);
        TValue value(kTypeZHQEnumeration, mode);
        options.AddElement(kElemZHQExportMode, &value, true);
        CHTMLTranslator::ResetExport(&options);
        TFileSpec page;
        page.SetNativePath(out + "/index.html");
        CHTMLTranslator::SetCurrentOutputFile(page);
        TempRef<TTempStream> stream(new TTempStream());
        CZHQDrawExport::WriteBody(contents, 0, elements, stream.Get());
        stream->Flush();
        std::string bytes(static_cast<size_t>(stream->BSEoF()), '\0');
        if (!bytes.empty()) stream->BSRead(int32_t(bytes.size()), 0, bytes.data());
        stream->Close();
        return bytes;
    }

    // What the exporter answers or throws writing the drawing as a whole page at the path (a
    // file, or a folder that receives it), in the mode (0: the options' own).
    int32_t TranslatePage(const std::string& path, uint32_t mode) {
        TMessage message(kMsgTranslate, nullptr);
        TValue flags(kTypeUInt16, 0x1800u);
        message.AddElement(kElemTranslateFlags, &flags, true);
        TToken token(contents, nullptr);
        message.AddElement(kElemTranslateSourceToken, &token, true);
        TFileSpec spec;
        spec.SetNativePath(path);
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        message.AddElement(kElemTranslateTargetFile, &file, true);
        TValue modeValue(kTypeZHQEnumeration, mode);
        if (mode != 0) message.AddElement(kElemZHQExportMode, &modeValue, true);
        CZHQDrawExport exporter;
        return ErrorStatusOf([&] { exporter.Translate(&message); });
    }
    // What the exporter's translate message answers or throws, writing into a stream.
    int32_t TranslateStatus(const TValue& token) {
        TMessage message(kMsgTranslate, nullptr);
        TValue flags(kTypeUInt16, kZHQTranslateInline);
        message.AddElement(kElemTranslateFlags, &flags, true);
        message.AddElement(kElemTranslateSourceToken, const_cast<TValue*>(&token), true);
        TempRef<TTempStream> stream(new TTempStream());
        TMessage withStream(kMsgTranslate, nullptr, 0, 1, kElemTranslateTargetObject, kEncodeObject,
                            stream.Get(), 0u);
        TempRef<TValue> streamValue(withStream.LookupElement(kElemTranslateTargetObject));
        message.AddElement(kElemTranslateTargetObject, streamValue.Get(), true);
        CZHQDrawExport exporter;
        const int32_t status = ErrorStatusOf([&] { exporter.Translate(&message); });
        stream->Close();
        return status;
    }

    std::optional<TTestDomainList> domains;
    std::string out;
    int16_t black = 0;
    int16_t red = 0;
};

} // namespace draw_export_testing
