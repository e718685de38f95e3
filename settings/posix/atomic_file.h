// Whole-file reads and crash-safe whole-file writes for the settings file (POSIX).
#pragma once

#include <optional>
#include <string>

namespace settings::posix {

enum class ReadResult { Ok, Missing, Failed };

// Reads the whole file into `contents`. Missing: there is no file (or folder) by that name.
ReadResult readWholeFile(const std::string& path, std::string& contents);

// Replaces the file with `contents` so that, whatever happens, the path holds either the old
// contents or the new ones, never a mix or nothing: the text goes to a temporary file in the same
// folder, is flushed to the disk, and is renamed over the old file. Creates the missing folders
// (mode 0700, as for a user's configuration). On failure the old file is untouched, the temporary
// one is removed, and `error` says why.
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string* error = nullptr);

}  // namespace settings::posix
