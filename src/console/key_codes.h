// The key codes GetKey gives, as a DOS BIOS keyboard gave them: a plain key
// is its character byte; an extended key is 0 on one call and its scan code
// on the next.
#pragma once

#include <cstdint>

namespace vellogv::keys {

// Plain keys (first and only byte).
inline constexpr std::uint8_t kExtended = 0;  // first byte of an extended key
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kDigit0 = '0';
inline constexpr std::uint8_t kDigit9 = '9';

// Extended keys (second byte, after kExtended).
inline constexpr std::uint8_t kAltEsc = 0x01;
inline constexpr std::uint8_t kAltBackspace = 0x0E;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kAltQ = 0x10;  // Q W E R T Y U I O P = 0x10..0x19
inline constexpr std::uint8_t kAltA = 0x1E;  // A S D F G H J K L = 0x1E..0x26
inline constexpr std::uint8_t kAltZ = 0x2C;  // Z X C V B N M = 0x2C..0x32
inline constexpr std::uint8_t kAltX = 0x2D;
inline constexpr std::uint8_t kAltM = 0x32;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 = 0x3B..0x44
inline constexpr std::uint8_t kF2 = 0x3C;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // Shift+F1..F10 = 0x54..0x5D
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // Ctrl+F1..F10 = 0x5E..0x67
inline constexpr std::uint8_t kAltF1 = 0x68;    // Alt+F1..F10 = 0x68..0x71
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kAlt1 = 0x78;  // Alt+1..Alt+9 = 0x78..0x80, Alt+0 = 0x81
inline constexpr std::uint8_t kAlt0 = 0x81;
inline constexpr std::uint8_t kAltMinus = 0x82;
inline constexpr std::uint8_t kAltEquals = 0x83;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kShiftF11 = 0x87;
inline constexpr std::uint8_t kShiftF12 = 0x88;
inline constexpr std::uint8_t kCtrlF11 = 0x89;
inline constexpr std::uint8_t kCtrlF12 = 0x8A;
inline constexpr std::uint8_t kAltF11 = 0x8B;
inline constexpr std::uint8_t kAltF12 = 0x8C;
inline constexpr std::uint8_t kCtrlUp = 0x8D;
inline constexpr std::uint8_t kCtrlDown = 0x91;

}  // namespace vellogv::keys
