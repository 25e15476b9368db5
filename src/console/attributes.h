// Attribute bytes: foreground in bits 0-3, background in bits 4-6, bit 7 a
// bright background while blinking is off (the whole run of the program).
#pragma once

#include <cstdint>

namespace vellogv {

// DOS colour numbers.
enum Colour : std::uint8_t {
    kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
    kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

constexpr std::uint8_t MakeAttr(unsigned fg, unsigned bg) {
    return static_cast<std::uint8_t>((fg + 16 * bg) & 0xFF);
}

namespace attr {

// Values the screens give CurrentAttr.
inline constexpr std::uint8_t kExitText = 0x07;         // light grey on black; the date digits
inline constexpr std::uint8_t kDateDigits = 0x07;
inline constexpr std::uint8_t kExitErrorLabel = 0x0C;   // light red on black
inline constexpr std::uint8_t kExitErrorMark = 0x40;    // black on red
inline constexpr std::uint8_t kBarText = 0x70;          // black on light grey; info window texts
inline constexpr std::uint8_t kInfoText = 0x70;
inline constexpr std::uint8_t kBarKeyName = 0x74;       // red on light grey
inline constexpr std::uint8_t kBarStatus = 0x78;        // dark grey on light grey
inline constexpr std::uint8_t kMainBackground = 0x87;   // light grey on dark grey; rows, log lines
inline constexpr std::uint8_t kListHeading = 0x8A;      // light green on dark grey
inline constexpr std::uint8_t kListRule = 0x8F;         // white on dark grey; position indicator
inline constexpr std::uint8_t kPositionIndicator = 0x8F;
inline constexpr std::uint8_t kSelectedRow = 0x30;      // black on cyan; help descriptions
inline constexpr std::uint8_t kHelpDescription = 0x30;
inline constexpr std::uint8_t kHelpKeyName = 0x3E;      // yellow on cyan
inline constexpr std::uint8_t kFlag1Selected = 0x36;    // brown on cyan
inline constexpr std::uint8_t kFlag2Selected = 0x3A;    // light green on cyan
inline constexpr std::uint8_t kFlag3Selected = 0x34;    // red on cyan
inline constexpr std::uint8_t kFlag4Selected = 0x38;    // dark grey on cyan
inline constexpr std::uint8_t kFlag1 = 0x8E;            // yellow on dark grey
inline constexpr std::uint8_t kFlag2 = 0x82;            // green on dark grey
inline constexpr std::uint8_t kFlag3 = 0x8C;            // light red on dark grey
inline constexpr std::uint8_t kFlag4 = 0x80;            // black on dark grey

// Window attributes, fg + 16 * bg as OpenWindow makes them.
inline constexpr std::uint8_t kBarWindow = 0x70;
inline constexpr std::uint8_t kDialogWindow = 0x7F;
inline constexpr std::uint8_t kHelpWindow = 0x3F;
inline constexpr std::uint8_t kViewWindow = 0x8F;

}  // namespace attr
}  // namespace vellogv
