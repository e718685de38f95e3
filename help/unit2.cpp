/*
 * Shows fixed lines of text in a toolkit window and carries a form's Top and Left to and from the
 * settings file. Reading puts the stored pair on the form first, because iniFormSet takes its
 * input from the form and then corrects it against the monitor list. Writing stores the form's
 * current pair under the same section and keys.
 */
#include "help/unit2.h"

#include "help/help_text.h"
#include "settings/ini_file.h"
#include "settings/position_keys.h"
#include "settings/position_rules.h"

namespace help {

namespace {

tk::TextWindowOptions helpWindowOptions(const std::vector<std::string>& lines) {
    tk::TextWindowOptions options;
    options.caption = "Ondravelt";
    options.clientWidth = 550;
    options.clientHeight = 699;
    options.fontName = "Tahoma";
    options.fontHeight = -13;
    options.lines = lines;
    return options;
}

}  // namespace

// memo1_ is declared before window_ and so is initialised first; the window's options are built
// from it.
TForm2::TForm2(tk::Toolkit& toolkit, tk::Form& owner)
    : memo1_(helpLines()), window_(toolkit.createTextWindow(owner, helpWindowOptions(memo1_))) {}

bool TForm2::Visible() const { return window_->visible(); }

void TForm2::SetFocus() { window_->setFocus(); }

void TForm2::ShowModal() { window_->showModal(); }

void TForm2::iniFileYomu(tk::Toolkit& toolkit, tk::Form& fm) {
    settings::TIniFile ini(toolkit, toolkit.settingsFilePath());
    fm.setTop(ini.ReadInteger(settings::kSettingsSection, settings::kTopKey, settings::kDefaultPosition));
    fm.setLeft(ini.ReadInteger(settings::kSettingsSection, settings::kLeftKey, settings::kDefaultPosition));
    iniFormSet(toolkit, fm);
}

void TForm2::iniFileKaku(tk::Toolkit& toolkit, tk::Form& fm) {
    settings::TIniFile ini(toolkit, toolkit.settingsFilePath());
    ini.WriteInteger(settings::kSettingsSection, settings::kTopKey, fm.top());
    ini.WriteInteger(settings::kSettingsSection, settings::kLeftKey, fm.left());
}

void TForm2::iniFormSet(tk::Toolkit& toolkit, tk::Form& fm) {
    int top = fm.top();
    int left = fm.left();
    const std::vector<tk::MonitorInfo> monitors = toolkit.monitors();
    // Both rules work on the local copies, the second on the first one's result, so the form gets
    // only final coordinates, and only those that changed.
    settings::keepOnMonitors(top, left, monitors);
    settings::bringOntoAMonitor(top, left, monitors);
    if (left != fm.left()) fm.setLeft(left);
    if (top != fm.top()) fm.setTop(top);
}

}  // namespace help
