// The graphics state of the PostScript focus as its producers use it through IPSFocus: saves that
// are written only when something needs them, the line style and the colour written only where
// they change, the colour operators and custom colours; and a page whose insertion paints
// through them, rendered by Ghostscript.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "host/processes/child_process.h"
#include "print/postscript/ps_insertion.h"
#include "print/tests/postscript/ghostscript_render.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ps_graphics_state_test {

// Whole points to 16.16 fixed point. Fractions are written raw in the tests below: 0x4000 is a
// quarter and 0x8000 a half.
constexpr Fixed F(int32_t v) {
    return v << 16;
}

// Builds on the values Init gives and changes the line width; the attributes are touched when some
// are asked for, so a plain Width keeps the initial ones.
RStyle Width(Fixed width, uint32_t attributes = 0) {
    RStyle style;
    style.Init();
    style.SetLineWidth(width);
    if (attributes) style.SetAttributes(attributes);
    return style;
}

RStyle Dashed(Fixed width, std::vector<Fixed> lengths) {
    RStyle style = Width(width);
    TDashDescriptor dash;
    // The count is read before the vector is moved into the descriptor on the next line; after the
    // move its size could no longer be relied on.
    dash.count = static_cast<int16_t>(lengths.size());
    dash.lengths = std::move(lengths);
    style.SetDash(dash);
    return style;
}

RStyle Mitred(Fixed miter) {
    RStyle style = Width(F(1));
    TJoinRecord join;
    // The current join record is read first, so that writing it back changes the miter limit and
    // leaves the rest of the join as it was.
    style.GetJoin(&join);
    join.miterLimit = miter;
    style.SetJoin(&join);
    return style;
}

// Gives the ink a colour name and, unless the tint is kNoTint, a tint. The local reference to the
// name is released once the ink has it, so the ink's own hold on the string is what keeps it for
// the later output.
RInk Named(const TDirectColor& colour, const char* name, int32_t tint = kNoTint) {
    RInk ink(colour);
    CStr* text = CStr::Create(CStr(name));
    ink.SetColorName(text);
    text->Release();
    if (tint != kNoTint) ink.SetTint(tint);
    return ink;
}

// A focus with a page open; each step's text is what the step wrote.
struct TPage {
    // The flags go in before the header, so the whole page is written under them. Header and page
    // start are written here, which keeps them out of the text that Step returns.
    explicit TPage(uint32_t flags = 0) : f(false) {
        if (flags) f.focus->SetFlags(flags, true);
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->BeginPage(nullptr, nullptr);
    }
    // Runs while the fixture member still exists, so the focus is closed before the fixture is
    // torn down. No test has to close its page itself.
    ~TPage() { f.focus->Close(nullptr); }
    // Notes the length of the output, runs the step and returns what was appended after that
    // length. State carries over from one Step to the next on the same page, so a later step's
    // text depends on the earlier ones.
    std::string Step(const std::function<void(Sorvex::XPSFocus*)>& step) {
        const size_t before = f.Text().size();
        step(f.focus.Get());
        return f.Text().substr(before);
    }
    TPSFocusFixture f;
};

TEST(PSGraphicsState, ASaveIsWrittenOnlyWhenSomethingNeedsIt) {
    using Sorvex::XPSFocus;
    // SaveState by itself writes nothing. A save becomes gS when it is flushed, and its restore
    // writes gR just when that gS was written, so the two stay paired in the output however the
    // calls nest.
    const struct {
        const char* what;
        std::function<void(XPSFocus*)> steps;
        const char* written;
    } cases[] = {
        {"saved and restored around nothing",
         [](XPSFocus* p) {
             p->SaveState();
             p->RestoreState();
         },
         ""},
        {"flushed",
         [](XPSFocus* p) {
             p->SaveState();
             p->FlushGSave();
             p->FlushGSave(); // one save writes one gsave
             p->RestoreState();
         },
         "gS\ngR\n"},
        {"two saves, one flushed: the outer one's restore writes nothing",
         [](XPSFocus* p) {
             p->SaveState();
             p->SaveState();
             p->FlushGSave();
             p->RestoreState();
             p->RestoreState();
         },
         "gS\ngR\n"},
        {"nothing saved", [](XPSFocus* p) { p->FlushGSave(); }, ""},
        {"a restore without its save, then a saved clip",
         [](XPSFocus* p) {
             // The unmatched restore must not upset the count of saves. The clip then needs the
             // save that follows, so gS appears although FlushGSave is never called here, and the
             // last restore takes the clip off again with gR.
             p->RestoreState();
             p->SaveState();
             TRect box(0, 0, F(5), F(5));
             p->ClipShape(kClipIntersect, RShape(kShapeRect, &box, kShapeCopy), 0);
             p->RestoreState();
         },
         "gS\nnp\n0. 0. 0. 5. 5. sfix\nrp\neoclip np\ngR\n"},
    };
    for (const auto& c : cases) {
        // A new page for each case, so a save left open or a colour set by one case cannot change
        // the text of the next.
        TPage page;
        EXPECT_EQ(page.Step(c.steps), c.written) << c.what;
    }
}

// A restore that no save matches leaves the page's own level, and its matrix, in place.
TEST(PSGraphicsState, AnUnmatchedRestoreKeepsThePageLevel) {
    TPage page;
    // The move writes nothing yet. It shows up as a concat inside the gS of the first shape drawn,
    // which is why it appears in the text of the step below.
    page.f.focus->Translate(F(10), F(20));
    const std::string written = page.Step([](Sorvex::XPSFocus* p) {
        // If either restore took away the page's own level, the move by (10, 20) would go with it
        // and the concat would be missing from the expected text.
        p->RestoreState();
        p->RestoreState();
        TRect box(0, 0, F(1), F(1));
        RShape shape(kShapeRect, &box, kShapeCopy);
        shape.SetFill(kFillPaint);
        p->DrawShape(shape);
    });
    EXPECT_EQ(written, "gS\n[1. 0. 0. 1. 10. 20.] concat\ngS\n0. g\n0. 0. 0. 1. 1. sfix\nrp\n"
                       "eofill\ngR\ngR\n");
}

// A shape that fails while it is painted in its own matrix leaves the output's saves balanced:
// its gsave is restored, and what is drawn next is drawn in the focus's matrix as before.
TEST(PSGraphicsState, AShapeThatFailsRestoresItsSave) {
    TPage page;
    // The record and its pixels are allocated with SiMalloc because kShapeTakeOver hands the
    // record to the shape, and ownsPixels passes the pixels along with it. The braces zero the
    // fields that are not set below.
    auto* record = new (SiMalloc(sizeof(TBitmap))) TBitmap{};
    record->rowBytes = 4;
    record->pixels = SiMalloc(16);
    record->ownsPixels = 1;
    // A row of 1048576 pixels at 32 bits would take 4 MB, while the buffer holds 16 bytes. The
    // test therefore relies on the focus refusing the width before it reads a row.
    record->width = 1 << 20; // wider than any image the focus writes
    record->height = 1;
    record->depth = 32;
    record->colorKind = 0x801;
    RShape huge;
    huge.SetBitmap(record, kShapeTakeOver);
    RTransform transform;
    transform.Init();
    TSMatrix m;
    // A matrix of the shape's own makes DrawShape write gS and a concat before it reaches the
    // bitmap, so there is an open save at the moment of the failure.
    m.Move(F(5), F(6));
    transform.SetMapping(m);
    huge.SetTransform(transform.Record());
    std::string written = page.Step([&](Sorvex::XPSFocus* p) {
        // The exception is thrown as a pointer and counted by reference, so the handler releases
        // it. Coming back from DrawShape without one is a failure of the test.
        try {
            p->DrawShape(huge);
            ADD_FAILURE() << "the picture was written";
        } catch (CException* e) {
            e->Release();
        }
    });
    // The gS and the concat had been written when the picture was refused. The gR shows that the
    // save is closed on the way out of the exception.
    EXPECT_EQ(written, "gS\n[1. 0. 0. 1. 5. 6.] concat\ngR\n");
    written = page.Step([](Sorvex::XPSFocus* p) {
        TRect box(0, 0, F(1), F(1));
        RShape shape(kShapeRect, &box, kShapeCopy);
        shape.SetFill(kFillPaint);
        p->DrawShape(shape);
        // If the failed shape had left a save behind, this restore would write a second gR. The
        // expected text has one, the black rectangle's own, and no concat, so the (5, 6) matrix is
        // gone too.
        p->RestoreState(); // nothing is left saved
    });
    EXPECT_EQ(written, "gS\n0. g\n0. 0. 0. 1. 1. sfix\nrp\neofill\ngR\n");
}

TEST(PSGraphicsState, TheLineStyleIsWrittenOnlyWhereItChanges) {
    TPage page;
    // 0x1999 / 65536 is just under 0.1, and the output shows it raised to 0.25.
    RStyle thin = Width(0x1999); // 0.1 points: the thinnest line is a quarter
    // 0x4000 is exactly the quarter that the thin style is raised to, so going from thin to round
    // changes the caps and writes no slw.
    const RStyle round = Width(0x4000, kStyleRoundCaps);
    const RStyle dashed = Dashed(F(2), {F(3), F(1)});
    // The steps share one page and must run in this order, as each expected text is the difference
    // from the style the step before left in force. The first writes width, cap, join and miter
    // limit, and no dash, since a solid line is what a new page has.
    const struct {
        const char* what;
        std::function<void(Sorvex::XPSFocus*)> step;
        const char* written;
    } steps[] = {
        {"a thin style", [&](Sorvex::XPSFocus* p) { p->SetLineStyle(&thin); },
         "0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\n"},
        {"the same again", [&](Sorvex::XPSFocus* p) { p->SetLineStyle(&thin); }, ""},
        {"round caps of the same width", [&](Sorvex::XPSFocus* p) { p->SetLineStyle(&round); },
         "1 setlinecap\n"},
        {"a dash", [&](Sorvex::XPSFocus* p) { p->SetLineStyle(&dashed); },
         "2. slw\n0 setlinecap\n[ 3. 1.]0 setdash\n"},
        {"no style ends the dash", [](Sorvex::XPSFocus* p) { p->SetLineStyle(nullptr); },
         "0.25 slw\n[]0 setdash\n"},
        {"a save around a stroke: after its restore the width is written again",
         [](Sorvex::XPSFocus* p) {
             // The flushed save makes the restore a real gR. The style asked for afterwards is the
             // one already in force, a null style of a quarter point, and yet slw is written once
             // more; caps, joins and miter limit are not.
             p->SaveState();
             p->FlushGSave();
             p->RestoreState();
             p->SetLineStyle(nullptr);
         },
         "gS\ngR\n0.25 slw\n"},
        {"a miter below a half is one",
         [](Sorvex::XPSFocus* p) {
             // 0x4CCC is about 0.3, under the half, and is written as 1. The width changes with it
             // because the style before this step was a quarter point and Mitred uses one point.
             const RStyle style = Mitred(0x4CCC);
             p->SetLineStyle(&style);
         },
         "1. slw\n1. setmiterlimit\n"},
        {"the same style changed in place",
         [&](Sorvex::XPSFocus* p) {
             p->SetLineStyle(&thin);
             // The object is the same one that was just set, with a new width. Comparing addresses
             // would miss the change; the 3. slw shows that the focus compares the values.
             thin.SetLineWidth(F(3));
             p->SetLineStyle(&thin);
         },
         "0.25 slw\n2. setmiterlimit\n3. slw\n"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(page.Step(s.step), s.written) << s.what;
}

TEST(PSGraphicsState, TheColourIsWrittenOnlyWhereItChanges) {
    TPage page;
    // A default ink is black, and so is a null ink: the first two steps pass one and then the
    // other, and the second writes nothing.
    const RInk black;
    const RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const RInk clear(TDirectColor(kColorTransparent, 0));
    RInk halfGrey(TDirectColor(kColorGrey, 0x8000));
    // 0x8000 is half of the range, written as 0.5 for both alphas.
    halfGrey.SetAlpha(uint16_t(0x8000));
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    // Again one page for all steps, in order. SetInk returns whether there is anything to paint:
    // the transparent ink returns false, writes nothing and leaves the colour in force as it was,
    // which is why red after it needs no operator.
    const struct {
        const char* what;
        std::function<bool(Sorvex::XPSFocus*)> step;
        bool paints;
        const char* written;
    } steps[] = {
        {"no ink is black", [&](Sorvex::XPSFocus* p) { return p->SetInk(&black, nullptr); }, true,
         "0. g\n"},
        {"black again", [&](Sorvex::XPSFocus* p) { return p->SetInk(nullptr, nullptr); }, true, ""},
        {"red", [&](Sorvex::XPSFocus* p) { return p->SetInk(&red, nullptr); }, true,
         "1. 0. 0. c3\n"},
        {"a transparent ink paints nothing",
         [&](Sorvex::XPSFocus* p) { return p->SetInk(&clear, nullptr); }, false, ""},
        {"red after it: the colour in force is red still",
         [&](Sorvex::XPSFocus* p) { return p->SetInk(&red, nullptr); }, true, ""},
        {"a half transparent grey",
         [&](Sorvex::XPSFocus* p) { return p->SetInk(&halfGrey, nullptr); }, true,
         "[ /ca 0.5 /CA 0.5 /SetTransparency pdfmark\n0.5 g\n"},
        {"red after a colour written from outside",
         [&](Sorvex::XPSFocus* p) {
             // WriteColorOperator puts the colour into the output without a line end, hence the
             // newline after it. It changes the colour in force behind SetInk, so the red that
             // follows must be written. The half grey's alpha is set back to 1 before the colour.
             p->WriteColorOperator(&blue);
             p->WriteText("\n");
             return p->SetInk(&red, nullptr);
         },
         true, "0. 0. 1. c3\n[ /ca 1. /CA 1. /SetTransparency pdfmark\n1. 0. 0. c3\n"},
    };
    for (const auto& s : steps) {
        // Step returns the text, so the result of SetInk is carried out through this variable and
        // checked on its own.
        bool paints = false;
        EXPECT_EQ(page.Step([&](Sorvex::XPSFocus* p) { paints = s.step(p); }), s.written) << s.what;
        EXPECT_EQ(paints, s.paints) << s.what;
    }
}

// What a save changes before its gsave is written lands in the level below: after the restore
// the focus knows the colour and line style that are in force, and writes what differs.
TEST(PSGraphicsState, ChangesInAnUnwrittenSaveStayKnownAfterItsRestore) {
    const RInk black;
    const RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const RInk blue(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    const RStyle wide = Width(F(3));
    const char16_t units[] = u"a";
    const TPoint anchor(F(5), F(7));
    // The length passed to SetText is in bytes: one UTF-16 unit is 2.
    const auto text = [&](const RInk& ink) {
        RShape shape(kShapeText);
        shape.SetText(static_cast<int16_t>(kEncodingUnicode), 2, units, &anchor, kShapeCopy);
        shape.SetInk(ink.Record());
        return shape;
    };
    // The text brings its own gsave and grestore, and its colour is written before that pair. The
    // colour therefore outlasts the text and stays in force for whatever follows.
    const std::string shown = "gsave 5. 7. moveto/Helvetica findfont[12. 0 0 -12. 0 0]makefont "
                              "setfont\n(a) show grestore\n";
    const struct {
        const char* what;
        std::function<void(Sorvex::XPSFocus*)> steps;
        std::string written;
    } cases[] = {
        {"a red text in a save, then a black text",
         [&](Sorvex::XPSFocus* p) {
             // No gS is written in this case, so the red lands on the page's own level and no gR
             // takes it back. If the focus went back to believing in black after the restore, the
             // last text would get no 0. g and would print red.
             p->DrawShape(text(black));
             p->SaveState();
             p->DrawShape(text(red));
             p->RestoreState();
             p->DrawShape(text(black));
         },
         "0. g\n" + shown + "1. 0. 0. c3\n" + shown + "0. g\n" + shown},
        {"a colour set before the save's gsave is what its grestore comes back to",
         [&](Sorvex::XPSFocus* p) {
             // Red is set while the save is still unwritten, so it belongs to the level below the
             // gS. Blue is set inside and undone by gR, which brings back red, not the black that
             // was in force at SaveState. The last SetInk has to write 0. g for that reason.
             p->SetInk(&black, nullptr);
             p->SaveState();
             p->SetInk(&red, nullptr);
             p->FlushGSave();
             p->SetInk(&blue, nullptr);
             p->RestoreState();
             p->SetInk(&black, nullptr);
         },
         "0. g\n1. 0. 0. c3\ngS\n0. 0. 1. c3\ngR\n0. g\n"},
        {"two saves: the inner one's colour reaches the page's level",
         [&](Sorvex::XPSFocus* p) {
             // Neither save is flushed, so red passes through both levels to the page, and both
             // restores have to hand that knowledge down.
             p->SetInk(&black, nullptr);
             p->SaveState();
             p->SaveState();
             p->SetInk(&red, nullptr);
             p->RestoreState();
             p->RestoreState();
             p->SetInk(&black, nullptr);
         },
         "0. g\n1. 0. 0. c3\n0. g\n"},
        {"a line style set in a save",
         [&](Sorvex::XPSFocus* p) {
             // The same rule for line styles: the 3-point width written inside the unflushed save
             // is still in force after the restore, so the quarter must be written again. Cap,
             // join and miter limit did not change and are not repeated.
             p->SetLineStyle(nullptr);
             p->SaveState();
             p->SetLineStyle(&wide);
             p->RestoreState();
             p->SetLineStyle(nullptr);
         },
         "0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\n3. slw\n0.25 slw\n"},
    };
    for (const auto& c : cases) {
        TPage page;
        EXPECT_EQ(page.Step(c.steps), c.written) << c.what;
    }
}

// Raw PostScript may set any colour or line style: after it the focus writes its own again,
// inside a pass-through or outside one.
TEST(PSGraphicsState, RawPostScriptLeavesNoStateBelieved) {
    const RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // The array ends in a zero byte that must not be sent, so the calls below pass sizeof bytes -
    // 1 as the length.
    const char bytes[] = "0 0 1 setrgbcolor 5 setlinewidth\n";
    const struct {
        const char* what;
        std::function<void(Sorvex::XPSFocus*)> raw;
        const char* written;
    } cases[] = {
        {"bytes in a pass-through",
         [&](Sorvex::XPSFocus* p) {
             p->Escape(kPSEscapeBegin);
             p->Escape(kPSEscapeBytes, bytes, int32_t{sizeof bytes - 1});
         },
         "psb\n0 0 1 setrgbcolor 5 setlinewidth\n"},
        {"formatted text",
         [](Sorvex::XPSFocus* p) {
             // The ^0 in the text is replaced by the argument 5, so the output matches that of the
             // raw bytes. The string is released here after the call that uses it.
             CStr* text = CStr::Create(CStr("0 0 1 setrgbcolor ^0 setlinewidth\n"));
             p->Escape(kPSEscapeFormatted, text, uint32_t{Sorvex::kPSArgInt}, int32_t{1}, int32_t{5});
             text->Release();
         },
         "0 0 1 setrgbcolor 5 setlinewidth\n"},
        {"bytes outside a pass-through",
         [&](Sorvex::XPSFocus* p) { p->Escape(kPSEscapeBytes, bytes, int32_t{sizeof bytes - 1}); },
         "0 0 1 setrgbcolor 5 setlinewidth\n"},
    };
    for (const auto& c : cases) {
        TPage page;
        // Brings red and the null style into force and drops the text. Without raw PostScript in
        // between, setting the same two again would then write nothing, so whatever the next step
        // writes is owed to the raw bytes.
        page.Step([&](Sorvex::XPSFocus* p) {
            p->SetInk(&red, nullptr);
            p->SetLineStyle(nullptr);
        });
        // The expected text also has an empty setdash, which a new page does not write for a solid
        // line. After raw PostScript the dash is as unknown as the rest, so it has to be written
        // out.
        const std::string expected = std::string(c.written) +
                                     "1. 0. 0. c3\n0.25 slw\n0 setlinecap\n0 setlinejoin\n"
                                     "2. setmiterlimit\n[]0 setdash\n";
        EXPECT_EQ(page.Step([&](Sorvex::XPSFocus* p) {
            c.raw(p);
            p->SetInk(&red, nullptr);
            p->SetLineStyle(nullptr);
        }),
                  expected)
            << c.what;
    }
}

// A text shape shows in its ink (it was black whatever its ink), and one in a transparent ink
// shows nothing; a half transparent ink's alpha ends with the text.
TEST(PSGraphicsState, ATextShowsInItsInk) {
    const char16_t units[] = u"ab";
    const TPoint anchor(F(5), F(7));
    RInk halfRed(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    halfRed.SetAlpha(uint16_t(0x8000));
    const std::string shown = "gsave 5. 7. moveto/Helvetica findfont[12. 0 0 -12. 0 0]makefont "
                              "setfont\n(ab) show grestore\n";
    // The shapes differ in their ink alone. For the half transparent one the alpha goes before the
    // colour, and a second pdfmark after the text puts it back to 1, so it does not reach the next
    // object.
    const struct {
        const char* what;
        RInk ink;
        std::string written;
    } cases[] = {
        {"red", RInk(TDirectColor(kColorRGB, 0xFFFF, 0, 0)), "1. 0. 0. c3\n" + shown},
        {"transparent", RInk(TDirectColor(kColorTransparent, 0)), ""},
        {"half transparent", halfRed,
         "[ /ca 0.5 /CA 0.5 /SetTransparency pdfmark\n1. 0. 0. c3\n" + shown +
             "[ /ca 1. /CA 1. /SetTransparency pdfmark\n"},
    };
    for (const auto& c : cases) {
        RShape text(kShapeText);
        // Two UTF-16 units of two bytes each.
        text.SetText(static_cast<int16_t>(kEncodingUnicode), 2 * 2, units, &anchor, kShapeCopy);
        text.SetInk(c.ink.Record());
        TPage page;
        EXPECT_EQ(page.Step([&](Sorvex::XPSFocus* p) { p->DrawShape(text); }), c.written) << c.what;
    }
}

// How an ink's colour is written by the output's options: overprint for CMYK output, the plate
// inks of a separation, the process colours as they stand.
TEST(PSGraphicsState, TheInkFollowsTheOutputsOptions) {
    RInk overprinted(TDirectColor(kColorCMYK, 0xFFFF, 0, 0, 0));
    overprinted.SetOverprint(true);
    RInk registration;
    registration.SetRegistration(true);
    RInk quarterRegistration = registration;
    quarterRegistration = RInk(registration, true);
    // 0x4000 is a quarter. In setseparationgray 0 is full ink, so a quarter of the registration
    // ink is written as 1 - 0.25 = 0.75.
    quarterRegistration.SetTint(0x4000);
    // Yellow is full and magenta is 0x6000, or 0.375, with a tint of a half. As a spot ink the
    // components stay whole and the tint is its own operand; as process colours they are
    // multiplied by it, giving 0.1875 and 0.5.
    const RInk gold = Named(TDirectColor(kColorCMYK, 0, 0x6000, 0xFFFF, 0), "Gold", 0x8000);
    const uint32_t separations = kPSOptionSeparations | kPSOptionCMYK;
    // The same cyan ink shows three results: with kPSOptionCMYK it keeps its four components,
    // kPSOptionNoOverprint turns its setoverprint to false, and without flags it becomes RGB by
    // complement, 1 - 1 = 0 for red and 1 for green and blue.
    const struct {
        const char* what;
        uint32_t flags;
        bool spotsAsProcess;
        RInk ink;
        const char* written;
    } cases[] = {
        {"CMYK output, an overprinted ink", kPSOptionCMYK, false, overprinted,
         "true setoverprint\n1. 0. 0. 0. c4\n"},
        {"overprint disabled", kPSOptionCMYK | kPSOptionNoOverprint, false, overprinted,
         "false setoverprint\n1. 0. 0. 0. c4\n"},
        {"composite output takes CMYK as RGB", 0, false, overprinted, "0. 1. 1. c3\n"},
        {"grey output", kPSOptionGrey, false, RInk(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF)),
         "1. g\n"},
        {"a separation's registration ink", separations, false, registration,
         "false setoverprint\n0. setseparationgray\n"},
        {"a quarter of the registration ink", separations, false, quarterRegistration,
         "false setoverprint\n0.75 setseparationgray\n"},
        {"a spot ink at half its tint", separations, false, gold,
         "false setoverprint\n0. 0.375 1. 0. (Gold)findcmykcustomcolor 0.5 setcustomcolor\n"},
        {"spot inks printed as process colours", separations, true, gold,
         "false setoverprint\n0. 0.1875 0.5 0. c4\n"},
    };
    for (const auto& c : cases) {
        TPage page(c.flags);
        // This option is a property of the focus and not a flag, so it cannot go through TPage's
        // constructor. It is set once the page is open and before the ink it has to affect.
        if (c.spotsAsProcess) {
            TValue on;
            on.Set(kTypeBoolean, uintptr_t{1});
            page.f.focus->SetProperty(kPropSpotColorsAsProcess, &on, nullptr);
        }
        EXPECT_EQ(page.Step([&](Sorvex::XPSFocus* p) { EXPECT_TRUE(p->SetInk(&c.ink, nullptr)); }),
                  c.written)
            << c.what;
    }
}

TEST(PSGraphicsState, ColourOperatorsAndCustomColours) {
    // These calls write the operator alone, with no line end, so the expected strings have none
    // and callers add their own separator. A component of 0x8000 comes out as 0.5.
    const struct {
        const char* what;
        std::function<void(Sorvex::IPSFocus*)> write;
        const char* written;
    } cases[] = {
        {"RGB",
         [](Sorvex::IPSFocus* p) {
             const TDirectColor c(kColorRGB, 0xFFFF, 0x8000, 0);
             p->WriteColorOperator(&c);
         },
         "1. 0.5 0. c3"},
        {"CMYK",
         [](Sorvex::IPSFocus* p) {
             const TDirectColor c(kColorCMYK, 0, 0, 0, 0xFFFF);
             p->WriteColorOperator(&c);
         },
         "0. 0. 0. 1. c4"},
        {"grey",
         [](Sorvex::IPSFocus* p) {
             const TDirectColor c(kColorGrey, 0x8000);
             p->WriteColorOperator(&c);
         },
         "0.5 g"},
        {"a document's white and black",
         [](Sorvex::IPSFocus* p) {
             // A document colour is picked by its index, and these two come out as plain grey
             // levels, 1 and 0. The space keeps the two operators apart in the text.
             const TDirectColor white(kColorDocument, kDocumentColorWhite);
             const TDirectColor black(kColorDocument, kDocumentColorBlack);
             p->WriteColorOperator(&white);
             p->WriteText(" ");
             p->WriteColorOperator(&black);
         },
         "1. g 0. g"},
        {"an unnamed custom colour is its tint",
         [](Sorvex::IPSFocus* p) {
             // Without a name there is no custom ink to refer to, so the tint goes into the
             // components: full cyan times 0x8000 gives 0.5 in c4.
             const TDirectColor c(kColorCMYK, 0xFFFF, 0, 0, 0);
             p->SetCustomColor(&c, 0x8000, nullptr);
         },
         "0.5 0. 0. 0. c4"},
        {"a named CMYK colour, no tint",
         [](Sorvex::IPSFocus* p) {
             // kNoTint is written as a full tint of 1.
             const TDirectColor c(kColorCMYK, 0, 0x6000, 0xFFFF, 0);
             p->SetCustomColor(&c, kNoTint, "Gold");
         },
         "0. 0.375 1. 0. (Gold)findcmykcustomcolor 1. setcustomcolor"},
        {"a named grey: its black is the grey's darkness",
         [](Sorvex::IPSFocus* p) {
             // 0x4000 is a grey of 0.25, whose darkness is 1 - 0.25 = 0.75 of black. The tint of a
             // half stays apart from it as the operand of setcustomcolor.
             const TDirectColor c(kColorGrey, 0x4000);
             p->SetCustomColor(&c, 0x8000, "Slate");
         },
         "0. 0. 0. 0.75 (Slate)findcmykcustomcolor 0.5 setcustomcolor"},
        {"a named RGB colour as its process inks",
         [](Sorvex::IPSFocus* p) {
             // RGB red becomes its complement, no cyan and full magenta and yellow. The brackets
             // in the name are escaped because the name is written as a PostScript string, which
             // brackets delimit.
             const TDirectColor c(kColorRGB, 0xFFFF, 0, 0);
             p->SetCustomColor(&c, kNoTint, "Signal (red)");
         },
         "0. 1. 1. 0. (Signal \\(red\\))findcmykcustomcolor 1. setcustomcolor"},
    };
    for (const auto& c : cases) {
        TPage page;
        EXPECT_EQ(page.Step([&](Sorvex::XPSFocus* p) { c.write(p); }), c.written) << c.what;
    }
    TPage page;
    // Both calls run on one page, so the second also shows that the focus still answers after the
    // first has thrown.
    for (const auto& missing : std::vector<std::function<void(Sorvex::IPSFocus*)>>{
             [](Sorvex::IPSFocus* p) { p->WriteColorOperator(nullptr); },
             [](Sorvex::IPSFocus* p) { p->SetCustomColor(nullptr, kNoTint, "Gold"); }}) {
        try {
            missing(page.f.Writer());
            ADD_FAILURE() << "no colour was taken";
        } catch (CException* e) {
            // The class is checked before the cast. Any other exception leaves error null, which
            // fails the expectation below but is still released.
            const auto* error =
                e->IsA(kCErrorExceptionClassTag) ? static_cast<const CErrorException*>(e) : nullptr;
            EXPECT_TRUE(error && error->ErrorCode() == kStatusMissing);
            e->Release();
        }
    }
}

// An insertion that paints through the focus's writer when the focus sends it: a wide dashed
// red frame, a filled custom colour and a rectangle in a CMYK colour.
class TPaintingInsertion final : public TPSInsertion {
public:
    explicit TPaintingInsertion(const char* spot) : spot(spot) {}
    // Draws with a mix of raw text and focus calls. The gS and gR are written as plain text around
    // the whole, so the printer drops the insertion's colours and line style before the focus's
    // own shapes follow.
    void SendInsertion(Sorvex::IPSFocus* p, TPSInsertionNotifier*) override {
        p->WriteText("gS\n");
        // Dashes of 40 points with gaps of 20: along the line from x = 100 the first dash covers
        // 100 to 140 and the gap 140 to 160, which is where the samples at 120 and 150 lie.
        const RStyle frame = Dashed(F(10), {F(40), F(20)});
        p->SetLineStyle(&frame);
        const RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
        p->SetInk(&red, nullptr);
        p->WriteText("np 100 100 :M 500 100 :L stroke\n");
        const TDirectColor gold(kColorCMYK, 0, 0x6000, 0xFFFF, 0);
        p->SetCustomColor(&gold, kNoTint, spot);
        // The newline in front ends the line of the custom colour operator, which is written
        // without one.
        p->WriteText("\n100 200 100 50 rectfill\n");
        const TDirectColor cyan(kColorCMYK, 0xFFFF, 0, 0, 0);
        p->WriteColorOperator(&cyan);
        p->WriteText("\n300 200 100 50 rectfill\ngR\n");
    }
    // The caller may pass null for transparent, so it is written only when given. The rectangle is
    // left untouched, in keeping with the result false.
    bool HasGraphicalOutput(bool* transparent, ::TRect*) const override {
        if (transparent) *transparent = false;
        return false;
    }
    // Just the pointer is kept, so the string has to outlive the insertion; the test passes a
    // literal.
    const char* spot;
};

// The colours the page below shows where it is painted and where it is not.
void ExpectSamples(const ps_test::TPixels& page) {
    // The 10-point line at y = 100 covers 95 to 105, so 106 is beside it; the 20-point one at 325
    // ends at 335. Gold has 0.375 magenta, so its green is 0.625 * 255 = 159.
    const struct {
        int x, y, r, g, b;
        const char* what;
    } samples[] = {{120, 100, 255, 0, 0, "the red dash"},
                   {150, 100, 255, 255, 255, "the gap between dashes"},
                   {120, 106, 255, 255, 255, "beside the 10-point line"},
                   {150, 225, 255, 159, 0, "the custom colour as its process inks"},
                   {350, 225, 0, 174, 239, "the CMYK cyan"},
                   {150, 325, 0, 255, 0, "the green rectangle"},
                   {400, 320, 0, 255, 0, "the green 20-point line"},
                   {400, 340, 255, 255, 255, "beside it"}};
    for (const auto& s : samples) {
        const uint8_t* p = page.At(s.x, s.y);
        EXPECT_TRUE(std::abs(p[0] - s.r) < 40 && std::abs(p[1] - s.g) < 40 &&
                    std::abs(p[2] - s.b) < 40)
            << s.what << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
}

// Printed, the insertion's paint and the focus's own shapes (which set their colours and line
// styles the same way) show in their colours, the dash leaving gaps.
TEST(PSGraphicsState, GhostscriptShowsWhatAnInsertionPaintsThroughTheFocus) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    std::string text;
    {
        TPSFocusFixture f;
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->EndComments();
        f.focus->BeginSetup();
        f.focus->WriteSetup(true);
        f.focus->EndSetup();
        f.focus->BeginPage(nullptr, nullptr);
        // The insertion is reference counted. The test drops its own reference right after sending
        // it.
        auto* insertion = new TPaintingInsertion("Gold");
        f.Writer()->SendInsertion(insertion);
        insertion->Release();
        // The focus's own: a green rectangle, then a frame in the same green.
        TRect box(F(100), F(300), F(200), F(350));
        RShape filled(kShapeRect, &box, kShapeCopy);
        filled.SetFill(kFillPaint);
        const RInk green(TDirectColor(kColorRGB, 0, 0xFFFF, 0));
        filled.SetInk(green.Record());
        f.focus->DrawShape(filled);
        // A horizontal line from (300, 325) to (500, 325). It is painted with kFillOpenFrame, so
        // its look comes from the style's 20-point width and the ink.
        TLine line{F(300), F(325), F(500), F(325)};
        RShape framed(&line, kShapeCopy);
        framed.SetFill(kFillOpenFrame);
        framed.SetInk(green.Record());
        const RStyle wide = Width(F(20));
        framed.SetStyle(wide.Record());
        f.focus->DrawShape(framed);
        f.focus->EndPage();
        f.focus->Close(nullptr);
        text = f.Text();
    }
    // Once with Ghostscript's own custom colours, once on a device that knows none, where the
    // job's procedure set shows them as their process inks.
    const struct {
        const char* what;
        // Options put before the job. For the second device, systemdict is kept writable long
        // enough to remove the two custom colour operators and is then made read-only; -f ends the
        // PostScript given after -c, so what follows is taken as a file again.
        std::vector<std::string> before;
    } devices[] = {
        {"Ghostscript's custom colours", {}},
        {"the job's custom colours",
         {"-dWRITESYSTEMDICT", "-c",
          "systemdict/setcustomcolor undef systemdict/findcmykcustomcolor undef "
          "systemdict readonly pop",
          "-f"}},
    };
    // The same text is rendered twice and must give the same samples, so the job's replacement
    // operators have to match the built-in ones within the tolerance.
    for (const auto& device : devices) {
        SCOPED_TRACE(device.what);
        TestChild::TTempFolder folder;
        std::string said;
        const ps_test::TPixels page = ps_test::Render(folder.path, text, &said, device.before);
        EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        ASSERT_EQ(page.width, 612) << said;
        ExpectSamples(page);
    }
}

} // namespace ps_graphics_state_test
