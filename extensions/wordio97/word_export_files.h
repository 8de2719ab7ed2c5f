// The run of a text export request that both Word exporters share: the exported text's access
// and document found, the progress shown for the length of the run, and the document written
// into the request's stream or, for a file, into a memory stream whose bytes then fill the
// named streams of a new compound file of the Word file type, padded to the length below which
// Word never keeps its document stream (a file that cannot be made whole is deleted, so that no
// part of one stays behind).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

class CDrawStyleList;
class CMivoDocument;
class CTextStyles;
class ISorvexTextAccess;
class IVLTextAccessStyleInfo;
class ITaskProgress;
class TMessage;
class TStream;

namespace Word97 {

// What a Word exporter reads the exported text through while it writes: the text access, the
// document with its style lists and the runs' style information, and the progress shown.
class TWordExportSource {
protected:
    // One run of a pass: its style numbers.
    struct TRunStyles {
        int32_t para = 0;
        int32_t chars = 0;
    };
    // The next run with characters, its style numbers read; false after the last.
    bool NextRun(TRunStyles* styles);
    // Moves the progress on to `share`, never back.
    void ShowProgress(int32_t share);

    ITaskProgress* progress = nullptr;
    int32_t progressShown = 0;
    CMivoDocument* document = nullptr;
    CTextStyles* textStyles = nullptr;
    CDrawStyleList* drawStyles = nullptr;
    ISorvexTextAccess* access = nullptr;
    IVLTextAccessStyleInfo* styleInfo = nullptr;
};

using TWordDocumentWriter =
    std::function<void(ISorvexTextAccess* access, CMivoDocument* source, TStream* stream)>;

// Answers 0; a text the message names no access of throws `notHandled`, a file whose stream
// cannot be made `noStream`. `progress` holds the run's progress while it lasts.
int32_t RunWordTextExport(TMessage* message, uint32_t fileType,
                          std::initializer_list<const char16_t*> streams, int32_t notHandled,
                          int32_t noStream, ITaskProgress** progress,
                          const TWordDocumentWriter& write);

} // namespace Word97
