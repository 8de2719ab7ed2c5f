// The least that an exporter writes until it renders its own kind of thing: the translate
// message of a whole export into a file gives one page, in the chosen file, that is titled with
// the exported thing's name and says it in a paragraph. Every exporter's class registers its
// constructor and this translate handler with `RegisterSkeletonExporter`.
#pragma once

#include <cstdint>

class CBaseTranslators;
class CObject;
class TClass;
class TMessage;

namespace ZHQ {

using TExporterMaker = CObject* (*)(uintptr_t registry);

// The class's constructor (taking the translator registry) and its translate handler.
void RegisterSkeletonExporter(TClass* exporterClass, TExporterMaker make);

// Writes the page for the translate message: the output folder checked first, the page made
// anew. Answers 0; a request other than an export into a file writes nothing and is refused.
int32_t TranslateToSkeletonPage(CObject* exporter, TMessage* message);

} // namespace ZHQ
