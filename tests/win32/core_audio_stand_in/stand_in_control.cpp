/*
 * Turns the control text into a Control in one pass: every line is split into a key and its
 * values, and the matching branch writes them into a Control that starts at its defaults. A line
 * that fits no branch goes whole into error and parsing goes on, so the last such line is the one
 * kept. When a key is repeated, its later valid line wins.
 */
#include "stand_in_control.h"

#include <cstdlib>
#include <sstream>

namespace stand_in {

Control parseControl(const std::string& text) {
    Control control;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        std::string value;
        if (key == "endpoint" && words >> value) {
            if (value == "present") control.endpoint = Endpoint::Present;
            else if (value == "none") control.endpoint = Endpoint::None;
            else if (value == "activate-fails") control.endpoint = Endpoint::ActivateFails;
            else if (value == "no-enumerator") control.endpoint = Endpoint::NoEnumerator;
            else control.error = line;
        } else if (key == "seq" && words >> control.seq) {
        } else if (key == "levels") {
            // The listed peaks replace the two default channels rather than follow them: "levels
            // 0.5" gives one channel, and a bare "levels" gives none.
            control.levels.clear();
            // strtod, not the stream: the C locale's decimal point whatever the process's locale.
            while (words >> value) control.levels.push_back(static_cast<float>(std::strtod(value.c_str(), nullptr)));
        } else if (key == "reads" && words >> value && (value == "ok" || value == "fail")) {
            control.readsFail = value == "fail";
        } else if (key == "hold" && words >> control.hold) {
        } else if (key == "watch" && words >> control.watch) {
        } else {
            control.error = line;
        }
    }
    return control;
}

}  // namespace stand_in
