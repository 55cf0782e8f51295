// The older database read by its reader in a child process: files crafted
// from the fixture's real Jet file that crash or hang libmdb are refused as
// "cannot be read" and change nothing here; readers that crash, hang, eat
// memory or send nonsense are ended and told; the intact file converts.
#include "gatemind/records/mdbsource.h"
#include "gatemind/records/olddatabase.h"
#include "tests/gatemind/records/recordsfixture.h"
#include "tests/support/mutate.h"

#include <QDir>
#include <QtEndian>
#include <cerrno>
#include <sys/wait.h>

namespace {

using namespace gm;
using namespace rectest;

constexpr int kPage = 4096, kDefinition = 18;

QByteArray fixture() {
    QFile f(kva::test::sourceDir() + "/tests/gatemind/records/fixtures/DateTestDatabase.mdb");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray withInt(QByteArray b, int at, int bytes, quint32 value) {
    if (bytes == 2) qToLittleEndian<quint16>(quint16(value), b.data() + at);
    else qToLittleEndian<quint32>(value, b.data() + at);
    return b;
}

// Every reader this process started has been collected.
bool noChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// The fixture's one table, DateTest, under the names the conversion reads:
// its numbers as the cards (or, with textCards, its short texts).
class AsOlderTables : public OldDatabase {
public:
    AsOlderTables(std::unique_ptr<OldDatabase> file, bool textCards) : file_(std::move(file)), textCards_(textCards) {}
    std::unique_ptr<OldTable> table(const QString&, QString* error) override {
        std::unique_ptr<OldTable> t = file_->table("DateTest", error);
        return t ? std::make_unique<Renamed>(std::move(t), textCards_) : nullptr;
    }

private:
    class Renamed : public OldTable {
    public:
        Renamed(std::unique_ptr<OldTable> t, bool textCards) : t_(std::move(t)), textCards_(textCards) {}
        qint64 rowCount() const override { return t_->rowCount(); }
        QString error() const override { return t_->error(); }
        QString damage() const override { return t_->damage(); }
        bool next(OldRow* row) override {
            OldRow r;
            if (!t_->next(&r)) return false;
            row->clear();
            row->insert("cardnumber", r.value(textCards_ ? "shorttextcol" : "idcol"));
            row->insert("clerkname", r.value("shorttextcol"));
            row->insert("clerknumber", r.value("idcol"));
            row->insert("datestring", r.value("datecol"));
            row->insert("doornumber", "1");
            row->insert("statecode", "D");
            return true;
        }

    private:
        std::unique_ptr<OldTable> t_;
        bool textCards_;
    };
    std::unique_ptr<OldDatabase> file_;
    bool textCards_;
};

class MdbSourceTest : public RecordsTest {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(site.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }

    // Both conversions of the file as the maintenance window runs them.
    std::pair<ConversionOutcome, ConversionOutcome> convert(const QString& path, bool textCards = false,
                                                            const MdbReaderLimits& limits = {}) {
        std::pair<ConversionOutcome, ConversionOutcome> out;
        for (int records = 0; records < 2; ++records) {
            ConversionOutcome& o = records ? out.second : out.first;
            std::unique_ptr<OldDatabase> file = openMdbDatabase(path, &o.error, {}, limits);
            if (!file) continue;
            AsOlderTables old(std::move(file), textCards);
            o = records ? ConvertHistoryData(db(), old) : ConvertClerkData(db(), old);
        }
        return out;
    }

    // The tables a conversion writes, row by row.
    QStringList snapshot() {
        QStringList out;
        for (const char* t : {"Employee", "ClassType", "Encode", "Access"})
            for (const auto& r : rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(t))) {
                QStringList l;
                for (int i = 0; i < r.count(); ++i) l << (r.value(i).isNull() ? "<null>" : r.value(i).toString());
                out << QString(t) + ":" + l.join('|');
            }
        return out;
    }

    // A reader of the test's own: a shell script.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = write(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

TEST_F(MdbSourceTest, CraftedFilesAreRefusedAndChangeNothing) {
    const QByteArray intact = fixture();
    ASSERT_EQ(intact.size(), 67 * kPage);
    // The layout the crafted copies rely on: page 18 is DateTest's
    // definition, with six columns and its page map in row 0 of page 19.
    ASSERT_EQ(qFromLittleEndian<quint16>(intact.constData() + kDefinition * kPage + 0x2d), 6);
    ASSERT_EQ(qFromLittleEndian<quint32>(intact.constData() + kDefinition * kPage + 0x37), quint32(19 << 8));
    addEmployee("123456", "Here", "H1");
    exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status) VALUES ('123456', '001', '2024-01-02 08:00:00', 'ok')");
    const QStringList before = snapshot();

    struct Case {
        QString what;
        QByteArray bytes;
        const char* why;  // in the error
    };
    QList<Case> cases = {
        {"the column count 0xFFFF", withInt(intact, kDefinition * kPage + 0x2d, 2, 0xFFFF), "column list"},
        {"the page map in row 200 of page 19", withInt(intact, kDefinition * kPage + 0x37, 4, (19 << 8) | 200),
         "page map"},
        {"cut in half", intact.left(intact.size() / 2), "cut short"},
    };
    for (const int size : {149106, 148856, 149056, 149114, 149156, 149856, 150956})
        cases.append({QStringLiteral("cut to %1 bytes").arg(size), intact.left(size), "cut short"});
    // Filled out to whole pages the cut file passes that check and sends
    // libmdb's table list round for ever: the reader's time limit ends it.
    QByteArray filled = intact.left(149106);
    filled.append(kPage - filled.size() % kPage, '\0');
    cases.append({"cut and filled out to whole pages", filled, "its reader ended on signal"});
    MdbReaderLimits limits;
    limits.cpuSeconds = 1;
    limits.waitMs = 60000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        const QString path = write("crafted.mdb", c.bytes);
        const auto [clerks, records] = convert(path, false, limits);
        for (const ConversionOutcome& o : {clerks, records}) {
            EXPECT_FALSE(o.ok);
            EXPECT_TRUE(o.error.contains("crafted.mdb: cannot be read")) << o.error.toStdString();
            EXPECT_TRUE(o.error.contains(c.why)) << o.error.toStdString();
        }
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(noChildLeft());
    }
}

// The intact file converts through its reader; a card column that holds
// text gives no person a card that is not digits, and each such row is named.
TEST_F(MdbSourceTest, TheIntactFileConvertsAndCardsThatAreNotDigitsAreRefused) {
    const QString path = write("intact.mdb", fixture());
    const auto [clerks, records] = convert(path);
    ASSERT_TRUE(clerks.ok) << clerks.error.toStdString();
    ASSERT_TRUE(records.ok) << records.error.toStdString();
    EXPECT_EQ(clerks.added + clerks.updated, 6);
    EXPECT_TRUE(clerks.damaged.isEmpty());
    EXPECT_EQ(count("Employee"), clerks.added);
    EXPECT_EQ(records.added + records.rejected, 6);
    EXPECT_GT(records.added, 0);
    EXPECT_EQ(count("Access"), records.added);
    EXPECT_TRUE(noChildLeft());

    exec("DELETE FROM Employee");
    exec("DELETE FROM Access");
    const auto [textClerks, textRecords] = convert(path, true);
    for (const ConversionOutcome& o : {textClerks, textRecords}) {
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.added, 0);
        EXPECT_EQ(o.rejected, 6);
        ASSERT_EQ(o.notes.size(), 6);
        EXPECT_TRUE(o.notes[0].startsWith("row 1: card number \"")) << o.notes[0].toStdString();
        EXPECT_TRUE(o.notes[0].endsWith("\" is not digits")) << o.notes[0].toStdString();
    }
    EXPECT_EQ(count("Employee"), 0);
    EXPECT_EQ(count("Access"), 0);
}

// Whatever the reader does (crash, hang, eat memory or time, send what is no
// frame), this process goes on, is told the file cannot be read, and the
// reader is gone; a stop ends the wait for a hanging one.
TEST_F(MdbSourceTest, AReaderThatGoesWrongIsEndedAndTold) {
    const QString file = write("intact.mdb", fixture());
    struct Case {
        const char* what;
        QByteArray body;
        const char* why;
        int waitMs = 300;  // the longest wait for a frame; ample where a limit ends the reader first
        bool stop = false;
        bool eatsMemory = false;  // ended by the memory limit only: its time limit is ample
    };
    const Case cases[] = {
        {"crashes", "kill -SEGV $$", "signal 11"},
        {"hangs", "exec sleep 60", "sent nothing"},
        {"is stopped while it hangs", "exec sleep 60", "stopped", 60000, true},
        {"spins", "while :; do :; done", "time ran out", 60000},
        {"eats memory", "exec awk 'BEGIN { s = \"x\"; while (1) s = s s }'", "ended early (status 2)", 60000, false, true},
        {"sends no frame", "exec yes", "damaged frame"},
        {"sends a length past the cap", "printf 'R\\377\\377\\377\\377'; exec sleep 60", "damaged frame"},
        {"sends a count past its length", "printf 'E\\010\\000\\000\\000\\001\\000\\000\\000\\377\\000\\000\\000'",
         "damaged frame"},
        {"ends without its last frame", "exit 0", "ended early (status 0)"},
    };
    MdbReaderLimits limits;
    limits.memoryBytes = qint64(64) << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.eatsMemory && !kMdbReaderAddressLimit) continue;
        limits.program = script("reader.sh", c.body);
        limits.waitMs = c.waitMs;
        limits.cpuSeconds = c.eatsMemory ? 60 : 1;
        // The stop comes at the third look, long before the wait runs out.
        int looks = 0;
        const StopCheck stop = [&] { return c.stop && ++looks > 3; };
        QString error;
        EXPECT_EQ(openMdbDatabase(file, &error, stop, limits), nullptr);
        EXPECT_TRUE(error.contains(c.why)) << error.toStdString();
        if (!c.stop) {
            EXPECT_TRUE(error.contains("intact.mdb: cannot be read")) << error.toStdString();
        }
        EXPECT_TRUE(noChildLeft());
    }
    limits.program = site.path("no-such-reader");
    QString error;
    EXPECT_EQ(openMdbDatabase(file, &error, {}, limits), nullptr);
    EXPECT_TRUE(error.contains("is missing")) << error.toStdString();
}

// Seeded damage to the table's definition and data pages, and to the file as
// a whole, read through the reader: every case returns, with rows or with an
// error, and leaves no reader behind.
TEST_F(MdbSourceTest, DamagedCopiesOfTheFileAlwaysReturn) {
    const QByteArray intact = fixture();
    ASSERT_FALSE(intact.isEmpty());
    kva::test::Mutator m(20261213);
    MdbReaderLimits limits;
    limits.waitMs = 5000;
    limits.cpuSeconds = 2;
    int read = 0, refused = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QByteArray b = intact;
        if (round % 10 == 9) {
            b = m.mutate(intact);
        } else {
            const int page = QList<int>{kDefinition, 19, 20, 0}.at(int(m.below(4)));
            QByteArray p = m.mutate(intact.mid(page * kPage, kPage));
            p.resize(kPage, '\0');
            b.replace(page * kPage, kPage, p);
        }
        const QString path = write("fuzzed.mdb", b);
        QString error;
        std::unique_ptr<OldDatabase> old = openMdbDatabase(path, &error, {}, limits);
        std::unique_ptr<OldTable> t = old ? old->table("DateTest", &error) : nullptr;
        if (t) {
            OldRow r;
            qint64 n = 0;
            while (t->next(&r)) ASSERT_LE(++n, 100000);
            if (t->error().isEmpty()) ++read;
            else ++refused;
        } else {
            EXPECT_FALSE(error.isEmpty());
            ++refused;
        }
        EXPECT_TRUE(noChildLeft());
    }
    // Damage that leaves the table readable must still read; some is refused.
    EXPECT_GT(read, 5);
    EXPECT_GT(refused, 0);
}

} // namespace
