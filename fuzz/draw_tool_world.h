// The drawing a fuzz target of stored drawing-object records reads into: a document with its
// draw styles, the drawing module with two tools looked up, the drawing with their tool-info
// entries (1 and 2, in the order given) and a focus that records what is drawn.
#pragma once

#include "components/styles/draw_style_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>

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
};
