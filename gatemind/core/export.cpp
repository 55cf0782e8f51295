/*
 * Appends lines to text files and exports record sets, adding operator messages to the kva export
 * routines. Both append functions go through appendBytes(), where one mutex guards the write and
 * the list of failing files. The exports pass their work to kva and return its result or hand it
 * to a callback.
 */
#include "gatemind/core/export.h"

#include "gatemind/core/words.h"
#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"
#include "platform/dbfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace gm {
namespace {

// Files whose last append failed. Read and change it only while holding g_appendMutex.
QHash<QString, bool>& failingFiles() {
    static QHash<QString, bool> h;
    return h;
}
QMutex g_appendMutex;

// Writes the bytes to the end of the file. An empty path is replaced by the default file, and the
// caller's variable keeps that name afterwards.
bool appendBytes(QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) path = Module1::DefaultTextFile();
    QMutexLocker lock(&g_appendMutex);
    const QString month = kva::appClock().now().toString(QStringLiteral("yyyyMM"));
    // A path containing the current month, such as 202405, gets that month's folder created under
    // the site folder first.
    if (path.contains(month)) QDir().mkpath(kva::sitePath(month));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why = kva::databaseFileRefusal(path);
    bool ok = why.isEmpty();
    if (ok) {
        QFile f(path);
        ok = f.open(QIODevice::Append) || f.open(QIODevice::Append);
        if (ok) {
            ok = f.write(bytes) == bytes.size();
            // Flushing here brings a buffered write error to light while it can still be reported;
            // a short write also counts as failure.
            ok = f.flush() && ok;
            if (!ok) why = f.errorString();
            f.close();
        } else {
            why = f.errorString();
        }
    }
    if (ok) {
        failingFiles().remove(path);
    } else if (!failingFiles().contains(path)) {
        failingFiles().insert(path, true);
        // Released before logging, so other appending threads need not wait for the log.
        lock.unlock();
        kva::logError(QStringLiteral("Module1.AppendLine"), QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    return ok;
}

} // namespace
} // namespace gm

namespace gm::Module1 {

QString DefaultTextFile() { return kva::sitePath(QStringLiteral("SaveFile.TXT")); }

bool AppendLine(QString& path, const QString& text) {
    return appendBytes(path, text.toUtf8() + "\r\n");
}

// Frames the text with a leading byte 0x02 and the ending LF CR CR LF, unlike the plain CR LF of
// AppendLine().
bool AppendStx(QString& path, const QString& text) {
    return appendBytes(path, QByteArray("\x02") + text.toUtf8() + QByteArray("\n\r\r\n"));
}

ExportResult SaveCsv(const QString& path, const kva::Recordset& rs, QWidget* parent) {
    // An open set without rows writes no file and shows no box. A closed set goes on to
    // WriteCsv().
    if (rs.isOpen() && rs.RecordCount() == 0) {
        ExportResult none;
        none.path = path;
        return none;
    }
    ExportResult res = kva::WriteCsv(path, rs);
    if (!res.ok) ShowExportFailure(res, parent);
    return res;
}

ExportResult ExportRs(const kva::Recordset& rs, const QString& path, int fileFormat, bool withHeader,
                      const ProgressDisplay* progress) {
    return kva::ExportRs(rs, path, fileFormat, withHeader, progress);
}

void ExportLater(const kva::ResultTable& rows, const QString& path, int fileFormat, bool withHeader,
                 std::function<void(const ExportResult&)> then, const ProgressDisplay* progress) {
    kva::ExportLater(rows, path, fileFormat, withHeader, std::move(then), progress);
}

void SaveCsvLater(const kva::ResultTable& rows, const QString& path, std::function<void(const ExportResult&)> then) {
    if (rows.rowCount() == 0) {
        ExportResult none;
        none.path = path;
        // With no rows the callback runs at once, before this function returns, so callers must be
        // ready for that.
        if (then) then(none);
        return;
    }
    kva::WriteCsvLater(rows, path, std::move(then));
}

void ShowExportFailure(const ExportResult& result, QWidget* parent) {
    kva::logError(QStringLiteral("export / %1").arg(result.path), result.error);
    kva::MsgBox(GetWord(314) + QStringLiteral("\r") + result.path + QStringLiteral("\r") + result.error,
                kva::vbExclamation, GetWord(349), parent);
}

ExportResult ExportAndReport(const kva::Recordset& rs, const QString& path, int fileFormat, bool withHeader,
                             QWidget* parent, const ProgressDisplay* progress) {
    // The qualifier matters: rs is a kva type, so a plain call would also find kva::ExportRs,
    // which takes the same arguments.
    ExportResult res = Module1::ExportRs(rs, path, fileFormat, withHeader, progress);
    if (res.ok) kva::MsgBox(GetWord(1000), kva::vbOKOnly, QString(), parent);
    else ShowExportFailure(res, parent);
    return res;
}

void EndProgress() {
    const ProgressDisplay& d = mainProgress();
    // The end callback is optional, and calling an empty one would throw.
    if (d.end) d.end();
}

} // namespace gm::Module1
