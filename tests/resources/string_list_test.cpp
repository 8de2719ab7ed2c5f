/*
 * Checks string lists from two sides: the first tests compile small 'Str#' sources, or build the
 * bytes of a list by hand, and read the entries back through TStringList; the later ones read the
 * lists the program brings and compare them with fixed texts in several languages. Entries count
 * from 1, and an index outside the list gives an empty string, not a failure. Reads go into a
 * string the caller passes in, so several tests fill it with an old text first to see that it is
 * overwritten. Tests that change the language pin it, then drop the domains, and where error texts
 * matter load those again, before reading anything.
 */
#include "core/strings/access_key_str.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "tests/resources/resource_fixture.h"
#include "host/files/program_folder.h"
#include "core/kernel/value.h"

#include <cstring>

namespace {

// A null string turns into the visible text "<null>", so a comparison with "" can tell an empty
// entry from no string at all, and a failed check prints something readable.
std::string EntryText(const CStr* s) {
    return s ? s->ToUTF8() : std::string("<null>");
}

TEST_F(ResourceTest, StringListEntriesAreReadByIndex) {
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 900
  "one"
  ""
  "drei \u00e9"
end
)"}});
    TStringList list(900, nullptr);
    ASSERT_EQ(list.Count(), 3);
    CStr s;
    EXPECT_EQ(EntryText(list.GetString(1, &s)), "one");
    EXPECT_EQ(EntryText(list.GetString(3, &s)), "drei \u00e9");
    EXPECT_EQ(EntryText(list.GetString(2, &s)), "");
    // The valid indices are 1 to 3: 0 and 4 lie directly beside them, and -1 covers a negative
    // index.
    for (int32_t outside : {0, 4, -1}) {
        // Filled anew on each pass. After the read of entry 2, or after the pass before, the
        // string is already empty, and a call that left it alone would go unnoticed.
        s = "stale";
        EXPECT_EQ(EntryText(list.GetString(outside, &s)), "") << outside;
        EXPECT_EQ(list.GetNonEmptyString(outside, &s), nullptr) << outside;
        EXPECT_TRUE(list.IsEmptyString(outside));
    }
    // An entry that exists but has no text gives the same answers as an index outside the list, so
    // these two calls cannot tell the cases apart.
    EXPECT_EQ(list.GetNonEmptyString(2, &s), nullptr);
    EXPECT_TRUE(list.IsEmptyString(2));
    EXPECT_FALSE(list.IsEmptyString(1));
    // The result is a new string that the caller has to release. The list comes before the entry
    // here, while ResGetString takes the entry first and the list second.
    CStr* fresh = NewResGetVarString(900, 3, nullptr);
    EXPECT_EQ(EntryText(fresh), "drei \u00e9");
    fresh->Release();
}

TEST_F(ResourceTest, AMissingListFindsNothing) {
    // Nothing was compiled for this test, so there is no list 901. Making the list object still
    // has to succeed, and it then acts as a list of no entries.
    TStringList list(901, nullptr);
    EXPECT_EQ(list.Count(), 0);
    CStr s("stale");
    EXPECT_EQ(EntryText(list.GetString(1, &s)), "");
    EXPECT_EQ(EntryText(ResGetString(1, 901, nullptr, &s)), "");
}

TEST_F(ResourceTest, AccessKeyMarkersAreSkippedOrTurnedIntoTheKey) {
    // The number after "key" is the position of the access key in the text. With 255 the position
    // comes from the "&" inside the text instead.
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 902
  flags accesskeys
  key 2 "Save"
  key 255 "Save &As"
  ""
end
)"}});
    TStringList list(902, nullptr);
    ASSERT_EQ(list.Count(), 3);
    // Into a plain string: the text alone.
    CStr plain;
    EXPECT_EQ(EntryText(list.GetString(1, &plain)), "Save");
    EXPECT_EQ(EntryText(list.GetString(2, &plain)), "Save &As");
    // Into an access-key string: the key, with "&" markers in their normal form.
    CAccessKeyStr keyed;
    // The same call as for the plain string gives a different result because of the kind of string
    // passed in: the key position is stored and the "&" is taken out.
    list.GetString(1, &keyed);
    EXPECT_EQ(EntryText(&keyed), "Save");
    EXPECT_EQ(keyed.AccessKeyPos(), 2);
    list.GetString(2, &keyed);
    EXPECT_EQ(EntryText(&keyed), "Save As");
    // Positions count from 1 in the text without its marker: in "Save As" the A is the sixth
    // character.
    EXPECT_EQ(keyed.AccessKeyPos(), 6);
    // A new string of such a list is an access-key string.
    CStr* fresh = list.GetString(1, nullptr);
    EXPECT_TRUE(fresh->IsA(kCAccessKeyStrClassTag));
    fresh->Release();
    // Entry 3 has neither key nor text and still counts as empty in a list that is flagged as
    // having access keys.
    EXPECT_TRUE(list.IsEmptyString(3));
}

TEST_F(ResourceTest, ValuesAndIconsTravelWithTheirEntry) {
    // Entry 2 leaves out the value and entry 3 the icon, although the list is flagged for both, so
    // the checks cover entries with both parts and with one of them.
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 903
  flags values icons
  "one" value 0x00034800 "2A000000" icon 130
  "two" icon -5
  "three" value 0x00034800 "07000000"
end
resource 'Str#' 904
  "plain"
end
)"}});
    TStringList list(903, nullptr);
    ASSERT_EQ(list.Count(), 3);
    TValue v;
    // The value's bytes stand lowest first: 2A 00 00 00 is 0x2A, which is 42.
    list.GetValue(1, &v);
    EXPECT_EQ(v.Type(), kTypeInt32);
    EXPECT_EQ(v.GetInt32(), 42);
    // v still holds 42 at this point, so an empty type shows that reading an entry without a value
    // clears the caller's variable.
    list.GetValue(2, &v);
    EXPECT_EQ(v.Type(), kTypeEmpty);
    list.GetValue(3, &v);
    EXPECT_EQ(v.GetInt32(), 7);
    list.GetValue(4, &v);
    EXPECT_EQ(v.Type(), kTypeEmpty);
    TResSpec icon;
    EXPECT_EQ(list.GetIcon(1, &icon)->id, 130);
    EXPECT_EQ(icon.domain, BaseDomain());
    // Negative icon ids are real ones and have to keep their sign. An id of 0 stands for no icon,
    // both for an entry without one and for an index outside the list.
    EXPECT_EQ(list.GetIcon(2, &icon)->id, -5);
    EXPECT_EQ(list.GetIcon(3, &icon)->id, 0);
    EXPECT_EQ(list.GetIcon(9, &icon)->id, 0);
    CStr s;
    // This text lies behind the values and icons of entries 1 and 2, so a wrong step over either
    // of them would show here.
    EXPECT_EQ(EntryText(list.GetString(3, &s)), "three");

    TStringList plain(904, nullptr);
    // Set to something first, so that the list without values has to clear it.
    v.Set(kTypeInt32, uintptr_t{5});
    plain.GetValue(1, &v);
    EXPECT_EQ(v.Type(), kTypeEmpty);
    EXPECT_EQ(plain.GetIcon(1, &icon)->id, 0);
}

TEST_F(ResourceTest, EntriesAreFoundInAnyOrderOfReading) {
    std::string source = "resource 'Str#' 905\n";
    // The lengths change with i % 7, from no "x" up to 180 of them, so an entry's place cannot be
    // worked out from its index alone. Entry 7 is just "7"; entry 300 has 180 times "x" and then
    // "300", as 300 % 7 is 6.
    for (int i = 1; i <= 300; ++i)
        source +=
            "  \"" + std::string(static_cast<size_t>(i % 7) * 30, 'x') + std::to_string(i) + "\"\n";
    source += "end\n";
    Compile("EN/Localized.rrc", {{kMainModuleName, source}});
    TStringList list(905, nullptr);
    ASSERT_EQ(list.Count(), 300);
    CStr s;
    // The order mixes steps to the next entry (5, 6), long jumps both ways (2, 300, 1) and
    // neighbours in the middle (150, 149, 151). A list that remembered where it last read would
    // have to cope with all of these.
    for (int32_t i : {5, 6, 2, 300, 1, 150, 149, 151}) {
        const std::string text = EntryText(list.GetString(i, &s));
        EXPECT_EQ(text, std::string(static_cast<size_t>(i % 7) * 30, 'x') + std::to_string(i));
    }
}

// A string list held in a memory item with the given bytes.
RItem ListItem(const std::vector<uint8_t>& bytes) {
    RItem item;
    // The item is exactly as long as the bytes given, so the end of the damaged data is also the
    // end of the item.
    item.New(static_cast<int32_t>(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    return item;
}

TEST_F(ResourceTest, DamagedListsAnswerEmptyStrings) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t index;
        const char* expected;
    };
    // The words are stored low byte first: flags, count, then for 8-bit text one encoding word for
    // the whole list, then the entries, each with its length before its characters. So 00 00, 03
    // 00, 00 02, 1, 'a' claims three entries and holds one. With the flag 0x8000 the encoding word
    // stands inside the entry and counts in its length. In the value case 00 48 03 00 is the type
    // 0x00034800, and one byte follows where an integer needs four.
    const Case cases[] = {
        {"header cut short", {0x00, 0x00, 0x02}, 1, ""},
        {"8-bit list without its encoding word", {0x00, 0x00, 0x01, 0x00}, 1, ""},
        {"count beyond the entries", {0x00, 0x00, 0x03, 0x00, 0x00, 0x02, 1, 'a'}, 2, ""},
        {"the entry before is whole", {0x00, 0x00, 0x03, 0x00, 0x00, 0x02, 1, 'a'}, 1, "a"},
        {"length past the end", {0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 9, 'a'}, 1, ""},
        {"two-byte length past the end", {0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0xFF, 0xFF}, 1, ""},
        {"UTF-16 of an odd length", {0x00, 0x80, 0x01, 0x00, 3, 0x00, 0x80, 'a'}, 1, ""},
        {"UTF-16 without encoding word", {0x00, 0x80, 0x01, 0x00, 1, 'a'}, 1, ""},
        {"value block past the end",
         {0x00, 0x40, 0x01, 0x00, 0x00, 0x02, 1, 'a', 0x00, 0x48, 0x03, 0x00, 0x7F},
         1,
         ""},
        {"icon id past the end", {0x00, 0x20, 0x01, 0x00, 0x00, 0x02, 1, 'a', 0x05}, 1, ""},
    };
    for (const Case& c : cases) {
        TStringList list(ListItem(c.bytes));
        CStr s("stale");
        // The old text has to go even when the entry cannot be read. The one case that expects "a"
        // shows that damage further on does not spoil a whole entry before it.
        EXPECT_EQ(EntryText(list.GetString(c.index, &s)), c.expected) << c.what;
        // The value and the icon have no expected result; what counts is that both readers return
        // from the same damaged bytes without throwing.
        TValue v;
        list.GetValue(c.index, &v);
        TResSpec icon;
        list.GetIcon(c.index, &icon);
    }
}

} // namespace

namespace {

TEST_F(ProgramResourcesTest, TheListsTheFoundationReadsAreThere) {
    TStringList arithmetic(kStrListArithmeticErrors, nullptr);
    // Error n has entry n + 1, up to the date error (n = 9).
    EXPECT_GE(arithmetic.Count(), 10);
    for (int32_t i = 1; i <= 10; ++i)
        EXPECT_FALSE(arithmetic.IsEmptyString(i)) << i;
    TStringList calendar(kStrListCalendarNames, nullptr);
    // The 38 entries are 12 months, 12 short months, 7 days from Sunday on and 7 short days.
    // Entries 24 and 25 are therefore the seam between the short months and the days.
    ASSERT_EQ(calendar.Count(), 38);
    CStr s;
    EXPECT_EQ(EntryText(calendar.GetString(1, &s)), "January");
    EXPECT_EQ(EntryText(calendar.GetString(24, &s)), "Dec");
    EXPECT_EQ(EntryText(calendar.GetString(25, &s)), "Sunday");
    EXPECT_EQ(EntryText(calendar.GetString(38, &s)), "Sat");
    TStringList generic(700, nullptr);
    // List 700 has gaps: these six entries must hold a text, while entry 1 must stay empty.
    for (int32_t i : {23, 24, 26, 27, 28, 57})
        EXPECT_FALSE(generic.IsEmptyString(i)) << i;
    EXPECT_TRUE(generic.IsEmptyString(1));

    // The scan settings: seven digit counts and a flag, then seventeen characters.
    RItem scan(kResTypeScanSettings, kResIdProgramSettings, static_cast<CDomain*>(nullptr));
    ASSERT_FALSE(scan.IsEmpty());
    // Eight fields of one byte and 17 characters of two bytes make 42 bytes.
    EXPECT_EQ(scan.Size(), 8 + 17 * 2);
    // The Japanese eras: encoding, default text, count, then the eras.
    RItem eras(kResTypeJapaneseCalendar, kResIdProgramSettings, static_cast<CDomain*>(nullptr));
    ASSERT_FALSE(eras.IsEmpty());
    THandle h;
    // h stays at the start of the data, because the Unlock at the end takes it back; the copy
    // named "at" is the one that moves.
    eras.Lock(&h, false);
    int16_t encoding;
    std::memcpy(&encoding, h.Lock(), 2);
    THandle at = h + 2;
    CStr text;
    // Unflatten moves "at" past the string it read, and its second argument is what is left of the
    // item from there. The count can be read next only because of that move.
    text.Unflatten(&at, eras.Size() - at.offset, encoding, 0);
    uint16_t count;
    std::memcpy(&count, at.Lock(), 2);
    at += 2;
    EXPECT_EQ(count, 5);
    std::string shortNames;
    for (uint16_t i = 0; i < count; ++i) {
        // An era has two strings. Both are read into the same variable, so the second, the short
        // name, is the one kept; the four bytes after it are stepped over.
        text.Unflatten(&at, eras.Size() - at.offset, encoding, 0);
        text.Unflatten(&at, eras.Size() - at.offset, encoding, 0);
        shortNames += text.ToUTF8();
        at += 4;
    }
    // The initials of Meiji, Taisho, Showa, Heisei and Reiwa, oldest first.
    EXPECT_EQ(shortNames, "MTSHR");
    // The walk has to end exactly at the end of the item; a wrong step anywhere above would stop
    // short of it or go beyond.
    EXPECT_EQ(at.offset, eras.Size());
    eras.Unlock(&h, false);
}

TEST_F(ProgramResourcesTest, EachLanguageFallsBackToItsFamilyThenEnglish) {
    struct Case {
        const char* language;
        const char* january; // list 707 entry 1
        const char* large;   // list 706 entry 9
    };
    // The first two rows differ only in "gross" and "groß", which shows that a text of de_CH
    // itself is found before the one of its family.
    const Case cases[] = {
        {"de_CH", "Januar", "Die Zahl ist zu gross f\u00fcr eine ganze Zahl."},
        {"de", "Januar", "Die Zahl ist zu gro\u00df f\u00fcr eine ganze Zahl."},
        {"nl", "januari", "Het getal is te groot voor een geheel getal."},
        {"fr", "janvier", "Le nombre est trop grand pour un nombre entier."},
    };
    for (const Case& c : cases) {
        PinUILanguage(c.language);
        // The domains are dropped after the language is pinned, so that the lists are looked up
        // afresh and not answered from what was loaded for the row before.
        domains->DropAll();
        CStr s;
        EXPECT_EQ(EntryText(TStringList(kStrListCalendarNames, nullptr).GetString(1, &s)),
                  c.january)
            << c.language;
        EXPECT_EQ(EntryText(TStringList(kStrListArithmeticErrors, nullptr).GetString(9, &s)),
                  c.large)
            << c.language;
        // No language but English has scan settings.
        EXPECT_FALSE(
            RItem(kResTypeScanSettings, kResIdProgramSettings, static_cast<CDomain*>(nullptr))
                .IsEmpty())
            << c.language;
    }
}

// An alert of a failed open, print, close or Save As names its task first in every language,
// the reason after it: a language without the task's name would fall back to the generic
// sentence.
TEST_F(ProgramResourcesTest, TheTaskOfAFailedOpenPrintCloseOrSaveAsIsNamedInEveryLanguage) {
    constexpr uint32_t kOpen = 0x7D084;
    constexpr uint32_t kPrint = 0x7D1D4;
    constexpr uint32_t kClose = 0x7D074;
    constexpr uint32_t kSaveAs = 0x7D1CC;
    const struct {
        const char* language;
        uint32_t task;
        // The first sentence names the task and changes with it; the second comes from the status,
        // which is the same in all rows.
        const char* told;
    } cases[] = {
        {"EN", kOpen, "Opening the document could not be completed. A value was not valid."},
        {"EN", kClose, "Closing could not be completed. A value was not valid."},
        {"de", kOpen,
         "Das \u00d6ffnen des Dokuments konnte nicht abgeschlossen werden. Ein Wert war nicht "
         "g\u00fcltig."},
        {"de", kPrint,
         "Das Drucken des Dokuments konnte nicht abgeschlossen werden. Ein Wert war nicht "
         "g\u00fcltig."},
        {"de", kClose,
         "Das Schlie\u00dfen konnte nicht abgeschlossen werden. Ein Wert war nicht g\u00fcltig."},
        {"de", kSaveAs,
         "Das Speichern des Dokuments konnte nicht abgeschlossen werden. Ein Wert war nicht "
         "g\u00fcltig."},
        {"de_CH", kClose,
         "Das Schliessen konnte nicht abgeschlossen werden. Ein Wert war nicht g\u00fcltig."},
        {"de_CH", kSaveAs,
         "Das Speichern des Dokuments konnte nicht abgeschlossen werden. Ein Wert war nicht "
         "g\u00fcltig."},
        {"fr", kOpen,
         "Impossible d\u2019achever l\u2019ouverture du document. Une valeur n\u2019\u00e9tait "
         "pas valide."},
        {"fr", kPrint,
         "Impossible d\u2019achever l\u2019impression du document. Une valeur n\u2019\u00e9tait "
         "pas valide."},
        {"fr", kClose,
         "Impossible d\u2019achever la fermeture. Une valeur n\u2019\u00e9tait pas valide."},
        {"fr", kSaveAs,
         "Impossible d\u2019achever l\u2019enregistrement du document. Une valeur "
         "n\u2019\u00e9tait pas valide."},
        {"nl", kOpen,
         "Het openen van het document kon niet worden voltooid. Een waarde was niet geldig."},
        {"nl", kPrint,
         "Het afdrukken van het document kon niet worden voltooid. Een waarde was niet geldig."},
        {"nl", kClose, "Het sluiten kon niet worden voltooid. Een waarde was niet geldig."},
        {"nl", kSaveAs,
         "Het opslaan van het document kon niet worden voltooid. Een waarde was niet geldig."},
    };
    for (const auto& c : cases) {
        PinUILanguage(c.language);
        domains->DropAll();
        // The error texts are kept by CException itself, so they are loaded anew once the new
        // language is in force. Loading them before the pin would give the texts of the row
        // before.
        CException::ClearErrorTexts();
        CException::LoadErrorTexts();
        TMessage message(c.task, nullptr);
        // The exception is made but not thrown, so no handler releases it and the test does so
        // itself. The text it returns is released separately.
        auto* failure = new CErrorException(kStatusBadParameter);
        CStr* said = failure->ErrorText(&message, 0);
        EXPECT_EQ(EntryText(said), c.told) << c.language << std::hex << " " << c.task;
        if (said) said->Release();
        failure->Release();
    }
    // These texts are static state that outlasts the test, so the ones of the last language are
    // not left for later tests.
    CException::ResetErrorTexts();
}

} // namespace

TEST_F(ProgramResourcesTest, TheCompactionTextsAreThere) {
    // Title (with the document's name), cancel title, then the four steps.
    TStringList compaction(716, nullptr);
    // Title, cancel title and four steps: 1 + 1 + 4 = 6.
    EXPECT_EQ(compaction.Count(), 6);
    for (int32_t i = 1; i <= 6; ++i)
        EXPECT_FALSE(compaction.IsEmptyString(i)) << i;
    CStr s;
    // "^0" is the place where the document's name is put in, so the title is of use only while it
    // contains that mark; the wording around it is free.
    EXPECT_NE(EntryText(compaction.GetString(1, &s)).find("^0"), std::string::npos);
}

TEST_F(ProgramResourcesTest, TheWordTextsNameANewTextWithItsNumberAndTheirKind) {
    TStringList words(5000, nullptr);
    CStr s;
    EXPECT_EQ(EntryText(words.GetString(1, &s)), "Text ^0");
    EXPECT_EQ(EntryText(words.GetString(2, &s)), "Text") << "the kind a description names";
}

// The drawing's texts: the kind its empty description names, a new drawing's name and an
// unnamed text object's, in every language the program brings.
TEST_F(ProgramResourcesTest, TheDrawingTextsNameItsKindANewDrawingAndATextObjectInEveryLanguage) {
    const struct {
        const char* language;
        const char* kind;
        const char* name;
        const char* textObject;
    } cases[] = {{"en", "Drawing", "Drawing ^0", "Text Frame ^0"},
                 {"de", "Zeichnung", "Zeichnung ^0", "Textrahmen ^0"},
                 {"de_CH", "Zeichnung", "Zeichnung ^0", "Textrahmen ^0"},
                 {"fr", "Dessin", "Dessin ^0", "Cadre de texte ^0"},
                 {"nl", "Tekening", "Tekening ^0", "Tekstkader ^0"}};
    for (const auto& c : cases) {
        PinUILanguage(c.language);
        domains->DropAll();
        TStringList drawing(4000, nullptr);
        CStr s;
        EXPECT_EQ(EntryText(drawing.GetString(1, &s)), c.kind) << c.language;
        EXPECT_EQ(EntryText(drawing.GetString(2, &s)), c.name) << c.language;
        // The three texts are entries 1, 2 and 4; entry 3 is not looked at here.
        EXPECT_EQ(EntryText(drawing.GetString(4, &s)), c.textObject) << c.language;
    }
}

// A paste with nothing on the clipboard, and one whose clipboard program quit before its data
// came (the text import then has no source; an import that gets no document to read into says
// the same), and the change of a standard colour (Format > Colours, Edit of Black), tell the
// user so in every language, rather than reporting an unexpected error.
TEST_F(ProgramResourcesTest, AnEmptyClipboardALostSourceAndAStandardItemHaveTheirOwnErrorTexts) {
    // Hexadecimal literals this large are unsigned, and the cast makes them the negative numbers
    // that the lookup takes as codes.
    constexpr int32_t kClipboardEmpty = static_cast<int32_t>(0x80067038);
    constexpr int32_t kNoSource = static_cast<int32_t>(0x80354818);
    constexpr int32_t kStandardItem = static_cast<int32_t>(0x8007D128);
    const struct {
        const char* language;
        int32_t code;
        const char* text;
    } cases[] = {
        {"EN", kClipboardEmpty, "There is nothing on the clipboard to paste."},
        {"de", kClipboardEmpty, "Die Zwischenablage enth\u00e4lt nichts zum Einsetzen."},
        {"de_CH", kClipboardEmpty, "Die Zwischenablage enth\u00e4lt nichts zum Einsetzen."},
        {"fr", kClipboardEmpty, "Le presse-papiers ne contient rien \u00e0 coller."},
        {"nl", kClipboardEmpty, "Er staat niets op het klembord om te plakken."},
        {"EN", kNoSource,
         "The data could not be read: the file could not be opened, the program that offered "
         "them has quit, or no document could be made to hold them."},
        {"de", kNoSource,
         "Die Daten konnten nicht gelesen werden: Die Datei lie\u00df sich nicht \u00f6ffnen, "
         "das Programm, das sie anbot, wurde beendet, oder es lie\u00df sich kein Dokument "
         "f\u00fcr sie anlegen."},
        {"de_CH", kNoSource,
         "Die Daten konnten nicht gelesen werden: Die Datei liess sich nicht \u00f6ffnen, das "
         "Programm, das sie anbot, wurde beendet, oder es liess sich kein Dokument f\u00fcr sie "
         "anlegen."},
        {"fr", kNoSource,
         "Les donn\u00e9es n'ont pas pu \u00eatre lues : le fichier n'a pas pu \u00eatre "
         "ouvert, le programme qui les offrait a \u00e9t\u00e9 quitt\u00e9, ou aucun document "
         "n'a pu \u00eatre cr\u00e9\u00e9 pour les recevoir."},
        {"nl", kNoSource,
         "De gegevens konden niet worden gelezen: het bestand kon niet worden geopend, het "
         "programma dat ze aanbood is afgesloten, of er kon geen document voor worden gemaakt."},
        {"EN", kStandardItem,
         "A standard item, or one still in use, cannot be changed or deleted."},
        {"de", kStandardItem,
         "Ein Standardeintrag oder einer, der noch verwendet wird, kann nicht ge\u00e4ndert oder "
         "gel\u00f6scht werden."},
        {"de_CH", kStandardItem,
         "Ein Standardeintrag oder einer, der noch verwendet wird, kann nicht ge\u00e4ndert oder "
         "gel\u00f6scht werden."},
        {"fr", kStandardItem,
         "Un \u00e9l\u00e9ment standard, ou encore utilis\u00e9, ne peut \u00eatre ni "
         "modifi\u00e9 ni supprim\u00e9."},
        {"nl", kStandardItem,
         "Een standaarditem, of een dat nog in gebruik is, kan niet worden gewijzigd of "
         "verwijderd."},
    };
    for (const auto& c : cases) {
        PinUILanguage(c.language);
        domains->DropAll();
        CException::ClearErrorTexts();
        CException::LoadErrorTexts();
        // Here the text is found from the code alone, with no exception or message object. A found
        // string belongs to the caller; a missing one is null and shows as "<null>" in the failed
        // check.
        CStr* found = CErrorException::LookupError(c.code, 16);
        EXPECT_EQ(EntryText(found), c.text) << c.language << std::hex << " " << c.code;
        if (found) found->Release();
    }
    CException::ResetErrorTexts();
}
