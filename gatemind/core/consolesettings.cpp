/*
 * Keeps the console's settings as typed members and moves them to and from a text store addressed
 * by application, section and key. Constant tables tie each stored key to a pointer to a member,
 * and the member's type picks the conversion to or from text. load() takes the value a member
 * already holds as its default, so whatever sets defaults has to run before the read. change()
 * alters memory only and saveKey() writes one member, so an edit that must last needs both, or a
 * later save(). These methods end a successful run with changed(), which carries the key, or an
 * empty string when the whole set is concerned.
 */
#include "gatemind/core/consolesettings.h"

#include "gatemind/core/words.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"
#include "platform/walltime.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <variant>

namespace gm {
namespace {

using C = ConsoleValues;
using Devices = std::array<QString, kComPorts> C::*;
using Member = std::variant<qint16 C::*, qint32 C::*, bool C::*, QString C::*, QDateTime C::*, float C::*, Devices>;

// One row of the tables: where a value is stored and which member holds it. The key is the
// spelling used in the store, which can differ from the member's name ("SatrtPos" fills StartPos).
// Correcting a spelling here would leave values already saved under the old one unread.
struct Entry {
    const char* app;
    const char* section;
    const char* key;
    Member member;
    int index = 0;  // the element of a member that holds one value per port
};

// The value an entry names in s.
template <class S, class M>
decltype(auto) valueOf(S& s, M member, int index) {
    // Both branches yield a reference into s, const when s is const, so the same helper serves
    // assignText(), which writes through it, and writeEntry(), which only reads. The index matters
    // only for the per-port arrays and must be below kComPorts.
    if constexpr (std::is_same_v<M, Devices>) return ((s.*member)[index]);
    else return (s.*member);
}

// The store's keys in the order the console reads them at start-up. The
// defaults live in the members' initialisers (and in load() for the few that
// depend on the site).
const Entry kFirst[] = {
    {kAppConsole, "Startup", "PhotoSlider", &C::PhotoSlider},
    {kAppConsole, "Startup", "pTitle", &C::PTitle},
    {kAppConsole, "Startup", "Pdate", &C::PDate},
    {kAppConsole, "Startup", "Page", &C::PPage},
    {kAppConsole, "Startup", "tTitle", &C::TTitle},
    {kAppConsole, "Startup", "PName", &C::PName},
    {kAppConsole, "Startup", "Pid", &C::PID},
    {kAppConsole, "Startup", "PAccess", &C::PAccess},
    {kAppConsole, "Startup", "Peid", &C::PEid},
    {kAppConsole, "Startup", "PCtr", &C::PCtr},
    {kAppConsole, "Startup", "sPDate", &C::SPDate},
    {kAppConsole, "Startup", "SaveFile", &C::SaveFile},
    {kAppConsole, "Startup", "UseDateFile", &C::UseDateFile},
    {kAppConsole, "Startup", "SaveFileTA", &C::SaveFileTA},
    {kAppConsole, "Startup", "UseMode", &C::CommMode},
    {kAppConsole, "Startup", "iPort", &C::ComPort},
    {kAppConsole, "Startup", "Online", &C::Online},
    {kAppConsole, "Startup", "AutoRev", &C::AutoRev},
    {kAppConsole, "Startup", "AutoUpload", &C::AutoUpload},
    {kAppShared, "Startup", "InoutSetting", &C::InoutSetting},
    {kAppConsole, "Startup", "DutyR520", &C::DutyR520Fmt},
    {kAppConsole, "Startup", "AutoAdjustTime", &C::AutoAdjustTime},
    {kAppConsole, "Startup", "AlowRevCard", &C::AlowRevCard},
    {kAppConsole, "Startup", "ReaderType", &C::ReaderType},
    {kAppConsole, "Startup", "Get_CPU_Type", &C::CpuType},
    {kAppConsole, "Startup", "UploadStartEnable", &C::UploadStartEnable},
    {kAppConsole, "Startup", "EnableRecall", &C::EnableRecall},
    {kAppConsole, "Startup", "AutoSwitchCard", &C::AutoSwitchCard},
    {kAppConsole, "TxtFormat", "DataSerial", &C::DataSerial},
    {kAppConsole, "TxtFormat", "Separate", &C::Separate},
    {kAppConsole, "TxtFormat", "DBUseFormat", &C::DBUseFormat},
    {kAppConsole, "TxtFormat", "UseFormat", &C::UseFormat},
    {kAppConsole, "TxtFormat", "SatrtPos", &C::StartPos},
    {kAppConsole, "TxtFormat", "EndPos", &C::EndPos},
    {kAppConsole, "TxtFormat", "CardNoPos", &C::CardNoPos},
    {kAppConsole, "TxtFormat", "DutyPos", &C::DutyPos},
    {kAppConsole, "TxtFormat", "ReaderAdrPos", &C::ReaderAdrPos},
    {kAppConsole, "TxtFormat", "DataNumPos", &C::DataNumPos},
    {kAppConsole, "TxtFormat", "DatePos", &C::DatePos},
    {kAppConsole, "TxtFormat", "TimePos", &C::TimePos},
    {kAppConsole, "TxtFormat", "DateFormat", &C::DateFormat},
    {kAppConsole, "TxtFormat", "TimeFormat", &C::TimeFormat},
    {kAppConsole, "TxtFormat", "CheckStart", &C::CheckStart},
    {kAppConsole, "TxtFormat", "CheckEnd", &C::CheckEnd},
    {kAppConsole, "TxtFormat", "CheckCardNo", &C::CheckCardNo},
    {kAppConsole, "TxtFormat", "CheckDuty", &C::CheckDuty},
    {kAppConsole, "TxtFormat", "CheckReaderAdr", &C::CheckReaderAdr},
    {kAppConsole, "TxtFormat", "CheckTxtTime", &C::CheckTxtTime},
    {kAppConsole, "TxtFormat", "CheckTxtDate", &C::CheckTxtDate},
    {kAppConsole, "TxtFormat", "CheckDataNum", &C::CheckDataNum},
    {kAppConsole, "TxtFormat", "CheckName", &C::CheckName},
    {kAppConsole, "TxtFormat", "CheckEmpID", &C::CheckEmpID},
    {kAppConsole, "TxtFormat", "CheckDoorName", &C::CheckDoorName},
    {kAppConsole, "Startup", "ComInteface", &C::ComInterface},
};

// Stands between the two tables because load() works out PicturePath straight after reading it.
const Entry kLoadPic = {kAppConsole, "Startup", "LoadPic", &C::LoadPic};

// The keys read after the picture. A plain new setting needs only a row in one of the tables, and
// load(), save(), change() and keys() then pick it up.
const Entry kSecond[] = {
    {kAppConsole, "Startup", "adTimeStyle", &C::AdTimeStyle},
    {kAppConsole, "Startup", "adstarttime", &C::AdStartTime},
    {kAppConsole, "Startup", "adEveryday", &C::AdEveryday},
    {kAppConsole, "Startup", "admonthdate", &C::AdMonthDate},
    {kAppConsole, "Startup", "admonthweek", &C::AdMonthWeek},
    {kAppConsole, "Startup", "admonthweekday", &C::AdMonthWeekday},
    {kAppConsole, "Startup", "adwweek", &C::AdWWeek},
    {kAppConsole, "Startup", "admonthchoise", &C::AdMonthChoise},
    {kAppConsole, "Startup", "CompleteDate", &C::CompleteDate},
    {kAppConsole, "Startup", "adRevTimeStyle", &C::AdRevTimeStyle},
    {kAppConsole, "Startup", "adRevstarttime", &C::AdRevStartTime},
    {kAppConsole, "Startup", "adRevEveryday", &C::AdRevEveryday},
    {kAppConsole, "Startup", "adRevmonthdate", &C::AdRevMonthDate},
    {kAppConsole, "Startup", "adRevmonthweek", &C::AdRevMonthWeek},
    {kAppConsole, "Startup", "adRevmonthweekday", &C::AdRevMonthWeekday},
    {kAppConsole, "Startup", "adRevwweek", &C::AdRevWWeek},
    {kAppConsole, "Startup", "adRevmonthchoise", &C::AdRevMonthChoise},
    {kAppConsole, "Startup", "RevCompleteDate", &C::RevCompleteDate},
    {kAppConsole, "Startup", "CheckTime", &C::CheckTime},
    {kAppConsole, "TxtFormat", "UseFormatTA", &C::UseFormatTA},
    {kAppConsole, "Startup", "UseDateFileTA", &C::UseDateFileTA},
    {kAppConsole, "Startup", "FrameLeft", &C::FrameLeft},
    {kAppConsole, "Startup", "FrameTop", &C::FrameTop},
    {kAppConsole, "TxtFormat", "NamePos", &C::NamePos},
    {kAppConsole, "TxtFormat", "EmpIDPos", &C::EmpIDPos},
    {kAppConsole, "TxtFormat", "DoorNamePos", &C::DoorNamePos},
    {kAppConsole, "TxtFormat", "OutputIDlen", &C::OutputIDlen},
    {kAppConsole, "Startup", "ControllerPort", &C::ControllerPort},
};

// The one entry stored under kAppSerial, so it does not share the application name of the rows
// around it.
const Entry kMsc = {kAppSerial, "Startup", "MSC", &C::MSC};

// The device behind each serial port, read after the rest.
const Entry kDevices[kComPorts] = {
    {kAppConsole, "Startup", "ComDevice1", &C::ComDevice, 0},
    {kAppConsole, "Startup", "ComDevice2", &C::ComDevice, 1},
    {kAppConsole, "Startup", "ComDevice3", &C::ComDevice, 2},
    {kAppConsole, "Startup", "ComDevice4", &C::ComDevice, 3},
    {kAppConsole, "Startup", "ComDevice5", &C::ComDevice, 4},
    {kAppConsole, "Startup", "ComDevice6", &C::ComDevice, 5},
    {kAppConsole, "Startup", "ComDevice7", &C::ComDevice, 6},
    {kAppConsole, "Startup", "ComDevice8", &C::ComDevice, 7},
    {kAppConsole, "Startup", "ComDevice9", &C::ComDevice, 8},
    {kAppConsole, "Startup", "ComDevice10", &C::ComDevice, 9},
    {kAppConsole, "Startup", "ComDevice11", &C::ComDevice, 10},
    {kAppConsole, "Startup", "ComDevice12", &C::ComDevice, 11},
    {kAppConsole, "Startup", "ComDevice13", &C::ComDevice, 12},
    {kAppConsole, "Startup", "ComDevice14", &C::ComDevice, 13},
    {kAppConsole, "Startup", "ComDevice15", &C::ComDevice, 14},
    {kAppConsole, "Startup", "ComDevice16", &C::ComDevice, 15},
};

// The adapter each serial port's line was last opened on, read after them.
const Entry kAdapters[kComPorts] = {
    {kAppConsole, "Startup", "ComAdapter1", &C::ComAdapter, 0},
    {kAppConsole, "Startup", "ComAdapter2", &C::ComAdapter, 1},
    {kAppConsole, "Startup", "ComAdapter3", &C::ComAdapter, 2},
    {kAppConsole, "Startup", "ComAdapter4", &C::ComAdapter, 3},
    {kAppConsole, "Startup", "ComAdapter5", &C::ComAdapter, 4},
    {kAppConsole, "Startup", "ComAdapter6", &C::ComAdapter, 5},
    {kAppConsole, "Startup", "ComAdapter7", &C::ComAdapter, 6},
    {kAppConsole, "Startup", "ComAdapter8", &C::ComAdapter, 7},
    {kAppConsole, "Startup", "ComAdapter9", &C::ComAdapter, 8},
    {kAppConsole, "Startup", "ComAdapter10", &C::ComAdapter, 9},
    {kAppConsole, "Startup", "ComAdapter11", &C::ComAdapter, 10},
    {kAppConsole, "Startup", "ComAdapter12", &C::ComAdapter, 11},
    {kAppConsole, "Startup", "ComAdapter13", &C::ComAdapter, 12},
    {kAppConsole, "Startup", "ComAdapter14", &C::ComAdapter, 13},
    {kAppConsole, "Startup", "ComAdapter15", &C::ComAdapter, 14},
    {kAppConsole, "Startup", "ComAdapter16", &C::ComAdapter, 15},
};

// Visits the entries in the order load() reads them. load() spells the same sequence out itself
// because it has work to do between the tables, so a new table has to be added in both places.
template <class F>
void forEachEntry(F&& f) {
    for (const Entry& e : kFirst) f(e);
    f(kLoadPic);
    for (const Entry& e : kSecond) f(e);
    f(kMsc);
    for (const Entry& e : kDevices) f(e);
    for (const Entry& e : kAdapters) f(e);
}

// Looks a key up by name alone, ignoring letter case, application and section. Keys must therefore
// differ across all the tables by more than case, or a later one could not be reached through
// change() or saveKey(). Returns null for an unknown key.
const Entry* findEntry(const QString& key) {
    const Entry* found = nullptr;
    forEachEntry([&](const Entry& e) {
        // The walk cannot stop early, so the test on found makes the first match win. Keeping the
        // address is sound because the entries are constants that live as long as the program.
        if (!found && key.compare(QLatin1String(e.key), Qt::CaseInsensitive) == 0) found = &e;
    });
    return found;
}

using S = ConsoleSettings;

// Sets a member from its stored text; false when the text is not of its type
// (the member keeps its value).
bool assignText(C& s, const Entry& e, const QString& text) {
    // The visitor is instantiated once per alternative of Member, and T is the type of the single
    // value, a QString for the per-port arrays too.
    return std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(valueOf(s, member, e.index))>;
            // The text is converted into a temporary, so a failed conversion cannot leave the
            // member half changed.
            T v{};
            // A new alternative in Member needs its own branch below. Without one ok would stay
            // true and the member would be overwritten with the blank v.
            bool ok = true;
            if constexpr (std::is_same_v<T, QString>) v = text;
            else if constexpr (std::is_same_v<T, qint16>) ok = S::toInt16(text, &v);
            else if constexpr (std::is_same_v<T, qint32>) ok = S::toInt32(text, &v);
            else if constexpr (std::is_same_v<T, bool>) ok = S::toBool(text, &v);
            else if constexpr (std::is_same_v<T, QDateTime>) ok = S::toDate(text, &v);
            else if constexpr (std::is_same_v<T, float>) ok = S::toSingle(text, &v);
            if (ok) valueOf(s, member, e.index) = v;
            return ok;
        },
        e.member);
}

// Reads one key into its member; the member's current value is the default.
void readEntry(C& s, const Entry& e) {
    const QString text = kva::GetSetting(e.app, e.section, e.key, QString());
    // A key that is absent keeps the default (GetSetting cannot tell an
    // absent key from an empty one, so probe with a marker).
    const QString marker = QStringLiteral("\x01missing");
    // The second read happens only when the first came back empty. If the marker comes back the
    // key is absent and the default stands; otherwise the key is stored empty, which empties a
    // text member, while numbers, Booleans and dates keep their default because their converters
    // refuse blank text.
    if (text.isEmpty() && kva::GetSetting(e.app, e.section, e.key, marker) == marker) return;
    // The result is dropped on purpose of the rule above: text of the wrong type counts like an
    // absent key, and the member keeps its default.
    assignText(s, e, text);
}

// The counterpart of readEntry(): turns the member into text that the matching converter in
// assignText() reads back.
void writeEntry(const C& s, const Entry& e) {
    std::visit(
        [&](auto member) {
            // The reference is const here, so both the reference and the const have to be stripped
            // before the type comparisons below can match.
            const auto& value = valueOf(s, member, e.index);
            using T = std::remove_cv_t<std::remove_reference_t<decltype(value)>>;
            QString text;
            if constexpr (std::is_same_v<T, QString>) text = value;
            else if constexpr (std::is_same_v<T, bool>) text = S::fromBool(value);
            else if constexpr (std::is_same_v<T, QDateTime>) text = S::fromDate(value);
            else if constexpr (std::is_same_v<T, float>) text = S::fromSingle(value);
            else text = QString::number(value);
            // By this point the last branch has taken the two integer widths, the only types left
            // in Member.
            kva::SaveSetting(e.app, e.section, e.key, text);
        },
        e.member);
}

// Whole numbers as the runtime converted them: a fraction rounds to the even
// neighbour at .5; anything else is not a number of that width.
bool toWhole(const QString& text, qint64 lo, qint64 hi, qint64* out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    // Plain integers are parsed as such first; only text that fails, such as "2.5" or "1e3", goes
    // through a double.
    qint64 v = t.toLongLong(&ok);
    if (!ok) {
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return false;
        // 2.5 becomes 2 and 3.5 becomes 4. Rounding comes before the range test, so for 16 bits
        // "32767.4" is accepted as 32767 while "32767.5" becomes 32768 and is refused.
        const double r = std::nearbyint(d); // default rounding mode: half to even
        // Tested while still a double, because converting a double that does not fit into qint64
        // is undefined behaviour.
        if (r < double(lo) || r > double(hi)) return false;
        v = qint64(r);
    }
    // Needed for the integer path, which has had no range test yet: "40000" parses well but does
    // not fit 16 bits.
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

} // namespace

// A default-constructed QDateTime is invalid, so these four start at midnight on the zero day, and
// that is what an absent key leaves in them.
ConsoleSettings::ConsoleSettings() {
    AdStartTime = CompleteDate = AdRevStartTime = RevCompleteDate = zeroDate();
}

// Day 0 of the serial dates toDate() accepts; serial 2 is 1 January 1900.
QDateTime ConsoleSettings::zeroDate() { return kva::wallTime(QDate(1899, 12, 30), QTime(0, 0, 0)); }

// Like the other converters, leaves *out untouched when it returns false.
bool ConsoleSettings::toInt16(const QString& text, qint16* out) {
    qint64 v;
    if (!toWhole(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), &v)) return false;
    *out = qint16(v);
    return true;
}

bool ConsoleSettings::toInt32(const QString& text, qint32* out) {
    qint64 v;
    if (!toWhole(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &v)) return false;
    *out = qint32(v);
    return true;
}

// Takes the two words in any letter case, then any number, where non-zero means true: "-1" is
// true, "0.0" is false and "yes" is refused.
bool ConsoleSettings::toBool(const QString& text, bool* out) {
    const QString t = text.trimmed();
    if (t.compare("True", Qt::CaseInsensitive) == 0) {
        *out = true;
        return true;
    }
    if (t.compare("False", Qt::CaseInsensitive) == 0) {
        *out = false;
        return true;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return false;
    *out = d != 0;
    return true;
}

// Tries a day count first, then a date with or without a time, then a time alone. The order
// decides bare numbers: "2024" is day 2024 from the zero day, not a year.
bool ConsoleSettings::toDate(const QString& text, QDateTime* out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // A plain number is a day count from the zero day, as the runtime kept dates.
    bool ok = false;
    const double serial = t.toDouble(&ok);
    if (ok) {
        // The bound of three million days, about 8,200 years either way, also keeps the conversion
        // to whole days well within range.
        if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return false;
        const double days = std::floor(serial);
        // The fraction is the part of the day, rounded to the nearest millisecond to absorb binary
        // error: 1.5 gives one day plus 43,200,000 ms.
        const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
        *out = zeroDate().addDays(qint64(days)).addMSecs(ms);
        return true;
    }
    static const char* const withDay[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                                          "yyyy/MM/dd HH:mm:ss", "yyyy/M/d H:mm:ss", "yyyy/MM/dd HH:mm",
                                          "yyyy-MM-dd", "yyyy/MM/dd", "yyyy/M/d"};
    // The first format that gives a valid value wins; the form fromDate() writes is at the head of
    // the list.
    for (const char* f : withDay) {
        const QDateTime d = kva::parseWall(t, QString::fromLatin1(f));
        if (d.isValid()) {
            *out = d;
            return true;
        }
    }
    // A time alone lies on the zero day.
    static const char* const timeOnly[] = {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"};
    // Reads back the short form fromDate() writes for values on the zero day.
    for (const char* f : timeOnly) {
        const QTime tm = QTime::fromString(t, QString::fromLatin1(f));
        if (tm.isValid()) {
            *out = kva::wallTime(zeroDate().date(), tm);
            return true;
        }
    }
    return false;
}

// Parsed as a double so that a number too large for a float is refused before the narrowing, not
// after it.
bool ConsoleSettings::toSingle(const QString& text, float* out) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
    *out = float(d);
    return true;
}

QString ConsoleSettings::fromDate(const QDateTime& d) {
    // The date and time the value shows, a time of an hour a clock change
    // skips among them.
    const QDateTime w = kva::wallOf(d);
    // An invalid date is stored as midnight and so comes back from toDate() as the valid zero
    // date.
    if (!w.isValid()) return QStringLiteral("00:00:00");
    // Noon on the zero day is stored as "12:00:00", and toDate() puts it on the zero day again.
    // Neither form keeps milliseconds.
    if (w.date() == zeroDate().date()) return w.time().toString("HH:mm:ss");
    return w.toString("yyyy-MM-dd HH:mm:ss");
}

// Nine significant digits are enough for any float to read back as the same value.
QString ConsoleSettings::fromSingle(float f) { return QString::number(double(f), 'g', 9); }

// Calling it again on the same object does not restore the initial defaults: apart from TTitle, a
// key absent from the store leaves the member at its present value.
void ConsoleSettings::load() {
    // Defaults that depend on the word table are set just before the read.
    TTitle = Module1::GetWord(402);
    for (const Entry& e : kFirst) readEntry(*this, e);
    // Done after the read so that the site's path fills in both for an absent key and for one
    // stored empty.
    if (SaveFile.isEmpty()) SaveFile = kva::sitePath("savefile.txt");
    if (SaveFileTA.isEmpty()) SaveFileTA = kva::sitePath("savefileTA.txt");

    // The background: a background.jpg dropped into the site folder wins over
    // the picture chosen from the menu.
    readEntry(*this, kLoadPic);
    const QString bg = kva::findSiteFile("background.jpg");
    // PicturePath has no entry of its own, so save() still writes the picture held in LoadPic and
    // the override is worked out afresh at each load.
    PicturePath = QFileInfo::exists(bg) ? bg : LoadPic;

    for (const Entry& e : kSecond) readEntry(*this, e);
    readEntry(*this, kMsc);
    for (const Entry& e : kDevices) readEntry(*this, e);
    for (const Entry& e : kAdapters) readEntry(*this, e);
    // One signal after everything is read, so listeners do not see a partly loaded set through it.
    Q_EMIT changed(QString());
}

// Writes defaults too. After a save the word taken for TTitle and the site's file paths are stored
// values, and load() no longer falls back to them.
void ConsoleSettings::save() const {
    forEachEntry([this](const Entry& e) { writeEntry(*this, e); });
    Q_EMIT changed(QString());
}

// Writes the member's present value. An unknown key returns false with nothing written and no
// signal.
bool ConsoleSettings::saveKey(const QString& key) const {
    const Entry* entry = findEntry(key);
    if (!entry) return false;
    writeEntry(*this, *entry);
    // Passes on the table's spelling of the key, not the caller's, so listeners can compare it
    // exactly.
    Q_EMIT changed(QString::fromLatin1(entry->key));
    return true;
}

// False for an unknown key or for text the member's type refuses; the member then keeps its value
// and no signal goes out. On success the signal is sent even if the new value equals the old.
bool ConsoleSettings::change(const QString& key, const QString& text) {
    const Entry* entry = findEntry(key);
    if (!entry || !assignText(*this, *entry, text)) return false;
    Q_EMIT changed(QString::fromLatin1(entry->key));
    return true;
}

// The keys in table order, spelled as they are stored.
QStringList ConsoleSettings::keys() {
    QStringList out;
    forEachEntry([&](const Entry& e) { out << QString::fromLatin1(e.key); });
    return out;
}

// Built on the first call with its initial values only; the store is not read until load() is
// called on it.
ConsoleSettings& consoleSettings() {
    static ConsoleSettings s;
    return s;
}

} // namespace gm
