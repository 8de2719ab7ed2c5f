// The drawing a fuzz target of stored drawing-object records reads into: a document with its
// draw styles, the drawing module with two tools looked up, the drawing with their tool-info
// entries (1 and 2, in the order given) and a focus that records what is drawn.
#pragma once

#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TDrawToolWorld {
    CMivoDocument* document = new CMivoDocument;
    CDrawStyleList* styles = nullptr;
    CDrawModule* module = nullptr;
    CDrawModuleDocument* tools = nullptr;
    CDrawContents* drawing = nullptr;
    TDrawRecorder* focus = nullptr;

    TDrawToolWorld(uint32_t firstTool, uint32_t secondTool) {
        StartKernelOnce();
        styles = new CDrawStyleList(nullptr, document);
        module = new CDrawModule;
        module->LookupTool(firstTool, true);
        module->LookupTool(secondTool, true);
        tools = new CDrawModuleDocument(document);
        drawing = new CDrawContents(document);
        tools->AddDrawing(drawing);
        tools->GetDrawToolInfoIndex(firstTool);
        tools->GetDrawToolInfoIndex(secondTool);
        focus = new TDrawRecorder;
    }

    // Reads one record from the bytes (the first picks the byte order, the second is handed to
    // `ask` with the new object's index), then empties the drawing again.
    template <class Ask>
    void Feed(const uint8_t* data, size_t size, Ask ask) {
        if (size < 2 || size > 0x10000) return;
        TPtrStream in(const_cast<uint8_t*>(data + 2), static_cast<int32_t>(size - 2));
        in.SetSex((data[0] & 1) != 0);
        try {
            const std::vector<uint8_t> record =
                ReadDrawObjectRecord(in, static_cast<int32_t>(size - 2), nullptr, 0, tools);
            const int32_t index =
                drawing->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()));
            ask(index, data[1]);
        } catch (CException* e) {
            e->Release();
        }
        while (drawing->Count() > 0) {
            CDrawTool* tool = drawing->GetPrimitiveToolClass(1);
            try {
                if (tool)
                    tool->Delete(drawing, 1, 0);
                else
                    drawing->DeleteAt(1);
            } catch (CException* e) {
                e->Release();
                drawing->DeleteAt(1);
            }
        }
        focus->drawn.clear();
    }
};
