// The class factories of the three conversion methods: loading the module links their creators
// into the program's list, and the class-factory service registers them under the methods'
// class identifiers.
#include "core/services/class_factory.h"
#include "extensions/pdfwriter/methods/distiller_method.h"
#include "extensions/pdfwriter/methods/gs_method.h"
#include "extensions/pdfwriter/methods/ps_only_method.h"

namespace {

TSorvexClassFactoryCreater<Pdfwriter::XDistillerWinMethod>
    sDistillerCreater(Pdfwriter::CLSID_XDistillerWinMethod);
TSorvexClassFactoryCreater<Pdfwriter::XGSConverterMethod>
    sGhostscriptCreater(Pdfwriter::CLSID_XGSConverterMethod);
TSorvexClassFactoryCreater<Pdfwriter::XPSOnlyMethod> sPSOnlyCreater(Pdfwriter::CLSID_XPSOnlyMethod);

} // namespace
