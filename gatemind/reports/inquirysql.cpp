#include "gatemind/reports/inquirysql.h"

#include "common/schema.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/words.h"
#include "gatemind/reports/reportwords.h"
#include "platform/db.h"

#include <QSqlQuery>

namespace gm::reports {

namespace {

const char* const kJoin = "LEFT JOIN Employee ON Access.ID = Employee.ID";

QString swipes() { return QString::fromLatin1(kInquiryColumns) + QLatin1String(kJoin); }

QString stored(const QDateTime& t) { return kva::schema::dateText(t); }

// The texts a chosen status stands for: every language of the status word
// it names (stored swipes keep the language they were stored in), else the
// text itself.
QStringList statusTexts(const QString& chosen) {
    for (int w : statusWords()) {
        const QStringList texts = words().allTexts(w);
        bool named = false;
        for (const QString& t : texts) named = named || t.trimmed() == chosen;
        if (!named) continue;
        QStringList out;
        for (const QString& t : texts)
            for (const QString& v : {t, t.trimmed()})
                if (!out.contains(v)) out << v;
        return out;
    }
    return {chosen};
}

QString marks(qsizetype n) { return kva::db::placeholders(n); }

QString firstValue(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!kva::db::exec(q, sql, values) || !q.next()) return QString();
    const QString v = q.value(0).isNull() ? QString() : q.value(0).toString();
    q.finish();
    return v;
}

} // namespace

const QList<int>& statusWords() {
    static const QList<int> w = {336,  338,  475,  476,  477,  478,  479,  480,  1720, 1721,
                                 1722, 1723, 1724, 1725, 1726, 1555, 1698, 481,  531};
    return w;
}

bool combinedInquiry(const CombinedChoice& c, QuickInquiry* out, int* refusal) {
    QStringList where;
    QVariantList values;
    if (c.door) {
        where << QStringLiteral("Access.DoorDsc = ?");
        values << c.doorText.trimmed();
    }
    if (c.range) {
        where << QStringLiteral("Access.Date BETWEEN ? AND ?");
        values << stored(c.from) << stored(c.to);
    }
    if (c.status) {
        const QStringList texts = statusTexts(c.statusText.trimmed());
        where << (texts.size() == 1 ? QStringLiteral("Access.Status = ?")
                                    : QStringLiteral("Access.Status IN (") + marks(int(texts.size())) + QLatin1Char(')'));
        for (const QString& t : texts) values << t;
    }
    if (c.person) {
        static const char* const columns[] = {"Access.Name", "Access.ID", "Access.EmpID", "Employee.Department"};
        const QString v = c.personText.trimmed();
        if (v.isEmpty() || c.personColumn < 0 || c.personColumn > 3) {
            if (refusal) *refusal = v.isEmpty() ? 461 : kWordChoosePersonColumn;
            return false;
        }
        where << QString::fromLatin1(columns[c.personColumn]) + QStringLiteral(" = ?");
        values << v;
    }
    QString sql = swipes();
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY Access.Date, Access.ID");
    if (out) *out = {sql, values};
    return true;
}

QuickInquiry departmentInquiry(const QString& department) {
    return {swipes() + QStringLiteral(" WHERE Employee.Department = ? ORDER BY Access.Date"), {department}};
}

QuickInquiry dateInquiry(const QDateTime& from, const QDateTime& to) {
    return {swipes() + QStringLiteral(" WHERE Access.Date BETWEEN ? AND ? ORDER BY Access.Date, Access.ID"),
            {stored(from), stored(to)}};
}

QuickInquiry periodInquiry(const QDateTime& from, const QDateTime& to) {
    // Grouped straight over the join, with the range in the join's
    // condition: an employee keeps one row when no swipe of theirs falls in
    // it, and the index on (ID, Date) reads only the range of each card.
    // Grouped by the employee's key alone (name and number follow from it):
    // the grouping then comes out in the order asked for, so the rows are
    // sorted once and stream out as they are grouped, instead of being
    // sorted a second time before the first one is handed over.
    return {QStringLiteral(
                "SELECT Employee.Name, Employee.EmpID, Employee.ID, MAX(Access.Date) AS Max_date, "
                "MIN(Access.Date) AS min_date FROM Employee LEFT JOIN Access ON Access.ID = Employee.ID "
                "AND Access.Date BETWEEN ? AND ? "
                "GROUP BY Employee.ID, SUBSTR(Access.Date, 1, 10) "
                "ORDER BY Employee.ID, SUBSTR(Access.Date, 1, 10)"),
            {stored(from), stored(to)}};
}

QuickInquiry loginInquiry(const QDate& from) {
    // A login on the day or later: its stored time at or after that midnight.
    return {QStringLiteral("SELECT LoginID, LoginDate FROM LoginData WHERE LoginDate >= ? ORDER BY LoginDate"),
            {kva::schema::dateText(from)}};
}

QuickInquiry idInquiry(bool byCard, const QString& value) {
    if (byCard)
        return {swipes() + QStringLiteral(" WHERE Access.ID = ? ORDER BY Access.Date, Access.ID"), {value}};
    return {swipes() + QStringLiteral(" WHERE Access.EmpID = ? ORDER BY Access.Date, Access.EmpID"), {value}};
}

const QStringList& dateOperators() {
    static const QStringList ops = {"=", ">", "<", ">=", "<="};
    return ops;
}

bool personInquiry(const PersonChoice& c, QuickInquiry* out) {
    QStringList where;
    QVariantList values;
    if (c.department && !c.departmentText.isEmpty()) {
        where << QStringLiteral("Department = ?");
        values << c.departmentText.trimmed();
    }
    const struct {
        bool on;
        QString op;
        QDate day;
        const char* column;
    } dates[] = {{c.enable, c.enableOperator.trimmed(), c.enableDay, "EnableDate"},
                 {c.disable, c.disableOperator.trimmed(), c.disableDay, "DisableDate"}};
    for (const auto& d : dates) {
        if (!d.on) continue;
        if (!dateOperators().contains(d.op)) return false;
        where << QString::fromLatin1(d.column) + QLatin1Char(' ') + d.op + QStringLiteral(" ?");
        values << kva::schema::dateText(d.day);
    }
    QString sql = QStringLiteral("SELECT * FROM Employee");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY Name, ID, EnableDate, DisableDate");
    if (out) *out = {sql, values};
    return true;
}

QString containsPattern(const QString& text) {
    QString p = text;
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    p.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    p.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + p + QLatin1Char('%');
}

QuickInquiry employeeSearch(int column, const QString& text) {
    static const char* const columns[] = {"ID", "EmpID", "Name"};
    const char* col = columns[std::clamp(column, 0, 2)];
    return {QStringLiteral("SELECT Name, EmpID, Department, ID FROM Employee WHERE ") + QLatin1String(col) +
                QStringLiteral(" LIKE ? ESCAPE '\\'"),
            {containsPattern(text)}};
}

std::optional<QuickInquiry> doorPassList(const QSqlDatabase& db, const QString& doorNo, int zone, QString* error) {
    static const char* const flags[] = {"Legal", "Time1", "Time2", "Time3", "Time4",
                                        "Time5", "Time6", "Time7", "Time8"};
    const char* flag = flags[std::clamp(zone, 0, 8)];
    const std::optional<cardrights::CountingRows> encode =
        cardrights::countingRows(db, QStringLiteral("Encode"), error);
    if (!encode) return std::nullopt;
    // The rights rows as the controllers go by them: at an elevator, a
    // group without a floor group there passes at no time.
    const std::optional<cardrights::CountingRows> rights =
        cardrights::passableRights(db, QStringLiteral("Rights"), error);
    if (!rights) return std::nullopt;
    // A flag is set when it is not 0 (1 as stored, -1 in older data).
    QuickInquiry q{QStringLiteral("SELECT Employee.Name, Employee.EmpID, Encode.ID FROM ") + encode->sql +
                       QStringLiteral(" LEFT JOIN Employee ON Encode.ID = Employee.ID WHERE Encode.TGNo IN "
                                      "(SELECT TGNo FROM ") +
                       rights->sql + QStringLiteral(" WHERE DoorNo = ? AND ") + QLatin1String(flag) +
                       QStringLiteral(" <> 0) ORDER BY Encode.ID"),
                   encode->values + rights->values};
    q.values << doorNo;
    return q;
}

std::optional<QuickInquiry> groupDoors(const QSqlDatabase& db, const QString& group, QString* error) {
    if (group.isEmpty()) return QuickInquiry{QStringLiteral("SELECT Description FROM Door WHERE 1 = 0"), {}};
    const std::optional<cardrights::CountingRows> rights =
        cardrights::passableRights(db, QStringLiteral("Rights"), error);
    if (!rights) return std::nullopt;
    QuickInquiry q{QStringLiteral("SELECT Door.Description FROM Door JOIN ") + rights->sql +
                       QStringLiteral(" ON Door.DoorNo = Rights.DoorNo WHERE Rights.TGNo = ? AND Rights.Legal <> 0 "
                                      "ORDER BY Door.DoorNo"),
                   rights->values};
    q.values << group;
    return q;
}

QString cardOfPerson(const QSqlDatabase& db, int column, const QString& text) {
    static const char* const columns[] = {"Name", "ID", "EmpID"};
    const char* col = columns[std::clamp(column, 0, 2)];
    return firstValue(db, QStringLiteral("SELECT ID FROM Employee WHERE ") + QLatin1String(col) + QStringLiteral(" = ?"),
                      {text});
}

QString groupOfCard(const QSqlDatabase& db, const QString& card) {
    if (card.isEmpty()) return QString();
    // The group that counts, as every other road reads it.
    const std::optional<cardrights::CardGroup> g = cardrights::groupOf(db, card, nullptr);
    return g ? g->group : QString();
}

} // namespace gm::reports
