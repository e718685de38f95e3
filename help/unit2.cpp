#include "help/unit2.h"

#include "help/help_text.h"
#include "settings/ini_file.h"
#include "settings/position_rules.h"

namespace help {

const char* const kSettingsSection = "mainform";
const char* const kTopKey = "top";
const char* const kLeftKey = "left";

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

TForm2::TForm2(tk::Toolkit& toolkit, tk::Form& owner)
    : memo1_(helpLines()), window_(toolkit.createTextWindow(owner, helpWindowOptions(memo1_))) {}

bool TForm2::Visible() const { return window_->visible(); }

void TForm2::SetFocus() { window_->setFocus(); }

void TForm2::ShowModal() { window_->showModal(); }

void TForm2::iniFileYomu(tk::Toolkit& toolkit, tk::Form& fm) {
    TIniFile ini(toolkit, toolkit.settingsFilePath());
    fm.setTop(ini.ReadInteger(kSettingsSection, kTopKey, kDefaultPosition));
    fm.setLeft(ini.ReadInteger(kSettingsSection, kLeftKey, kDefaultPosition));
    iniFormSet(toolkit, fm);
}

void TForm2::iniFileKaku(tk::Toolkit& toolkit, tk::Form& fm) {
    TIniFile ini(toolkit, toolkit.settingsFilePath());
    ini.WriteInteger(kSettingsSection, kTopKey, fm.top());
    ini.WriteInteger(kSettingsSection, kLeftKey, fm.left());
}

void TForm2::iniFormSet(tk::Toolkit& toolkit, tk::Form& fm) {
    int top = fm.top();
    int left = fm.left();
    const std::vector<tk::MonitorInfo> monitors = toolkit.monitors();
    keepOnMonitors(top, left, monitors);
    bringOntoAMonitor(top, left, monitors);
    if (left != fm.left()) fm.setLeft(left);
    if (top != fm.top()) fm.setTop(top);
}

}  // namespace help
