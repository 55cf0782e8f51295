/*
 * Finds out whether the site database can be used by trying it: one read of table User, then one
 * update that matches no row. The first failure gives the reason, which DatabaseMessage() sets
 * into a text in the current language.
 */
#include "gatemind/core/dbcheck.h"

#include "common/wordtable.h"
#include "platform/db.h"

#include <QSqlError>
#include <QSqlQuery>

namespace gm {
namespace {

// Prefers the database's own text and falls back to Qt's combined one; the result may still be
// empty, so callers supply a default.
QString reasonOf(const QSqlError& e) {
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// SQLite's result codes for a database another connection holds for a moment.
bool onlyBusy(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

} // namespace

QString DatabaseProblem(const QSqlDatabase& db) {
    if (!db.isOpen()) {
        const QString why = reasonOf(db.lastError());
        return why.isEmpty() ? QStringLiteral("it cannot be opened") : why;
    }
    {
        // The block ends q, and with it the open SELECT, before the write test starts.
        QSqlQuery q(db);
        // COUNT(*) returns a row even for an empty table, so a missing row means the read failed.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"User\"")) || !q.next()) {
            const QString why = reasonOf(q.lastError());
            return why.isEmpty() ? QStringLiteral("table User cannot be read") : why;
        }
    }
    // A statement that changes no row still needs a database that may be
    // written, and writes nothing.
    QSqlQuery w(db);
    if (!w.exec(QStringLiteral("UPDATE \"User\" SET Rights = Rights WHERE 1 = 0")) && !onlyBusy(w.lastError())) {
        const QString why = reasonOf(w.lastError());
        return why.isEmpty() ? QStringLiteral("it cannot be written") : why;
    }
    return QString();
}

// Both values go in with one arg() call, so a "%2" within the path is not taken for a placeholder.
QString DatabaseMessage(const QString& reason) {
    const QString file = kva::db::databasePath();
    switch (kva::currentLanguage()) {
    case kva::Language::Traditional:
        return QString::fromUtf8("無法讀取或寫入資料庫 %1：%2\n請確認這個檔案是本系統的資料庫，"
                                 "且目前的使用者可以寫入它及它所在的資料夾。")
            .arg(file, reason);
    case kva::Language::Simplified:
        return QString::fromUtf8("无法读取或写入数据库 %1：%2\n请确认这个文件是本系统的数据库，"
                                 "且当前用户可以写入它及它所在的文件夹。")
            .arg(file, reason);
    case kva::Language::English:
        break;
    }
    return QStringLiteral("The database %1 cannot be read or written: %2\n"
                          "Check that the file is this system's database and that the current user may write it "
                          "and its folder.")
        .arg(file, reason);
}

} // namespace gm
