// The key decoder on arbitrary byte streams, cut into reads at arbitrary
// points, with the wait after a prefix running out at arbitrary points.
//
// Input layout: the stream is taken from the front of the input; the plan
// (the terminal's character set -- UTF-8 or one of four 8-bit sets -- then
// how long each read is, and whether the wait runs out after it) from the
// back, so a seed made of a terminal's raw bytes is a good input as it is.
//
// Oracles:
// - No typed character made of an escape sequence's bytes.  A small
//   structural reader of its own (ECMA-48 CSI, SS3, the strings, ESC plus
//   one character) marks the bytes that lie inside a sequence; every plain
//   printable key that comes out must be matched, in order, by a printable
//   byte outside all sequences, or by a whole sequence that stands for a
//   typed character (the keypad in application mode, CSI u and xterm's
//   modifyOtherKeys).  So "ESC [ 1 ; 5 Z" can never come out as "1;5Z".
// - The keys do not depend on how the bytes were cut into reads: the same
//   stream fed in one piece between the same timeouts gives the same keys.
// - After the wait runs out nothing is held; no more than the length cap is
//   ever held.
// - The set only changes what bytes 0x80 and above mean: a stream without
//   one gives the same keys in every set.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal/charset.h"
#include "console/terminal/key_decoder.h"
#include "fuzz_check.h"

using namespace vellogv;
using namespace vellogv::term;

namespace {

// One place a printable plain key may come from.
struct Slot {
    bool anyKey;         // a whole sequence that may stand for one typed character
    std::uint8_t byte;   // else: this byte, typed
};

// The structural reader.  Bytes inside a sequence make no slot.
class SequenceModel {
public:
    void byte(std::uint8_t b) {
        switch (state_) {
            case State::Ground: ground(b); break;
            case State::Esc: afterEsc(b, false); break;
            case State::EscEsc: afterEscEsc(b); break;
            case State::CsiStart:
                if (b == '[') {  // the Linux console's ESC [ [ letter: one more byte
                    state_ = State::LinuxFinal;
                    break;
                }
                if (b == 'M') {  // an X10 mouse report: three raw bytes follow
                    state_ = State::MouseBytes;
                    mouseLeft_ = 3;
                    break;
                }
                state_ = State::CsiParams;
                digitsOnly_ = true;
                hasParams_ = false;
                [[fallthrough]];
            case State::CsiParams:
                if (b >= 0x30 && b <= 0x3F) {
                    hasParams_ = true;
                    if (b > '9') digitsOnly_ = false;
                    break;
                }
                // rxvt ends a key on '$' after plain digits (CSI 7$).
                if (b == '$' && hasParams_ && digitsOnly_) {
                    finish(false);
                    break;
                }
                state_ = State::CsiIntermediates;
                [[fallthrough]];
            case State::CsiIntermediates:
                if (b >= 0x20 && b <= 0x2F) break;
                if (b >= 0x40 && b <= 0x7E) {
                    finish(b == 'u' || b == '~');
                    break;
                }
                brokenOff(b);
                break;
            case State::MouseBytes:
                // A report's bytes are all 32 or more; a control byte (an
                // ESC above all) begins the next key.
                if (b < 0x20) {
                    brokenOff(b);
                    break;
                }
                if (--mouseLeft_ == 0) finish(false);
                break;
            case State::LinuxFinal:
                if (b >= 0x40 && b <= 0x7E) finish(false);
                else brokenOff(b);
                break;
            case State::Ss3:
                if (b >= 0x20 && b <= 0x3F) break;
                if (b >= 0x40 && b <= 0x7E) {
                    finish(IsKeypadFinal(b));
                    break;
                }
                brokenOff(b);
                break;
            case State::String:
                if (b == 0x07) finish(false);
                else if (b == 0x1B) state_ = State::StringEsc;
                break;
            case State::StringEsc:
                if (b == '\\') finish(false);
                else {
                    // A new sequence cuts the string off.
                    state_ = State::Esc;
                    afterEsc(b, false);
                }
                break;
        }
    }

    // The wait ran out: whatever was begun is over.
    void timeout() { state_ = State::Ground; }

    const std::vector<Slot>& slots() const { return slots_; }

private:
    enum class State {
        Ground, Esc, EscEsc, CsiStart, CsiParams, CsiIntermediates, LinuxFinal, MouseBytes, Ss3, String, StringEsc
    };

    static bool IsKeypadFinal(std::uint8_t b) {
        return b == 'M' || b == 'I' || b == 'X' || (b >= 'j' && b <= 'y');
    }
    static bool IsStringIntroducer(std::uint8_t b) {
        return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
    }

    void ground(std::uint8_t b) {
        if (b == 0x1B) {
            state_ = State::Esc;
            return;
        }
        if (b >= 0x20 && b < 0x7F) slots_.push_back({false, b});
    }
    void afterEsc(std::uint8_t b, bool /*doubled*/) {
        if (b == '[') state_ = State::CsiStart;
        else if (b == 'O') state_ = State::Ss3;
        else if (IsStringIntroducer(b)) state_ = State::String;
        else if (b == 0x1B) state_ = State::EscEsc;
        else if (b < 0x80) finish(false);  // Alt + a character: the character is the sequence's
        else state_ = State::Ground;       // Alt + a UTF-8 character: no ASCII byte can be in it
    }
    void afterEscEsc(std::uint8_t b) {
        // ESC ESC before a sequence is Alt on that sequence; before anything
        // else it is Esc, and the byte stands on its own.
        if (b == '[' || b == 'O' || IsStringIntroducer(b)) {
            afterEsc(b, true);
            return;
        }
        state_ = State::Ground;
        ground(b);
    }
    void finish(bool mayBeTyped) {
        if (mayBeTyped) slots_.push_back({true, 0});
        state_ = State::Ground;
    }
    // A byte that cannot belong to the sequence ends it and stands on its own.
    void brokenOff(std::uint8_t b) {
        state_ = State::Ground;
        ground(b);
    }

    State state_ = State::Ground;
    bool digitsOnly_ = true;
    bool hasParams_ = false;
    int mouseLeft_ = 0;
    std::vector<Slot> slots_;
};

struct Step {
    std::string bytes;
    bool timeoutAfter;
};

std::string Show(const std::vector<KeyPress>& keys) {
    std::string s;
    char item[8];
    for (const KeyPress& k : keys) {
        std::snprintf(item, sizeof item, "%c%02X ", k.extended ? 'E' : 'P', k.code);
        s += item;
    }
    return s;
}

// The decoder of a terminal in each set the fuzzer picks from.
const KeyDecoder& DecoderFor(int set) {
    static const auto decoders = [] {
        std::vector<KeyDecoder> all(1);
        for (const char* name : {"KOI8-R", "CP1251", "CP866", "ISO-8859-5"}) {
            KeyDecoder d;
            d.eightBit = MakeHighBytes(name, d.highBytes);
            FUZZ_CHECK(d.eightBit, "iconv does not know %s", name);
            all.push_back(d);
        }
        return all;
    }();
    return decoders[static_cast<std::size_t>(set)];
}
constexpr int kSets = 5;

std::vector<KeyPress> Run(const std::vector<Step>& steps, const KeyDecoder& base) {
    KeyDecoder d = base;
    std::vector<KeyPress> out;
    for (const Step& s : steps) {
        DecoderFeed(d, s.bytes, out);
        FUZZ_CHECK(d.pending.size() < kMaxSequenceLength, "%zu bytes held", d.pending.size());
        if (s.timeoutAfter) {
            DecoderTimeout(d, out);
            FUZZ_CHECK(!DecoderPending(d), "still waiting after the wait ran out");
        }
    }
    DecoderTimeout(d, out);
    FUZZ_CHECK(!DecoderPending(d), "still waiting after the wait ran out");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const KeyDecoder& base = DecoderFor(in.ConsumeIntegralInRange(0, kSets - 1));
    std::vector<Step> steps;
    while (in.remaining_bytes() > 0) {
        const auto length = in.ConsumeIntegralInRange<std::size_t>(1, 24);
        const bool timeout = in.ConsumeIntegralInRange(0, 7) == 0;
        std::string bytes = in.ConsumeBytesAsString(length);
        if (bytes.empty()) break;
        steps.push_back({std::move(bytes), timeout});
    }

    const std::vector<KeyPress> keys = Run(steps, base);

    // The same bytes in one read between the same timeouts.
    std::vector<Step> joined;
    for (const Step& s : steps) {
        if (joined.empty() || joined.back().timeoutAfter) joined.push_back({std::string(), false});
        joined.back().bytes += s.bytes;
        joined.back().timeoutAfter = s.timeoutAfter;
    }
    const std::vector<KeyPress> whole = Run(joined, base);
    FUZZ_CHECK(Show(keys) == Show(whole), "cut into reads: %s\n  in one read:    %s", Show(keys).c_str(),
               Show(whole).c_str());

    bool high = false;
    for (const Step& s : steps)
        for (char c : s.bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (base.eightBit && !high) {
        const std::vector<KeyPress> utf8 = Run(steps, DecoderFor(0));
        FUZZ_CHECK(Show(keys) == Show(utf8), "8-bit set: %s\n  UTF-8:     %s", Show(keys).c_str(),
                   Show(utf8).c_str());
    }

    SequenceModel model;
    for (const Step& s : steps) {
        for (char c : s.bytes) model.byte(static_cast<std::uint8_t>(c));
        if (s.timeoutAfter) model.timeout();
    }
    const std::vector<Slot>& slots = model.slots();
    std::size_t next = 0;
    for (const KeyPress& k : keys) {
        if (k.extended || k.code < 0x20 || k.code >= 0x7F) continue;
        while (next < slots.size() && !(slots[next].anyKey || slots[next].byte == k.code)) ++next;
        FUZZ_CHECK(next < slots.size(), "typed '%c' (0x%02X) comes from inside an escape sequence; keys: %s",
                   k.code, k.code, Show(keys).c_str());
        ++next;
    }
    return 0;
}
