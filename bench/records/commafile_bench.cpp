// The comma text reader both imports share (kva::CommaFileReader: the whole
// file read once to tell its form, then read by that form) over files of
// 32 MiB, beside its reference in the same round: the same bytes read twice,
// cut into lines and each line split at its commas into text, which is the
// least any reading of the file in two passes does. The files: an export's
// rows (values in quotes with commas and line breaks among them); an older
// export's bare rows whose ditto marks would pair up as quotes; a quote on
// the first line that nothing closes, before 32 MiB of rows; one value in
// quotes over the whole file, closed at its end. Counters: reader_s, ref_s,
// ratio (reader over reference; the median over the rounds is the figure: a
// reading that goes quadratic on a shape shows as a ratio that grows with
// it) and held_mb, the reader's peak of memory allocated over what was
// allocated before it (the file is never held whole: a row is held up to
// 1 MiB).
#include "common/commafile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <atomic>
#include <malloc.h>

namespace {

constexpr qint64 kBytes = 32 << 20;
constexpr int kColumns = 10;

void ensureApp() {
    static int argc = 1;
    static char name[] = "commafile_bench";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

} // namespace

// Every allocation of the process goes through these, which count the bytes
// live and their peak: what a reading holds is the peak over what was live
// before it.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
namespace {
std::atomic<long long> g_live{0}, g_peak{0};
void counted(long long delta) {
    const long long now = g_live += delta;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace
extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    if (p) counted(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    if (p) counted(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* realloc(void* old, size_t n) {
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p) counted(static_cast<long long>(malloc_usable_size(p)) - before);
    else if (n == 0) counted(-before);
    return p;
}
void free(void* p) {
    if (p) counted(-static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
}

namespace {

enum Shape { kExport, kDittoMarks, kOpenQuote, kOneValue };

QByteArray makeFile(Shape shape) {
    QByteArray out;
    out.reserve(kBytes + 4096);
    if (shape == kOpenQuote) out += "E0,100000,\"Ann,Ops,1,p, , , , ,\r\n";
    if (shape == kOneValue) out += "E0,100000,\"";
    for (int i = 0; out.size() < kBytes; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (shape) {
        case kExport:
            out += "E" + n + ",1" + n + "," + (i % 3 ? "Ann Lee" : "\"Lee, Ann\r\nnight\"") +
                   ",Ops,1234,p,2024/01/01 00:00:00,2024/01/01 00:00:00,2030/12/31 00:00:00, ,\r\n";
            break;
        case kDittoMarks:
        case kOpenQuote:
            out += "E" + n + ",1" + n + ",Ann Lee," + (i % 2 ? "\"" : "Ops") +
                   ",1234,p,2024/01/01 00:00:00,2024/01/01 00:00:00,2030/12/31 00:00:00, ,\r\n";
            break;
        case kOneValue: out += "a line of the value, " + n + "\r\n"; break;
        }
    }
    if (shape == kOneValue) out += "\", , , , , , , ,\r\n";
    return out;
}

// The reader's pieces, read to the end.
qint64 readWithReader(const QString& path) {
    kva::ImportFile f;
    QString why;
    if (!f.open(path, &why)) qFatal("%s", qPrintable(why));
    kva::CommaFileReader reader(f, {}, {kColumns, 1 << 20});
    if (!reader.decide() || reader.form() == kva::CommaForm::Neither) qFatal("the file was not read");
    qint64 pieces = 0;
    for (kva::CommaPiece p = reader.next(); p.kind != kva::CommaPiece::End; p = reader.next()) ++pieces;
    return pieces;
}

// The same bytes read twice, each line split at its commas.
qint64 readAsReference(const QString& path) {
    qint64 fields = 0;
    for (int pass = 0; pass < 2; ++pass) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) qFatal("cannot open");
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            fields += QString::fromUtf8(line).split(u',').size();
        }
    }
    return fields;
}

void BM_CommaFile(benchmark::State& state) {
    ensureApp();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString("in%1.txt").arg(state.range(0)));
    if (!QFile::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        f.write(makeFile(Shape(state.range(0))));
    }
    // The sides in turns: the reader first in one round, second in the next.
    static int round = 0;
    double reader = 0, ref = 0, held = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side == 0) == (round % 2 == 0);
            const long long before = g_live.load();
            g_peak = before;
            QElapsedTimer t;
            t.start();
            const qint64 n = ours ? readWithReader(path) : readAsReference(path);
            const double s = t.nsecsElapsed() / 1e9;
            benchmark::DoNotOptimize(n);
            if (ours) {
                reader = s;
                held = double(g_peak.load() - before) / (1 << 20);
            } else {
                ref = s;
            }
        }
        ++round;
    }
    state.counters["reader_s"] = reader;
    state.counters["ref_s"] = ref;
    state.counters["ratio"] = reader / ref;
    state.counters["held_mb"] = held;
}

} // namespace

// Each repetition one round of both sides.
BENCHMARK(BM_CommaFile)
    ->Arg(kExport)
    ->Arg(kDittoMarks)
    ->Arg(kOpenQuote)
    ->Arg(kOneValue)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond);
