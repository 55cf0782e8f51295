/*
 * Turns the layout dialog's choices into a preview line, checks them against the length of the
 * line and writes them to the console settings. One table, kFields, ties each TxtField to its
 * caption word, its two settings members and the two keys they are stored under; loading, preview,
 * check and store all walk it. The path is fromSettings() into a TxtLayoutForm, BuildPreview() for
 * display, then checkTxtLayout() before storeTxtLayout(), which does no checking of its own.
 */
#include "gatemind/records/txtlayout.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/records/recordfiles.h"

namespace gm {
namespace {

using C = ConsoleValues;

// pos and check are pointers to members, so one loop can reach every field's column and tick
// through s.*(i.pos) and s.*(i.check).
struct FieldInfo {
    TxtField field;
    int word;
    qint16 C::*pos;
    bool C::*check;
    const char* posKey;
    const char* checkKey;
};

// The rows stand in the order of TxtField, because txtFieldWord() and its two neighbours index the
// table by the enum value: DataNum is 4 and has to be row 4, counted from 0. The order also
// decides which fault checkTxtLayout() reports first.
const FieldInfo kFields[kTxtFieldCount] = {
    {TxtField::Start, 1318, &C::StartPos, &C::CheckStart, "SatrtPos", "CheckStart"},
    {TxtField::CardNo, 1320, &C::CardNoPos, &C::CheckCardNo, "CardNoPos", "CheckCardNo"},
    {TxtField::Duty, 1323, &C::DutyPos, &C::CheckDuty, "DutyPos", "CheckDuty"},
    {TxtField::ReaderAdr, 1322, &C::ReaderAdrPos, &C::CheckReaderAdr, "ReaderAdrPos", "CheckReaderAdr"},
    {TxtField::DataNum, 1321, &C::DataNumPos, &C::CheckDataNum, "DataNumPos", "CheckDataNum"},
    {TxtField::Date, 1327, &C::DatePos, &C::CheckTxtDate, "DatePos", "CheckTxtDate"},
    {TxtField::Time, 1328, &C::TimePos, &C::CheckTxtTime, "TimePos", "CheckTxtTime"},
    {TxtField::End, 1319, &C::EndPos, &C::CheckEnd, "EndPos", "CheckEnd"},
    {TxtField::Name, 462, &C::NamePos, &C::CheckName, "NamePos", "CheckName"},
    {TxtField::EmpID, 463, &C::EmpIDPos, &C::CheckEmpID, "EmpIDPos", "CheckEmpID"},
    {TxtField::DoorName, 466, &C::DoorNamePos, &C::CheckDoorName, "DoorNamePos", "CheckDoorName"},
};

constexpr int kLine = 200;
constexpr int kPreview = 100;

// qMax is needed because left() with a negative count returns the whole string. A width of 6 gives
// "123456"; 11 still gives ten digits.
QString cardSample(int idLen) { return QStringLiteral("1234567890").left(qMax(0, idLen)); }

// The sample each field shows in the preview.
QString sample(const TxtLayoutForm& f, TxtField field, const QDate& today, const QTime& now) {
    switch (field) {
    case TxtField::Start: return QStringLiteral("<STX>");
    case TxtField::CardNo: return cardSample(f.idLen);
    case TxtField::Duty: return QStringLiteral("1");
    case TxtField::ReaderAdr: return QStringLiteral("00");
    case TxtField::DataNum: return QStringLiteral("0010");
    case TxtField::Date: {
        QDate d = today;
        return Module1::FormatDate(f.dateFormat, d);
    }
    case TxtField::Time: return Module1::FormatTime(f.timeFormat, now);
    case TxtField::End: return QStringLiteral("G<CR><LF>");
    case TxtField::Name: return QStringLiteral("John");
    case TxtField::EmpID: return QStringLiteral("A001");
    case TxtField::DoorName: return QStringLiteral("Door1");
    }
    return QString();
}

// Text over P from 1-based column d on, never past P's end.
void overwrite(QString& p, int d, const QString& t) {
    // Column d is index d - 1, so d = 6 with a four-character text fills indexes 5 to 8. Both
    // bounds are tested per character: a text that starts before column 1 loses its head, one that
    // runs past the end loses its tail, and the length of p stays the same.
    for (int i = 0; i < t.size() && d - 1 + i < p.size(); ++i)
        if (d - 1 + i >= 0) p[d - 1 + i] = t[i];
}

} // namespace

TxtLayoutForm TxtLayoutForm::fromSettings(const ConsoleSettings& s) {
    TxtLayoutForm f;
    for (const FieldInfo& i : kFields) {
        f.ticked[size_t(i.field)] = s.*(i.check);
        f.pos[size_t(i.field)] = s.*(i.pos);
    }
    f.dateFormat = s.DateFormat;
    f.timeFormat = s.TimeFormat;
    f.separator = words().matches(s.Separate, 1316) ? QString() : s.Separate;
    f.idLen = s.OutputIDlen;
    return f;
}

int txtFieldWord(TxtField f) { return kFields[size_t(f)].word; }
const char* txtFieldPosKey(TxtField f) { return kFields[size_t(f)].posKey; }
const char* txtFieldCheckKey(TxtField f) { return kFields[size_t(f)].checkKey; }

QString BuildPreview(const TxtLayoutForm& f, const QDate& today, const QTime& now) {
    QString p(kPreview, u' ');
    const int S = f.at(TxtField::Start);
    const int E = f.at(TxtField::End);
    const QString& s = f.separator;
    for (const FieldInfo& i : kFields) {
        if (!f.on(i.field)) continue;
        const int c = f.at(i.field);
        if (c == 0) continue;
        const QString t = sample(f, i.field, today, now);
        if (i.field == TxtField::Start) {
            // "<STX>" stands for one character, "G<CR><LF>" for three: what
            // lies behind a shown mark moves by the difference.
            const int d = S + (S > E ? 6 : 0);
            if (d < 1) continue;
            // One character of the line, two with a separator, gives way to the five of "<STX>".
            // With S = 1 and no separator the result is "<STX>" plus p.mid(1), 104 characters in
            // all.
            p = p.left(d - 1) + t + s + p.mid(s.isEmpty() ? d : d + 1);
        } else if (i.field == TxtField::End) {
            const int d = E + (E > S ? 4 : 0);
            if (d < 1) continue;
            p = p.left(d - 1) + t + s + p.mid(s.isEmpty() ? d + 2 : d + 3);
        } else {
            // With S = 1, E = 30 and the card at column 2, d is 2 + 4 = 6, the first column behind
            // "<STX>".
            const int d = c + (c > S ? 4 : 0) + (c > E ? 6 : 0);
            overwrite(p, d, t + s);
        }
    }
    return p;
}

// The text is trimmed first, and "PID" must match in case. " 26 " gives 26, while "0", "201" and
// "pid" give false and leave *width as it was.
bool parseCardWidth(const QString& text, int* width) {
    const QString t = text.trimmed();
    if (t == QLatin1String("PID")) {
        *width = 11;
        return true;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < 1 || v > kLine) return false;
    *width = v;
    return true;
}

QString checkTxtLayout(const TxtLayoutForm& f) {
    const QString& sep = f.separator;
    // The widest value each written field can take on the line (a date and a
    // time of two-digit parts; the data number as the collector counts).
    const QDate wideDay(2000, 12, 31);
    const QTime wideTime(23, 59, 59);
    for (const FieldInfo& i : kFields) {
        if (!f.on(i.field)) continue;
        const int c = f.at(i.field);
        int width = 1;
        switch (i.field) {
        case TxtField::Start: width = 1; break;
        case TxtField::End: width = 3; break;
        case TxtField::CardNo: width = qMax(f.idLen, 1) + sep.size(); break;
        case TxtField::Duty: width = 2 + sep.size(); break;
        case TxtField::ReaderAdr: width = 2 + sep.size(); break;
        case TxtField::DataNum: width = 4 + sep.size(); break;
        case TxtField::Date: {
            QDate d = wideDay;
            width = qMax(1, int(Module1::FormatDate(f.dateFormat, d).size() + sep.size()));
            break;
        }
        case TxtField::Time:
            width = qMax(1, int(Module1::FormatTime(f.timeFormat, wideTime).size() + sep.size()));
            break;
        default: width = 1; break; // never written on the line
        }
        // The field's last column is c + width - 1. Duty with a one-character separator is 3 wide,
        // so column 198 ends at 200 and passes, and 199 is reported.
        if (c < 1 || c > kLine || c + width - 1 > kLine)
            return QStringLiteral("%1: %2").arg(Module1::GetWord(i.word).trimmed()).arg(c);
    }
    return QString();
}

void storeTxtLayout(ConsoleSettings& s, const TxtLayoutForm& f) {
    int ticked = 0;
    // saveKey() is given only a key name, so every value has to be in s before the first key is
    // saved below.
    for (const FieldInfo& i : kFields) {
        s.*(i.pos) = qint16(f.at(i.field));
        s.*(i.check) = f.on(i.field);
        if (f.on(i.field)) ++ticked;
    }
    s.DateFormat = f.dateFormat;
    s.TimeFormat = f.timeFormat;
    s.Separate = f.separator;
    s.OutputIDlen = qint16(f.idLen);
    QString serial;
    // Three ticks give "010203"; ten and eleven already have two digits and get no padding.
    for (int n = 1; n <= ticked; ++n) serial += QString::number(n).rightJustified(2, u'0');
    s.DataSerial = serial;
    for (const FieldInfo& i : kFields) {
        s.saveKey(QString::fromLatin1(i.posKey));
        s.saveKey(QString::fromLatin1(i.checkKey));
    }
    for (const char* k : {"DateFormat", "TimeFormat", "Separate", "OutputIDlen", "DataSerial"})
        s.saveKey(QString::fromLatin1(k));
}

} // namespace gm
