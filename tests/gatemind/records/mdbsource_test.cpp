// The older database read by its reader in a child process: files crafted
// from the fixture's real Jet file that crash or hang libmdb are refused as
// "cannot be read" and change nothing here; readers that crash, hang, eat
// memory or send nonsense are ended and told; the intact file converts.
#include "gatemind/records/mdbsource.h"
#include "gatemind/records/mdbsourceframes.h"
#include "gatemind/records/olddatabase.h"
#include "tests/gatemind/records/recordsfixture.h"
#include "tests/support/mutate.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace gm;
using namespace rectest;

constexpr int kPage = 4096, kDefinition = 18;
// DateTest's definition: each column's entry (25 bytes from byte 63) and
// where in it its number, variable place, flags, fixed place and size lie;
// then the names, each after its length.
constexpr int kColumns = 63, kEntry = 25, kNumberAt = 5, kVarAt = 7, kFlags = 15, kFixedAt = 21, kSize = 23;
constexpr int kNames[] = {213, 225, 249, 265, 281, 305};
constexpr int columnAt(int i) { return kDefinition * kPage + kColumns + kEntry * i; }

QByteArray fixture() {
    QFile f(kva::test::sourceDir() + "/tests/gatemind/records/fixtures/DateTestDatabase.mdb");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray withInt(QByteArray b, int at, int bytes, quint32 value) {
    if (bytes == 1) b[at] = char(value);
    else if (bytes == 2) qToLittleEndian<quint16>(quint16(value), b.data() + at);
    else qToLittleEndian<quint32>(value, b.data() + at);
    return b;
}

// Every reader this process started has been collected.
bool noChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Which of the fixture's columns the older columns come from: its numbers
// as the cards and its memo as the names; its short texts as the cards; or
// its memo as the photo paths and its short texts as the door names, which
// no column the other conversion takes shares.
enum class Columns { NumberCards, TextCards, DoorNames };

// The fixture's one table, DateTest, under the names the conversion reads
// (see Columns), its date column as the dates; the columns it does not give
// come as one value in every row (or Null), and its definition as the
// file's, column by column.
class AsOlderTables : public OldDatabase {
public:
    AsOlderTables(std::unique_ptr<OldDatabase> file, Columns columns) : file_(std::move(file)), columns_(columns) {}
    std::unique_ptr<OldTable> table(const QString&, QString* error) override {
        std::unique_ptr<OldTable> t = file_->table("DateTest", error);
        return t ? std::make_unique<Renamed>(std::move(t), columns_) : nullptr;
    }

private:
    class Renamed : public OldTable {
    public:
        Renamed(std::unique_ptr<OldTable> t, Columns columns) : t_(std::move(t)) {
            columns_ = {{"cardnumber", columns == Columns::TextCards ? "shorttextcol" : "idcol"},
                        {"clerknumber", "idcol"},
                        {"datestring", "datecol"}};
            if (columns == Columns::DoorNames) columns_ << std::pair{QString("photopath"), QString("longtextcol")}
                                                       << std::pair{QString("doorname"), QString("shorttextcol")};
            else columns_ << std::pair{QString("clerkname"), QString("longtextcol")};
            // The older columns the fixture does not give: their value in every row ("" Null).
            for (const auto& [to, value] : QList<std::pair<QString, QString>>{
                     {"clerkname", "Clerk"}, {"doornumber", "1"}, {"statecode", "D"}, {"timestring", "0815"},
                     {"department", ""}, {"password", ""}, {"photopath", ""}, {"doorname", ""}, {"duty", ""}})
                if (std::none_of(columns_.begin(), columns_.end(), [&](const auto& c) { return c.first == to; }))
                    constants_.append({to, value});
        }
        qint64 rowCount() const override { return t_->rowCount(); }
        QString error() const override { return t_->error(); }
        QString damage() const override { return t_->damage(); }
        bool next(OldRow* row) override {
            OldRow r;
            if (!t_->next(&r)) return false;
            row->clear();
            for (const auto& [to, from] : columns_)
                if (r.contains(from)) row->insert(to, r.value(from));
            for (const auto& [to, value] : constants_)
                row->insert(to, value.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value));
            return true;
        }
        QHash<QString, QString> unreadable() const override {
            QHash<QString, QString> out;
            const QHash<QString, QString> lost = t_->unreadable();
            for (const auto& [to, from] : columns_)
                if (lost.contains(from)) out.insert(to, lost.value(from));
            return out;
        }
        QList<OldColumn> definition() const override {
            QList<OldColumn> out;
            for (const OldColumn& c : t_->definition()) {
                // A column whose name cannot be read stays in, without one.
                if (c.name.isEmpty()) out.append(c);
                for (const auto& [to, from] : columns_)
                    if (from == c.name) out.append({to, c.kind, c.type, c.damage});
            }
            for (const auto& [to, value] : constants_) out.append({to, OldKind::Text, "Text", QString()});
            return out;
        }

    private:
        std::unique_ptr<OldTable> t_;
        QList<std::pair<QString, QString>> columns_;    // the older name, the fixture's column
        QList<std::pair<QString, QString>> constants_;  // the older name, its value in every row
    };
    std::unique_ptr<OldDatabase> file_;
    Columns columns_;
};

// ---------------------------------------------------------------- long values
//
// The fixture keeps its memos in the rows. To reach the reader's long-value
// pages, a copy gets a page of long values of its own at its end (page 67),
// and the memos of its first two rows are moved there: row 1's onto one page
// row, row 2's in two pieces.

constexpr int kData = 20, kLongValues = 67, kMemoAt = 30;  // the memo: the first variable column

quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

QByteArray le16(quint32 v) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}
QByteArray le32(quint32 v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The rows of a page, by the offsets of its row table.
QList<QByteArray> pageRows(const QByteArray& page) {
    QList<QByteArray> rows;
    for (int r = 0; r < u16(page, 12); ++r) {
        const int start = u16(page, 14 + 2 * r) & 0x1FFF;
        const int end = r == 0 ? kPage : u16(page, 12 + 2 * r) & 0x1FFF;
        rows << page.mid(start, end - start);
    }
    return rows;
}

// A page (data or, with `longValues`, long values) holding `rows`, laid out
// as Jet 4 lays them: from the page's end down, the row table after the header.
QByteArray layOut(QByteArray page, const QList<QByteArray>& rows) {
    page.replace(12, kPage - 12, QByteArray(kPage - 12, '\0'));
    int at = kPage;
    page.replace(12, 2, le16(quint32(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        at -= int(rows[r].size());
        page.replace(at, int(rows[r].size()), rows[r]);
        page.replace(14 + 2 * r, 2, le16(quint32(at)));
    }
    page.replace(2, 2, le16(quint32(at - 14 - 2 * rows.size())));
    return page;
}

QByteArray longValuePage(const QList<QByteArray>& rows) {
    QByteArray page(kPage, '\0');
    page[0] = 1;
    page[1] = 1;
    page.replace(4, 4, "LVAL");
    return layOut(page, rows);
}

// A DateTest row (six columns, the memo and the short text of variable
// length) whose memo field is `field`.
QByteArray withMemoField(const QByteArray& row, const QByteArray& field) {
    const int last = int(row.size()) - 1;  // the null mask is the last byte
    const int text = u16(row, last - 6), end = u16(row, last - 8);
    const QByteArray data = row.left(kMemoAt) + field + row.mid(text, end - text);
    const int textAt = kMemoAt + int(field.size());
    return data + le16(quint32(data.size())) + le16(quint32(textAt)) + le16(kMemoAt) + le16(2) + row.right(1);
}

QByteArray memoHeader(quint32 head, quint32 pageRow) { return le32(head) + le32(pageRow) + le32(0); }
QByteArray utf16Of(const QString& t) { return QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2); }
QByteArray utf16(const char* text) { return utf16Of(QString::fromLatin1(text)); }

// The fixture with row 1's memo on one long-value row ("Long value one")
// and row 2's in two pieces ("Long value one and two"); `page` and `rows`
// change the long-value page and the data page's rows before they are laid out.
QByteArray withLongValues(const std::function<void(QList<QByteArray>&)>& page = {},
                          const std::function<void(QList<QByteArray>&)>& rows = {}) {
    const QByteArray one = utf16("Long value one"), two = utf16(" and two");
    QList<QByteArray> values{one, le32(kLongValues << 8 | 2) + one, le32(0) + two};
    if (page) page(values);
    QByteArray file = fixture();
    QList<QByteArray> data = pageRows(file.mid(kData * kPage, kPage));
    if (data.size() != 6) return QByteArray();  // no fixture: every read then fails
    data[0] = withMemoField(data[0], memoHeader(0x40000000u | quint32(one.size()), kLongValues << 8));
    data[1] = withMemoField(data[1], memoHeader(quint32(one.size() + two.size()), kLongValues << 8 | 1));
    if (rows) rows(data);
    file.replace(kData * kPage, kPage, layOut(file.mid(kData * kPage, kPage), data));
    return file + longValuePage(values);
}

// A text packed as Jet 4 packs it: its mark FF FE, then runs of one byte a
// character (U+0001 to U+00FF) and of two bytes a character, each run ended
// by a 0 byte. (A character whose low byte is 0 cannot be packed.)
QByteArray packed(const QString& t) {
    QByteArray out("\xFF\xFE", 2);
    bool oneByte = true;
    for (const QChar c : t) {
        if ((c.unicode() < 0x100) != oneByte) {
            out += '\0';
            oneByte = !oneByte;
        }
        out += oneByte ? QByteArray(1, char(c.unicode())) : le16(c.unicode());
    }
    return out;
}

// The fixture with row 1's memo `value` (its bytes as kept) on long-value
// pages of its own from page 67 on: on one page row (`piece` 0), or in
// pieces of `piece` bytes, one a page, each with the page row of the next
// before it. `pieces` changes the pieces; `declared` is the length its
// header gives (-1: the value's).
QByteArray withLongMemo(const QByteArray& value, int piece, const std::function<void(QList<QByteArray>&)>& pieces = {},
                        qint64 declared = -1) {
    QByteArray file = fixture();
    QList<QByteArray> data = pageRows(file.mid(kData * kPage, kPage));
    if (data.size() != 6) return QByteArray();
    const quint32 first = quint32(file.size() / kPage);
    QList<QByteArray> parts;
    if (piece == 0) parts << value;
    for (qsizetype at = 0; piece > 0 && at < value.size(); at += piece) {
        const quint32 next = at + piece < value.size() ? (first + quint32(parts.size()) + 1) << 8 : 0;
        parts << le32(next) + value.mid(at, piece);
    }
    if (pieces) pieces(parts);
    const quint32 length = declared < 0 ? quint32(value.size()) : quint32(declared);
    data[0] = withMemoField(data[0], memoHeader((piece == 0 ? 0x40000000u : 0) | length, first << 8));
    file.replace(kData * kPage, kPage, layOut(file.mid(kData * kPage, kPage), data));
    for (const QByteArray& p : parts) file += longValuePage({p});
    return file;
}

// The longest memo a row may hand on: kLongValues bytes of UTF-8; packed,
// as many bytes as its text.
QString longestMemo() {
    return QString("0123456789abcdef").repeated(mdbframe::kLongValues / 16).chopped(4) +
           QString::fromUtf8("\xc3\xa9\xc3\xa9");
}

// Whether this process's resident memory tells what it holds: a build with
// AddressSanitizer keeps freed memory aside for a while.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentTells = false;
#else
constexpr bool kResidentTells = true;
#endif

// This process's resident memory, in bytes.
qint64 residentBytes() {
    QFile f("/proc/self/statm");
    const QList<QByteArray> pages = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
    return pages.size() > 1 ? pages[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// An older database whose tables count the rows read from them, and the
// most memory this process held after each.
class CountedReads : public OldDatabase {
public:
    explicit CountedReads(std::unique_ptr<OldDatabase> old) : old_(std::move(old)) {}
    std::unique_ptr<OldTable> table(const QString& name, QString* error) override {
        std::unique_ptr<OldTable> t = old_->table(name, error);
        return t ? std::make_unique<Counted>(std::move(t), *this) : nullptr;
    }
    qint64 read = 0, peak = 0;

private:
    class Counted : public OldTable {
    public:
        Counted(std::unique_ptr<OldTable> t, CountedReads& db) : t_(std::move(t)), db_(db) {}
        qint64 rowCount() const override { return t_->rowCount(); }
        bool next(OldRow* row) override {
            const bool more = t_->next(row);
            db_.read += more;
            db_.peak = std::max(db_.peak, residentBytes());
            return more;
        }
        QString error() const override { return t_->error(); }
        QString damage() const override { return t_->damage(); }
        QHash<QString, QString> unreadable() const override { return t_->unreadable(); }
        QList<OldColumn> definition() const override { return t_->definition(); }

    private:
        std::unique_ptr<OldTable> t_;
        CountedReads& db_;
    };
    std::unique_ptr<OldDatabase> old_;
};

// A table as its reader gives it: each row's values and the fields it
// could not read.
struct TableRead {
    QString error, damage;
    qint64 declared = -1;
    QList<OldRow> rows;
    QList<QHash<QString, QString>> unreadable;
    bool reported() const {
        return !error.isEmpty() || !damage.isEmpty() || declared != rows.size() ||
               std::any_of(unreadable.begin(), unreadable.end(), [](const auto& u) { return !u.isEmpty(); });
    }
};

TableRead readTable(const QString& path, const MdbReaderLimits& limits = {}) {
    TableRead out;
    std::unique_ptr<OldDatabase> old = openMdbDatabase(path, &out.error, {}, limits);
    std::unique_ptr<OldTable> t = old ? old->table("DateTest", &out.error) : nullptr;
    if (!t) return out;
    OldRow r;
    while (t->next(&r)) {
        out.rows << r;
        out.unreadable << t->unreadable();
    }
    out.error = t->error();
    out.damage = t->damage();
    out.declared = t->rowCount();
    return out;
}

class MdbSourceTest : public RecordsTest {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(site.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }

    // Both conversions of the file as the maintenance window runs them
    // (`take`: taking a damaged table agreed).
    std::pair<ConversionOutcome, ConversionOutcome> convert(const QString& path, Columns columns = Columns::NumberCards,
                                                            const MdbReaderLimits& limits = {}, bool take = false) {
        std::pair<ConversionOutcome, ConversionOutcome> out;
        for (int records = 0; records < 2; ++records) {
            ConversionOutcome& o = records ? out.second : out.first;
            std::unique_ptr<OldDatabase> file = openMdbDatabase(path, &o.error, {}, limits);
            if (!file) continue;
            AsOlderTables old(std::move(file), columns);
            o = records ? ConvertHistoryData(db(), old, 0, {}, {}, take) : ConvertClerkData(db(), old, 0, {}, {}, take);
        }
        return out;
    }

    // The values of the persons and records stored, one text each.
    QSet<QString> stored() {
        QSet<QString> out;
        for (const auto& [table, columns] :
             {std::pair{"Employee", "ID, Name, Password, EmpID, Department, PhotoPath"},
              std::pair{"Access", "ID, EmpID, Name, DoorNo, DoorDsc, \"Date\", Status"}})
            for (const auto& r : rows(QStringLiteral("SELECT %1 FROM %2").arg(columns, table))) {
                QStringList l;
                for (int i = 0; i < r.count(); ++i) l << (r.value(i).isNull() ? "<null>" : r.value(i).toString());
                out << QString(table) + ":" + l.join('|');
            }
        return out;
    }

    // Takes away what conversions of the fixture stored (its cards are 1 to 6).
    void forgetConverted() {
        for (const char* t : {"Employee", "ClassType", "Encode", "Access"})
            exec(QStringLiteral("DELETE FROM %1 WHERE ID IN ('1', '2', '3', '4', '5', '6')").arg(t));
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

// Crafted copies of the real file, each told to the operator: a file that
// cannot be read is refused; a table whose definition cannot be right for a
// column the conversion takes, or a row with such a field that cannot be
// read, is held back with that column named, and once taking it is agreed
// its rows are refused and named. Nothing is ever stored with a value the
// intact file would not give, and a text that reads whole is stored exactly.
TEST_F(MdbSourceTest, CraftedFilesAreToldAndNothingIsStoredWithOtherValues) {
    const QByteArray intact = fixture();
    ASSERT_EQ(intact.size(), 67 * kPage);
    // The layout the crafted copies rely on: page 18 is DateTest's
    // definition, with six columns and its page map in row 0 of page 19.
    ASSERT_EQ(qFromLittleEndian<quint16>(intact.constData() + kDefinition * kPage + 0x2d), 6);
    ASSERT_EQ(qFromLittleEndian<quint32>(intact.constData() + kDefinition * kPage + 0x37), quint32(19 << 8));
    ASSERT_EQ(qFromLittleEndian<quint16>(intact.constData() + kDefinition * kPage + kNames[4]), 22);  // "LongTextCol"
    addEmployee("123456", "Here", "H1");
    exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status) VALUES ('123456', '001', '2024-01-02 08:00:00', 'ok')");
    const QSet<QString> before = stored();
    // What the intact file stores, read either way: every value a crafted copy may store.
    QSet<QString> sound;
    for (const Columns columns : {Columns::NumberCards, Columns::DoorNames}) {
        convert(write("crafted.mdb", intact), columns, {}, true);
        sound += stored();
        forgetConverted();
    }
    ASSERT_GT(sound.size(), before.size() + 12);

    // Exact: both convert, and the name of card 1 is stored as `why`.
    enum Told { Refused, HeldBoth, HeldRecords, Exact };
    struct Case {
        QString what;
        QByteArray bytes;
        QString why;  // in the error, or in the damage of each table held back
        Told told;
        int row = 0;  // the one row that cannot be read (from 1); 0: every row, by the definition
        Columns columns = Columns::NumberCards;
        QString recordsWhy = {};  // the records' damage, where it is not `why`
        // The reader's processor time: a second ends a reader that spins at
        // once; a file of megabytes of memos gets what its reading takes.
        int cpuSeconds = 1;
        // Exact: where the text is stored for card 1 (table.column).
        QStringList exactIn = {"Employee.Name", "Access.Name"};
        // A reader made slow: each step of its work (a page, a piece of a
        // long value) takes this much longer; and the console's wait for it.
        int pauseMs = 0;
        int waitMs = 60000;
    };
    // The fixture with row r (from 1) of its data page changed.
    auto row = [&](int r, const std::function<void(QByteArray&)>& change) {
        QByteArray b = intact;
        QList<QByteArray> data = pageRows(b.mid(kData * kPage, kPage));
        if (data.size() != 6) return QByteArray();
        change(data[r - 1]);
        b.replace(kData * kPage, kPage, layOut(b.mid(kData * kPage, kPage), data));
        return b;
    };
    // Row 1 with the bytes of a memo of its own, kept in the row.
    auto memo = [&](const QByteArray& bytes) {
        return row(1, [&](QByteArray& b) {
            b = withMemoField(b, memoHeader(0x80000000u | quint32(bytes.size()), 0) + bytes);
        });
    };
    // Row 1 with a text of its own in its memo (or, with `inText`, in its short text).
    auto text = [&](const QString& t, bool inText = false) {
        const QByteArray units(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
        if (!inText) return memo(units);
        return row(1, [&](QByteArray& b) {
            const int last = int(b.size()) - 1, at = u16(b, last - 6);
            const QByteArray data = b.left(at) + units;
            b = data + le16(quint32(data.size())) + b.mid(last - 6);
        });
    };
    auto column = [&](int i, int at, int bytes, quint32 value) { return withInt(intact, columnAt(i) + at, bytes, value); };
    auto name = [&](int i, const char* text) {
        QByteArray b = intact;
        b.replace(kDefinition * kPage + kNames[i] + 2, int(utf16(text).size()), utf16(text));
        return b;
    };
    QList<Case> cases = {
        {"the column count 0xFFFF", withInt(intact, kDefinition * kPage + 0x2d, 2, 0xFFFF), "column list", Refused},
        {"the page map in row 200 of page 19", withInt(intact, kDefinition * kPage + 0x37, 4, (19 << 8) | 200),
         "page map", Refused},
        {"cut in half", intact.left(intact.size() / 2), "cut short", Refused},
        // The definition as a whole.
        {"no variable columns counted", withInt(intact, kDefinition * kPage + 0x2b, 2, 0),
         "lists 2 columns of variable length but counts at most 0", Refused},
        {"fewer columns counted than listed", withInt(intact, kDefinition * kPage + 0x29, 2, 5),
         "lists 6 columns but counts at most 5", Refused},
        {"the card column marked variable", column(0, kFlags, 1, 0x02), "lists 3 columns of variable length", Refused},
        // One column's definition: the names.
        {"the memo's name 0x7FFF bytes long", withInt(intact, kDefinition * kPage + kNames[4], 2, 0x7FFF),
         "ClerkName cannot be read (not among the column names that can be read; column 5 of the table's definition: "
         "its name is 32767 bytes long)", HeldBoth},
        {"the first name 0 bytes long", withInt(intact, kDefinition * kPage + kNames[0], 2, 0),
         "cannot be read (not among the column names that can be read; column 1 of the table's definition: its name "
         "is 0 bytes long)", HeldBoth},
        {"a name two bytes longer", withInt(intact, kDefinition * kPage + kNames[0], 2, 12),
         "its name holds a control character", HeldBoth},
        {"a control character in a name", name(0, "\x01"), "its name holds a control character", HeldBoth},
        {"two columns of one name", name(3, "DateCol"), "its name is also column", HeldRecords},
        {"the date column renamed", name(2, "DateCoX"), "Datestring cannot be read (the table has no such column)",
         HeldRecords},
        // Types against what the column keeps and what the conversion takes.
        {"the date column's type Double", column(2, 0, 1, 7),
         "Datestring cannot be read (its column is of type Double, which holds neither text nor dates)", HeldRecords},
        {"the card column's type Single", column(0, 0, 1, 6),
         "its column is of type Single, which holds neither text nor whole numbers", HeldBoth},
        {"the memo's type Yes/No", column(4, 0, 1, 1), "its column is of type Yes/No, which holds no text", HeldBoth},
        {"the card column's type Integer", column(0, 0, 1, 3),
         "column 1 of the table's definition: its size 4 does not fit its type Integer (2 bytes)", HeldBoth},
        {"the memo's type unknown", column(4, 0, 1, 0x33), "column 5 of the table's definition: its type 51 is unknown",
         HeldBoth},
        {"the memo kept as fixed", column(4, kFlags, 1, 0x03), "its type Memo is kept in the fixed part of the row",
         HeldBoth},
        // Where the columns lie.
        {"the card column's size", column(0, kSize, 2, 2), "its size 2 does not fit its type Long Integer (4 bytes)",
         HeldBoth},
        {"the date column over another", column(2, kFixedAt, 2, 10), "(bytes 10 to 17) overlaps column 2's",
         HeldRecords},
        {"the memo's variable place past the count", column(4, kVarAt, 2, 5),
         "its place among the variable columns (5) lies past the 2 the table counts", HeldBoth},
        {"two columns in one variable place", column(5, kVarAt, 2, 0),
         "its place among the variable columns (0) is also column 6's", HeldBoth},
        {"two columns of one number", column(0, kNumberAt, 1, 1), "its number 1 is also column 2's", HeldBoth},
        // One row's fields. The offset between row 3's memo and its short
        // text two bytes on: the memo (the photo path) is too long for its
        // length, and the short text (the door name) lies beside it.
        {"an offset two bytes on",
         row(3, [](QByteArray& b) { b.replace(b.size() - 7, 2, le16(u16(b, b.size() - 7) + 2u)); }),
         "PhotoPath cannot be read (its length does not match its text)", HeldBoth, 3, Columns::DoorNames,
         "DoorName cannot be read (it lies beside LongTextCol, whose place in the row cannot be right (its length does "
         "not match its text))"},
        {"the memo's mark FE FE", row(2, [](QByteArray& b) { b[kMemoAt + 12] = char(0xFE); }),
         "ClerkName cannot be read (its text is cut)", HeldBoth, 2},
        {"the memo's mark FF FF", row(2, [](QByteArray& b) { b[kMemoAt + 13] = char(0xFF); }),
         "ClerkName cannot be read (its text is cut)", HeldBoth, 2},
        {"half of a character", text(QString("L") + QChar(0xD800) + "bby", true),
         "DoorName cannot be read (character 2 of its text is half of a character (U+D800))", HeldRecords, 1,
         Columns::DoorNames},
        {"U+FFFF", text(QString("0") + QChar(0xFFFF) + "3"),
         "ClerkName cannot be read (character 2 of its text is U+FFFF, which is no character)", HeldBoth, 1},
        {"a NUL", text(QString("0") + QChar(0) + "1"), "ClerkName cannot be read (character 2 of its text is a NUL)",
         HeldBoth, 1},
        {"an accent and a control character", text(QString::fromUtf8("Caf\xc3\xa9\x01!")),
         QString::fromUtf8("Caf\xc3\xa9\x01!"), Exact},
        // A packed text's mark FF FE with its first byte damaged: over an
        // even length the text reads two bytes a character from U+FEFE on.
        {"the memo's mark FE FE over an even length", memo(QByteArray(packed("Clerk no. 12")).replace(0, 1, "\xFE")),
         "ClerkName cannot be read (character 1 of its text is U+FEFE, which is no character)", HeldBoth, 1},
    };
    // Characters past U+FFFF (two UTF-16 units each) in texts shorter than
    // libmdb's bound value, as the file keeps them: in the row, packed, on a
    // long-value page, in a short text; and just under the bound, in pieces.
    const QString astral = QString::fromUtf8("Grin \xf0\x9f\x98\x81 \xf0\xa0\xae\xb7 caf\xc3\xa9");  // U+1F601, U+20BB7
    const QString astralNearBound = QString::fromUtf8("\xf0\x9f\x98\x81").repeated(1023);  // 4,092 bytes
    cases += QList<Case>{
        {"an emoji and a rare Han character in a memo", text(astral), astral, Exact},
        {"an emoji and a rare Han character in a packed memo", memo(packed(astral)), astral, Exact},
        {"an emoji and a rare Han character on a long-value page", withLongMemo(utf16Of(astral), 0), astral, Exact},
        {"4,092 bytes of emoji in pieces", withLongMemo(utf16Of(astralNearBound), 1000), astralNearBound, Exact},
        {.what = "an emoji and a rare Han character in a short text", .bytes = text(astral, true), .why = astral,
         .told = Exact, .columns = Columns::DoorNames, .exactIn = {"Access.DoorDsc"}},
    };
    // Memos longer than libmdb's bound value (4 KiB): read whole from one
    // long-value page or from pieces on many; the longest a row may hand on
    // reads to its last byte. One that declares more, or whose text is more,
    // is named, as is one whose pieces lead nowhere.
    const QString wide = QString::fromUtf8("\xe9\x99\xb3\xe5\xa4\xa7\xe6\x96\x87");  // three characters, nine bytes
    const QString fiveK = wide.repeated(560);  // 5,040 bytes
    QString twentyK;
    for (int i = 1; twentyK.toUtf8().size() < 20000; ++i)
        twentyK += QString::fromUtf8("Remark %1: %2 caf\xc3\xa9; ").arg(i).arg(wide);
    const QString longest = longestMemo();
    const QByteArray longestBytes = packed(longest);
    const QString cap = QString::number(mdbframe::kLongValues);
    cases += QList<Case>{
        {"5,040 bytes on one long-value page", withLongMemo(utf16Of(fiveK), 0), fiveK, Exact},
        {"20,000 bytes in pieces", withLongMemo(packed(twentyK), 4000), twentyK, Exact},
        {.what = "the longest memo, in a thousand pieces", .bytes = withLongMemo(longestBytes, 4000), .why = longest,
         .told = Exact, .cpuSeconds = 30},
        {.what = "a memo that declares one byte more than the longest",
         .bytes = withLongMemo(longestBytes, 4000, {}, longestBytes.size() + 1),
         .why = "ClerkName cannot be read (it is longer than " + cap + " bytes)", .told = HeldBoth, .row = 1,
         .cpuSeconds = 30},
        {.what = "a memo whose text is longer than the longest",
         .bytes = withLongMemo(utf16Of(wide.repeated(466034)), 4000),  // 4,194,306 bytes
         .why = "ClerkName cannot be read (it is longer than " + cap + " bytes)", .told = HeldBoth, .row = 1,
         .cpuSeconds = 30},
        {"a memo that declares more than the file holds", withLongMemo(packed(twentyK), 4000, {}, 1000000),
         "ClerkName cannot be read (its length (1000000 bytes) is more than the file holds)", HeldBoth, 1},
        {"a long memo whose third piece leads past the file",
         withLongMemo(packed(twentyK), 4000, [](QList<QByteArray>& p) { p[2].replace(0, 4, le32(300 << 8)); }),
         "ClerkName cannot be read (its page 300 lies past the end of the file)", HeldBoth, 1},
        // Its eighty pieces take the reader twice the console's wait: it says
        // that it is at work, and the wait is for its silence.
        {.what = "a memo read by a reader slower than the console's wait", .bytes = withLongMemo(packed(twentyK), 250),
         .why = twentyK, .told = Exact, .pauseMs = 25, .waitMs = 1000},
    };
    for (const int size : {149106, 148856, 149056, 149114, 149156, 149856, 150956})
        cases.append({QStringLiteral("cut to %1 bytes").arg(size), intact.left(size), "cut short", Refused});
    // Filled out to whole pages the cut file passes that check and sends
    // libmdb's table list round for ever: the reader's time limit ends it.
    QByteArray filled = intact.left(149106);
    filled.append(kPage - filled.size() % kPage, '\0');
    cases.append({"cut and filled out to whole pages", filled, "its reader ended on signal", Refused});
    MdbReaderLimits limits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        limits.cpuSeconds = c.cpuSeconds;
        limits.waitMs = c.waitMs;
        const QString path = write("crafted.mdb", c.bytes);
        for (const bool take : {false, true}) {
            SCOPED_TRACE(take ? "taken" : "held back");
            if (take && c.told == Refused) continue;
            if (take && c.told == Exact) continue;
            if (c.pauseMs > 0) {
                qputenv("KVA_MDBREADER_PAUSE_MS", QByteArray::number(c.pauseMs));
                limits.program = QCoreApplication::applicationDirPath() + "/gatemind-mdbreader-slow";
            }
            const auto outcomes = convert(path, c.columns, limits, take);
            qunsetenv("KVA_MDBREADER_PAUSE_MS");
            limits.program.clear();
            for (const bool isRecords : {false, true}) {
                const ConversionOutcome& o = isRecords ? outcomes.second : outcomes.first;
                SCOPED_TRACE(isRecords ? "records" : "employees");
                if (c.told == Refused) {
                    EXPECT_FALSE(o.ok);
                    EXPECT_TRUE(o.error.contains("crafted.mdb: cannot be read")) << o.error.toStdString();
                    EXPECT_TRUE(o.error.contains(c.why)) << o.error.toStdString();
                    continue;
                }
                EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
                if (c.told == Exact || (c.told == HeldRecords && !isRecords)) {
                    EXPECT_TRUE(o.ok && o.damaged.isEmpty());
                    continue;
                }
                // Told: the table and the column, with why, and every row
                // that could not be taken (the records' numbers come from
                // ClerkData, which may be damaged too).
                EXPECT_FALSE(o.damaged.isEmpty());
                if (o.damaged.isEmpty()) continue;
                const DamagedTable& last = o.damaged.last();
                const QString why = isRecords && !c.recordsWhy.isEmpty() ? c.recordsWhy : c.why;
                EXPECT_EQ(last.table, isRecords ? "HistoryData" : "ClerkData");
                if (c.row == 0) {
                    EXPECT_TRUE(last.why.contains(why)) << last.why.toStdString();
                    for (const DamagedTable& d : o.damaged) {
                        EXPECT_TRUE(d.why.startsWith("its definition: ")) << d.why.toStdString();
                        EXPECT_EQ(d.unreadableRows, 6);
                    }
                } else {
                    EXPECT_EQ(o.damaged.size(), 1);
                    EXPECT_TRUE(last.why.isEmpty()) << last.why.toStdString();
                    EXPECT_EQ(last.unreadableRows, 1);
                    EXPECT_EQ(last.unreadable, QStringList{QStringLiteral("row %1: %2").arg(c.row).arg(why)})
                        << last.unreadable.join('\n').toStdString();
                }
                EXPECT_EQ(o.ok, take);
                EXPECT_EQ(o.heldBack, !take);
                if (take && c.row == 0) {
                    EXPECT_EQ(o.added + o.updated, 0);
                    EXPECT_EQ(o.rejected, 6);
                    ASSERT_FALSE(o.notes.isEmpty());
                    EXPECT_TRUE(o.notes[0].startsWith("row 1: ")) << o.notes[0].toStdString();
                    EXPECT_TRUE(o.notes[0].contains(why)) << o.notes[0].toStdString();
                } else if (take) {
                    EXPECT_TRUE(o.notes.contains(QStringLiteral("row %1: %2").arg(c.row).arg(why)))
                        << o.notes.join('\n').toStdString();
                }
            }
            const QSet<QString> now = stored();
            if (c.told == Exact) {
                for (const QString& in : c.exactIn) {
                    const QString table = in.section('.', 0, 0), column = in.section('.', 1);
                    const auto values = rows(QStringLiteral("SELECT %1 FROM %2 WHERE ID = '1'").arg(column, table));
                    ASSERT_FALSE(values.isEmpty()) << in.toStdString();
                    for (const auto& v : values) EXPECT_EQ(v.value(0).toString(), c.why) << in.toStdString();
                }
                for (const QString& s : now - sound) EXPECT_TRUE(s.contains("|" + c.why + "|")) << s.toStdString();
            } else {
                EXPECT_TRUE((now - sound).isEmpty()) << QStringList((now - sound).values()).join('\n').toStdString();
            }
            if (c.told != HeldRecords && c.told != Exact && (!take || c.row == 0)) {
                EXPECT_EQ(now, before);
            }
            forgetConverted();
        }
        EXPECT_TRUE(noChildLeft());
    }
}

// Seeded damage to the table's definition (its columns' entries and names):
// whatever a damaged copy makes of the table, both conversions store only
// values the intact file gives, and a conversion that stores fewer rows
// than the intact file's says so (refused, held back, or rows named).
TEST_F(MdbSourceTest, DamageToATableDefinitionIsToldAndNeverStoredAsOtherValues) {
    const QByteArray intact = fixture();
    ASSERT_EQ(intact.size(), 67 * kPage);
    convert(write("sound.mdb", intact), Columns::NumberCards, {}, true);
    const QSet<QString> sound = stored();
    forgetConverted();
    const int from = columnAt(0), to = kDefinition * kPage + kNames[5] + 2 + 24;  // past the last name
    kva::test::Mutator m(20261215);
    MdbReaderLimits limits;
    limits.cpuSeconds = 2;
    int told = 0;
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE(round);
        const int width = QList<int>{1, 1, 1, 2}.at(int(m.below(4)));
        const int at = from + int(m.below(quint32(to - from - width + 1)));
        QByteArray b = intact;
        if (width == 1) b[at] = m.below(2) ? char(quint8(b[at]) ^ (1u << m.below(8))) : char(m.below(256));
        else b.replace(at, 2, le16(m.below(2) ? QList<quint32>{0xFFFF, 0x7FFF, 0, 1}.at(int(m.below(4))) : m.below(0x10000)));
        const auto [clerks, records] = convert(write("damaged.mdb", b), Columns::NumberCards, limits);
        const QSet<QString> now = stored();
        EXPECT_TRUE((now - sound).isEmpty()) << "byte " << at << ": "
                                             << QStringList((now - sound).values()).join('\n').toStdString();
        bool said = false;
        for (const ConversionOutcome& o : {clerks, records}) said = said || !o.ok || o.rejected > 0;
        if (said) ++told;
        else EXPECT_EQ(now, sound) << "byte " << at;
        forgetConverted();
    }
    EXPECT_GT(told, 0);
    EXPECT_TRUE(noChildLeft());
}

// Forty rows that share the longest memo a row may hold (8 MiB each as the
// console keeps text) are read a batch at a time, and a batch holds at most
// kOldBatchBytes and one row more: the console's memory stays bounded
// whatever the file holds. Their cards are not digits, so every row is
// refused by name and nothing is stored.
TEST_F(MdbSourceTest, RowsSharingALongMemoAreReadInBatchesOfBoundedBytes) {
    constexpr int kRows = 40;
    const QString longest = longestMemo();
    const QByteArray bytes = packed(longest);
    QByteArray file = withLongMemo(bytes, 4000);
    QList<QByteArray> data = pageRows(file.mid(kData * kPage, kPage));
    ASSERT_EQ(data.size(), 6);
    // Every row's memo where row 1's is: on the pages from 67 on.
    for (QByteArray& r : data) r = withMemoField(r, memoHeader(quint32(bytes.size()), kLongValues << 8));
    for (int i = 0; data.size() < kRows; ++i) data << data[i];
    file.replace(kData * kPage, kPage, layOut(file.mid(kData * kPage, kPage), data));
    file.replace(kDefinition * kPage + 16, 4, le32(kRows));  // the rows the table declares
    QString error;
    std::unique_ptr<OldDatabase> opened = openMdbDatabase(write("shared.mdb", file), &error);
    ASSERT_TRUE(opened) << error.toStdString();
    CountedReads old(std::make_unique<AsOlderTables>(std::move(opened), Columns::TextCards));
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    qint64 held = 0;  // the most rows read and not yet written
    const ConversionOutcome o = ConvertClerkData(db(), old, 0, {}, [&](qint64 n, qint64) {
        held = std::max(held, old.read - n + 1);
        old.peak = std::max(old.peak, residentBytes());
    });
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_TRUE(o.damaged.isEmpty());
    EXPECT_EQ(old.read, kRows);
    EXPECT_EQ(o.rejected, kRows);
    EXPECT_EQ(o.added + o.updated, 0);
    EXPECT_EQ(count("Employee"), 0);
    const qint64 row = longest.size() * qint64(sizeof(QChar));
    EXPECT_GE(held, 1);
    EXPECT_LE(held * row, kOldBatchBytes + row) << held << " rows held";
    // All forty at once would take 335 MB; what one batch takes, the row the
    // reader hands over and its frame come to about 40 MB.
    if (kResidentTells) {
        EXPECT_LT(old.peak - before, 4 * kOldBatchBytes) << (old.peak - before) / 1000000 << " MB";
    }
    EXPECT_TRUE(noChildLeft());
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
    const auto [textClerks, textRecords] = convert(path, Columns::TextCards);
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
        // The longest wait for a frame: ample wherever the reader ends or
        // is ended otherwise, so a loaded machine cannot turn a crash into
        // silence; short only where the wait itself is what ends it.
        int waitMs = 60000;
        bool stop = false;
        bool eatsMemory = false;  // ended by the memory limit only: its time limit is ample
    };
    const Case cases[] = {
        {"crashes", "kill -SEGV $$", "signal 11"},
        {"hangs", "exec sleep 60", "sent nothing", 300},
        {"is stopped while it hangs", "exec sleep 60", "stopped", 60000, true},
        {"spins", "while :; do :; done", "time ran out", 60000},
        {"eats memory", "exec awk 'BEGIN { s = \"x\"; while (1) s = s s }'", "ended early (status 2)", 60000, false, true},
        {"sends no frame", "exec yes", "damaged frame"},
        {"sends a length past the cap", "printf 'R\\377\\377\\377\\377'; exec sleep 60", "damaged frame"},
        {"sends a count past its length", "printf 'E\\010\\000\\000\\000\\001\\000\\000\\000\\377\\000\\000\\000'",
         "damaged frame"},
        {"ends without its last frame", "exit 0", "ended early (status 0)"},
        // Saying that it is at work, then nothing.
        {"is at work, then hangs", "printf 'W\\004\\000\\000\\000\\000\\000\\000\\000'; exec sleep 60", "sent nothing",
         300},
        {"says it is at work with a field", "printf 'W\\010\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000'",
         "damaged frame"},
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

// A long value is followed wherever it is kept; one whose pointer, page,
// row or length does not hold up is named with why and comes as Null that
// means nothing, while every other field of the table reads as before, but
// for the short text beside a memo whose size does not fit its header: the
// offset they share cannot be right either.
TEST_F(MdbSourceTest, LongValuesThatLeadNowhereAreNamedAndTheRestReadsAsBefore) {
    const TableRead base = readTable(write("long.mdb", withLongValues()));
    ASSERT_FALSE(base.reported()) << base.error.toStdString() << base.damage.toStdString();
    ASSERT_EQ(base.rows.size(), 6);
    EXPECT_EQ(base.rows[0].value("longtextcol").toString(), "Long value one");
    EXPECT_EQ(base.rows[1].value("longtextcol").toString(), "Long value one and two");
    EXPECT_EQ(base.rows[0].value("shorttextcol").toString(), "Hello");
    EXPECT_EQ(base.rows[2].value("longtextcol").toString(), "Pre-1900 years");
    // Dates libmdb cannot write read as they are kept.
    EXPECT_EQ(base.rows[1].value("datetimecol").toString(), "9999-01-01 00:00:00");
    EXPECT_EQ(base.rows[2].value("datetimecol").toString(), "1898-01-01 00:00:00");

    const quint32 one = quint32(utf16("Long value one").size());
    auto memo = [](int row, QByteArray header) {
        return [row, header](QList<QByteArray>& rows) { rows[row] = withMemoField(rows[row], header); };
    };
    struct Case {
        const char* what;
        std::function<void(QList<QByteArray>&)> page, rows;
        int row;  // the row whose memo cannot be read
        const char* why;
        int flagged = -1;  // a row of the long-value page marked deleted
        bool beside = false;  // the short text beside it cannot be read either
    };
    const Case cases[] = {
        {"a page past the end of the file", {}, memo(0, memoHeader(0x40000000u | one, 200 << 8)), 0,
         "its page 200 lies past the end of the file"},
        {"a page of the table's rows", {}, memo(0, memoHeader(0x40000000u | one, kData << 8)), 0,
         "its page 20 holds no long values"},
        {"a row its page does not have", {}, memo(0, memoHeader(0x40000000u | one, kLongValues << 8 | 9)), 0,
         "its row 9 of page 67 does not exist"},
        {"a deleted row", {}, {}, 0, "its row 0 of page 67 is deleted", 0},
        {"a length other than its text's", {}, memo(0, memoHeader(0x40000000u | (one + 2), kLongValues << 8)), 0,
         "its length does not match its text"},
        {"pieces that go round", [](QList<QByteArray>& v) { v[2].replace(0, 4, le32(kLongValues << 8 | 1)); }, {}, 1,
         "its pieces go round in a circle"},
        {"a piece missing", [](QList<QByteArray>& v) { v[2].replace(0, 4, le32(kLongValues << 8 | 7)); }, {}, 1,
         "its row 7 of page 67 does not exist"},
        {"a kind of keeping unknown", {}, memo(0, memoHeader(0x20000000u | one, kLongValues << 8)), 0,
         "it is kept in a way that cannot be read"},
        {"its header with text beside it", {}, memo(0, memoHeader(0x40000000u | one, kLongValues << 8) + "xy"), 0,
         "its header is not where its row says", -1, true},
        {"an inline text of another length", {}, memo(2, memoHeader(0x80000000u | 9, 0) + "abc"), 2,
         "its length does not match its text", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = withLongValues(c.page, c.rows);
        if (c.flagged >= 0) file[kLongValues * kPage + 14 + 2 * c.flagged + 1] = char(file[kLongValues * kPage + 15] | 0x40);
        const TableRead t = readTable(write("long.mdb", file));
        EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        EXPECT_TRUE(t.damage.isEmpty()) << t.damage.toStdString();
        ASSERT_EQ(t.rows.size(), 6);
        for (int r = 0; r < 6; ++r) {
            SCOPED_TRACE(r);
            if (r != c.row) {
                EXPECT_EQ(t.rows[r], base.rows[r]);
                EXPECT_TRUE(t.unreadable[r].isEmpty());
                continue;
            }
            QHash<QString, QString> named{{"longtextcol", c.why}};
            if (c.beside)
                named.insert("shorttextcol", QStringLiteral("it lies beside LongTextCol, whose place in the row cannot "
                                                            "be right (%1)").arg(c.why));
            EXPECT_EQ(t.unreadable[r], named);
            OldRow others = t.rows[r], before = base.rows[r];
            for (const QString& column : named.keys()) {
                EXPECT_TRUE(t.rows[r].value(column).isNull()) << column.toStdString();
                others.remove(column);
                before.remove(column);
            }
            EXPECT_EQ(others, before);
        }
    }
    EXPECT_TRUE(noChildLeft());
}

// A broken memo pointer in a copy of the real file: the conversion names the
// row and the field it could not read and stores no Null in its place. The
// table counts as damaged, so nothing of it is kept; once taking it was
// agreed, that row is refused and named and the other rows convert.
TEST_F(MdbSourceTest, ABrokenMemoPointerIsNamedAndNeverStoredAsNull) {
    const QString path = write("broken.mdb", withLongValues({}, [](QList<QByteArray>& rows) {
        rows[0] = withMemoField(rows[0], memoHeader(0x40000000u | 28, 200 << 8));
    }));
    const QString named = "row 1: ClerkName cannot be read (its page 200 lies past the end of the file)";
    for (const bool records : {false, true}) {
        SCOPED_TRACE(records ? "records" : "employees");
        const QStringList before = snapshot();
        std::unique_ptr<OldDatabase> file = openMdbDatabase(path, nullptr);
        ASSERT_TRUE(file);
        AsOlderTables old(std::move(file), Columns::NumberCards);
        const ConversionOutcome held = records ? ConvertHistoryData(db(), old) : ConvertClerkData(db(), old);
        EXPECT_FALSE(held.ok);
        EXPECT_TRUE(held.heldBack);
        EXPECT_TRUE(held.error.isEmpty()) << held.error.toStdString();
        ASSERT_EQ(held.damaged.size(), 1);
        const DamagedTable& d = held.damaged[0];
        EXPECT_EQ(d.table, records ? "HistoryData" : "ClerkData");
        EXPECT_EQ(d.read, 6);
        EXPECT_EQ(d.declared, 6);
        EXPECT_EQ(d.unreadableRows, 1);
        EXPECT_EQ(d.unreadable, QStringList{named});
        EXPECT_EQ(snapshot(), before);

        std::unique_ptr<OldDatabase> again = openMdbDatabase(path, nullptr);
        ASSERT_TRUE(again);
        AsOlderTables agreed(std::move(again), Columns::NumberCards);
        const ConversionOutcome taken = records ? ConvertHistoryData(db(), agreed, 0, {}, {}, true)
                                                : ConvertClerkData(db(), agreed, 0, {}, {}, true);
        EXPECT_TRUE(taken.ok) << taken.error.toStdString();
        EXPECT_TRUE(taken.notes.contains(named)) << taken.notes.join('\n').toStdString();
        EXPECT_EQ(taken.damaged.size(), 1);
        const QString table = records ? "Access" : "Employee";
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM %1 WHERE ID = '1'").arg(table)).size(), 0);
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM %1 WHERE Name IS NULL").arg(table)).size(), 0);
        EXPECT_EQ(rows(QStringLiteral("SELECT Name FROM %1 WHERE ID = '2'").arg(table)).value(0).value(0).toString(),
                  "Long value one and two");
    }
    EXPECT_EQ(count("Employee"), 5);
    EXPECT_TRUE(noChildLeft());
}

// Damage to the parts of the table's rows that place their fields (the data
// page's row table, each row's column offsets, the memos' headers) and to
// the long-value page: every damaged copy either reads exactly as the sound
// copy or is reported (refused, damaged, or with the fields named that could
// not be read). A changed byte inside a value, or a changed Null mark, cannot
// be told from a value: Jet keeps no check of either.
TEST_F(MdbSourceTest, DamageToWhereFieldsLieIsReportedNeverReadAsOtherValues) {
    const QByteArray sound = withLongValues();
    const TableRead base = readTable(write("sound.mdb", sound));
    ASSERT_FALSE(base.reported());
    // Where the damage goes: from, length.
    QList<std::pair<int, int>> places{{kData * kPage, 14 + 2 * 6}, {kLongValues * kPage, 14 + 2 * 3}};
    const QByteArray dataPage = sound.mid(kData * kPage, kPage);
    for (int r = 0; r < 6; ++r) {
        const int start = kData * kPage + (u16(dataPage, 14 + 2 * r) & 0x1FFF);
        const int end = kData * kPage + (r == 0 ? kPage : u16(dataPage, 12 + 2 * r) & 0x1FFF);
        places << std::pair{start + kMemoAt, 8} << std::pair{end - 9, 8};  // the memo's header; offsets and count
    }
    const QByteArray values = sound.mid(kLongValues * kPage, kPage);
    places << std::pair{kLongValues * kPage + (u16(values, 16) & 0x1FFF), 4};  // the first piece's pointer to the next

    kva::test::Mutator m(20261214);
    MdbReaderLimits limits;
    limits.cpuSeconds = 2;
    // Each place once: a read starts two readers, which is what this takes its time for.
    int reported = 0;
    for (qsizetype round = 0; round < places.size(); ++round) {
        SCOPED_TRACE(round);
        const auto [from, length] = places[round];
        const int width = QList<int>{1, 1, 2, 4}.at(int(m.below(4)));
        const int at = from + int(m.below(quint32(qMax(1, length - width + 1))));
        QByteArray b = sound;
        if (width == 1) {
            b[at] = m.below(2) ? char(quint8(b[at]) ^ (1u << m.below(8))) : char(m.below(256));
        } else {
            static const quint32 odd[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000000u, 0x8000u};
            const quint32 v = m.below(2) ? odd[m.below(5)] : quint32(m.rng()());
            b.replace(at, width, (width == 2 ? le16(v) : le32(v)));
        }
        const TableRead t = readTable(write("damaged.mdb", b), limits);
        if (t.reported()) ++reported;
        else EXPECT_EQ(t.rows, base.rows) << "byte " << at;
    }
    EXPECT_GT(reported, 0);
    EXPECT_TRUE(noChildLeft());
}

} // namespace
