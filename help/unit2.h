// The help window (Form2) and the position store it carries. The store's operations use nothing of
// the window: the meter window calls them before the help window exists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/form.h"
#include "toolkit/text_window.h"
#include "toolkit/toolkit.h"

namespace help {

class TForm2 {
public:
    TForm2(tk::Toolkit& toolkit, tk::Form& owner);

    bool Visible() const;
    void SetFocus();
    void ShowModal();

    // Top and Left from the settings file (100 where missing or not an integer), then iniFormSet.
    static void iniFileYomu(tk::Toolkit& toolkit, tk::Form& fm);
    // Top, then Left, as decimal text. Throws settings::WriteError when a value cannot be written;
    // "left" is then not attempted.
    static void iniFileKaku(tk::Toolkit& toolkit, tk::Form& fm);
    static void iniFormSet(tk::Toolkit& toolkit, tk::Form& fm);

    const std::vector<std::string>& Memo1() const { return memo1_; }

private:
    std::vector<std::string> memo1_;
    std::unique_ptr<tk::TextWindow> window_;
};

}  // namespace help
