/*
 * Makes the application's title from the executable path once, at construction, heads error boxes
 * with it, and records the end of the program before asking the toolkit to leave its loop.
 */
#include "shell/application.h"

namespace shell {

namespace {

constexpr std::size_t kMaxTitleChars = 127;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string applicationTitle(const std::string& exePath) {
    const std::size_t slash = exePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));

    std::string title;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (!isContinuationByte(c)) {
            if (chars == kMaxTitleChars) break;
            ++chars;
        }
        // The first character is already counted here, so chars is 1 for it and it keeps its case:
        // VUMeter.exe gives Vumeter.
        if (chars > 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        title += c;
    }
    return title;
}

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && message.back() == '.') return message;
    return message + '.';
}

TApplication::TApplication(tk::Toolkit& toolkit) : toolkit_(toolkit), title_(applicationTitle(toolkit.exePath())) {}

void TApplication::HandleException(const std::exception& error) {
    toolkit_.showErrorBox(errorBoxText(error.what()), title_);
}

void TApplication::Terminate(int exitCode) {
    // runProgram reads this after the first show and skips the loop if the program has ended by
    // then.
    terminated_ = true;
    exitCode_ = exitCode;
    toolkit_.quitMessageLoop();
}

}  // namespace shell
