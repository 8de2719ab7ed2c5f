// A sound in the frame of a layout's first page, in a document as the program makes it: saved
// through the document's own save and read back with its bytes, still playable.
#include "extensions/tests/Sound/sound_document_fixture.h"

#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/selection/sound_selection.h"
#include "extensions/tests/Picture/user_thread_scope.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/scrap_stand_in.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sound_test::ComponentListOf;
using sound_test::ItemBytes;
using sound_test::Wave;

constexpr uint32_t kLayoutClass = 0x014B5842;

// The component list counts from 1, so the search runs through Count() itself. Each missing link,
// from a null document to a page without a drawing, ends in null instead of a crash, which lets
// the tests assert on the result.
CDrawContents* FirstPageDrawing(CMivoDocument* document) {
    CComponentList* list = document ? ComponentListOf(document) : nullptr;
    CPages* pages = nullptr;
    // An entry with the layout's tag that fails the cast leaves pages null, so the search goes on
    // to the next entry; the first one that casts ends it.
    for (int32_t i = 1; list && i <= list->Count() && !pages; ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kLayoutClass)
            pages = dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    CPage* page = pages ? pages->PageAt(1) : nullptr;
    return page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
}

// The sound in the first frame of the first page, or null.
CSoundContents* SoundOnFirstPage(CMivoDocument* document) {
    // The drawing is tested before ObjectHead is called on it. A tenant of 0 marks a frame that
    // holds nothing and also gives null.
    CDrawContents* drawing = FirstPageDrawing(document);
    TDrawObjHeader frame{};
    if (!drawing || !drawing->ObjectHead(1, &frame) || frame.tenant == 0) return nullptr;
    // The frame stores only a tenant number. The drawing's tenant list turns it into an address
    // and that into an object; a tenant of another class fails the cast and counts as no sound.
    return dynamic_cast<CSoundContents*>(
        TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
}

class SoundPageDocumentTest : public sound_test::TSoundDocumentTest {
protected:
    SoundPageDocumentTest() : TSoundDocumentTest("sound page.vld") {}
};

TEST_F(SoundPageDocumentTest, ASoundInAPagesFrameComesBackWithItsBytesAfterSavingAndReading) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr) << "a new document has a page with a frame";
    // The waveform is 108 bytes long, a 44-byte header and 64 samples. The value 0x33 differs from
    // the default 0x80, so the later comparison covers the sample bytes as well as the length.
    CSoundContents* sound = NewSound(document, Wave(64, 0x33));
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->IsPlayable());
    // Object 1 is the same frame that SoundOnFirstPage looks into. The part code is held by a
    // reference declared before the token that uses it, so it is destroyed after the token.
    TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
    TToken frame(drawing, part.Get());
    ASSERT_GE(sound->InstallInContainer(&frame), 0);
    // Checking the placement before the save keeps a failed install apart from a failure to write
    // or read it.
    ASSERT_EQ(SoundOnFirstPage(document), sound) << "the frame holds the sound";
    Save(document);

    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CSoundContents* read = SoundOnFirstPage(back);
    ASSERT_NE(read, nullptr) << "the frame shows its sound again";
    EXPECT_EQ(ItemBytes(read->Data()), Wave(64, 0x33));
    EXPECT_TRUE(read->IsPlayable());
    // The link from the sound back to its container is separate from the frame's link to the
    // sound, which SoundOnFirstPage has just followed.
    EXPECT_NE(read->Containers(), nullptr) << "and knows its container";
}

// The program's clipboard, which holds what a cut or copy puts there.
class TClipboard final : public TScrapServiceStandIn {
public:
    // The answer follows what the cut stored, while GetData below refuses, since the test never
    // pastes.
    bool HasData() override { return kept != nullptr; }
    int32_t GetData(TValue*) override { return kStatusRefused; }
};

TEST_F(SoundPageDocumentTest, ACutOfASelectedSoundOnAPageIsUndoneAndTheSoundPlaysAgain) {
    StartModules();
    // Undo steps are taken on the program's user-interface thread.
    TUserThreadScope thread;
    TClipboard clipboard;
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    CSoundContents* sound = NewSound(document, Wave(64, 0x33));
    ASSERT_NE(sound, nullptr);
    TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
    TToken frame(drawing, part.Get());
    ASSERT_GE(sound->InstallInContainer(&frame), 0);
    CUndoBehavior* undo = sound->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    // Steps left by the load and the placement are dropped here, so CanUndo after the cut can be
    // true only because of the cut.
    undo->KillUndo();

    TempRef<CSoundSelection> selection(new CSoundSelection(sound, nullptr, 1, nullptr));
    // The same command number with the query bit added only asks whether the command can act. The
    // cut itself is sent separately without the bit.
    TMessage query(kMsgSelCut | kMsgQueryBit, nullptr);
    EXPECT_GE(selection->Message(&query), 0) << "Cut is offered for a sound with data";
    TMessage cut(kMsgSelCut, nullptr);
    selection->Message(&cut);
    EXPECT_NE(clipboard.Kept(), nullptr) << "the cut sound is on the clipboard";
    // The cut sets a flag on the sound and keeps the object alive, which is why the same pointer
    // can be examined after the undo.
    EXPECT_NE(sound->ComponentFlags() & kCompHidden, 0) << "and gone from the page";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(sound->ComponentFlags() & kCompHidden, 0) << "undo brings it back";
    // The frame must hold the very same object again, not a copy made from the clipboard.
    EXPECT_EQ(SoundOnFirstPage(document), sound);
    EXPECT_EQ(ItemBytes(sound->Data()), Wave(64, 0x33));
    EXPECT_TRUE(sound->IsPlayable());
    // The selection and then the clipboard's content are let go while the document and the thread
    // scope they were made under still exist.
    selection = TempRef<CSoundSelection>();
    clipboard.SetScrap(nullptr);
}

} // namespace
