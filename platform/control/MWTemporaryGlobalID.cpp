// MWTemporaryGlobalID.cpp - identifiers of inserted objects that no store has saved yet.
#include "control/MWTemporaryGlobalID.h"

#include "plinth/BXString.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

// Makes 12-byte identifiers out of the clock, a host hash, the process id and a running counter,
// and compares and prints them. The constructor takes its bytes from assignGloballyUniqueBytes and
// hashes them once, so equal bytes give equal hashes. The generator's state is shared by the whole
// process and is touched only while its lock is held. It is set up on the first call, and again in
// a forked child.
BX_DEFINE_CLASS(MWTemporaryGlobalID, MWGlobalID)

namespace {

// The generator's state for this process; reset when a fork gives the process a new id.
struct UniqueBytesState {
    std::mutex lock;
    // No calling process has id 0, so the first request always runs startProcess.
    pid_t pid = 0;
    uint16_t host = 0;
    uint32_t seconds = 0;       // the time field of the last bytes handed out
    uint32_t usedInSecond = 0;  // counter values handed out under that time field
    uint32_t counter = 0;       // next counter value, 24 bits
};

UniqueBytesState& uniqueBytesState() {
    static UniqueBytesState state;
    return state;
}

constexpr uint32_t CounterLimit = 1u << 24;

uint16_t hostValue() {
    std::string text;
    if (FILE* file = std::fopen("/etc/machine-id", "r")) {
        char buffer[128];
        size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text.assign(buffer, n);
        std::fclose(file);
    }
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) text.append(name);
    size_t hash = BXStringHash(text);
    // XORs the four 16-bit quarters so that each affects the result: 0x0001000200030004 gives
    // 4^3^2^1 = 4.
    return static_cast<uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

void startProcess(UniqueBytesState& state, pid_t pid) {
    state.pid = pid;
    state.host = hostValue();
    // Zero lies below the current clock reading, so the next request takes its time field from the
    // clock.
    state.seconds = 0;
    state.usedInSecond = 0;
    auto nanoseconds = std::chrono::steady_clock::now().time_since_epoch().count()
                       ^ std::chrono::system_clock::now().time_since_epoch().count();
    // A process id reused within the same second leaves only the counter to tell the two processes
    // apart, hence a start that varies.
    state.counter = static_cast<uint32_t>(nanoseconds ^ (nanoseconds >> 24)) % CounterLimit;
}

}  // namespace

MWTemporaryGlobalID::MWTemporaryGlobalID() {
    assignGloballyUniqueBytes(_bytes);
    _hash = BXStringHash(std::string_view(reinterpret_cast<const char*>(_bytes.data()), _bytes.size()));
}

void MWTemporaryGlobalID::assignGloballyUniqueBytes(std::span<uint8_t, UniqueBytesLength> bytes) {
    UniqueBytesState& state = uniqueBytesState();
    std::lock_guard guard(state.lock);
    pid_t pid = getpid();
    if (pid != state.pid) startProcess(state, pid);
    auto now = static_cast<uint32_t>(std::time(nullptr));
    // A clock set back leaves the time field alone: after 100, a reading of 98 still gives 100,
    // and the count for that second goes on.
    if (now > state.seconds) {
        state.seconds = now;
        state.usedInSecond = 0;
    } else if (state.usedInSecond == CounterLimit) {
        ++state.seconds;  // every counter value is taken for this second: borrow the next one
        state.usedInSecond = 0;
    }
    ++state.usedInSecond;
    uint32_t counter = state.counter;
    // Wraps from 16777215 to 0 and does not restart with a new second. Any 2^24 consecutive values
    // differ, wherever they begin, so usedInSecond alone decides when the time field must move.
    state.counter = (state.counter + 1) % CounterLimit;
    auto process = static_cast<uint32_t>(pid);
    const uint8_t parts[UniqueBytesLength] = {
        static_cast<uint8_t>(state.seconds >> 24), static_cast<uint8_t>(state.seconds >> 16),
        static_cast<uint8_t>(state.seconds >> 8),  static_cast<uint8_t>(state.seconds),
        static_cast<uint8_t>(state.host >> 8),     static_cast<uint8_t>(state.host),
        static_cast<uint8_t>(process >> 16),       static_cast<uint8_t>(process >> 8),
        static_cast<uint8_t>(process),             static_cast<uint8_t>(counter >> 16),
        static_cast<uint8_t>(counter >> 8),        static_cast<uint8_t>(counter),
    };
    std::copy(std::begin(parts), std::end(parts), bytes.begin());
}

bool MWTemporaryGlobalID::isEqual(const BXObject* other) const {
    if (other == this) return true;
    auto temporary = BXCast<const MWTemporaryGlobalID>(other);
    return temporary && temporary->_bytes == _bytes;
}

Ref<BXString> MWTemporaryGlobalID::description() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : _bytes) {
        // High half first, so 0x3f prints as "3f".
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0xf]);
    }
    return BXString::stringWithFormat("<%@ %s>", className(), hex);
}
