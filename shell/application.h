// The application object: its title, the loop, and the framework's handling of a failed handler
// (an error box titled with the application title).
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "toolkit/toolkit.h"

namespace shell {

// The executable's file name up to its first dot, every character after the first in lower case
// (ASCII letters; others stay as they are), at most 127 characters.
std::string applicationTitle(const std::string& exePath);

// The text the standard error box shows for a failure's message: the message with an ASCII full
// stop appended, unless it already ends in one.
std::string errorBoxText(const std::string& message);

class TApplication {
public:
    explicit TApplication(tk::Toolkit& toolkit);

    tk::Toolkit& toolkit() { return toolkit_; }
    const std::string& Title() const { return title_; }

    // Shows the failure in the standard error box: the message followed by a full stop.
    void HandleException(const std::exception& error);
    // Wraps an event handler so that a failure in it ends up in HandleException, as every
    // framework event does, instead of leaving the handler.
    template <typename... Args>
    std::function<void(Args...)> guarded(std::function<void(Args...)> handler) {
        return [this, handler = std::move(handler)](Args... args) {
            try {
                handler(args...);
            } catch (const std::exception& error) {
                HandleException(error);
            }
        };
    }

    // Ends the message loop; the process then ends with `exitCode`.
    void Terminate(int exitCode = 0);
    bool Terminated() const { return terminated_; }
    int ExitCode() const { return exitCode_; }

private:
    tk::Toolkit& toolkit_;
    std::string title_;
    bool terminated_ = false;
    int exitCode_ = 0;
};

}  // namespace shell
