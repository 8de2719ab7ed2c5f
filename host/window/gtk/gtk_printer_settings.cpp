/*
 * Shows a printer's settings in a GTK dialog and writes the choices into the device mode when the
 * answer is OK. Run builds a row for each setting that the mode's field bits name and, where it
 * matters, the printer offers, then waits in the modal loop until OnResponse fills in the answer.
 * A control left null means its row was not shown, and its setting is then not written. One static
 * object serves as the dialog, and sShown points at the open window while the loop runs.
 */
#include "host/window/gtk/gtk_printer_settings.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "host/messages/message_numbers.h"
#include "host/printing/printer.h"
#include "host/text/utf_text.h"
#include "host/window/modal_loop.h"
#include "host/window/window_calls.h"

namespace {

using namespace HostPrinting;

constexpr char kTitle[] = "Printer Settings";
constexpr int kSpacing = 6;
constexpr int kBorder = 12;

// The one dialog shown, for the tests that look for it.
GtkWidget* sShown = nullptr;

// The result shared between Run, which holds it on its stack, and OnResponse, which fills it in.
struct TAnswer {
    bool done = false;
    int response = GTK_RESPONSE_NONE;
};

// The answer is complete before the message is posted, so the loop finds it when that message
// brings it round to test `ended`. The message itself carries nothing.
void OnResponse(GtkDialog*, int response, gpointer data) {
    auto* answer = static_cast<TAnswer*>(data);
    answer->response = response;
    answer->done = true;
    PostThreadMessageW(GetCurrentThreadId(), kWMNull, 0, 0);
}

// A row of the grid: a label whose mnemonic reaches `widget`.
void AddRow(GtkGrid* grid, int row, const char* label, GtkWidget* widget) {
    GtkWidget* text = gtk_label_new_with_mnemonic(label);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    // Ties the underlined letter of the label to the control beside it, since the label cannot
    // take the focus itself.
    gtk_label_set_mnemonic_widget(GTK_LABEL(text), widget);
    gtk_grid_attach(grid, text, 0, row, 1, 1);
    gtk_grid_attach(grid, widget, 1, row, 1, 1);
}

// The entries keep the order of `items`, so the index read back later is an index into the list
// they were made from. An `active` of -1 leaves nothing chosen.
GtkWidget* ComboOf(const std::vector<std::string>& items, int active) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const std::string& item : items)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    return combo;
}

class TGtkPrinterSettings final : public IPrinterSettingsDialog {
public:
    // Returns true only for OK; otherwise `mode` is unchanged. The owner argument is not used. The
    // capabilities are held by reference through the whole loop, so the printer has to stay alive
    // and its lists unchanged until this returns.
    bool Run(uintptr_t, const TPrinter& printer, TDeviceMode* mode) override {
        const TPrinterCapabilities& caps = printer.Capabilities();
        // These bits decide which rows appear; they are read here and not changed by the dialog.
        const uint32_t fields = mode->dmFields;
        const std::string name = HostText::Utf16ToUtf8(printer.Name());
        GtkWidget* dialog =
            gtk_dialog_new_with_buttons(kTitle, nullptr, GTK_DIALOG_MODAL, "_Cancel",
                                        GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
        // Makes Enter answer OK, also from the copies field, which is set to activate the default.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        GtkWidget* grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), kSpacing);
        gtk_grid_set_column_spacing(GTK_GRID(grid), kBorder);
        gtk_container_set_border_width(GTK_CONTAINER(grid), kBorder);
        gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
        // Counts only the rows really added, so a setting left out leaves no gap in the grid.
        int row = 0;
        GtkWidget* printerName = gtk_label_new(name.c_str());
        gtk_label_set_xalign(GTK_LABEL(printerName), 0.0f);
        GtkWidget* printerLabel = gtk_label_new("Printer:");
        gtk_label_set_xalign(GTK_LABEL(printerLabel), 0.0f);
        gtk_grid_attach(GTK_GRID(grid), printerLabel, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), printerName, 1, row++, 1, 1);

        GtkWidget* paper = nullptr;
        if ((fields & kDmPaperSize) && !caps.papers.empty()) {
            std::vector<std::string> names;
            // Stays -1 when the mode's paper is not in the printer's list. The box then opens with
            // no choice, and OK without choosing one keeps the paper the mode had.
            int active = -1;
            for (size_t i = 0; i < caps.papers.size(); ++i) {
                names.push_back(HostText::Utf16ToUtf8(caps.papers[i].name));
                if (caps.papers[i].code == mode->dmPaperSize) active = static_cast<int>(i);
            }
            paper = ComboOf(names, active);
            AddRow(GTK_GRID(grid), row++, "_Paper:", paper);
        }
        GtkWidget* source = nullptr;
        if ((fields & kDmDefaultSource) && !caps.bins.empty()) {
            std::vector<std::string> names;
            // As with the paper, a source the printer does not list shows as no choice and is
            // kept.
            int active = -1;
            for (size_t i = 0; i < caps.bins.size(); ++i) {
                names.push_back(HostText::Utf16ToUtf8(caps.bins[i].name));
                if (caps.bins[i].code == mode->dmDefaultSource) active = static_cast<int>(i);
            }
            source = ComboOf(names, active);
            AddRow(GTK_GRID(grid), row++, "Paper _source:", source);
        }
        GtkWidget* portrait = nullptr;
        GtkWidget* landscape = nullptr;
        if (fields & kDmOrientation) {
            portrait = gtk_radio_button_new_with_mnemonic(nullptr, "Portr_ait");
            // Joining the group of the first button makes the two exclude each other, which is why
            // reading the landscape button alone is enough later.
            landscape = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(portrait),
                                                                       "_Landscape");
            // Any value other than kOrientLandscape starts as portrait.
            gtk_toggle_button_set_active(
                GTK_TOGGLE_BUTTON(mode->dmOrientation == kOrientLandscape ? landscape : portrait),
                TRUE);
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kBorder);
            gtk_container_add(GTK_CONTAINER(box), portrait);
            gtk_container_add(GTK_CONTAINER(box), landscape);
            GtkWidget* label = gtk_label_new("Orientation:");
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
            gtk_grid_attach(GTK_GRID(grid), box, 1, row++, 1, 1);
        }
        GtkWidget* copies = nullptr;
        if (fields & kDmCopies) {
            copies = gtk_spin_button_new_with_range(1, kMostCopies, 1);
            // A count of 0 or below in the mode starts as 1, the least the field accepts.
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(copies),
                                      mode->dmCopies > 0 ? mode->dmCopies : 1);
            gtk_entry_set_activates_default(GTK_ENTRY(copies), TRUE);
            AddRow(GTK_GRID(grid), row++, "Cop_ies:", copies);
        }
        GtkWidget* collate = nullptr;
        if (fields & kDmCollate) {
            collate = gtk_check_button_new_with_mnemonic("Colla_te copies");
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(collate),
                                         mode->dmCollate == kCollateTrue);
            gtk_grid_attach(GTK_GRID(grid), collate, 1, row++, 1, 1);
        }
        GtkWidget* duplex = nullptr;
        // Both conditions are needed: the mode must name the field and the printer must be able to
        // do it.
        if ((fields & kDmDuplex) && caps.duplex) {
            // These numbers are positions in the list below: vertical is 1, the long edge;
            // horizontal is 2, the short edge; anything else is one-sided. The reading after OK
            // uses the same positions.
            const int active = mode->dmDuplex == kDuplexVertical     ? 1
                               : mode->dmDuplex == kDuplexHorizontal ? 2
                                                                     : 0;
            duplex = ComboOf({"One-sided", "Long edge", "Short edge"}, active);
            AddRow(GTK_GRID(grid), row++, "T_wo-sided:", duplex);
        }
        GtkWidget* colour = nullptr;
        if ((fields & kDmColor) && caps.colour) {
            colour = gtk_check_button_new_with_mnemonic("Print in colo_ur");
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(colour), mode->dmColor == kColorColor);
            gtk_grid_attach(GTK_GRID(grid), colour, 1, row++, 1, 1);
        }
        GtkWidget* resolution = nullptr;
        if ((fields & kDmPrintQuality) && !caps.resolutions.empty()) {
            std::vector<std::string> names;
            int active = -1;
            for (size_t i = 0; i < caps.resolutions.size(); ++i) {
                names.push_back(std::to_string(caps.resolutions[i]) + " dpi");
                // A quality that equals none of the listed resolutions leaves the box without a
                // choice, and the mode then keeps it. A listed 600 shows as "600 dpi".
                if (caps.resolutions[i] == mode->dmPrintQuality) active = static_cast<int>(i);
            }
            resolution = ComboOf(names, active);
            AddRow(GTK_GRID(grid), row++, "_Resolution:", resolution);
        }

        // The signal holds the address of this local, so the dialog has to be destroyed before the
        // function returns.
        TAnswer answer;
        g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &answer);
        // Closing the window answers as Cancel; the dialog stays until it is read.
        g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        gtk_widget_show_all(dialog);
        // Set only around the loop and cleared before the dialog is destroyed, so
        // HostGtkPrinterSettingsOnScreen does not reach a dead widget.
        sShown = dialog;
        THostModalLoop loop;
        loop.endsForSessionEnd = true;
        // Captures by reference, because the answer changes while the loop runs.
        loop.ended = [&answer] { return answer.done; };
        loop.take = [](const MSG&) { return false; };
        RunHostModalLoop(loop);
        sShown = nullptr;

        // A loop that returns with no answer leaves `done` false, which counts as Cancel.
        const bool ok = answer.done && answer.response == GTK_RESPONSE_OK;
        if (ok) {
            if (paper) {
                const int i = gtk_combo_box_get_active(GTK_COMBO_BOX(paper));
                // The test on 0 comes before the cast: -1, for no choice, would become a huge
                // index.
                if (i >= 0 && static_cast<size_t>(i) < caps.papers.size()) {
                    // The code, size and form name are written together so that they go on
                    // describing the same paper.
                    const TPaper& chosen = caps.papers[static_cast<size_t>(i)];
                    mode->dmPaperSize = chosen.code;
                    mode->dmPaperWidth = static_cast<int16_t>(chosen.width);
                    mode->dmPaperLength = static_cast<int16_t>(chosen.length);
                    SetDeviceModeName(mode->dmFormName, chosen.name);
                }
            }
            if (source) {
                const int i = gtk_combo_box_get_active(GTK_COMBO_BOX(source));
                if (i >= 0 && static_cast<size_t>(i) < caps.bins.size())
                    mode->dmDefaultSource = caps.bins[static_cast<size_t>(i)].code;
            }
            if (landscape) {
                mode->dmOrientation = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(landscape))
                                          ? kOrientLandscape
                                          : kOrientPortrait;
            }
            if (copies) {
                // Takes over a number that was typed but not yet accepted by the field; without
                // this the value read next could be the earlier one.
                gtk_spin_button_update(GTK_SPIN_BUTTON(copies));
                mode->dmCopies =
                    static_cast<int16_t>(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(copies)));
            }
            if (collate) {
                mode->dmCollate = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(collate))
                                      ? kCollateTrue
                                      : kCollateFalse;
            }
            if (duplex) {
                const int i = gtk_combo_box_get_active(GTK_COMBO_BOX(duplex));
                // Position 0 and no choice at all both give one-sided.
                mode->dmDuplex = i == 1   ? kDuplexVertical
                                 : i == 2 ? kDuplexHorizontal
                                          : kDuplexSimplex;
            }
            if (colour) {
                mode->dmColor = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(colour))
                                    ? kColorColor
                                    : kColorMonochrome;
            }
            if (resolution) {
                const int i = gtk_combo_box_get_active(GTK_COMBO_BOX(resolution));
                if (i >= 0 && static_cast<size_t>(i) < caps.resolutions.size()) {
                    // Both directions get the one value, as the list holds a single number per
                    // resolution.
                    mode->dmPrintQuality = mode->dmYResolution =
                        static_cast<int16_t>(caps.resolutions[static_cast<size_t>(i)]);
                }
            }
        }
        // Destroys the child controls too, so everything read from them has to be read above.
        gtk_widget_destroy(dialog);
        return ok;
    }
};

// Holds no data of its own and lives as long as the program, so the pointer handed out below stays
// valid while installed.
TGtkPrinterSettings sSettings;

} // namespace

void InstallHostGtkPrinterSettings() {
    SetPrinterSettingsDialog(&sSettings);
}

void RemoveHostGtkPrinterSettings() {
    SetPrinterSettingsDialog(nullptr);
}

bool HostGtkPrinterSettingsOnScreen(RECT* frame) {
    // The pointer is set while the dialog is open, but a closed window may already be hidden
    // before the loop ends; hence the test for mapped. `frame` is written only when the result is
    // true.
    if (!sShown || !gtk_widget_get_mapped(sShown)) return false;
    GdkWindow* window = gtk_widget_get_window(sShown);
    if (!window) return false;
    int x = 0, y = 0;
    // The origin is in screen coordinates. An origin of 100, 50 and a size of 400 by 300 give
    // {100, 50, 500, 350}.
    gdk_window_get_origin(window, &x, &y);
    *frame = RECT{x, y, x + gdk_window_get_width(window), y + gdk_window_get_height(window)};
    return true;
}
