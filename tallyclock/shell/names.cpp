#include "tallyclock/shell/names.h"

#include "platform/db.h"

#include <QSqlQuery>


namespace tc {

bool storedForms(const QSqlDatabase& db, const char* table, const char* column, const QString& name,
                 QStringList* forms, QString* error) {
    forms->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT DISTINCT %1 FROM %2")
                           .arg(kva::db::quoteIdent(QLatin1String(column)), kva::db::quoteIdent(QLatin1String(table))),
                       {}, error))
        return false;
    const QString key = nameKey(name);
    while (q.next()) {
        const QString v = q.value(0).toString();
        if (!q.value(0).isNull() && nameKey(v) == key && !forms->contains(v)) forms->append(v);
    }
    return true;
}

QString shownName(const QString& stored) { return stored.trimmed(); }

QString nameKey(const QString& stored) { return shownName(stored).toCaseFolded(); }

bool sameName(const QString& a, const QString& b) { return nameKey(a) == nameKey(b); }

QString chosenForm(const QStringList& forms) {
    QString chosen;
    for (const QString& f : forms) {
        const bool shown = f == shownName(f);
        if (chosen.isNull()) {
            chosen = f;
            continue;
        }
        const bool chosenShown = chosen == shownName(chosen);
        if (shown != chosenShown ? shown : f < chosen) chosen = f;
    }
    return chosen;
}

bool calendarForms(const QSqlDatabase& db, const QString& name, QStringList* forms, QString* error) {
    return storedForms(db, "ClassType", "ID", name, forms, error);
}

bool calendarId(const QSqlDatabase& db, const QString& name, QString* id, QString* error) {
    QStringList forms;
    if (!calendarForms(db, name, &forms, error)) return false;
    *id = forms.isEmpty() ? shownName(name) : chosenForm(forms);
    return true;
}

bool classIdForms(const QSqlDatabase& db, const QString& name, QStringList* forms, QString* error) {
    return storedForms(db, "Employee", "ClassID", name, forms, error);
}

} // namespace tc
