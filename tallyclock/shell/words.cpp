/*
 * Supplies display texts from two sources: a numbered word table built into the program as a Qt
 * resource, and the KindName column of the database table Akind. Column captions draw on both, so
 * asking for one may run a query. The word table is built on first use and then shared by later
 * lookups.
 */
#include "tallyclock/shell/words.h"

#include "platform/db.h"
#include "platform/errorlog.h"

#include <QSqlQuery>

// The word table lives in a static library; pull its resource in explicitly.
static void initTallyclockWords() { Q_INIT_RESOURCE(tcwords); }

namespace tc {

const kva::WordTable& words() {
    static const kva::WordTable table = [] {
        // Must run before the table is constructed from the resource path. The helper stands
        // outside the namespace because Q_INIT_RESOURCE does not work inside one.
        initTallyclockWords();
        return kva::WordTable(QStringLiteral(":/tallyclock/words.tsv"), kLangKeyOffset, QStringLiteral("Tallyclock"));
    }();
    return table;
}

QString GetWord(int n) {
    return words().word(n);
}

QString GetKindName(const QString& code) {
    QSqlQuery q(kva::db::connection());
    QString error;
    if (!kva::db::exec(q, "SELECT KindName FROM Akind WHERE KindNbr = ?", {code}, &error)) {
        kva::logError("GetKindName", "table Akind cannot be read: " + error);
        return QString();
    }
    // An unknown code gives the same empty text as a failed query; only the failure is logged.
    if (!q.next()) return QString();
    return q.value(0).toString();
}

QString FieldCaption(const QString& name) {
    struct Word {
        const char* column;
        int word;
    };
    static const Word byWord[] = {
        {"department", 943}, {"id", 155},          {"empid", 117},      {"name", 116},
        {"procdate", 513},   {"expr1004", 513},    {"status", 515},     {"stime", 516},
        {"expr1006", 516},   {"etime", 517},       {"expr1007", 517},   {"whour", 221},
        {"empty", 220},      {"over", 218},        {"late", 239},       {"latecounter", 222},
        {"early", 240},      {"earlycounter", 223}, {"other", 238},     {"ctype", 242},
        {"totaltime", 243},
    };
    struct Kind {
        const char* column;
        const char* code;
    };
    static const Kind byKind[] = {
        {"sick", "1"},  {"personal", "2"}, {"special", "3"}, {"marry", "4"},      {"maternity", "5"},
        {"firm", "6"},  {"injured", "7"},  {"funeral", "8"}, {"firm2", "9"},      {"train", "A"},
        {"maternity2", "B"}, {"deferred1", "C"}, {"overwork", "D"}, {"forgetcard", "E"},
    };
    // Keys in both lists must be lower case to match: "EmpID" becomes "empid" and gives word 117.
    const QString n = name.toLower();
    for (const Word& w : byWord)
        if (n == QLatin1String(w.column)) return GetWord(w.word);
    // "Sick" finds code "1" here, and its caption is read from Akind on each call.
    for (const Kind& k : byKind)
        if (n == QLatin1String(k.column)) return GetKindName(QString::fromLatin1(k.code));
    return QString();
}

} // namespace tc
