/*
 * Sorts the arguments into one of three outcomes: run the meter, print a text, or refuse. The scan
 * only sets flags for the options it knows, and the text to print is chosen once the whole list
 * has passed. Nothing is written here: the caller gets the text and the exit status and picks the
 * stream.
 */
#include "app/linux/command_line.h"

#include "ondravelt_version.h"

namespace app {

// {"--version", "-h"} gives Print with the usage text and status 0; {"--help", "-x"} gives Refuse
// with status 2, because an unknown argument wins even after a valid one.
CommandLine readCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    // Flags instead of an immediate return, so that the arguments after a valid option are still
    // checked.
    bool help = false, version = false;
    for (const std::string& argument : arguments) {
        // The whole argument has to match: "--help=1" or "-hh" falls through to the refusal.
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else {
            // Qt's own options (-display, -platform, ...) are refused too: the meter chooses its
            // platform itself, and a desktop entry never passes them.
            result.action = CommandLine::Action::Refuse;
            // The text carries its own final newline, since the caller writes it with fputs, which
            // adds none.
            result.text = "ondravelt: unknown argument '" + argument + "'\nTry 'ondravelt --help'.\n";
            // Not 0, so a script can tell a refusal from a printed answer, which keeps the default
            // status 0.
            result.status = 2;
            return result;
        }
    }
    if (help || version) {
        result.action = CommandLine::Action::Print;
        // With both flags set the usage text wins, whatever their order was.
        result.text = help ? usageText() : versionText();
    }
    // With no arguments this still holds the defaults: RunMeter, an empty text and status 0.
    return result;
}

std::string versionText() {
    // ONDRAVELT_VERSION has to be a string literal: the compiler joins it with its neighbours, and
    // a bare number would not compile.
    return "ondravelt " ONDRAVELT_VERSION "\n"
           "Copyright (C) 2024 The Ondravelt developers\n"
           "MIT License: free software, free to use, change and pass on. There is NO WARRANTY.\n";
}

std::string usageText() {
    // Keep the options in step with readCommandLine, which refuses whatever it does not match
    // itself.
    return "Usage: ondravelt [--help | --version]\n"
           "\n"
           "A level meter for the desktop: two analog needles on a round dial show the left and right\n"
           "output level of the default playback device. Drag the dial to move it; a right click on it\n"
           "or on its tray icon opens the menu (stay on top, hide/show, version and help, exit).\n"
           "\n"
           "Options:\n"
           "  -h, --help   print this help and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Files:\n"
           "  $XDG_CONFIG_HOME/ondravelt/ondravelt.ini\n"
           "      the meter's position (section mainform, keys top and left), written at exit; the\n"
           "      file is named after the program, and XDG_CONFIG_HOME defaults to ~/.config\n"
           "\n"
           "Environment:\n"
           "  XDG_CONFIG_HOME        where the settings folder is (unset, empty or relative: ~/.config)\n"
           "  HOME                   the home folder (unset: the one in the password database)\n"
           "  QT_QPA_PLATFORM        unset, empty or wayland...: the meter runs on X11 (XWayland),\n"
           "                         since Wayland has no window positions or keep-above\n"
           "  ONDRAVELT_LEVEL_SOURCE=pipewire|pulse\n"
           "                         where the levels come from; unset: PipeWire's own API when a\n"
           "                         PipeWire daemon has a default sink, else the PulseAudio protocol\n"
           "  PIPEWIRE_REMOTE        the PipeWire daemon to read levels from (libpipewire's own variable)\n"
           "  PIPEWIRE_CONFIG_NAME   a PipeWire client configuration to load as it is (libpipewire's own\n"
           "                         variable); unset: the meter loads only the modules it needs\n"
           "  PULSE_SERVER           the sound server to read levels from through the PulseAudio\n"
           "                         protocol (libpulse's own variable)\n"
           "  ONDRAVELT_LEVEL_TRACE=FILE\n"
           "                         append one line per drawn frame to FILE: a monotonic time in ms\n"
           "                         and the left and right levels shown, in percent\n"
           "  ONDRAVELT_FRAME_STATS=1\n"
           "                         at exit, print on standard error how many timer ticks came and\n"
           "                         how many frames were drawn and reached the window\n"
           "Qt's scale variables (QT_SCALE_FACTOR and the like) are ignored: the dial is always drawn\n"
           "in device pixels.\n";
}

}  // namespace app
