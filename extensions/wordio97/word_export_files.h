// The run of a text export request that both Word exporters share: the exported text's access
// and document found, the progress shown for the length of the run, and the document written
// into the request's stream or, for a file, into a memory stream whose bytes then fill the
// named streams of a new compound file of the Word file type (a file that cannot be made whole
// is deleted, so that no part of one stays behind).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

class CMivoDocument;
class ISorvexTextAccess;
class ITaskProgress;
class TMessage;
class TStream;

namespace Word97 {

using TWordDocumentWriter =
    std::function<void(ISorvexTextAccess* access, CMivoDocument* source, TStream* stream)>;

// Answers 0; a text the message names no access of throws `notHandled`, a file whose stream
// cannot be made `noStream`. `progress` holds the run's progress while it lasts.
int32_t RunWordTextExport(TMessage* message, uint32_t fileType,
                          std::initializer_list<const char16_t*> streams, int32_t notHandled,
                          int32_t noStream, ITaskProgress** progress,
                          const TWordDocumentWriter& write);

} // namespace Word97
