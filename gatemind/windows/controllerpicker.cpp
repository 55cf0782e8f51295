/*
 * Reads the controllers, decides which of them a command word may go to and tracks the operator's
 * picks. Cells::fill takes the rows from readRows and gives each a state through available; clicks
 * then change only those states. fillCollection and markUse carry the result into a Controllers
 * collection. Rows, states and collection share one order, so controller n is index n - 1 in both
 * lists.
 */
#include "gatemind/windows/controllerpicker.h"

#include "platform/db.h"

#include <QSqlQuery>

namespace gm::picker {

namespace {
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

// The list is emptied first, so a failed read leaves no old rows behind.
bool readRows(const QSqlDatabase& db, int defaultReaderType, QList<Row>* rows, QString* error) {
    rows->clear();
    QSqlQuery q(db);
    if (!kva::db::exec(q, "SELECT DoorNo, Description, IPphone, ReaderType, IsElevator FROM Door ORDER BY DoorNo",
                       {}, error))
        return false;
    while (q.next()) {
        Row r;
        r.doorNo = textOf(q.value(0));
        r.description = textOf(q.value(1));
        r.ipPhone = textOf(q.value(2));
        // Null is tested first because toInt() would turn it into 0, a value of its own.
        r.readerType = q.value(3).isNull() ? defaultReaderType : q.value(3).toInt();
        r.isElevator = textOf(q.value(4)).trimmed();
        rows->append(r);
    }
    return true;
}

bool available(const QString& word, int readerType, const QString& isElevator) {
    if (readerType == 11) return word == QLatin1String("SetupAll") || word == QLatin1String("OpenDoorAll");
    if (word != QLatin1String("UploadElevator")) return true;
    // Flags are stored as 0/1; older rows may hold the words.
    const QString e = isElevator.trimmed();
    if (e.isEmpty()) return true;
    if (e.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool number = false;
    const double v = e.toDouble(&number);
    // Only text that parses as zero rules a controller out: "0" does, while "-1" and "True" leave
    // it available.
    return !(number && v == 0);
}

// Controller 7 sits at row 1, column 1; controllerAt reverses this.
Place placeOf(int n) { return {(n - 1) / 5, (n - 1) % 5}; }

void Cells::fill(const QList<Row>& rows, const QString& word) {
    rows_list_ = rows;
    states_.clear();
    const int count = int(rows.size());
    if (count < 1) {
        rows_ = kDesignRows;
        cols_ = kDesignCols;
        return;
    }
    cols_ = count > 4 ? 5 : count;
    // Seven controllers give five columns and two rows, three give three columns and one row.
    rows_ = count / 5 + 1;
    for (const Row& r : rows)
        states_.append(available(word, r.readerType, r.isElevator) ? Cell::NotChosen : Cell::Unavailable);
    // The only controller the word may go to starts picked: the operator
    // sees it and needs only OK, rather than ticking it at every upload.
    if (states_.count(Cell::NotChosen) == 1) states_[states_.indexOf(Cell::NotChosen)] = Cell::Chosen;
}

int Cells::controllerAt(int row, int col) const {
    // Column 5 must be refused here: in row 0 it would compute as controller 6, which sits at row
    // 1, column 0.
    if (row < 0 || col < 0 || col >= 5) return 0;
    const int n = row * 5 + col + 1;
    return n <= count() ? n : 0;
}

Cell Cells::state(int row, int col) const {
    const int n = controllerAt(row, col);
    return n ? stateOf(n) : Cell::Empty;
}

QString Cells::text(int row, int col) const {
    const int n = controllerAt(row, col);
    return n ? rows_list_[n - 1].description : QString();
}

void Cells::click(int row, int col) {
    const int n = controllerAt(row, col);
    if (!n) return;
    Cell& s = states_[n - 1];
    if (s == Cell::Chosen) s = Cell::NotChosen;
    else if (s == Cell::NotChosen) s = Cell::Chosen;
}

void Cells::selectAll() {
    for (Cell& s : states_)
        if (s == Cell::NotChosen) s = Cell::Chosen;
}

// Every controller is added unused, so markUse has to follow on the same collection to carry the
// picks over.
void Cells::fillCollection(Controllers& c) const {
    c.Clear();
    for (int i = 0; i < rows_list_.size(); ++i) {
        const Row& r = rows_list_[i];
        const QString key = QString::number(i + 1);
        // A reader type the collection cannot hold still leaves its controller in place.
        if (!c.Add(false, r.doorNo, r.description, r.readerType, key, r.ipPhone))
            c.Add(false, r.doorNo, r.description, 0, key, r.ipPhone);
    }
}

// Writes false as well as true, so a mark left from an earlier pick is cleared.
void Cells::markUse(Controllers& c) const {
    for (int n = 1; n <= count(); ++n)
        if (Controller* k = c.Item(n)) k->Use = stateOf(n) == Cell::Chosen;
}

} // namespace gm::picker
