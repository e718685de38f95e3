// The fixed text of the version and help window, line by line.
#pragma once

#include <string>
#include <vector>

namespace help {

const std::vector<std::string>& helpLines();

}  // namespace help
