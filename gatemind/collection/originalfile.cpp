#include "gatemind/collection/originalfile.h"

#include <functional>

#include "gatemind/records/recordfiles.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <sys/stat.h>
#include <utility>

namespace gm::OriginalFile {

namespace {

// The bytes [from, to) of the file, or a null array when they cannot be read.
QByteArray bytesOf(QFile& file, qint64 from, qint64 to) {
    if (from < 0 || to < from) return {};
    if (from == to) return QByteArray("");
    if (!file.isOpen() || !file.seek(from)) return {};
    QByteArray out = file.read(to - from);
    if (out.size() != to - from) return {};
    return out.isNull() ? QByteArray("") : out;
}

qint64 lengthOf(QFile& file) { return file.isOpen() ? file.size() : file.exists() ? file.size() : 0; }

} // namespace

QString path(const QString& doorNo) { return kva::sitePath(doorNo + "original.txt"); }

QString damagedPath(const QString& doorNo) { return kva::sitePath(doorNo + "damaged.txt"); }

namespace {

// One record as a line at the end of the open file.
bool appendTo(QFile& f, const QString& path, const QByteArray& record, qint64* end, QString* error) {
    const qint64 start = f.size();
    QByteArray line;
    if (start > 0) {
        char last = 0;
        if (!f.seek(start - 1) || f.read(&last, 1) != 1) {
            if (error) *error = path + ": " + f.errorString();
            return false;
        }
        if (last != '\n') line = "\r\n";
    }
    line += lineOf(record);
    if (f.write(line) != line.size()) {
        if (error) *error = path + ": " + f.errorString();
        f.resize(start);
        return false;
    }
    *end = start + line.size();
    return true;
}

bool openForAppend(QFile& f, QString* error) {
    QString why;
    if (kva::openSiteFile(f, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, &why)) return true;
    if (error) *error = f.fileName() + ": " + why;
    return false;
}

// What a file is: the same device, inode and rights (as LineFiles keeps
// its files, a file given other rights since is opened afresh, through the
// site-file guard that sets them).
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode;
}

} // namespace

bool append(const QString& path, const QByteArray& record, qint64* end, QString* error) {
    QFile f(path);
    return openForAppend(f, error) && appendTo(f, path, record, end, error);
}

Appender::Appender(QString path) : path_(std::move(path)) {}

bool Appender::append(const QByteArray& record, qint64* end, QString* error) {
    struct stat named {};
    if (file_.isOpen() &&
        (::stat(QFile::encodeName(path_).constData(), &named) != 0 || !sameFile(named, opened_)))
        file_.close();
    if (!file_.isOpen()) {
        file_.setFileName(path_);
        if (!openForAppend(file_, error)) return false;
        // Not known: opened afresh at the next line.
        if (::fstat(file_.handle(), &opened_) != 0) opened_ = {};
    }
    return appendTo(file_, path_, record, end, error);
}

bool sync(const QString& path, QString* error) { return kva::syncSiteFile(path, error); }

QByteArray lineOf(const QByteArray& record) { return record + "\r\n"; }

namespace {
constexpr char kNoteStart[] = "# not stored";
} // namespace

QByteArray noteOf(const QString& why, const QByteArray& record) {
    return QByteArray(kNoteStart) + " (" + why.toUtf8() + "): " + record;
}

bool isNote(const QByteArray& line) { return line.startsWith(kNoteStart); }

QByteArray noteRecord(const QByteArray& line) {
    const qsizetype at = line.indexOf("): ");
    return at < 0 ? QByteArray() : recordOf(line.mid(at + 3));
}

QByteArray recordOf(const QByteArray& line) {
    QByteArray r = line;
    while (r.endsWith('\n') || r.endsWith('\r')) r.chop(1);
    return r;
}

DoorCounter::OriginalMark markOf(qint64 end, const QByteArray& line) {
    const QByteArray digest = QCryptographicHash::hash(line, QCryptographicHash::Sha1);
    return {.at = end, .lineLength = line.size(), .lineHash = qFromBigEndian<qint64>(digest.constData())};
}

DoorCounter::OriginalMark endMark(QFile& file) {
    const qint64 size = lengthOf(file);
    if (size == 0) return markOf(0, {});
    // The tail, its last byte left out: a line break there ends the last line.
    const qint64 from = qMax<qint64>(0, size - (kMaxStoredLine + 2));
    const QByteArray tail = bytesOf(file, from, size);
    if (tail.isNull()) return {.at = size};  // the mark without its line
    const qsizetype lineBreak = tail.size() < 2 ? -1 : tail.lastIndexOf('\n', tail.size() - 2);
    return markOf(size, tail.mid(lineBreak + 1));
}

bool holds(QFile& file, const DoorCounter::OriginalMark& mark) {
    const qint64 size = lengthOf(file);
    if (size < mark.at) return false;
    if (mark.lineLength < 0) return true;
    const QByteArray line = bytesOf(file, mark.at - mark.lineLength, mark.at);
    if (line.isNull()) return false;
    const DoorCounter::OriginalMark now = markOf(mark.at, line);
    return now.lineHash == mark.lineHash;
}

bool holdsAt(QFile& file, qint64 end, const QByteArray& bytes) {
    return end <= lengthOf(file) && bytesOf(file, end - bytes.size(), end) == bytes;
}

bool linesAmong(QFile& file, qint64 before, const QSet<QByteArray>& records, QSet<QByteArray>* found,
                QString* error) {
    found->clear();
    if (records.isEmpty() || before <= 0) return true;
    if (!file.isOpen() || !file.seek(0)) {
        if (error) *error = file.fileName() + ": " + file.errorString();
        return false;
    }
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray line;          // the line under way
    bool tooLong = false;     // it is longer than a record can be
    const auto take = [&] {
        if (!tooLong) {
            const QByteArray r = recordOf(line);
            if (records.contains(r)) found->insert(r);
        }
        line.clear();
        tooLong = false;
    };
    for (qint64 at = 0; at < before && found->size() < records.size();) {
        const QByteArray piece = file.read(qMin(kPiece, before - at));
        if (piece.isEmpty()) {
            if (error) *error = file.fileName() + ": " + file.errorString();
            return false;
        }
        at += piece.size();
        qsizetype from = 0;
        for (qsizetype nl = piece.indexOf('\n'); from < piece.size(); nl = piece.indexOf('\n', from)) {
            const qsizetype end = nl < 0 ? piece.size() : nl;
            if (!tooLong) {
                line += piece.mid(from, end - from);
                if (line.size() > kMaxStoredLine + 2) {
                    tooLong = true;
                    line.clear();
                }
            }
            if (nl < 0) break;
            take();
            from = nl + 1;
        }
    }
    if (!line.isEmpty()) take();  // a last line up to `before` without its break
    return true;
}

namespace {
// Reads the file from `at` to its end a piece at a time, handing each whole
// line (its line break included; a last line without one as it is) to
// `line`; a line longer than a record can be is handed on cut.
bool eachLineFrom(QFile& file, qint64 at, const std::function<void(const QByteArray&)>& line, qint64* end,
                  QString* error) {
    if (end) *end = at;
    if (!file.isOpen()) return true;
    if (!file.seek(at)) {
        if (error) *error = file.fileName() + ": " + file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray l = file.readLine(kMaxStoredLine + 64);
        if (l.isEmpty()) break;
        line(l);
        if (end) *end += l.size();
    }
    return true;
}
} // namespace

int linesFrom(QFile& file, qint64 at) {
    int n = 0;
    eachLineFrom(file, at, [&](const QByteArray&) { ++n; }, nullptr, nullptr);
    return n;
}

int recordsFrom(QFile& file, qint64 at) {
    int n = 0;
    eachLineFrom(
        file, at,
        [&](const QByteArray& l) {
            if (!isNote(l) && !recordOf(l).isEmpty()) ++n;
        },
        nullptr, nullptr);
    return n;
}

bool notesFrom(QFile& file, qint64 at, QList<QByteArray>* records, qint64* end, QString* error) {
    records->clear();
    return eachLineFrom(
        file, at,
        [&](const QByteArray& l) {
            if (isNote(l)) records->append(noteRecord(l));
        },
        end, error);
}

} // namespace gm::OriginalFile
