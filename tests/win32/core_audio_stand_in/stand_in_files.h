// The stand-in's files, in the folder its DLL was loaded from: the control file the test writes
// (core-audio.txt) and the log the stand-in appends to (core-audio.log).
#pragma once

#include <string>

#include "stand_in_control.h"

namespace stand_in {

// Whether the program that loaded this DLL runs from the DLL's own folder: the test's meter.
bool servesThisProcess();

// The control file as it is now; the defaults when there is none.
Control readControl();

// One line in the log, with the calling thread's id at its end.
void logLine(const std::string& text);

// A file in the stand-in's folder, its lines joined with '|' ("(none)" when it does not exist).
std::string fileText(const std::string& name);

}  // namespace stand_in
