// Calendars and leave kinds whose stored names differ only by blanks around
// them (an earlier release stored typed names as typed): each stays its own
// through the settlement, a rename, a deletion and Fix shift data, and is
// settled exactly as on a site whose names are distinct. A database rule
// that ends the settlement's transaction leaves every day old or new.
#include "common/calendar.h"
#include "common/schema.h"
#include "platform/errorlog.h"
#include "tallyclock/leave/leavework.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/login.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/shiftdata.h"
#include "tallyclock/shell/words.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QFile>

#include <optional>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::scalar;

const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);
const QString kKim = "00011", kLee = "00012";

// A night shift every day for one, a day shift every day for the other, each
// swiped in time: 31 rows, 31 x 480 minutes, 31 normal days each.
struct Figures {
    int rows = 0;
    double minutes = 0;
    int normal = 0;
    bool operator==(const Figures&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Figures& f) {
    return o << f.rows << " / " << f.minutes << " / " << f.normal;
}
const Figures kMonth{31, 14880, 31};

Figures figuresOf(const QString& card) {
    return {scalar("SELECT COUNT(*) FROM Process WHERE ID = ?", {card}).toInt(),
            scalar("SELECT COALESCE(SUM(wHour), 0) FROM Process WHERE ID = ?", {card}).toDouble(),
            scalar("SELECT COUNT(*) FROM Process WHERE ID = ? AND Status = ?", {card, tc::GetWord(214)}).toInt()};
}

// Calendar `id` with `code` on every day of March (its other months the
// default ones).
void calendar(const QString& id, const QString& code) {
    exec("DELETE FROM ClassType WHERE ID = ?", {id});
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), id), 12);
    QStringList sets;
    QVariantList values;
    for (const QString& c : kva::calendar::dayCells()) {
        sets << kva::db::quoteIdent(c) + " = ?";
        values << code;
    }
    exec("UPDATE ClassType SET " + sets.join(", ") + " WHERE ID = ? AND \"Month\" = '3'", values + QVariantList{id});
}

void employee(const QString& card, const QString& name, const QString& classId) {
    exec("INSERT INTO Employee (EmpID, ID, Name, Department, ClassID) VALUES (?, ?, ?, 'Works', ?)",
         {"E" + card, card, name, classId});
}

// Kim swipes for the night from 21:55 to 06:05, Lee for the day from 08:50
// to 18:10, every day of March.
void swipes() {
    for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
        const QString day = d.toString(Qt::ISODate), next = d.addDays(1).toString(Qt::ISODate);
        exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES (?, ?, 0), (?, ?, 0), (?, ?, 0), (?, ?, 0)",
             {kKim, day + " 21:55:00", kKim, next + " 06:05:00", kLee, day + " 08:50:00", kLee, day + " 18:10:00"});
    }
}

void shifts() {
    exec("INSERT INTO ClassData (CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe)"
         " VALUES ('N', 'night', '2000', '0800', '8', '0', '0', '1', '2200', '0200', '0300', '0600', '', ''),"
         " ('Y', 'day', '0100', '2359', '8', '0', '0', '0', '0900', '1200', '1300', '1800', '', '')");
}

// The shifts, Kim's calendar `kim` of nights and Lee's `lee` of days, the
// two of them on them (by `kimId` and `leeId` when given) and their swipes.
void kimAndLee(const QString& kim, const QString& lee, const QString& kimId = {}, const QString& leeId = {}) {
    shifts();
    calendar(kim, "N");
    calendar(lee, "Y");
    employee(kKim, "Kim", kimId.isNull() ? kim : kimId);
    employee(kLee, "Lee", leeId.isNull() ? lee : leeId);
    swipes();
}

tc::settle::RunReport settleMarch() {
    static const std::atomic_bool never{false};
    return tc::settle::settleRange(kva::db::connection(), kFirst, kLast, never);
}

class Twins : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "cmdOK_Click"));
    }
    ForcedLanguage zht{"zht"};
    kva::test::TestSite site;
    tc::test::Boxes boxes;
    tc::Shell shell;
};

struct TwinCase {
    const char* what;
    QString kim;  // Kim's calendar, a night shift every day: the one acted on
    QString lee;  // Lee's, a day shift every day, shown alike (but for the control)
};

// The pairs of names: distinct (the control, first), and shown alike.
QList<TwinCase> twinCases() {
    const QString night = "Night", yeban = QString::fromUtf8("夜班"), def = tc::test::kZhtDefault;
    return {
        {"distinct names", night, "Day"},
        {"a full-width blank", night, night + QChar(0x3000)},
        {"a no-break space", night, night + QChar(0x00A0)},
        {"a tab", night, night + "\t"},
        {"a blank", night, night + " "},
        {"a blank in front", night, " " + night},
        {"the twin with the blank acted on", night + QChar(0x3000), night},
        {"CJK letters and a full-width blank", yeban, yeban + QChar(0x3000)},
        {"the default calendar's twin beside it", def + QChar(0x3000), def},
    };
}

// Each calendar is settled from its own cells, through Fix shift data with
// Kim's short of a month, a rename of Kim's and its deletion, exactly as on
// the site whose names are distinct; Lee and her calendar stay as they are.
TEST_F(Twins, EachCalendarSettlesByItsOwnCellsThroughRepairRenameAndDelete) {
    std::optional<Figures> rebuilt;  // Kim's on the default months, as the control settles them
    for (const TwinCase& c : twinCases()) {
        SCOPED_TRACE(c.what);
        kva::test::TestSite fresh;
        tc::Shell s;
        ASSERT_TRUE(tc::Main(s));
        ASSERT_TRUE(tc::SeedDefaults(s, "cmdOK_Click"));
        kimAndLee(c.kim, c.lee);
        auto settled = [&](const char* step, const Figures& kim) {
            SCOPED_TRACE(step);
            exec("DELETE FROM Process");
            const auto report = settleMarch();
            EXPECT_TRUE(report.failure.isEmpty()) << qPrintable(report.failure);
            EXPECT_TRUE(report.errors.isEmpty()) << qPrintable(report.errors.value(0).reason);
            EXPECT_EQ(figuresOf(kKim), kim);
            EXPECT_EQ(figuresOf(kLee), kMonth);
        };
        auto leeKept = [&] {
            EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = ?", {kLee}).toString(), c.lee);
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {c.lee}).toInt(), 12);
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ? AND w3w2 = 'Y'", {c.lee}).toInt(), 1);
        };
        settled("as stored", kMonth);

        // The member lists and the picker tell the two apart.
        QList<QStringList> members;
        QString error;
        ASSERT_TRUE(tc::calendarMembers(c.kim, &members, &error)) << qPrintable(error);
        ASSERT_EQ(members.size(), 1);
        EXPECT_EQ(members[0][0], kKim);
        ASSERT_TRUE(tc::calendarMembers(c.lee, &members, &error)) << qPrintable(error);
        ASSERT_EQ(members.size(), 1);
        EXPECT_EQ(members[0][0], kLee);
        EXPECT_EQ(tc::calendarState(c.kim, kKim), kva::picker::State::Assigned);
        EXPECT_EQ(tc::calendarState(c.kim, kLee), kva::picker::State::Other);
        EXPECT_EQ(tc::calendarState(c.lee, kLee), kva::picker::State::Assigned);

        // Fix shift data with Kim's short of a month: hers is written afresh
        // with the default months under its own name, Lee's keeps its own.
        exec("DELETE FROM ClassType WHERE ID = ? AND \"Month\" = '5'", {c.kim});
        tc::RepairReport repair;
        ASSERT_TRUE(tc::repairCalendars(&repair, &error)) << qPrintable(error);
        EXPECT_EQ(repair.removed, QStringList{c.kim});
        EXPECT_EQ(repair.created, QStringList{c.kim});
        EXPECT_TRUE(repair.mended.isEmpty()) << qPrintable(repair.mended.join(","));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {c.kim}).toInt(), 12);
        EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = ?", {kKim}).toString(), c.kim);
        leeKept();
        if (!rebuilt) {
            exec("DELETE FROM Process");
            settleMarch();
            rebuilt = figuresOf(kKim);
            EXPECT_EQ(rebuilt->rows, 31);
        }
        settled("after Fix shift data", *rebuilt);

        // A rename takes Kim along, not Lee.
        ASSERT_TRUE(tc::renameCalendar(c.kim, "Moved").ok());
        EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = ?", {kKim}).toString(), "Moved");
        leeKept();
        settled("after the rename", *rebuilt);
        ASSERT_TRUE(tc::repairCalendars(&repair, &error)) << qPrintable(error);
        EXPECT_TRUE(repair.removed.isEmpty() && repair.created.isEmpty() && repair.mended.isEmpty());
        settled("after Fix shift data again", *rebuilt);

        // Back under its old name, as the earlier release left it, and
        // deleted: only Kim is freed.
        exec("UPDATE ClassType SET ID = ? WHERE ID = 'Moved'", {c.kim});
        exec("UPDATE Employee SET ClassID = ? WHERE ID = ?", {c.kim, kKim});
        ASSERT_TRUE(tc::deleteCalendar(c.kim).ok());
        EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = ?", {kKim}).toString(), "");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {c.kim}).toInt(), 0);
        leeKept();
        exec("DELETE FROM Process");
        EXPECT_TRUE(settleMarch().failure.isEmpty());
        EXPECT_EQ(figuresOf(kLee), kMonth);
    }
}

// A name not stored as given (a staff import keeps the blanks its file
// holds) names the one calendar shown alike; where two are shown alike it
// names neither: the day is reported, its old row kept, nothing merged.
TEST_F(Twins, APaddedNameSettlesOnTheOneCalendarShownAlikeAndOnNoneOfTwo) {
    kimAndLee("Night", "Solo", {}, " Solo ");
    employee("00013", "Ann", "Night ");
    EXPECT_TRUE(settleMarch().errors.isEmpty());
    EXPECT_EQ(figuresOf(kLee), kMonth);
    EXPECT_EQ(figuresOf("00013"), (Figures{31, 0, 0}));  // no swipes: absent, but on Night's cells

    calendar(QString("Night") + QChar(0x3000), "Y");
    exec("UPDATE Process SET Status = 'old' WHERE ID = '00013'");
    const auto report = settleMarch();
    ASSERT_EQ(report.errors.size(), 31);
    EXPECT_EQ(report.errors[0].card, "00013");
    EXPECT_TRUE(report.errors[0].reason.contains("shown alike")) << qPrintable(report.errors[0].reason);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ID = '00013' AND Status = 'old'").toInt(), 31);
    EXPECT_EQ(figuresOf(kKim), kMonth);
    QList<QStringList> members;
    QString error;
    ASSERT_TRUE(tc::calendarMembers("Night", &members, &error));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0][0], kKim);
}

// Two leave kinds shown alike count each its own leave, before and after
// either is renamed; the entries of the other stay where they are.
TEST_F(Twins, LeaveKindsShownAlikeCountEachItsOwnLeaveThroughARename) {
    for (const QChar blank : {QChar(0x3000), QChar(0x00A0), QChar(u' ')}) {
        SCOPED_TRACE(int(blank.unicode()));
        kva::test::TestSite fresh;
        tc::Shell s;
        ASSERT_TRUE(tc::Main(s));
        ASSERT_TRUE(tc::SeedDefaults(s, "cmdOK_Click"));
        kimAndLee("Night", "Day");
        const QString sick = "Leave1", personal = "Leave1" + QString(blank);
        exec("UPDATE Akind SET KindName = ? WHERE KindNbr = '1'", {sick});
        exec("UPDATE Akind SET KindName = ? WHERE KindNbr = '2'", {personal});
        // Lee's day of sick leave on the 3rd, of personal leave on the 4th.
        exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
             " (?, ?, '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1800'),"
             " (?, ?, '2026-03-04 00:00:00', '2026-03-04 00:00:00', '0900', '1800')",
             {kLee, sick, kLee, personal});
        auto leaveOf = [&](const char* column) {
            return scalar(QString("SELECT COALESCE(SUM(%1), 0) FROM Process WHERE ID = ?").arg(column), {kLee})
                .toDouble();
        };
        for (const char* step : {"as stored", "kind 1 renamed", "kind 2 renamed"}) {
            SCOPED_TRACE(step);
            exec("DELETE FROM Process");
            EXPECT_TRUE(settleMarch().failure.isEmpty());
            EXPECT_EQ(leaveOf("Sick"), 480);
            EXPECT_EQ(leaveOf("Personal"), 480);
            if (QString(step) == "as stored") {
                ASSERT_TRUE(tc::renameKind("1", "Leave9", QString()).ok());
                EXPECT_EQ(scalar("SELECT LeaveName FROM Keyin WHERE StartDate LIKE '2026-03-04%'").toString(),
                          personal);
            } else if (QString(step) == "kind 1 renamed") {
                // A kind kept under the name it shows keeps its stored name.
                ASSERT_TRUE(tc::renameKind("2", "Leave1", "remark").ok());
                EXPECT_EQ(scalar("SELECT KindName FROM Akind WHERE KindNbr = '2'").toString(), personal);
                ASSERT_TRUE(tc::renameKind("2", "Leave8", QString()).ok());
                EXPECT_EQ(scalar("SELECT LeaveName FROM Keyin WHERE StartDate LIKE '2026-03-04%'").toString(),
                          "Leave8");
                EXPECT_EQ(scalar("SELECT LeaveName FROM Keyin WHERE StartDate LIKE '2026-03-03%'").toString(),
                          "Leave9");
            }
        }
    }
}

// The rename and the new names: a name shown alike to another calendar's is
// taken, also for the one of a pair being renamed; the start names the pairs
// once, with their blanks made visible.
TEST_F(Twins, NamesShownAlikeAreRefusedAndNamedAtTheStart) {
    const QString twin = QString("Night") + QChar(0x3000);
    calendar("Night", "N");
    calendar(twin, "Y");
    EXPECT_EQ(tc::createCalendar(" night").kind, tc::CalendarOutcome::Taken);
    EXPECT_EQ(tc::renameCalendar(twin, "Night").kind, tc::CalendarOutcome::Taken);
    EXPECT_EQ(tc::renameCalendar(twin, tc::test::kZhtDefault + " ").kind, tc::CalendarOutcome::Default);

    tc::StoredNames names({"Night", twin, "Day"});
    EXPECT_EQ(names.label("Night"), "Night");
    EXPECT_EQ(names.label(twin), "Night[U+3000]");
    EXPECT_EQ(names.label("Day"), "Day");
    EXPECT_EQ(tc::visibleBlanks(" Night\t"), "[ ]Night[U+0009]");

    exec("UPDATE Akind SET KindName = ? WHERE KindNbr = '2'",
         {scalar("SELECT KindName FROM Akind WHERE KindNbr = '1'").toString() + QChar(0x00A0)});
    int failCount = 0;
    ASSERT_EQ(tc::CheckLogin(shell, "corvane", "wumbat", failCount), tc::LoginOutcome::Accepted)
        << qPrintable(boxes.prompts().join("\n"));
    ASSERT_EQ(boxes.calls.size(), 1) << qPrintable(boxes.prompts().join("\n"));
    const QString told = boxes.calls[0].prompt;
    EXPECT_TRUE(told.startsWith(tc::GetWord(3510))) << qPrintable(told);
    EXPECT_TRUE(told.contains("Night / Night[U+3000]")) << qPrintable(told);
    EXPECT_TRUE(told.contains("[U+00A0]")) << qPrintable(told);
}

// A database rule that ends the whole transaction while a day's rows are
// written: the day keeps all its old rows and none of its new ones (no card
// has two), the run stops there and says which days it left; the days
// before it are settled.
TEST_F(Twins, ATransactionEndedUnderADayLeavesItOldAndNamesIt) {
    kimAndLee("Night", "Day");
    for (int i = 0; i < 60; ++i) employee(QString("1%1").arg(i, 4, 10, QChar('0')), "x", "Day");
    exec("INSERT INTO Process (ID, ProcDate, Status) SELECT ID, ?, 'old' FROM Employee",
         {kva::schema::dateText(QDate(2026, 3, 3))});
    exec("CREATE TRIGGER refuse BEFORE INSERT ON Process WHEN NEW.ID = '10049' AND NEW.ProcDate LIKE '2026-03-03%'"
         " BEGIN SELECT RAISE(ROLLBACK, 'refused whole'); END");
    const auto report = settleMarch();
    EXPECT_TRUE(report.failure.contains("2026-03-03")) << qPrintable(report.failure);
    EXPECT_TRUE(report.failure.contains("refused whole")) << qPrintable(report.failure);
    EXPECT_EQ(report.daysSettled, 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID FROM Process GROUP BY ID, ProcDate HAVING COUNT(*) > 1)")
                  .toInt(),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate LIKE '2026-03-03%'").toInt(), 62);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate LIKE '2026-03-03%' AND Status = 'old'").toInt(),
              62);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate > '2026-03-04'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate < '2026-03-03'").toInt(), 2 * 62);
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("2026-03-03: the database ended the day's transaction"));

    // A refusal that ends only its statement (whether or not it keeps what
    // the statement wrote before it) keeps that card's old row, and the
    // rest of the day is written once.
    for (const char* kind : {"ABORT", "FAIL"}) {
        SCOPED_TRACE(kind);
        exec("DROP TRIGGER refuse");
        exec(QString("CREATE TRIGGER refuse BEFORE INSERT ON Process WHEN NEW.ID = '10049' AND NEW.ProcDate LIKE "
                     "'2026-03-03%' BEGIN SELECT RAISE(%1, 'refused one'); END")
                 .arg(kind));
        const auto again = settleMarch();
        EXPECT_TRUE(again.failure.isEmpty()) << qPrintable(again.failure);
        ASSERT_EQ(again.errors.size(), 1);
        EXPECT_EQ(again.errors[0].card, "10049");
        EXPECT_EQ(scalar("SELECT Status FROM Process WHERE ID = '10049' AND ProcDate LIKE '2026-03-03%'").toString(),
                  "old");
        EXPECT_EQ(
            scalar("SELECT COUNT(*) FROM Process WHERE ProcDate LIKE '2026-03-03%' AND Status = 'old'").toInt(), 1);
        EXPECT_EQ(figuresOf(kKim), kMonth);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 31 * 62);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID FROM Process GROUP BY ID, ProcDate HAVING COUNT(*) > 1)")
                      .toInt(),
                  0);
    }
}

} // namespace
