// Help texts that templates give the views they make, read from the modules' string lists.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/templates/constructor_service.h"
#include "tests/resources/resource_fixture.h"
#include "ui/views/view.h"
#include "ui/views/view_template.h"

namespace {

std::string Text(CStr* s) {
    if (!s) return "<none>";
    std::string t = s->ToUTF8();
    s->Release();
    return t;
}

class ViewHelpTextTest : public ResourceTest {};

TEST_F(ViewHelpTextTest, TemplateHelpTextsReachTheViewsTheyMake) {
    Compile("Vorlano.rrc", {{kMainModuleName, R"(
resource 'Str#' 900
  "Opens a document"
  "[^0Saves the document`Save]"
end
)"}});
    // The view layer installs the registrar; it is asked for here and put back.
    const THelpTextRegistrar installed = SetTemplateHelpTextRegistrar(nullptr);
    SetTemplateHelpTextRegistrar(installed);
    ASSERT_NE(installed, nullptr);

    TempRef<CView> view(new CView);
    installed(view.Get(), nullptr, (900u << 16) | 2u, nullptr);
    EXPECT_TRUE(view->SupportsToolTip());
    EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropStatusHelp)), "Saves the document");
    EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropToolTip)), "Save");

    installed(view.Get(), nullptr, (900u << 16) | 1u, nullptr);
    EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropStatusHelp)), "<none>");
    EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropToolTip)), "Opens a document");

    TempRef<CStr> own(new CStr("Own text"));
    installed(view.Get(), own.Get(), 0, nullptr);
    EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropToolTip)), "Own text");
    installed(own.Get(), own.Get(), 0, nullptr); // not a view: nothing to register
    EXPECT_EQ(own->RefCount(), 2) << "the view holds the text, nobody else";
}

} // namespace
