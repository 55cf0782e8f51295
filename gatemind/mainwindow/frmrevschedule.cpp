/*
 * Reads and writes the rows of OnTimeRev and runs the dialog that edits them. A toolbar press sets
 * Tag and editRow_, and cmdOK_Click later reads both to choose between addRevWindow and
 * replaceRevWindow; a deletion goes straight from the toolbar to replaceRevWindow. A row is found
 * again by its three stored values, not by a key, so those values are kept exactly as read. After
 * a write, failed or not, reopenList loads the table again, which keeps rows_ and the grid matched
 * index for index.
 */
#include "gatemind/mainwindow/frmrevschedule.h"

#include "common/ui/dateedit.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace gm {
namespace {

using Module1::GetWord;

// matchClause pairs these names by index with its array of values, so both must keep the same
// order.
const char* const kColumns[] = {"ScheduleNo", "starttime", "endtime"};

// "col = ?" for a value, "col IS NULL" for a Null, joined with AND.
QString matchClause(const RevWindow& r, QVariantList* values) {
    // For ScheduleNo 3, starttime "0800" and a Null endtime this gives three conditions but binds
    // only two values, in the order of their question marks.
    const QVariant v[] = {r.ScheduleNo, r.starttime, r.endtime};
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const QString col = kva::db::quoteIdent(QString::fromLatin1(kColumns[i]));
        if (v[i].isNull()) {
            // In SQL a comparison with NULL is never true, so "= ?" would not find a row that
            // holds a Null.
            parts << col + QStringLiteral(" IS NULL");
        } else {
            parts << col + QStringLiteral(" = ?");
            *values << v[i];
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// Takes the values as the variants they were read as, so a row that replaceRevWindow puts back
// equals the one it deleted.
bool insertRow(const QSqlDatabase& db, const RevWindow& r, QString* error) {
    return kva::db::exec(db, QStringLiteral("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (?, ?, ?)"),
                         {r.ScheduleNo, r.starttime, r.endtime}, error);
}

// "0830" becomes "08:30" and parses; "830" becomes "83:0", fails and yields 00:00, as a Null or
// empty value does. The pickers therefore get a valid time whatever the table holds.
QTime timeOfText(const QVariant& hhmm) {
    const QString t = hhmm.toString().trimmed();
    const QTime tm = QTime::fromString(t.left(2) + QLatin1Char(':') + t.mid(2, 2), QStringLiteral("HH:mm"));
    return tm.isValid() ? tm : QTime(0, 0);
}

} // namespace

// A failed query also returns an empty list, so a caller that must tell it from an empty table has
// to look at error, as reopenList does.
QList<RevWindow> loadRevWindows(const QSqlDatabase& db, QString* error) {
    QList<RevWindow> out;
    QSqlQuery q(db);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT ScheduleNo, starttime, endtime FROM OnTimeRev"
                                      " ORDER BY ScheduleNo, starttime, endtime"),
                       {}, error))
        return out;
    while (q.next()) out.append({q.value(0), q.value(1), q.value(2)});
    return out;
}

// MAX over an empty table gives Null, which COALESCE turns into 0, so the first number is 1. The
// aggregate yields one row even then, so exactly one window is inserted. Numbers 1, 2 and 5 lead
// to 6: gaps are not filled.
bool addRevWindow(const QSqlDatabase& db, const QString& start, const QString& end, int* number, QString* error) {
    // One statement takes the number and stores the row, so two consoles
    // adding at once cannot both take the same number unnoticed.
    if (!kva::db::exec(db,
                       QStringLiteral("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime)"
                                      " SELECT COALESCE(MAX(ScheduleNo), 0) + 1, ?, ? FROM OnTimeRev"),
                       {start, end}, error))
        return false;
    if (number)
        *number = kva::db::scalar(db, QStringLiteral("SELECT MAX(ScheduleNo) FROM OnTimeRev"), {}, 0).toInt();
    return true;
}

// Counts the equal rows, deletes them all, then puts back one fewer and adds the replacement, all
// in one transaction. With three equal rows the loop restores two; an edit ends with three rows
// again, a deletion with two. A return before the commit leaves the change uncommitted.
bool replaceRevWindow(const QSqlDatabase& db, const RevWindow& row, const RevWindow* replacement, QString* error) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    QVariantList values;
    const QString where = matchClause(row, &values);
    const QVariant n =
        kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM OnTimeRev WHERE ") + where, values, {}, error);
    // The fallback passed to scalar is an invalid variant, so this means the query failed; a count
    // of zero is a valid value and is handled next.
    if (!n.isValid()) return false;
    const int count = n.toInt();
    // The row may have been changed or deleted elsewhere since the list was loaded; without this
    // stop, an edit would insert a window that no longer replaces anything.
    if (count == 0) {
        if (error) *error = QStringLiteral("the window is no longer in the table");
        return false;
    }
    // Rows that are exact copies cannot be told apart; they go and all but
    // the chosen one come back.
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM OnTimeRev WHERE ") + where, values, error)) return false;
    // Starts at 1 so that one copy stays out: the chosen row.
    for (int i = 1; i < count; ++i)
        if (!insertRow(db, row, error)) return false;
    if (replacement && !insertRow(db, *replacement, error)) return false;
    if (!tx.commit(error)) return false;
    return true;
}

// ------------------------------------------------------------------ form

frmRevSchedule::frmRevSchedule(QWidget* parent) : QDialog(parent) {
    // Builds the controls first and calls Form_Load last, because that fills and captions them.
    setObjectName(QStringLiteral("frmRevSchedule"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Toolbar1 = new QToolBar(this);
    for (const char* key : {"add", "edit", "del"}) {
        QAction* a = Toolbar1->addAction(QString::fromLatin1(key));
        // toolButton finds the action by this name among the toolbar's children. The key shown as
        // text gives way to a caption in ErrorScheduleRes.
        a->setObjectName(QStringLiteral("tb_") + QLatin1String(key));
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
    }
    MSHFlexGrid1 = new QTableWidget(this);
    MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
    MSHFlexGrid1->setColumnCount(3);
    // The grid only displays rows_; times change through the panel, so no cell may be edited in
    // place.
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSHFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSHFlexGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    frameSetup = new QGroupBox(this);
    lblStime = new QLabel(frameSetup);
    DTPicker1 = new kva::TimeEdit(frameSetup);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setDisplayFormat(QStringLiteral("HH:mm"));
    lblEtime = new QLabel(frameSetup);
    DTPicker2 = new kva::TimeEdit(frameSetup);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    DTPicker2->setDisplayFormat(QStringLiteral("HH:mm"));
    cmdOK = new QPushButton(frameSetup);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(frameSetup);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* panel = new QHBoxLayout(frameSetup);
    panel->addWidget(lblStime);
    panel->addWidget(DTPicker1);
    panel->addWidget(lblEtime);
    panel->addWidget(DTPicker2);
    panel->addStretch();
    panel->addWidget(cmdOK);
    panel->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(Toolbar1);
    lay->addWidget(MSHFlexGrid1, 1);
    lay->addWidget(frameSetup);
    resize(440, 384);  // 6600 x 5760 twips

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

// Returns nothing, because each change is already in the database when the dialog closes.
void frmRevSchedule::showModal(QWidget* parent) {
    frmRevSchedule dlg(parent);
    dlg.exec();
}

// Gives nullptr for a key without a button; ErrorScheduleRes uses the result unchecked, so its
// keys must match those of the constructor.
QAction* frmRevSchedule::toolButton(const QString& key) const {
    return Toolbar1->findChild<QAction*>(QStringLiteral("tb_") + key);
}

void frmRevSchedule::Form_Load() {
    reopenList();
    Module1::InitForm(this);
    // The panel stays hidden until "add" or "edit" has set Tag, without which cmdOK_Click refuses.
    ShowSetup(false);
}

// Sets the captions and column widths; reopenList ends with it, so it runs after each load.
void frmRevSchedule::ErrorScheduleRes() {
    MSHFlexGrid1->setHorizontalHeaderLabels(
        {GetWord(181).trimmed(), GetWord(253).trimmed(), GetWord(254).trimmed()});
    // Each column takes a quarter of the view but at least 40 pixels: a 400-pixel view gives three
    // columns of 100 and leaves 100 free.
    const int quarter = MSHFlexGrid1->viewport()->width() / 4;
    for (int c = 0; c < 3; ++c) MSHFlexGrid1->setColumnWidth(c, qMax(40, quarter));
    toolButton(QStringLiteral("add"))->setToolTip(GetWord(122));
    toolButton(QStringLiteral("edit"))->setToolTip(GetWord(124));
    toolButton(QStringLiteral("del"))->setToolTip(GetWord(123));
    toolButton(QStringLiteral("add"))->setText(GetWord(122));
    toolButton(QStringLiteral("edit"))->setText(GetWord(124));
    toolButton(QStringLiteral("del"))->setText(GetWord(123));
    setWindowTitle(GetWord(528));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    lblStime->setText(GetWord(253));
    lblEtime->setText(GetWord(254));
}

void frmRevSchedule::reopenList() {
    QString err;
    // On a failed read rows_ becomes empty and so does the grid, rather than showing rows that may
    // be out of date.
    rows_ = loadRevWindows(DataKVA::instance().Connection1(), &err);
    if (!err.isEmpty()) showFailure(err);
    MSHFlexGrid1->clearContents();
    MSHFlexGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const QVariant v[] = {rows_[r].ScheduleNo, rows_[r].starttime, rows_[r].endtime};
        for (int c = 0; c < 3; ++c) MSHFlexGrid1->setItem(r, c, new QTableWidgetItem(v[c].toString()));
    }
    ErrorScheduleRes();
}

void frmRevSchedule::ShowSetup(bool show) {
    frameSetup->setVisible(show);
    cmdOK->setVisible(show);
}

void frmRevSchedule::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int quarter = MSHFlexGrid1->viewport()->width() / 4;
    for (int c = 0; c < 3; ++c) MSHFlexGrid1->setColumnWidth(c, qMax(40, quarter));
}

// The current row is -1 when none is chosen; the check against rows_ lets callers index it with
// any result that is not negative.
int frmRevSchedule::chosenRow() const {
    const int r = MSHFlexGrid1->currentRow();
    return r >= 0 && r < rows_.size() ? r : -1;
}

void frmRevSchedule::showFailure(const QString& why) {
    kva::logError(QStringLiteral("frmRevSchedule"), why);
    kva::MsgBox(GetWord(314) + QStringLiteral("\r") + why, kva::vbExclamation, GetWord(528), this);
}

void frmRevSchedule::Toolbar1_ButtonClick(const QString& key) {
    if (key == QLatin1String("add")) {
        Tag = QStringLiteral("add");
        editRow_ = -1;
        ShowSetup(true);
        DTPicker1->setTime(QTime(0, 0));
        DTPicker2->setTime(QTime(0, 0));
    } else if (key == QLatin1String("edit")) {
        const int r = chosenRow();
        if (r < 0) return;  // no row chosen
        // The times come from rows_, not from the cell texts, and pass through timeOfText, so an
        // unreadable one opens as 00:00.
        DTPicker1->setTime(timeOfText(rows_[r].starttime));
        DTPicker2->setTime(timeOfText(rows_[r].endtime));
        Tag = QStringLiteral("edit");
        editRow_ = r;
        ShowSetup(true);
    } else if (key == QLatin1String("del")) {
        const int r = chosenRow();
        if (r < 0) return;  // nothing to delete
        if (kva::MsgBox(GetWord(1303), kva::vbYesNo | kva::vbQuestion, GetWord(528), this) != kva::vbYes) return;
        // With this mode cmdOK_Click stores nothing until "add" or "edit" is pressed again.
        Tag = QStringLiteral("delete");
        ShowSetup(false);
        QString err;
        const bool ok = replaceRevWindow(DataKVA::instance().Connection1(), rows_[r], nullptr, &err);
        // Done before the result is judged, so a row already gone from the table also leaves the
        // list when the deletion fails.
        reopenList();
        if (!ok) {
            showFailure(err);
            return;
        }
        kva::MsgBox(GetWord(800), kva::vbOKOnly, GetWord(528), this);
    }
}

// Collects both times before touching the database, then stores by mode. On failure the panel
// stays open with the times entered.
bool frmRevSchedule::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<QTime> start = DTPicker1->value();
    if (!start) return false;
    const std::optional<QTime> end = DTPicker2->value();
    if (!end) return false;
    // 8:05 is stored as "0805". The leading zeros make the text order of loadRevWindows the order
    // of time too.
    const QString s = start->toString(QStringLiteral("HHmm"));
    const QString e = end->toString(QStringLiteral("HHmm"));
    // An end before its start is a night window (it spans midnight, as the
    // polling reads it); every pair of times is stored as entered.
    if (Tag != QLatin1String("add") && Tag != QLatin1String("edit")) return false;
    const QSqlDatabase db = DataKVA::instance().Connection1();
    QString err;
    bool ok = false;
    if (Tag == QLatin1String("add")) {
        ok = addRevWindow(db, s, e, nullptr, &err);
    } else {
        if (editRow_ < 0 || editRow_ >= rows_.size()) return false;
        // The copy keeps ScheduleNo, so an edit changes only the times; the untouched original is
        // what replaceRevWindow searches for.
        RevWindow changed = rows_[editRow_];
        changed.starttime = s;
        changed.endtime = e;
        ok = replaceRevWindow(db, rows_[editRow_], &changed, &err);
    }
    reopenList();
    if (!ok) {
        showFailure(err);
        return false;
    }
    ShowSetup(false);
    editRow_ = -1;
    kva::MsgBox(GetWord(800), kva::vbOKOnly, GetWord(528), this);
    return true;
}

// Closes the whole dialog, not just the panel; windows stored earlier stay stored.
void frmRevSchedule::cmdCancel_Click() { reject(); }

} // namespace gm
