/*
 * Sends a door's stored settings to its controller as short function codes and logs the outcome.
 * Setup is the way in: it reads the door row into DoorParams, picks a Series from the reader type
 * and the requested code, refuses values that are not numbers, readies channel and port, then runs
 * the series. The series functions only decide which codes go out and in what order; CodeSender
 * passes them to Setting, which builds the frame, repeats it until acknowledged and adds the log
 * row. Setting takes the reader type from the JobContext, so Setup must fill that in first.
 */
#include "gatemind/commands/parameterupload.h"

#include "gatemind/collection/recordsondisk.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QSqlRecord>
#include <cmath>
#include <exception>
#include <optional>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

// References to functions: the short names call Module1's converters directly, without a wrapper.
QString (&text)(const QVariant&) = Module1::StoredText;

bool (&flag)(const QVariant&) = Module1::StoredFlag;

// The number a text starts with (digits after an optional sign), 0 for none.
int leadingNumber(const QString& t) {
    // "12 s" gives 12. A sign alone, or a number too large for int, fails in toInt and gives 0 as
    // well.
    const QString s = t.trimmed();
    int i = (s.startsWith('-') || s.startsWith('+')) ? 1 : 0;
    while (i < s.size() && s.at(i).isDigit()) ++i;
    return s.left(i).toInt();
}

std::optional<double> number(const QVariant& v) {
    bool ok = false;
    const double d = text(v).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// The door row as the parameter upload reads it.
struct DoorParams {
    // Some columns are held twice: the trimmed text goes into the codes, the QVariant is what
    // number() checks and calculates with.
    QString address, description;
    int readerType = 0;
    bool connectMode = false, compareTG = false, compareID = false, elevator = false;
    QString watch, y, doorOpenSec, holiday, ruzividu, trialError;
    QVariant yValue, doorOpenSecValue, xValue, passwordValue;
    int safety = 0, showName = 0;
    bool recycle8700 = false;

    // Character k (from 1) of Watch as a number; missing or no digit: 0.
    int watchDigit(int k) const {
        // With Watch "1011", k = 2 gives 0 and k = 4 gives 1. k must be at least 1, since only the
        // upper end is checked.
        return k <= watch.size() && watch.at(k - 1).isDigit() ? watch.at(k - 1).digitValue() : 0;
    }
    // Character k (from 1) of Ruzividu, "" when the text is shorter.
    QString ruz(int k) const { return k <= ruzividu.size() ? ruzividu.mid(k - 1, 1) : QString(); }
    // Holiday carries two settings: its first digit the anti-passback switch, its last digit the n
    // of code "830n". A one-character text serves as both, so "1" gives 1 and 1.
    int holidayFirst() const { return holiday.left(1).toInt(); }
    int holidayLast() const { return holiday.right(1).toInt(); }
    // Rounds to the nearest whole number, so 1.6 counts as 2.
    int password() const { return int(std::lround(number(passwordValue).value_or(0))); }
    double x() const { return number(xValue).value_or(0); }
    // Compared as a number: 99 stands for toggling and is no release time in seconds.
    bool releaseToggle() const { return number(doorOpenSecValue).value_or(0) == 99; }
    // S: the release time as two characters.
    QString release() const { return Module1::ZeroPad(doorOpenSec, 2); }
    // M: the monitoring time doubled (set-mode models).
    QString monitorDoubled() const {
        // The fraction is dropped before doubling: 7.5 becomes 7, then "14"; 4 becomes "08".
        return Module1::ZeroPad(QString::number(2 * qint64(std::floor(number(yValue).value_or(0)))), 2);
    }
    // T: the monitoring time as two characters.
    QString monitor() const { return Module1::ZeroPad(y, 2); }
    // The monitoring-time code of the FE series. Type 4 takes a one-digit
    // time only; for a longer one "23" goes alone (widened to "0023"), as
    // these controllers have always been sent it.
    QString monitorCode() const { return readerType == 4 && y.size() != 1 ? QStringLiteral("23") : "23" + monitor(); }
};

// Reads every column up front, so the series functions work from DoorParams alone. Text columns
// that act as numbers stay unjudged here; notANumber does that once the series is known.
DoorParams readDoor(const QSqlRecord& r) {
    DoorParams d;
    d.address = wireAddress(text(r.value("Address")));
    d.description = text(r.value("Description"));
    // A text that is no whole number gives 0, for which seriesOf chooses Nothing.
    d.readerType = text(r.value("ReaderType")).trimmed().toInt();
    d.connectMode = flag(r.value("ConnectMode"));
    d.compareTG = flag(r.value("CompareTG"));
    d.compareID = flag(r.value("CompareID"));
    d.elevator = flag(r.value("IsElevator"));
    d.watch = text(r.value("Watch")).trimmed();
    d.yValue = r.value("Y");
    d.y = text(d.yValue).trimmed();
    d.doorOpenSecValue = r.value("DoorOpenSec");
    d.doorOpenSec = text(d.doorOpenSecValue).trimmed();
    d.passwordValue = r.value("Password");
    d.holiday = text(r.value("Holiday")).trimmed();
    d.xValue = r.value("X");
    d.safety = leadingNumber(text(r.value("Safety")));
    d.showName = leadingNumber(text(r.value("ShowName")));
    // Not trimmed, unlike Watch and Holiday: ruz(k) counts from the stored start, so a leading
    // blank takes up a position.
    d.ruzividu = text(r.value("Ruzividu"));
    const QVariant recycle = r.value("8700");
    // A null column counts as 0, and only the value 1 turns recycling on.
    d.recycle8700 = number(recycle.isNull() ? QVariant("0") : recycle).value_or(0) == 1;
    const QVariant trial = r.value("TrialError");
    d.trialError = trial.isNull() ? QStringLiteral("00") : Module1::ZeroPad(trial, 2);
    return d;
}

// What a request leads to: no code at all, the set-mode sequence, the one requested action, or all
// settings of the door.
enum class Series { Nothing, SetMode, OneCode, Full };

// Keep this list in step with the branches of oneCode. A code listed only here would send nothing;
// one with a branch only there would start the full series instead.
bool isOneCode(const QString& code) {
    for (const char* c : {"0750", "0850", "0000", "0072", "0016", "0018"})
        if (code == QLatin1String(c)) return true;
    return false;
}

// Types 3 and 11 are settled before the code is looked at, so even a request for "0750" runs their
// whole set-mode sequence. For the other supported types any code outside isOneCode means the full
// series.
Series seriesOf(int readerType, const QString& code) {
    if (readerType == 3 || readerType == 11) return Series::SetMode;
    if (readerType < 1 || readerType > 13 || readerType == 7) return Series::Nothing;
    return isOneCode(code) ? Series::OneCode : Series::Full;
}

// The first value the series would have to read as a number and cannot:
// column name and stored text. The codes depend on them, so a controller is
// refused before anything goes to it rather than left half set.
std::optional<std::pair<QString, QString>> notANumber(const DoorParams& d, Series s, int cpuType) {
    // The conditions below mirror those in setModeSeries and fullSeries: a column is checked only
    // where its value will be used. When a series starts or stops using a column, change both
    // places.
    auto bad = [](const QVariant& v) { return !number(v).has_value(); };
    auto digit = [](const QString& c) { return c.size() == 1 && c.at(0).isDigit(); };
    const int rt = d.readerType;
    if (s == Series::SetMode) {
        // Y is used only when the first Watch digit is 1, because only then is a "23nn" code sent.
        if (d.watchDigit(1) == 1 && bad(d.yValue)) return std::make_pair(QStringLiteral("Y"), d.y);
        if (rt == 11 && bad(d.doorOpenSecValue)) return std::make_pair(QStringLiteral("DoorOpenSec"), d.doorOpenSec);
    } else if (s == Series::Full) {
        if (bad(d.doorOpenSecValue)) return std::make_pair(QStringLiteral("DoorOpenSec"), d.doorOpenSec);
        if (rt != 10 && bad(d.passwordValue)) return std::make_pair(QStringLiteral("Password"), text(d.passwordValue));
        // Goes with the same cpuType test before monitorCode in fullSeries.
        if (cpuType != 0 && bad(d.yValue)) return std::make_pair(QStringLiteral("Y"), d.y);
        // An empty Holiday fails too, as its first character is then an empty text. Type 10 is
        // spared the last digit because it gets no "830n" code.
        if (!digit(d.holiday.left(1)) || (rt != 10 && !digit(d.holiday.right(1))))
            return std::make_pair(QStringLiteral("Holiday"), d.holiday);
        // Type 6 is sent no code taken from X.
        if (rt != 6 && bad(d.xValue)) return std::make_pair(QStringLiteral("X"), text(d.xValue));
    }
    return std::nullopt;
}

// Sends the codes of one series in order; once a stop or a failed frame ends
// the job, every later call does nothing.
class CodeSender {
public:
    // Keeps references to the context, environment and door, so these must outlive the sender.
    // noAnswer applies to each code of the series except those sent through codeExpectingNoAnswer.
    CodeSender(JobContext& ctx, const SetupEnv& env, const DoorParams& d, int socketIndex, bool noAnswer)
        : ctx_(ctx), env_(env), d_(d), socket_(socketIndex), noAnswer_(noAnswer) {}

    // Lets a caller skip work that bypasses the sender, such as ClearBuffer in oneCode.
    bool going() const { return going_; }

    // With row false the code is sent all the same, but its result gets no log row. The timeout is
    // a proposal, which Setting may replace by reader type or number of controllers.
    void code(const QString& code, const QString& caption, bool row = true, qint64 timeoutMs = 1200) {
        send(code, caption, row, timeoutMs, noAnswer_);
    }
    // Passes noAnswer as true to the verdict for this one code, whatever the series was created
    // with.
    void codeExpectingNoAnswer(const QString& code, const QString& caption, qint64 timeoutMs) {
        send(code, caption, true, timeoutMs, true);
    }
    // The real-time / batch mode frame the job sends itself: once, no row,
    // the reply not looked at.
    void modeFrame(const QByteArray& frame) {
        // A stop seen here is remembered in going_, so the rest of the series stays silent.
        if (!going_ || ctx_.stopped()) {
            going_ = false;
            return;
        }
        Connect(ctx_).SendCommand(frame, d_.address, 1200, socket_);
    }
    // Leaves going_ alone; a stop during the wait is noticed by the next send.
    void pause(qint64 ms) {
        if (going_ && !ctx_.stopped()) Module1::Delay(ctx_, ms);
    }

private:
    void send(const QString& code, const QString& caption, bool row, qint64 timeoutMs, bool noAnswer) {
        if (!going_ || ctx_.stopped()) {
            going_ = false;
            return;
        }
        // Setting returns true even when the controller refuses or does not answer, so one such
        // code does not end the series. It changes timeoutMs by reference, but that is this call's
        // own copy, so the next code starts from its own value again.
        going_ = Setting(ctx_, env_, d_.address, code, caption, noAnswer, d_.description, timeoutMs, socket_, row);
    }

    JobContext& ctx_;
    const SetupEnv& env_;
    const DoorParams& d_;
    int socket_;
    bool noAnswer_;
    bool going_ = true;
};

QString W(int n) { return GetWord(n); }
// Two words joined by a colon, for captions made of a setting and its value.
QString W(int n, int m) { return GetWord(n) + ":" + GetWord(m); }

// The mode code goes through Setting and gets a row; the mode frame after it goes out once without
// one. Both follow connectMode: "8201" with "8903", or "8200" with "8900".
void setModeSeries(CodeSender& s, const DoorParams& d) {
    if (d.connectMode) {
        s.code("8201", W(137), true, 1000);
        s.modeFrame("\x06" "SM" + d.address.toLatin1() + "8903G\r\n");
    } else {
        s.code("8200", W(136));
        s.modeFrame("\x06" "SM" + d.address.toLatin1() + "8900G\r\n");
    }
    // The doubled time is sent only with monitoring on: Y = 5 gives "1101" and then "2310".
    if (d.watchDigit(1) == 1) {
        s.code("1101", W(289));
        s.code("23" + d.monitorDoubled(), W(555));
    } else {
        s.code("1100", W(290));
    }
    s.code(d.compareID ? "1201" : "1200", W(d.compareID ? 1228 : 1229));
    // Type 3 ends before this; type 11 also takes the release time, 5 going out as "2105".
    if (d.readerType == 11) {
        if (d.releaseToggle()) s.code("2199", W(1568));
        else s.code("21" + d.release(), W(291));
    }
}

// Carries out one requested action. The branches must cover the codes in isOneCode.
void oneCode(JobContext& ctx, CodeSender& s, const DoorParams& d, const QString& code, int socketIndex) {
    const int rt = d.readerType;
    if (code == QLatin1String("0750")) {
        s.code("0750", W(436), true, 500);
    } else if (code == QLatin1String("0850")) {
        // Type 6 gets two codes in place of "0850", both under the same caption, so the log shows
        // two rows for the one request.
        if (rt == 6) {
            s.code("0750", W(436), true, 500);
            s.code("8900", W(436), true, 500);
        } else {
            s.code("0850", W(436), true, 500);
        }
        // These types also get "8700", and then their buffer is cleared.
        if (rt == 8 || rt == 9 || rt == 10 || rt == 12) {
            s.codeExpectingNoAnswer("8700", W(1570), 1200);
            // After a stop the controller's stored swipes stay where they are.
            if (s.going() && !ctx.stopped()) ClearBuffer(ctx, d.address, d.description, socketIndex);
        }
    } else if (code == QLatin1String("0000")) {
        s.code("0000", W(542), true, 500);
    } else if (code == QLatin1String("0072")) {
        s.code("0072", W(1684), true, 500);
    } else if (code == QLatin1String("0016")) {
        s.code("0016", W(1683), true, 500);
    } else if (code == QLatin1String("0018")) {
        s.code("0018", W(1682), true, 500);
    }
}

// Expiry check to keypad lock and the advanced time-zone mode, from the
// advanced options (characters 2 to 7 of Ruzividu).
void advancedOptions(CodeSender& s, const DoorParams& d) {
    // A position beyond the end of the text reads as "", so a short Ruzividu sends the off codes.
    // "0110002" gives 2601, 2701, 2800, 2900, 3500 and 3802.
    const bool on2 = d.ruz(2) == "1", on3 = d.ruz(3) == "1", on4 = d.ruz(4) == "1", on5 = d.ruz(5) == "1",
               on6 = d.ruz(6) == "1";
    s.code(on2 ? "2601" : "2600", W(on2 ? 1509 : 1524));
    s.code(on3 ? "2701" : "2700", W(on3 ? 1506 : 1505));
    s.code(on4 ? "2801" : "2800", W(on4 ? 1511 : 1525));
    s.code(on5 ? "2901" : "2900", W(on5 ? 1510 : 1526), false);
    s.code(on6 ? "3501" : "3500", W(on6 ? 1508 : 1507));
    static const struct { const char* ch; const char* code; int word; } modes[] = {
        {"0", "3800", 1548}, {"1", "3801", 1521}, {"2", "3802", 556}, {"3", "3803", 567}};
    // A seventh character that is missing or not 0 to 3 sends no code.
    for (const auto& m : modes)
        if (d.ruz(7) == QLatin1String(m.ch)) s.code(m.code, W(m.word));
}

// The floor count of an elevator door on the models that take it as "27nn".
void floors27(CodeSender& s, const DoorParams& d) {
    // Empty when Ruzividu has fewer than nine characters, which leads to the 24-floor code.
    const QString c = d.ruz(9);
    if (c == "1") s.code("2708", W(1608) + ":8F");
    else if (c == "3") s.code("2706", W(1608) + ":64F");
    else s.code("2702", W(1608) + ":24F");  // "2" and anything else
}

// Sends the settings of one door in a fixed order, leaving out those its reader type or cpuType
// does not take. Setup must have run notANumber and checked FrameBuilder() first: the values are
// used here without another check.
void fullSeries(CodeSender& s, const DoorParams& d, int cpuType) {
    const int rt = d.readerType;
    // An exception from this call goes up to Setup's handler, before any code has been sent. The
    // later codes are built in Setting, which catches its own.
    const QByteArray mode = Module1::FrameBuilder()->FunctionCode(d.address, d.connectMode ? "8903" : "8900");
    s.modeFrame(mode);

    if (d.releaseToggle()) s.code("2199", W(1568));
    else s.code("21" + d.release(), W(291));
    s.code(d.watchDigit(1) == 1 ? "1101" : "1100", W(d.watchDigit(1) == 1 ? 289 : 290));

    if (rt != 10) {
        // Each mode takes a pair of codes, one from the 32/33 group and one from the 34 group; the
        // first gets the row and the second goes without one. A value outside 0 to 3 sends
        // neither.
        switch (d.password()) {
        case 0:
            s.code("3200", W(292));
            s.pause(1000);
            s.code("3400", W(292), false);
            break;
        case 1:
            s.code("3300", W(293));
            // Only cpuType -1 has its fourth Watch digit looked at; otherwise the second code is
            // "3400".
            if (cpuType == -1 && d.watchDigit(4) == 1) s.code("3401", W(1349), false);
            else s.code("3400", W(292), false);
            break;
        case 2:
            s.code("3401", W(1349));
            s.code("3200", W(292), false);
            break;
        case 3:
            s.code("3402", W(1646));
            s.code("3200", W(292), false);
            break;
        default:
            break;
        }
        // "18nn" is for cpuType 0 alone, while the "38nn", "14nn" and "23nn" codes below need any
        // other cpuType.
        if (cpuType == 0) s.code(d.watchDigit(2) == 1 ? "1801" : "1800", W(d.watchDigit(2) == 1 ? 549 : 550));
    }
    // With Watch "1011" and cpuType -1 this sends "3801" and "1401"; with cpuType 1 the second
    // becomes "1400".
    if ((rt == 2 || rt == 4) && cpuType != 0) {
        s.code(d.watchDigit(3) == 1 ? "3801" : "3800", W(d.watchDigit(3) == 1 ? 551 : 552));
        if (cpuType == -1 && d.watchDigit(4) == 1) s.code("1401", W(553));
        else s.code("1400", W(554));
    }
    if (cpuType != 0) s.code(d.monitorCode(), W(555));

    // Holiday "13" gives "3901" here, or "1901" on type 6, and "8303" below.
    const bool antiPassback = d.holidayFirst() == 1;
    if (rt == 6) s.code(antiPassback ? "1901" : "1900", W(antiPassback ? 544 : 545));
    else s.code(antiPassback ? "3901" : "3900", W(antiPassback ? 544 : 545));
    s.code(d.compareTG ? "1601" : "1600", W(d.compareTG ? 296 : 297));
    if (rt != 10) s.code("830" + QString::number(d.holidayLast()), W(533));

    if (rt == 4) {
        s.code(d.showName == 1 ? "9601" : "9600", W(d.showName == 1 ? 1387 : 1388));
        // Type 4 follows the stored flag; the types in the next block get "8700" whatever it says.
        s.code(d.recycle8700 ? "8701" : "8700", W(d.recycle8700 ? 1569 : 1570));
        advancedOptions(s, d);
        const QString f = d.ruz(8);
        if (f == "1") s.code("9803", W(1736, 1728));
        else if (f == "2") s.code("9808", W(1736, 1729));
        else if (f == "3") s.code("9806", W(1736, 1730));
        if (d.elevator) floors27(s, d);
    }

    s.code(d.compareID ? "1501" : "1500", W(d.compareID ? 294 : 295));

    // Much like the type 4 block, with the trial-error count in front and a longer list of
    // formats. A count of 3 goes out as "2403".
    if (rt == 8 || rt == 9 || rt == 12 || rt == 13) {
        s.code("24" + d.trialError, W(1024) + ":" + d.trialError);
        if (rt == 13) s.code("9101", QString(), false);
        s.code(d.showName == 1 ? "9601" : "9600", W(d.showName == 1 ? 1387 : 1388));
        s.code("8700", W(1570), false);
        advancedOptions(s, d);
        static const struct { const char* ch; const char* code; int word; } formats[] = {
            {"1", "9803", 1728}, {"2", "9808", 1729}, {"3", "9806", 1730}, {"4", "9891", 1731}, {"5", "9835", 1732}};
        for (const auto& f : formats)
            if (d.ruz(8) == QLatin1String(f.ch)) s.code(f.code, W(f.word));
        // Type 13 takes the "27nn" floor codes; types 8, 9 and 12 have their own "86nn" set, which
        // adds a 96-floor choice.
        if (d.elevator && rt == 13) {
            floors27(s, d);
        } else if (d.elevator) {
            const QString c = d.ruz(9);
            if (c == "1") s.code("8610", W(1608) + ":8F");
            else if (c == "3") s.code("8633", W(1608) + ":64F");
            else if (c == "4") s.code("8630", W(1608) + ":96F");
            else s.code("8623", W(1608) + ":24F");  // "2" and anything else
        }
    }

    // Type 10 has a different format list and takes only the second character of the advanced
    // options. A format character not in the table sends nothing.
    if (rt == 10) {
        static const struct { const char* ch; const char* code; int word; } formats[] = {
            {"1", "9803", 1728}, {"2", "9808", 1729}, {"3", "9806", 1730}, {"6", "9813", 1733}, {"7", "9816", 1734}};
        for (const auto& f : formats)
            if (d.ruz(8) == QLatin1String(f.ch)) s.code(f.code, W(1736, f.word));
        s.code(d.ruz(2) == "1" ? "2601" : "2600", W(d.ruz(2) == "1" ? 1509 : 1524));
    }

    const double x = d.x();
    // Type 10 knows only on and off, so any value but 0 turns it on. The other types need exactly
    // 0, 1, 2 or 3; for another value, such as 2.5, no code is sent.
    if (rt == 10) {
        s.code(x != 0 ? "8401" : "8400", W(x != 0 ? 526 : 527));
    } else if (rt != 6) {
        if (x == 0) {
            s.code("8400", W(527));
            // The same code again under a second caption: 0 and 3 each cover two settings, and
            // each setting gets its own row.
            s.code("8400", W(1666));
        } else if (x == 1) {
            s.code("8401", W(526));
        } else if (x == 2) {
            s.code("8402", W(1665));
        } else if (x == 3) {
            s.code("8403", W(526));
            s.code("8403", W(1665));
        }
    }
    // In this series "1201" and "1200" come from Safety, whereas setModeSeries takes them from
    // CompareID. CompareID travels here as "1501" or "1500".
    s.code(d.safety == 1 ? "1201" : "1200", W(d.safety == 1 ? 1717 : 1718));
}

} // namespace

// Sends one code and logs its verdict. False means the job should end: no frame builder, an
// address or code that cannot be framed, or a stop. A missing acknowledgement still returns true.
// timeoutMs is overwritten in the caller's variable.
bool Setting(JobContext& ctx, const SetupEnv& env, const QString& adr, const QString& fCode, const QString& events,
             bool noAnswer, const QString& dName, qint64& timeoutMs, int socketIndex, bool showLog) {
    const int rt = ctx.readerType;
    if (rt == 6) timeoutMs = 1500;
    if (rt == 10) timeoutMs = 2000;

    QByteArray frame;
    // The set-mode models get their frame put together by hand; the rest use the frame builder's
    // codec.
    if (rt == 3 || rt == 11) {
        frame = "\x06" "SM" + adr.toLatin1() + fCode.toLatin1() + "G\r\n";
    } else {
        const kva::wire::IPotocol* codec = Module1::FrameBuilder();
        if (!codec) return false;  // told to the operator by the frame builder
        try {
            frame = codec->FunctionCode(adr, fCode);
        } catch (const std::exception& e) {
            ctx.observer.message(GetWord(299) + " " + dName + ": " + QString::fromLocal8Bit(e.what()), kva::vbOKOnly,
                                 QString());
            return false;
        }
    }
    if (ctx.stopped()) return false;
    // Comes last and so overrides the type's own value: type 10 waits 2000 ms alone, but 800 ms
    // when there are several controllers.
    if (env.controllerCount > 1) timeoutMs = 800;

    // Its own acknowledgement: another controller's is none.
    QByteArray reply;
    // Up to four sends, ending at the first reply with a "T" in it. The verdict is drawn from the
    // last reply alone.
    for (int sends = 0; sends < 4 && !reply.contains('T'); ++sends) {
        reply = Module1::SendForAck(ctx, frame, adr, timeoutMs, socketIndex);
        // Any reply at all satisfies type 11, and type 5 gets a single send whatever comes back.
        if (rt == 11 && !reply.isEmpty()) break;
        if (rt == 5) break;
    }
    const Verdict verdict = Module1::ReplyVerdict(reply, noAnswer);
    if (showLog) {
        // The colour follows the verdict, also when the result text is longer.
        const QString result =
            fCode == QLatin1String("0000") ? verdictWord(verdict) + "," + GetWord(1693) : QString();
        Module1::AddResult(ctx, events + ":" + dName, verdict, QString(), QString(), result);
    }
    // Type 10 gets two seconds of rest after each code, answered or not. A stop in the meantime is
    // noticed at the next send.
    if (rt == 10) kva::appClock().sleepMs(2000);
    return true;
}

// Empties the controller's buffer, but only once RecordsOnDisk confirms the records already
// collected; otherwise a failed row is logged and nothing is sent.
void ClearBuffer(JobContext& ctx, const QString& adr, const QString& dName, int socketIndex) {
    // The literal is split on purpose: B and C are hex digits, so "\x07BC" would be read as one
    // long escape.
    const QByteArray frame = "\x07" "BC" + adr.toLatin1() + "RAAAAAG\r\n";
    // The clear wipes what was collected too: its commits go to disk first.
    if (!Module1::RecordsOnDisk("controller " + adr + ": buffer not cleared")) {
        Module1::AddResult(ctx, GetWord(345) + dName, Verdict::Failed);
        return;
    }
    QByteArray reply;
    // Any non-empty reply ends the repeats, whereas Setting waits for a "T"; ReplyVerdict then
    // judges what it says.
    for (int sends = 0; sends < 3 && reply.isEmpty(); ++sends)
        reply = Module1::SendForAck(ctx, frame, adr, 1000, socketIndex);
    Module1::AddResult(ctx, GetWord(345) + dName, Module1::ReplyVerdict(reply, false));
}

// A door that is not found counts as having no elevator.
bool IsElevatorDoor(const QString& doorNo) {
    bool found = false;
    const QSqlRecord r = linkdb::doorRow(doorNo, &found);
    return found && flag(r.value("IsElevator"));
}

// Uploads one door. Everything that can refuse the job, from a database error to a value that is
// no number or a channel that cannot be selected, is dealt with before the first code, so a
// refusal leaves the settings untouched.
void Setup(JobContext& ctx, const SetupEnv& env, const QString& doorNo, const QString& code, int socketIndex) {
    bool found = false;
    QString error;
    const QSqlRecord row = linkdb::doorRow(doorNo, &found, &error);
    if (!error.isEmpty()) {
        linkdb::reportError("frmView.Setup", error);
        ctx.observer.message(GetWord(299) + " " + error, kva::vbOKOnly, QString());
        return;
    }
    // A missing door ends quietly, unlike a database error, which is reported to the operator.
    if (!found) return;
    const DoorParams d = readDoor(row);
    // Must come before any Setting call, which picks the frame form, timeout and repeats from
    // ctx.readerType.
    ctx.readerType = d.readerType;
    ctx.cardLen = text(row.value("CardDigits")).trimmed().toInt();
    ctx.doorNo = doorNo;

    const Series series = seriesOf(d.readerType, code);
    // The row names the column and shows the stored text, so the operator can see which value to
    // correct.
    if (const auto bad = notANumber(d, series, env.cpuType)) {
        Module1::AddResult(ctx, d.description, Verdict::Failed, QString(), QString(),
                           bad->first + " \"" + bad->second + "\": " + GetWord(1907));
        return;
    }

    if (Module1::NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!Module1::SelectChannel(ctx, d.address, channel, doorNo, socketIndex)) {
            Module1::AddResult(ctx, d.description, Verdict::Failed, QString(), QString(), GetWord(1200));
            return;
        }
    }
    const int mode = ctx.link.commMode();
    if (mode == 1 || mode == 2) Module1::OpenPort(ctx, ctx.link.owner().comPort());

    switch (series) {
    case Series::Nothing:
        return;
    case Series::SetMode: {
        // Only type 11 has its replies judged with noAnswer set; type 3 runs the same sequence
        // without it.
        CodeSender s(ctx, env, d, socketIndex, d.readerType == 11);
        setModeSeries(s, d);
        return;
    }
    case Series::OneCode: {
        CodeSender s(ctx, env, d, socketIndex, false);
        oneCode(ctx, s, d, code, socketIndex);
        return;
    }
    case Series::Full: {
        // fullSeries uses the codec without a null check for its mode frame, so it is checked
        // here. The other series leave that to Setting.
        if (!Module1::FrameBuilder()) return;  // told to the operator by the frame builder
        CodeSender s(ctx, env, d, socketIndex, false);
        try {
            fullSeries(s, d, env.cpuType);
        } catch (const std::exception& e) {
            // An address that cannot go into a frame.
            ctx.observer.message(GetWord(299) + " " + d.description + ": " + QString::fromLocal8Bit(e.what()),
                                 kva::vbOKOnly, QString());
        }
        return;
    }
    }
}

} // namespace gm::ViewJobs
