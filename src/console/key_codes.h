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
inline constexpr std::uint8_t kCtrlAt = 0x03;  // Ctrl+@ or Ctrl+Space, which type byte 0
inline constexpr std::uint8_t kAltBackspace = 0x0E;
inline constexpr std::uint8_t kShiftTab = 0x0F;
// Alt with the key of a letter or symbol: the rows of the keyboard.
inline constexpr std::uint8_t kAltQ = 0x10;
inline constexpr std::uint8_t kAltW = 0x11;
inline constexpr std::uint8_t kAltE = 0x12;
inline constexpr std::uint8_t kAltR = 0x13;
inline constexpr std::uint8_t kAltT = 0x14;
inline constexpr std::uint8_t kAltY = 0x15;
inline constexpr std::uint8_t kAltU = 0x16;
inline constexpr std::uint8_t kAltI = 0x17;
inline constexpr std::uint8_t kAltO = 0x18;
inline constexpr std::uint8_t kAltP = 0x19;
inline constexpr std::uint8_t kAltLeftBracket = 0x1A;
inline constexpr std::uint8_t kAltRightBracket = 0x1B;
inline constexpr std::uint8_t kAltEnter = 0x1C;
inline constexpr std::uint8_t kAltA = 0x1E;
inline constexpr std::uint8_t kAltS = 0x1F;
inline constexpr std::uint8_t kAltD = 0x20;
inline constexpr std::uint8_t kAltF = 0x21;
inline constexpr std::uint8_t kAltG = 0x22;
inline constexpr std::uint8_t kAltH = 0x23;
inline constexpr std::uint8_t kAltJ = 0x24;
inline constexpr std::uint8_t kAltK = 0x25;
inline constexpr std::uint8_t kAltL = 0x26;
inline constexpr std::uint8_t kAltSemicolon = 0x27;
inline constexpr std::uint8_t kAltQuote = 0x28;
inline constexpr std::uint8_t kAltBackquote = 0x29;
inline constexpr std::uint8_t kAltBackslash = 0x2B;
inline constexpr std::uint8_t kAltZ = 0x2C;
inline constexpr std::uint8_t kAltX = 0x2D;
inline constexpr std::uint8_t kAltC = 0x2E;
inline constexpr std::uint8_t kAltV = 0x2F;
inline constexpr std::uint8_t kAltB = 0x30;
inline constexpr std::uint8_t kAltN = 0x31;
inline constexpr std::uint8_t kAltM = 0x32;
inline constexpr std::uint8_t kAltComma = 0x33;
inline constexpr std::uint8_t kAltPeriod = 0x34;
inline constexpr std::uint8_t kAltSlash = 0x35;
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
inline constexpr std::uint8_t kCtrlIns = 0x92;
inline constexpr std::uint8_t kCtrlDel = 0x93;
inline constexpr std::uint8_t kCtrlTab = 0x94;
inline constexpr std::uint8_t kAltHome = 0x97;
inline constexpr std::uint8_t kAltUp = 0x98;
inline constexpr std::uint8_t kAltPgUp = 0x99;
inline constexpr std::uint8_t kAltLeft = 0x9B;
inline constexpr std::uint8_t kAltRight = 0x9D;
inline constexpr std::uint8_t kAltEnd = 0x9F;
inline constexpr std::uint8_t kAltDown = 0xA0;
inline constexpr std::uint8_t kAltPgDn = 0xA1;
inline constexpr std::uint8_t kAltIns = 0xA2;
inline constexpr std::uint8_t kAltDel = 0xA3;
inline constexpr std::uint8_t kAltTab = 0xA5;
inline constexpr std::uint8_t kAltKeypadEnter = 0xA6;

// Fn, Shift+Fn, Ctrl+Fn and Alt+Fn for n = 1..10 (F11 and F12 lie apart,
// named above), and Alt with digit n = 1..9.
constexpr std::uint8_t F(int n) { return static_cast<std::uint8_t>(kF1 + n - 1); }
constexpr std::uint8_t ShiftF(int n) { return static_cast<std::uint8_t>(kShiftF1 + n - 1); }
constexpr std::uint8_t CtrlF(int n) { return static_cast<std::uint8_t>(kCtrlF1 + n - 1); }
constexpr std::uint8_t AltF(int n) { return static_cast<std::uint8_t>(kAltF1 + n - 1); }
constexpr std::uint8_t AltDigit(int n) { return static_cast<std::uint8_t>(kAlt1 + n - 1); }

}  // namespace vellogv::keys
