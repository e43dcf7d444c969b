// The physical view of the caller's screen: which lines of the virtual
// screen (or of the history) the sysop sees, the refresh that copies them to
// the local screen, and the keys that page through the history.
//
// The refresh runs every eleventh line feed and at explicit points, never
// per character. It only reads the virtual screen and the history.
//
// Must never: write to the caller, or change the virtual screen.
#pragma once

#include <cstdint>

namespace qv {

// Sets VisibleLines (cut to 1..50), brings the cursor row onto the screen,
// leaves the history view and refreshes.
void InitScreen(int vlines);
// Copies the virtual screen, or the history view, to the local screen; does
// nothing while ScreenWritesEnabled is off or no local screen is installed.
void UpdateScreen();
// The history view keys (low byte character, high byte scan code). True when
// the key was used; false, and nothing changes, when there is no history.
bool ProcessScrollbackKey(std::uint16_t k);

// Scan codes of the keys the history view uses.
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPgUp = 0x49;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPgDn = 0x51;

}  // namespace qv
