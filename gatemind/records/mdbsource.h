#pragma once
// The older database file read through libmdb in a child process of its own
// (gatemind-mdbreader, beside the running program): a file that crashes the
// library, sends it round for ever or makes it eat memory ends that process,
// and the console is told that the file cannot be read.
#include "gatemind/records/olddatabase.h"

#include <QString>
#include <memory>

namespace gm {

// A reader built with AddressSanitizer reserves terabytes of shadow address
// space as it starts, which no address-space limit admits: in such a build
// the reader's memory is bounded by its time limits only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMdbReaderAddressLimit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMdbReaderAddressLimit = false;
#else
inline constexpr bool kMdbReaderAddressLimit = true;
#endif
#else
inline constexpr bool kMdbReaderAddressLimit = true;
#endif

struct MdbReaderLimits {
    // The longest the reader may stay silent; a reader that sends nothing
    // for this long is ended. A damaged catalog can send libmdb round for
    // ever; reading a sound one takes a fraction of a second. A row whose
    // long values take the reader longer (a slow or loaded machine) is no
    // silence: while it reads one, it says it is at work ten times within
    // this wait.
    int waitMs = 10000;
    // The reader's address space and processor time (a whole table of
    // records takes a few seconds).
    qint64 memoryBytes = qint64(256) << 20;
    int cpuSeconds = 60;
    // The reader program; empty: gatemind-mdbreader beside the running program.
    QString program;
};

// The older file, read-only; nullptr and *error when it is no Jet database or
// cannot be read. Its tables are read each by a reader of its own, under
// `limits`; a true `stop` (checked while waiting for the reader) ends it.
std::unique_ptr<OldDatabase> openMdbDatabase(const QString& path, QString* error, const StopCheck& stop = {},
                                             const MdbReaderLimits& limits = {});

} // namespace gm
