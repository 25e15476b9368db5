// Turns the bytes a terminal sends into the key presses of a BIOS keyboard:
// a plain key as its CP866 byte, an extended key as its DOS scan code.
//
// Pure: no I/O and no clock.  The terminal backend feeds it what read()
// gave and tells it when the short wait after an incomplete prefix (a lone
// ESC, half a sequence) has run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace vellogv::term {

struct KeyDecoder {
    std::string pending;  // bytes of an incomplete sequence or UTF-8 character
    struct Entry {
        std::string sequence;
        KeyPress key;
    };
    std::vector<Entry> extra;  // sequences learnt from terminfo at start-up
    // A sequence that grew past the length cap is not held any more; the
    // rest of it is skipped as it arrives, so its bytes never become keys.
    enum class Skip : std::uint8_t { None, Csi, String, StringEsc };
    Skip skip = Skip::None;
    // While a CSI is skipped: whether its parameters so far are all digits,
    // so that a '$' ends it as it would end a short one (rxvt's CSI 7$).
    bool skipDigitsOnly = false;
    // Inside a bracketed paste (CSI 200~ ... CSI 201~): everything up to
    // the end marker is dropped.
    bool inPaste = false;
    // A terminal of an 8-bit set (KOI8-R, CP1251 ...): each byte 0x80-0xFF
    // is one character of it, highBytes[byte - 0x80], 0 where the set has
    // none or a C1 control.  Off: the terminal sends UTF-8.
    bool eightBit = false;
    char32_t highBytes[128]{};
};

// Bracketed paste: the terminal marks pasted text, which is not typing --
// a pasted newline must not start a scan -- so a paste is dropped whole.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";
// A paste whose end marker never comes ends after this much silence, so
// that the keys typed after it are not lost too.
inline constexpr int kPasteSilenceMs = 1000;

// The most bytes held for one unfinished sequence.
inline constexpr std::size_t kMaxSequenceLength = 64;

// Decodes as much of `bytes` (after what was pending) as can be decided now
// and appends the keys to `out`.  Complete sequences it does not know are
// dropped whole; they never become plain keys.
void DecoderFeed(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyPress>& out);

// Whether bytes are held that a following byte could still complete.
bool DecoderPending(const KeyDecoder& decoder);

// The wait for more bytes has run out: a lone ESC (or ESC ESC) becomes Esc
// (27); ESC and one sequence introducer ("ESC [", "ESC O", "ESC P" ...) is
// the Alt key that sends it; a single UTF-8 lead byte is 8-bit meta (Alt);
// anything longer that is incomplete is dropped.  Inside a paste (the wait
// is then kPasteSilenceMs) the paste ends.
void DecoderTimeout(KeyDecoder& decoder, std::vector<KeyPress>& out);

// Teaches the decoder a terminal's own sequence for a key (from terminfo).
void DecoderAddSequence(KeyDecoder& decoder, std::string_view sequence, KeyPress key);

}  // namespace vellogv::term
