// BXProcessInfo.cpp - facts about the running process.
#include "plinth/BXProcessInfo.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXFileWriting.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Answers facts about the running process through one shared object that is built on first use and
// then kept for good. Its arguments are those handed to BXSetProcessArguments, else those the
// kernel lists in /proc/self/cmdline, and its environment is a snapshot of environ taken at that
// moment. Handing arguments over therefore has to come before the first call of processInfo;
// afterwards it raises. Host name, process id and unique strings are worked out anew on each call.
extern char** environ;

BX_DEFINE_CLASS(BXProcessInfo, BXObject)

namespace {

// Arguments handed over by BXSetProcessArguments, and whether the shared instance exists yet.
struct ArgumentSource {
    std::mutex lock;
    // Being optional, it tells an empty list that was handed over from none at all; only the
    // latter falls back to the command line.
    std::optional<std::vector<std::string>> given;
    bool read = false;
};
ArgumentSource& argumentSource() {
    static ArgumentSource* source = new ArgumentSource;  // lives until the process ends
    return *source;
}

Ref<BXArray> argumentsFromCommandLine() {
    auto arguments = make<BXMutableArray>();
    std::optional<std::string> text = internal::BXReadFile("/proc/self/cmdline");
    if (!text) return arguments;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are
        // kept.
        size_t end = rest.find('\0');
        arguments->addObject(BXStr(rest.substr(0, end)));
        // An unterminated last piece has been added whole by now. Without this break, npos + 1
        // would wrap to 0, nothing would be removed and the loop would never end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return arguments;
}

Ref<BXDictionary> environmentOfProcess() {
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    for (char** e = environ; e && *e; ++e) {
        // The views borrow environ's own strings, so the environment must not change while this
        // function runs.
        std::string_view entry(*e);
        size_t equals = entry.find('=');
        // Splits at the first equals sign: "A=b=c" is name "A" with value "b=c". Entries with no
        // sign or an empty name are left out.
        if (equals == std::string_view::npos || equals == 0) continue;
        entries.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    // The sort must be stable: entries of the same name stay in environ order, which the
    // first-wins test below relies on.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto environment = make<BXMutableDictionary>();
    for (const auto& [name, value] : entries)
        if (!environment->objectForKey(name)) environment->setObject(BXStr(value), name);  // the first wins, as getenv
    return environment;
}

}  // namespace

BXProcessInfo::BXProcessInfo(BXArray* arguments, BXDictionary* environment)
    : _arguments(arguments ? arguments : BXArray::array().get()),
      _environment(environment ? environment : BXDictionary::dictionary().get()) {}

BXProcessInfo* BXProcessInfo::processInfo() {
    static BXProcessInfo* const shared = [] {
        ArgumentSource& source = argumentSource();
        Ref<BXArray> arguments;
        {
            std::lock_guard guard(source.lock);
            // Set under the same lock that guards the look at the given list, so a later
            // BXSetProcessArguments raises instead of being silently ignored.
            source.read = true;
            if (source.given) {
                auto given = make<BXMutableArray>();
                for (const std::string& a : *source.given) given->addObject(BXStr(a));
                arguments = Ref<BXArray>(std::move(given));
            }
        }
        if (!arguments) arguments = argumentsFromCommandLine();
        // The process information lives as long as the process.
        return BXKeepForProcess(Ref<BXProcessInfo>(new BXProcessInfo(arguments, environmentOfProcess())));
    }();
    return shared;
}

Ref<BXArray> BXProcessInfo::arguments() const { return _arguments; }

Ref<BXDictionary> BXProcessInfo::environment() const { return _environment; }

Ref<BXString> BXProcessInfo::processName() const {
    auto program = BXCast<BXString>(_arguments->firstObject());
    if (program && !program->isEmpty()) return program->lastPathComponent();
    return BXStr(program_invocation_short_name);
}

int BXProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

Ref<BXString> BXProcessInfo::hostName() const {
    // Zero-filled, with the last byte withheld from gethostname, so the name is terminated even if
    // it was cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return BXStr("localhost");
    return BXStr(name);
}

Ref<BXString> BXProcessInfo::globallyUniqueString() const {
    static std::atomic<unsigned long long> counter{0};
    unsigned long long random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) random = 0;  // host, pid, time and count still differ
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto nanoseconds = static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    // The counter separates calls that read the same clock value; relaxed order is enough because
    // only its distinct values matter.
    return BXString::stringWithFormat("%@_%x_%llx_%llx_%016llx", hostName(), processIdentifier(), nanoseconds,
                                      counter.fetch_add(1, std::memory_order_relaxed), random);
}

BXOperatingSystem BXProcessInfo::operatingSystem() const { return BXLinuxOperatingSystem; }

Ref<BXString> BXProcessInfo::operatingSystemName() const { return BXStr("BXLinuxOperatingSystem"); }

Ref<BXDictionary> BXProcessInfo::platformOSDictionary() const {
    return BXDictionary::dictionaryWithPairs({{BXStr("BXLinuxOperatingSystem"), BXStr("Linux")}});
}

void BXSetProcessArguments(int argc, const char* const* argv) {
    ArgumentSource& source = argumentSource();
    std::lock_guard guard(source.lock);
    // A list handed over empty counts as given too, so a second call raises even then.
    if (source.read || source.given)
        BXException::raise(BXInternalInconsistencyException, "the process arguments were set or read already");
    std::vector<std::string> arguments;
    // Stops at argc or at the first null entry, whichever comes first; a null argv gives an empty
    // list. The strings are copied, so argv need not outlive the call.
    for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.emplace_back(argv[i]);
    source.given = std::move(arguments);
}
