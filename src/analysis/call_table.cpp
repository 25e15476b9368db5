#include "analysis/call_table.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "console/runtime_error.h"

namespace vellogv {

std::string LogPath;
AnalysisDateValue AnalysisDate;
CallTable Calls;
std::int64_t CallCount = 0;
std::int64_t SelectedCall = 0;
std::int64_t SelectionRow = 0;
ShortText<11> LogCreatedDate;
ShortText<11> LogUpdatedDate;

namespace {

// Records are made, copied and dropped as plain bytes.
static_assert(std::is_trivially_copyable_v<CallRecord> && std::is_trivially_destructible_v<CallRecord>);
constexpr std::size_t kLargePage = std::size_t{2} << 20;
static_assert(RecordStore::kChunkBytes % kLargePage == 0);

// `large`: ask for large pages.  A table's first chunk keeps small ones, so
// that the usual table of a few hundred calls takes only the pages it uses.
CallRecord* NewChunk(bool large) {
    void* chunk = std::aligned_alloc(kLargePage, RecordStore::kChunkBytes);
    if (chunk != nullptr && large) ::madvise(chunk, RecordStore::kChunkBytes, MADV_HUGEPAGE);  // a hint only
    return static_cast<CallRecord*>(chunk);
}

// The system hands out new memory a page at a time, clearing each page when
// it is first written; for a table of millions of calls that is a good part
// of the scan.  Once a table has filled half its first chunk, the next chunks are
// made ready, each by a thread of its own, while the current one fills:
// two, as clearing a chunk can take about as long as filling one.
struct SpareChunk {
    CallRecord* chunk = nullptr;
    pthread_t thread{};
    bool touching = false;

    // At the program's end a spare may still be in the making.
    ~SpareChunk() {
        if (touching) ::pthread_join(thread, nullptr);
        std::free(chunk);
    }
};
constexpr std::size_t kSpares = 2;
SpareChunk g_spares[kSpares];  // taken in turn
std::size_t g_nextSpare = 0;

void* TouchChunk(void* chunk) {
    auto* bytes = static_cast<volatile char*>(chunk);
    for (std::size_t i = 0; i < RecordStore::kChunkBytes; i += 4096) bytes[i] = 0;
    return nullptr;
}

void PrepareSpareChunk(SpareChunk& spare) {
    if (spare.chunk != nullptr) return;
    spare.chunk = NewChunk(true);
    if (spare.chunk == nullptr) return;
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);  // signals stay with the main thread
    spare.touching = ::pthread_create(&spare.thread, nullptr, TouchChunk, spare.chunk) == 0;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The next spare chunk, ready, or nullptr when none was made.
CallRecord* TakeSpareChunk() {
    SpareChunk& spare = g_spares[g_nextSpare];
    if (spare.touching) {
        ::pthread_join(spare.thread, nullptr);
        spare.touching = false;
    }
    CallRecord* chunk = spare.chunk;
    spare.chunk = nullptr;
    if (chunk != nullptr) g_nextSpare = (g_nextSpare + 1) % kSpares;
    return chunk;
}

void PrepareSpareChunks() {
    for (SpareChunk& spare : g_spares) PrepareSpareChunk(spare);
}

// Room for kPerChunk more records.  Running out of memory ends the program
// through the run-time error report, as any failed allocation does here.
void AddChunk(RecordStore& store) {
    CallRecord* chunk = store.chunks.empty() ? nullptr : TakeSpareChunk();
    if (chunk == nullptr) chunk = NewChunk(!store.chunks.empty());
    if (chunk == nullptr) RunTimeError(kErrorOutOfMemory, "call table");
    store.chunks.emplace_back(chunk);
    if (store.chunks.size() >= 2) PrepareSpareChunks();
}

}  // namespace

void RecordStore::ChunkFree::operator()(CallRecord* chunk) const { std::free(chunk); }

RecordStore& RecordStore::operator=(const RecordStore& other) {
    if (this == &other) return *this;
    count = 0;
    while (chunks.size() * kPerChunk < other.count) AddChunk(*this);
    for (std::size_t i = 0; i < other.count; i += kPerChunk) {
        const std::size_t n = other.count - i < kPerChunk ? other.count - i : kPerChunk;
        std::memcpy(static_cast<void*>(chunks[i / kPerChunk].get()), other.chunks[i / kPerChunk].get(),
                    n * sizeof(CallRecord));
    }
    count = other.count;
    return *this;
}

CallRecord& RecordStore::emplace_back() {
    if (count == chunks.size() * kPerChunk) AddChunk(*this);
    // A table halfway through its first chunk is a big one: its next
    // chunks are made ready from here on.
    if (count == kPerChunk / 2) PrepareSpareChunks();
    CallRecord* record = ::new (&(*this)[count]) CallRecord{};
    ++count;
    return *record;
}

void RecordStore::resize(std::size_t n) {
    if (n < count) count = n;
    while (count < n) emplace_back();
}

void RecordStore::assign(std::size_t n, const CallRecord& value) {
    const CallRecord copy = value;  // `value` may be one of the records
    count = 0;
    for (std::size_t i = 0; i < n; ++i) emplace_back() = copy;
}

void ClearCallRecord() {
    if (CallCount < 0) return;  // no record to reset; never index before the table
    const auto index = static_cast<std::size_t>(CallCount);
    // The scan asks for the record just past the table once per call: one
    // append, amortised constant time however many calls one date has.
    RecordStore& records = Calls.records;
    if (records.size() == index) records.emplace_back();
    else if (records.size() < index) records.resize(index + 1);
    else records[index] = CallRecord{};
    records[index].Flags.assign("    ");
}

}  // namespace vellogv
