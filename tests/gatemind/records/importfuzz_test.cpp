// Randomized damage to the files the records layer reads from outside: the
// raw-record re-import, tables as comma text and the custom line's layout
// as the settings hold it. Each case must return; a table import that fails
// leaves the tables as they were.
#include "ctlsim/records.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "gatemind/records/txtlayout.h"
#include "platform/settings.h"
#include "tests/gatemind/records/recordsfixture.h"
#include "tests/support/mutate.h"

namespace {

using namespace gm;
using namespace rectest;

QString record(const std::string& card, const QDateTime& when, const QString& address) {
    return QString::fromStdString(ctlsim::layoutRecord(
        {.card = card, .time = when, .kind = 'D', .status = "00"},
        {.address = address.toStdString(), .readerType = 5, .cardDigits = 6, .count = 42}));
}

class ImportFuzzTest : public RecordsTest {
protected:
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Every row of the tables an import writes, in a fixed order.
    QStringList snapshot() {
        QStringList out;
        for (const char* t : {"Employee", "Encode", "Access"}) {
            for (const auto& r : rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(t))) {
                QStringList l;
                for (int i = 0; i < r.count(); ++i) l << (r.value(i).isNull() ? "<null>" : r.value(i).toString());
                out << QString(t) + ":" + l.join('|');
            }
        }
        return out;
    }
};

TEST_F(ImportFuzzTest, DamagedRawRecordFilesAlwaysReturn) {
    addDoor(DoorSpec{});
    DoorSpec yard;
    yard.doorNo = "002";
    yard.address = "02";
    yard.description = "Yard";
    addDoor(yard);
    addEmployee("123456", "Ann", "E1");
    QByteArray valid;
    const QDateTime t0(QDate(2024, 4, 2), QTime(8, 15));
    for (int i = 0; i < 4; ++i)
        valid += "\x02" + record("12345" + std::to_string(i), t0.addSecs(61 * i), i % 2 ? "02" : "01").toLatin1() +
                 "\n\r";
    const QString path = site.path("raw.txt");
    kva::test::Mutator m(20240402);
    int stored = 0;
    for (int round = 0; round < 700; ++round) {
        SCOPED_TRACE(round);
        QByteArray b = m.mutate(valid);
        if (round % 50 == 0) b = QByteArray(70000, 'A') + "\r" + valid;  // a line past the cap
        writeFile(path, b);
        const ReimportOutcome r = ReimportRawRecords(path, SwipeSettings{});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_LE(r.rejectedLines.size(), 50);
        stored += r.stored;
        if (round % 100 == 99) {
            exec("DELETE FROM Access");
            exec("DELETE FROM History");
        }
    }
    // Damage that leaves records whole must still store them.
    EXPECT_GT(stored, 100);
}

TEST_F(ImportFuzzTest, DamagedCommaTextLeavesTheTablesAsTheyWereWhenItFails) {
    addDoor(DoorSpec{});  // the records' door, so that whole ones go in
    addEmployee("100001", "Ann", "E1", "Sales", "", "2024-01-01 00:00:00", "2030-12-31 00:00:00");
    exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status, Name) VALUES ('100001', '001', "
         "'2024-01-02 08:00:00', 'Legal Access', 'Ann')");
    ASSERT_TRUE(ExportTableText(db(), "Employee", site.path("e.txt"), true).ok);
    ASSERT_TRUE(ExportTableText(db(), "Access", site.path("a.txt"), false).ok);
    QFile fe(site.path("e.txt")), fa(site.path("a.txt"));
    ASSERT_TRUE(fe.open(QIODevice::ReadOnly) && fa.open(QIODevice::ReadOnly));
    QByteArray employees = fe.readAll(), swipes = fa.readAll();
    // More people than the one exported, each as the export writes a row, so
    // a cut or a flip meets several lines.
    const qsizetype columns = kva::db::columnNames(db(), "Employee").size();
    for (int i = 2; i < 6; ++i)
        employees += "E" + QByteArray::number(i) + ",10000" + QByteArray::number(i) + ",P" + QByteArray::number(i) +
                     "," + QByteArray(" ,").repeated(columns - 3) + "\r\n";
    exec("DELETE FROM Employee");
    exec("DELETE FROM Encode");
    kva::test::Mutator m(1316);
    const QString path = site.path("in.txt");
    int added = 0;
    for (int round = 0; round < 800; ++round) {
        SCOPED_TRACE(round);
        const bool toEmployees = round % 2 == 0;
        writeFile(path, m.mutate(toEmployees ? employees : swipes));
        const QStringList before = snapshot();
        const TableTextOutcome o = ImportTableText(db(), toEmployees ? "Employee" : "Access", path,
                                                   toEmployees, int(m.below(12)));
        const QStringList after = snapshot();
        if (!o.ok) {
            ASSERT_EQ(after, before) << o.error.toStdString();
        }
        // A line no code page reads whole is refused, never stored with
        // U+FFFD in place of its bytes.
        ASSERT_FALSE(after.join('\n').contains(QChar(0xFFFD)));
        // Every refused line is named.
        if (o.rejected > 0) {
            ASSERT_EQ(o.notes.size(), o.rejected) << o.notes.join("\n").toStdString();
        }
        if (o.ok) added += o.rows;
        if (round % 100 == 99) {
            exec("DELETE FROM Employee");
            exec("DELETE FROM Encode");
            exec("DELETE FROM Access");
        }
    }
    // Damage that leaves lines whole must still store them (a line cut by the
    // damage or holding bytes of no text is not whole).
    EXPECT_GT(added, 75);
}

TEST_F(ImportFuzzTest, StoredLayoutValuesOfAnyKindPreviewCheckAndStore) {
    const char* keys[] = {"SatrtPos", "CardNoPos", "DutyPos", "ReaderAdrPos", "DataNumPos", "DatePos", "TimePos",
                          "EndPos", "NamePos", "EmpIDPos", "DoorNamePos", "OutputIDlen", "CheckStart", "CheckCardNo",
                          "CheckDuty", "CheckTxtDate", "CheckTxtTime", "CheckEnd", "CheckName", "DateFormat",
                          "TimeFormat", "Separate", "DataSerial"};
    const QString values[] = {"0", "-1", "1", "200", "201", "32767", "-32768", "65536", "2147483647", "99999999999",
                              "True", "False", "", "abc", "yyyy/mm/dd", "hh:nn:ss", QString(300, 'y'),
                              QString(300, 'h'), ",", QString(500, ';'), "1e9", "0x7FFF", "\xE7\x84\xA1"};
    kva::test::Mutator m(1318);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        for (const char* k : keys)
            if (m.below(3) == 0)
                kva::SaveSetting("DI-Roriz", "TxtFormat", k, values[m.below(std::size(values))]);
        ConsoleSettings s;
        s.load();
        TxtLayoutForm f = TxtLayoutForm::fromSettings(s);
        const QString preview = BuildPreview(f, QDate(2024, 4, 2), QTime(8, 15, 30));
        ASSERT_LT(preview.size(), 100000);
        checkTxtLayout(f);
        if (round % 10 == 0) storeTxtLayout(s, f);
    }
}

} // namespace
