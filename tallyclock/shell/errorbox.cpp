/*
 * Builds one failure's message from numbered words, writes the failure to the error log and then
 * shows it in a critical box. The database overload only unpacks the QSqlError and passes it on.
 */
#include "tallyclock/shell/errorbox.h"

#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/words.h"

#include <QSqlError>

namespace tc {

QString errorBoxText(const QString& source, const QString& description, const QString& number) {
    return GetWord(901) + source + GetWord(902) + QStringLiteral("\r\n") + GetWord(903) + number +
           QStringLiteral("\r\n") + GetWord(904) + description;
}

QString errorBoxTitle(const QString& procedure) { return GetWord(905) + QLatin1Char(' ') + procedure; }

void ErrorBox(const QString& procedure, const QString& source, const QString& description, const QString& number) {
    // An empty source or number drops out with its separator: "Akind", no number and "locked" are
    // logged as "Akind: locked".
    kva::logError(procedure, (source.isEmpty() ? QString() : source + ": ") +
                                 (number.isEmpty() ? QString() : number + " ") + description);
    kva::MsgBox(errorBoxText(source, description, number), kva::vbCritical, errorBoxTitle(procedure));
}

void ErrorBox(const QString& procedure, const QString& source, const QSqlError& error) {
    ErrorBox(procedure, source, error.text(), error.nativeErrorCode());
}

} // namespace tc
