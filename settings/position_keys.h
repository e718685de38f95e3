// Where the meter's place is kept in its settings file, and the place a start without one gets.
#pragma once

namespace settings {

inline constexpr char kSettingsSection[] = "mainform";
inline constexpr char kTopKey[] = "top";
inline constexpr char kLeftKey[] = "left";
inline constexpr int kDefaultPosition = 100;

}  // namespace settings
