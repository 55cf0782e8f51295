#pragma once
// How a calendar, a shift or a leave kind is known by its name. Each stored
// name is its own calendar, shift or kind, even where another stored name
// differs from it only by blanks around it (an earlier release stored typed
// names as typed): every road acts on the stored name of the one chosen.
// The screens show a name without the blanks around it, unless another
// stored name is shown alike, when its blanks are made visible (label()).
// A name that is not stored as given (a staff import keeps the blanks its
// file holds) names the one stored name shown alike to it, when exactly one
// is; none when several are. Stored names are compared as the database
// compares text: letter case of A-Z folded, blanks counting.
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tc {

// The name as the screens show it: the stored text without the blanks
// around it.
QString shownName(const QString& stored);
// What names shown alike share: the shown name, letter case folded.
QString nameKey(const QString& stored);
// Whether two names are shown alike.
bool sameName(const QString& a, const QString& b);
// Whether two texts are the same stored name, as the database compares
// them (A-Z without regard to case, every other character as it is).
bool sameStored(const QString& a, const QString& b);

// The distinct stored names of one column (calendars, shift codes, leave
// kinds), read once and asked many times.
class StoredNames {
public:
    StoredNames() = default;
    explicit StoredNames(const QStringList& stored);
    // Reads the distinct non-Null values of `column` of `table`. False with
    // *error when they cannot be read.
    bool read(const QSqlDatabase& db, const char* table, const char* column, QString* error);
    // Adds one stored name; false when it is stored already.
    bool add(const QString& stored);

    const QStringList& all() const { return names_; }
    // The stored name `name` stands for: the one it is (as the database
    // compares), else the only one shown alike to it. Null when none is
    // stored, and when several are shown alike (*several set).
    QString resolve(const QString& name, bool* several = nullptr) const;
    // The stored names shown alike to `name` (itself included when stored).
    QStringList alike(const QString& name) const;
    // Whether another stored name is shown alike to stored name `stored`.
    bool hasTwin(const QString& stored) const;
    // The groups of two or more stored names shown alike.
    QList<QStringList> twins() const;
    // The text a screen shows for stored name `stored`: its shown name, or,
    // when another is shown alike, the stored name with its blanks visible.
    QString label(const QString& stored) const;

private:
    QStringList names_;
    QHash<QString, QStringList> byKey_;  // by nameKey
    QHash<QString, QString> byStored_;   // by storedKey
};

// The stored name with each blank around it written visibly, so that two
// names shown alike can be told apart: "Night" + U+3000 reads
// "Night[U+3000]", " Night" reads "[ ]Night".
QString visibleBlanks(const QString& stored);

// The calendars as an employee's ClassID names them: the stored ClassType
// IDs, and which of them is the default calendar.
class CalendarNames {
public:
    // Reads the stored calendars. False with *error when they cannot be read.
    bool read(const QSqlDatabase& db, QString* error);
    const StoredNames& stored() const { return stored_; }
    // The stored ID of the default calendar (the current language's name
    // when none is stored).
    const QString& defaultId() const { return default_; }
    // The calendar an employee whose ClassID is `classId` is on: the default
    // one for a blank ClassID or one that is the default calendar's name in
    // any language; the stored calendar of that very name; else the only
    // stored calendar shown alike (the default one counting for its names
    // in every language). When several are shown alike: null, *several set.
    // When none is stored: the ClassID as it is (a calendar without months).
    QString of(const QString& classId, bool* several = nullptr) const;
    // Whether stored calendar `id` is the default calendar.
    bool isDefault(const QString& id) const { return sameStored(id, default_); }

private:
    StoredNames stored_;
    QString default_;
    QStringList defaultNames_;  // in every language
};

// *id = the ClassType.ID calendar `name` (a stored name, or the default
// calendar's name in any language) is read from and written to, as
// CalendarNames::of finds it. False with *error when it cannot be read or
// several calendars are shown alike to a name not stored.
bool calendarId(const QSqlDatabase& db, const QString& name, QString* id, QString* error);
// Every stored ClassType.ID (distinct), for the screens.
bool calendarIds(const QSqlDatabase& db, QStringList* ids, QString* error);

// Logs, and shows once, the calendars and leave kinds of the database that
// are shown alike: they stay apart, the screens show their blanks.
void nameTwinsAtStart(const QSqlDatabase& db, const QString& place, bool box);

} // namespace tc
