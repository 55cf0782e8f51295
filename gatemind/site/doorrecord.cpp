/*
 * Translates a door's database row to and from the values of its property sheet, and adds, changes
 * and deletes doors together with the rows that depend on them. loadRow decodes a row into
 * SheetValues; composeRow checks those values and encodes them as a column list, which storeDoor
 * writes. The decode and encode helpers in between must stay a matching pair for each packed
 * column. Where a door is added, deleted or comes to name another controller, the records it held
 * undecided are collected inside the transaction and named only after the commit.
 */
#include "gatemind/site/doorrecord.h"

#include "gatemind/collection/doorchange.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/site/sitewords.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace gm::site {

namespace {

using Module1::GetWord;
using Module1::ZeroPad;

// A column of the row; invalid when the row has no such column.
QVariant col(const QSqlRecord& row, const char* name) {
    // The lookup ignores letter case and gives -1 for a missing column, so a table without one of
    // the columns can still be loaded.
    const int i = row.indexOf(QString::fromLatin1(name));
    return i < 0 ? QVariant() : row.value(i);
}

bool has(const QVariant& v) { return v.isValid() && !v.isNull(); }

// Reads through trimmed text and a double, so " 3 " and "3.0" both give 3 and a fraction is cut
// off. On NULL or text that is no number it returns false and leaves *out alone, which callers use
// to keep their default.
bool number(const QVariant& v, int* out) {
    if (!has(v)) return false;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok) return false;
    *out = int(d);
    return true;
}

// The largest time-out the readers of the column take (a 16-bit integer).
constexpr int kMaxTimeout = 32767;

} // namespace

// The order matters: a stored ReaderType is the 1-based position in this list, so "R410" is 1 and
// "R910/R911" is 11. Inserting a name in the middle would shift the meaning of stored rows.
QStringList modelNames() {
    return {"R410", "R420", "R510", "R520", "R610", "R630", "R430", "R530", "R710", "R810", "R910/R911", "R440", "R540"};
}

// "A00" to "A15". loadRow compares the stored text with these exactly, so "A1" is not taken for
// "A01".
QStringList channelList() {
    QStringList l;
    for (int i = 0; i < 16; ++i) l << QString("A%1").arg(i, 2, 10, QChar('0'));
    return l;
}

QStringList addressList() {
    QStringList l;
    for (int i = 0; i < 100; ++i) l << QString("%1").arg(i, 2, 10, QChar('0'));
    return l;
}

// Maps a position in the card-digits list to the digit count that is stored; position 2 gives 10.
// Outside 0 to 4 the result is -1, which composeRow turns into a refusal.
int cardDigitsAt(int position) {
    static const int digits[] = {6, 8, 10, 11, 4};
    return position >= 0 && position < 5 ? digits[position] : -1;
}

int cardDigitsPosition(int digits) {
    for (int p = 0; p < 5; ++p)
        if (cardDigitsAt(p) == digits) return p;
    return -1;
}

// The column packs four decimal digits: monitor, announce, automatic mode, personal mode. 1110
// reads as the first three set. Personal excludes automatic, so 1111 gives personal without
// autoMode.
WatchFlags decodeWatch(const QVariant& stored) {
    const QString t = ZeroPad(stored, 4);
    WatchFlags w;
    w.monitor = t[0] == u'1';
    w.announce = t[1] == u'1';
    w.personal = t[3] == u'1';
    w.autoMode = t[2] == u'1' && !w.personal;
    return w;
}

// The leading digit is 1 for monitored and 2 for not, so the number has four digits even with
// every flag off (2000). Monitor with personal gives 1001, whatever autoMode says.
int encodeWatch(const WatchFlags& w) {
    return (w.monitor ? 1000 : 2000) + (w.announce ? 100 : 0) + (w.autoMode && !w.personal ? 10 : 0) +
           (w.personal ? 1 : 0);
}

// First digit 1 means anti-passback on, second digit is the repeat minutes: "15" is on with 5
// minutes, "20" is off with 0. A missing second digit gives -1, which tells loadRow to keep the
// minutes it has.
HolidayFlags decodeHoliday(const QVariant& stored) {
    HolidayFlags h;
    const QString t = has(stored) ? stored.toString().trimmed() : QString();
    h.antiPassback = t.startsWith(u'1');
    h.repeatMinutes = t.size() >= 2 && t[1].isDigit() ? t[1].digitValue() : -1;
    return h;
}

// The minutes are clamped to one digit so they cannot spill into the tens, which carry the
// anti-passback flag: on with 12 minutes is stored as 19, not 22.
int encodeHoliday(bool antiPassback, int repeatMinutes) {
    return (antiPassback ? 10 : 20) + qBound(0, repeatMinutes, 9);
}

// 1 is the error code, 2 the push button, 3 both. These are compared as whole values, not as bits,
// so 5 or unreadable text sets neither flag.
EventFlags decodeX(const QVariant& stored) {
    int x = 0;
    if (!number(stored, &x)) x = 0;
    EventFlags e;
    if (x == 1 || x == 3) e.errorCode = true;
    if (x == 2 || x == 3) e.pushButton = true;
    return e;
}

int encodeX(const EventFlags& x) { return (x.errorCode ? 1 : 0) + (x.pushButton ? 2 : 0); }

// One stored number covers two controls. For anything outside 0 to 3 it returns false and leaves
// both outputs untouched.
bool decodePassword(const QVariant& stored, int* cardOption, int* keypad) {
    int p = -1;
    if (!number(stored, &p)) return false;
    switch (p) {
    case 0: *cardOption = 0; *keypad = 0; return true;
    case 1: *cardOption = 1; *keypad = 0; return true;
    case 2: *cardOption = 0; *keypad = 1; return true;
    case 3: *cardOption = 0; *keypad = 2; return true;
    default: return false;
    }
}

int encodePassword(int model, int cardOption, int keypad) {
    // The multi-reader model's readers carry their own open-door mode.
    if (model == kMultiReaderModel) return 0;
    // The keypad choice wins over the card option, since the column has no value for both:
    // cardOption 1 with keypad 2 is stored as 3 and reads back as cardOption 0.
    int p = cardOption == 1 ? 1 : 0;
    if (keypad == 1) p = 2;
    else if (keypad == 2) p = 3;
    return p;
}

// Lays a row over the values already in v. Some fields keep what v held when their column is
// missing, NULL or unreadable; others, such as receive, showName and the time-outs, are reset to a
// fixed value. Callers should therefore pass a v that already holds the wanted defaults.
void loadRow(SheetValues& v, const QSqlRecord& row, int commMode) {
    auto text = [&](const char* name, QString& into) {
        const QVariant x = col(row, name);
        if (has(x)) into = x.toString();
    };
    auto flag = [&](const char* name, bool& into) {
        int n = 0;
        if (number(col(row, name), &n)) into = n != 0;
    };
    // A yes/no column may hold 0/1 or the words an older engine wrote.
    auto yes = [](const QVariant& x) {
        // Any non-zero number counts as yes, so -1 does too. Text that is neither a number nor one
        // of the two words converts to 0 and reads as no.
        const QString t = x.toString().trimmed();
        return t.compare("true", Qt::CaseInsensitive) == 0 || t.compare("yes", Qt::CaseInsensitive) == 0 ||
               (t.toDouble() != 0);
    };

    // Channel and address are taken only when they are entries of their lists; otherwise v keeps
    // its earlier value.
    const QVariant channel = col(row, "Channel");
    if (has(channel) && channelList().contains(channel.toString())) v.channel = channel.toString();
    const QVariant address = col(row, "Address");
    if (has(address) && addressList().contains(address.toString())) v.address = address.toString();
    text("IPphone", v.ipPhone);
    text("Description", v.description);
    if (has(col(row, "Watch"))) v.watch = decodeWatch(col(row, "Watch"));
    {
        int s = 0;
        if (number(col(row, "Safety"), &s)) v.safety = s == 1;
    }
    flag("CompareID", v.compareId);
    flag("CompareTG", v.compareTg);
    text("DoorOpenSec", v.doorOpenSec);
    if (has(col(row, "Holiday"))) {
        const HolidayFlags h = decodeHoliday(col(row, "Holiday"));
        v.antiPassback = h.antiPassback;
        if (h.repeatMinutes >= 0) v.repeatMinutes = h.repeatMinutes;
    }
    // The result can be ignored because an unreadable code leaves both fields as they were.
    decodePassword(col(row, "Password"), &v.cardOption, &v.keypad);
    if (has(col(row, "ConnectMode"))) v.online = yes(col(row, "ConnectMode"));
    // Unlike text(), this tells a missing column from an empty one: a missing column leaves the
    // field alone, while NULL or blanks clear it.
    auto zone = [&](const char* name, QString& into) {
        const QVariant x = col(row, name);
        if (!x.isValid()) return;
        const QString t = x.toString();
        into = t.trimmed().isEmpty() ? QString() : t.trimmed();
    };
    zone("TimeZone", v.timeZone);
    zone("cardTZ", v.cardTz);
    zone("alarmTZ", v.alarmTz);
    zone("FreeAccessTZ", v.freeAccessTz);
    text("Y", v.watchSec);
    {
        int p = 0;
        v.receive = number(col(row, "Polling"), &p) && p != 0;
    }
    // IsElevator is asked first and outranks AnT. Without it only AnT 1 means access, so a row
    // with AnT 2 and no elevator flag reads as attendance.
    if (has(col(row, "IsElevator")) && yes(col(row, "IsElevator"))) {
        v.use = DoorUse::Elevator;
    } else {
        int ant = 0;
        v.use = number(col(row, "AnT"), &ant) && ant == 1 ? DoorUse::Access : DoorUse::Attendance;
    }
    // NULL becomes "0" here because composeRow demands digits in both time-outs.
    const QVariant up = col(row, "UploadTimeOut"), rev = col(row, "RevTimeOut");
    v.uploadTimeOut = has(up) ? up.toString() : QStringLiteral("0");
    v.revTimeOut = has(rev) ? rev.toString() : QStringLiteral("0");
    const QVariant trial = col(row, "TrialError");
    v.trialError = has(trial) ? trial.toString() : QStringLiteral("00");
    {
        int n = 0;
        v.showName = number(col(row, "ShowName"), &n) && n != 0;
        v.no8700 = number(col(row, "8700"), &n) && n != 0;
    }
    // With commMode 1 the stored value is not read and v.multiController stays as the caller set
    // it.
    if (commMode != 1) flag("MultiController", v.multiController);
    {
        int m = 0;
        // A model or digit count outside the known ones is skipped, so a stored CardDigits of 9
        // leaves the position unchanged rather than setting -1.
        if (number(col(row, "ReaderType"), &m) && m >= 1 && m <= kModelCount) v.model = m;
        int d = 0;
        if (number(col(row, "CardDigits"), &d) && cardDigitsPosition(d) >= 0) v.cardDigitsPos = cardDigitsPosition(d);
    }
    v.events = decodeX(col(row, "X"));
    const QVariant ruz = col(row, "Ruzividu");
    v.ruzividu = has(ruz) ? ruz : QVariant();
}

// An invalid variant means the column is not being written, for example a time zone left blank; a
// column written as NULL comes back as a null string variant instead.
QVariant SheetSave::column(const QString& name) const {
    for (const DoorColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return c.value;
    return QVariant();
}

// Checks the sheet and builds the columns for storeDoor without touching the database. The checks
// run in a fixed order and the first failure ends the work, so the user sees one problem at a
// time. DoorNo is not among the columns; storeDoor adds it itself.
SheetSave composeRow(const SheetValues& v, const QString& doorNo, const QString& comInterface) {
    SheetSave s;
    // Names the control to focus and drops any columns, so a stopped result never carries a
    // partial row.
    auto stop = [&](SheetSave::Stop how, const char* focus, const QString& message = QString()) {
        s.stop = how;
        s.focus = QString::fromLatin1(focus);
        s.message = message;
        s.columns.clear();
        return s;
    };
    // The channel counts on a "422" line, and for a controller behind a
    // multi-controller hub on another link, whose channel is selected
    // before each command.
    const bool keepChannel = comInterface == QLatin1String("422") || v.multiController;
    if (keepChannel && v.channel.isEmpty()) return stop(SheetSave::Silent, "Combo1");
    if (v.address.isEmpty()) return stop(SheetSave::Silent, "Combo2");
    // A blank opening time is stored as 3 rather than refused.
    const QString openSec = v.doorOpenSec.trimmed().isEmpty() ? QStringLiteral("3") : v.doorOpenSec.trimmed();
    if (v.model < 1 || v.model > kModelCount) return stop(SheetSave::Message, "cboReaderType", GetWord(1501));
    const int digits = cardDigitsAt(v.cardDigitsPos);
    if (digits < 0) return stop(SheetSave::Message, "cboReaderID", GetWord(1503));

    // Digits only, in the ranges the boxes give.
    auto range = [](int lo, int hi) { return siteWord(kWordNumberRange).arg(lo).arg(hi); };
    // The length limit is what bounds the value to 99, so "007" is refused although it is only 7.
    if (!Module1::AllDigits(openSec) || openSec.size() > 2) return stop(SheetSave::Message, "txtSec", range(0, 99));
    const QString watchSec = v.watchSec.trimmed();
    if (!watchSec.isEmpty() && (!Module1::AllDigits(watchSec) || watchSec.size() > 2))
        return stop(SheetSave::Message, "txtwatchsec", range(0, 99));
    // Filled inside the conditions below, whose order matters: digits and length are tested before
    // toInt, so at most five digits are converted and cannot overflow. 100000 fails on length,
    // 40000 on the limit.
    int upload = 0, receive = 0;
    const QString upText = v.uploadTimeOut.trimmed(), revText = v.revTimeOut.trimmed();
    if (!Module1::AllDigits(upText) || upText.size() > 5 || (upload = upText.toInt()) > kMaxTimeout)
        return stop(SheetSave::Message, "txtTimeOut", range(0, kMaxTimeout));
    if (!Module1::AllDigits(revText) || revText.size() > 5 || (receive = revText.toInt()) > kMaxTimeout)
        return stop(SheetSave::Message, "txtRevTimeOut", range(0, kMaxTimeout));
    const QString trial = v.trialError.trimmed();
    if (Module1::AllDigits(trial) && trial.size() > 2) return stop(SheetSave::Message, "txtTrialError", range(0, 99));

    QString description = v.description.trimmed();
    if (description.isEmpty()) description = GetWord(356) + doorNo;
    // AnT and IsElevator are both derived from this one value, so they agree in the written row,
    // and loadRow reads an elevator back as one.
    const int ant = v.use == DoorUse::Elevator ? 2 : v.use == DoorUse::Access ? 1 : 0;
    const bool polled = v.model != 11 && v.receive;  // R910/R911 are never polled
    auto add = [&](const char* name, const QVariant& value) { s.columns.push_back({QString::fromLatin1(name), value}); };
    add("Channel", keepChannel ? v.channel : QStringLiteral("A01"));
    add("Address", v.address);
    add("Description", description);
    add("AnT", ant);
    add("IsElevator", ant == 2 ? 1 : 0);
    add("Watch", encodeWatch(v.watch));
    add("CompareID", v.compareId ? 1 : 0);
    add("CompareTG", v.compareTg ? 1 : 0);
    add("DoorOpenSec", openSec);
    add("Holiday", encodeHoliday(v.antiPassback, v.repeatMinutes));
    add("Password", encodePassword(v.model, v.cardOption, v.keypad));
    add("IPphone", v.ipPhone.trimmed().isNull() ? QStringLiteral("") : v.ipPhone.trimmed());  // "" is not Null
    add("X", encodeX(v.events));
    add("Y", watchSec.isEmpty() ? 0 : watchSec.toInt());
    add("MultiController", v.multiController ? 1 : 0);
    add("ConnectMode", v.online ? 1 : 0);
    add("Polling", polled ? 1 : 0);
    // A time zone left empty keeps the code stored before.
    const struct {
        const char* column;
        const QString* box;
    } zones[] = {{"TimeZone", &v.timeZone}, {"cardTZ", &v.cardTz}, {"alarmTZ", &v.alarmTz},
                 {"FreeAccessTZ", &v.freeAccessTz}};
    for (const auto& z : zones)
        if (!z.box->trimmed().isEmpty()) add(z.column, z.box->trimmed());
    add("UploadTimeOut", upload);
    add("RevTimeOut", receive);
    add("ShowName", v.showName ? 1 : 0);
    add("ReaderType", v.model);
    add("CardDigits", digits);
    add("8700", v.no8700 ? 1 : 0);
    add("ValidityDate", v.showName ? 1 : 0);
    // loadRow leaves an invalid variant for NULL; it is replaced by a null of string type so that
    // the statement binds a typed NULL.
    add("Ruzividu", v.ruzividu.isNull() ? QVariant(QMetaType::fromType<QString>()) : v.ruzividu);
    add("Safety", v.safety ? 1 : 0);
    // Text that is not all digits leaves the column out, so an update keeps the stored TrialError.
    if (Module1::AllDigits(trial)) add("TrialError", trial);
    return s;
}

// Suggests time-outs by model number, as text for the sheet's boxes. Models 7, 11 and 13 have no
// suggestion: the result is false and both strings stay as they are.
bool modelTimeouts(int model, QString* upload, QString* receive) {
    if (model >= 1 && model <= 6) {
        *upload = "3000";
        *receive = "500";
        return true;
    }
    if (model == 8 || model == 9 || model == 10 || model == 12) {
        *upload = "400";
        *receive = "200";
        return true;
    }
    return false;
}

// Compares zero-padded text, so "001" and "003" taken gives "002", while an entry written "2"
// would not block "002". Empty when all 999 numbers are used.
QString lowestFreeDoorNo(const QStringList& taken) {
    const QSet<QString> set(taken.begin(), taken.end());
    for (int n = 1; n <= 999; ++n) {
        const QString no = ZeroPad(n, 3);
        if (!set.contains(no)) return no;
    }
    return QString();
}

// An empty record has two causes: with *found false, a filled *error means the read failed, and no
// error means there is no such door.
QSqlRecord doorRow(const QSqlDatabase& db, const QString& doorNo, bool* found, QString* error) {
    QSqlQuery q(db);
    *found = false;
    if (!kva::db::exec(q, "SELECT * FROM Door WHERE DoorNo = ?", {doorNo}, error)) return {};
    if (!q.next()) return {};
    *found = true;
    return q.record();
}

namespace {

// The controller a door's row names, as far as the records it holds for
// the door are read by it: its address and the layout of its records.
struct DoorController {
    QString address;  // as the frames carry it
    int readerType = 0;
    int cardDigits = 0;
};

// Both sides of a comparison go through this, so the same address in another spelling counts as
// equal if wireAddress gives the same result. NULL or unreadable numbers become 0.
DoorController controllerOf(const QString& address, const QVariant& readerType, const QVariant& cardDigits) {
    return {wireAddress(address), readerType.toString().trimmed().toInt(), cardDigits.toString().trimmed().toInt()};
}

// What a change of the door's row does to the controller it names, with the
// values stored now and the columns about to be stored (one not among them
// stays): none, another layout, or another address.
std::optional<older::DoorChange> controllerChange(const QSqlDatabase& db, const QString& doorNo,
                                                  const QList<DoorColumn>& columns, DoorController* after,
                                                  QString* error) {
    QSqlRecord row;
    bool found = false;
    if (!kva::db::selectFirst(db, "SELECT Address, ReaderType, CardDigits FROM Door WHERE DoorNo = ?", {doorNo}, &row,
                              &found, error))
        return std::nullopt;
    // A door without a row reports no change and no error; the UPDATE in storeDoor then finds no
    // row and reports the door as gone.
    if (!found) return std::nullopt;
    QVariant address = row.value(0), type = row.value(1), digits = row.value(2);
    const DoorController before = controllerOf(address.toString(), type, digits);
    // Overlays the new values on the stored ones, so a column that is not being written counts as
    // unchanged.
    for (const DoorColumn& c : columns) {
        const auto is = [&](const char* name) { return c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        if (is("Address")) address = c.value;
        else if (is("ReaderType")) type = c.value;
        else if (is("CardDigits")) digits = c.value;
    }
    *after = controllerOf(address.toString(), type, digits);
    // Layout is tested first and wins when the address changes as well.
    if (after->readerType != before.readerType || after->cardDigits != before.cardDigits)
        return older::DoorChange::Layout;
    if (after->address != before.address) return older::DoorChange::Address;
    return std::nullopt;
}

} // namespace

// Writes one door in a single transaction, as a new row when adding and otherwise over the
// existing one. Only an update goes through cardrights::trackDoorChange; for an added door *change
// is not touched.
bool storeDoor(const QSqlDatabase& db, const QString& doorNo, bool adding, const QList<DoorColumn>& columns,
               QString* error, cardrights::Change* change) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    QStringList names;
    QVariantList values;
    for (const DoorColumn& c : columns) {
        names << kva::db::quoteIdent(c.name);
        values << c.value;
    }
    // The records the door held for its controller's next ones to decide,
    // where it names another controller now, are let go (kept and named).
    std::optional<older::DoorChange> changed;
    DoorController after;
    if (adding) {
        changed = older::DoorChange::Added;
    } else {
        // controllerChange returns nullopt both for no change and for a failed read, so its error
        // text is what tells them apart. A local string is used because the caller may pass no
        // error pointer.
        QString why;
        changed = controllerChange(db, doorNo, columns, &after, &why);
        if (!why.isEmpty()) {
            if (error) *error = why;
            return false;
        }
    }
    // Collected before the row is written, while the door still has its old values. For an added
    // door, after is still at its defaults and both layout numbers are 0.
    older::LetGo letGo;
    if (changed && !older::letGoOf(db, doorNo, *changed, after.readerType, after.cardDigits, &letGo, error))
        return false;
    QSqlQuery q(db);
    if (adding) {
        // Prepended to names and values alike, so each question mark keeps its matching value.
        names.prepend(kva::db::quoteIdent("DoorNo"));
        values.prepend(doorNo);
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) marks << "?";
        if (!kva::db::exec(q, "INSERT INTO Door (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", values,
                           error))
            return false;
        // The rights rows of the new controller: every group, no right yet.
        const QString zz = Module1::BinToChar("0000") + Module1::BinToChar("0000");
        QString times;
        for (int i = 1; i <= 8; ++i) times += QString(", Time%1").arg(i);
        // Leftover rows of an earlier door with this number go first, so each TimeGroup row yields
        // one fresh right. The ten zeros fill Legal, Limits and Time1 to Time8.
        if (!kva::db::exec(q, "DELETE FROM TGSetting WHERE DoorNo = ?", {doorNo}, error) ||
            !kva::db::exec(q,
                           "INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits" + times +
                               ") SELECT TGNo, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 FROM TimeGroup",
                           {doorNo, zz}, error))
            return false;
    } else {
        QStringList sets;
        for (const QString& n : names) sets << n + " = ?";
        // Must come last, since it binds to the question mark of the WHERE clause after all the
        // SET values.
        values << doorNo;
        const auto write = [&] {
            if (!kva::db::exec(q, "UPDATE Door SET " + sets.join(", ") + " WHERE DoorNo = ?", values, error))
                return false;
            // An UPDATE that matches no row is no SQL error, so the count is checked to notice a
            // door deleted in the meantime.
            if (q.numRowsAffected() < 1) {
                if (error) *error = siteWord(kWordDoorGone).arg(doorNo);
                return false;
            }
            return true;
        };
        if (!cardrights::trackDoorChange(db, doorNo, write, change, error)) return false;
    }
    if (!tx.commit(error)) return false;
    // Done after the commit, so a change that was not stored names nothing.
    if (changed) older::nameLetGo(doorNo, *changed, letGo);
    return true;
}

// Finds other doors that share a description, leaving out the door being edited. A failed read
// also gives an empty list, with no error reported.
QStringList doorsWithDescription(const QSqlDatabase& db, const QString& description, const QString& exceptDoorNo) {
    QSqlQuery q(db);
    QStringList out;
    if (!kva::db::exec(q, "SELECT DoorNo FROM Door WHERE Description = ? AND DoorNo <> ? ORDER BY DoorNo",
                       {description, exceptDoorNo}))
        return out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

// deleteDoorRows filters each of these by DoorNo, so a table added here must have that column.
QStringList doorTables() {
    // DoorCounter: the stored record pointer of each door, on sites that keep it in the database.
    // DelCode_Temp: card deletions still owed to the door, made by the first deletion left unanswered.
    // DelCode_Done: the cards its controller confirmed it refuses.
    return {"Door",   "TGSetting",   "DoorConnect", "Reader",       "DoorKey",
            "Person", "Upload_Temp", "DoorCounter", "DelCode_Temp", "DelCode_Done"};
}

bool deleteDoorRows(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    // What its controller handed out and the door held undecided goes first:
    // kept and named, never lost with the counter row.
    older::LetGo letGo;
    if (!older::letGoOf(db, doorNo, older::DoorChange::Deleted, 0, 0, &letGo, error)) return false;
    QSqlQuery q(db);
    for (const QString& table : doorTables()) {
        // Not every site has all the tables; a DELETE on a missing one would fail and stop the
        // whole deletion.
        if (!kva::db::tableExists(db, table)) continue;
        if (!kva::db::exec(q, "DELETE FROM " + kva::db::quoteIdent(table) + " WHERE DoorNo = ?", {doorNo}, error))
            return false;
    }
    if (!tx.commit(error)) return false;
    older::nameLetGo(doorNo, older::DoorChange::Deleted, letGo);
    return true;
}

// Clears what is kept about a door outside the database, so a later door with the same number does
// not inherit its counters. deleteDoorRows does not call this.
void forgetDoorState(const QString& doorNo) {
    for (const char* key : {"GetCounter", "GoBackCounter", "GoBackTimes"})
        kva::DeleteSetting("DI-Roriz", "Rev", QString::fromLatin1(key) + doorNo);
    kva::DeleteSetting("DI-Roriz", "DooRevNum", "DooRevNum" + doorNo);
    bool numeric = false;
    // Settings are keyed by the number as text, the live state by its value: "005" clears
    // "GetCounter005" and state 5. A number that is not numeric has no state to reset.
    const int n = doorNo.toInt(&numeric);
    if (numeric) doorStates().set(n, DoorState{});
}

} // namespace gm::site
