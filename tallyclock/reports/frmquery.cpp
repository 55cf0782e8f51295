/*
 * Collects a date range, at most one range of cards, departments or staff numbers, the conditions
 * and a sort order, and lists the settled days that match. A click on cmdProccess turns the
 * controls into a QueryChoice, builds the SQL from it and starts the fetch; running_ keeps a
 * second one from starting meanwhile. The fetch's callback stores the table with its dates, fills
 * the grid and opens the shell's export on the same table. Printing works from that stored table
 * and those dates, not from the controls, so changing a control after a run does not change what
 * is printed.
 */
#include "tallyclock/reports/frmquery.h"

#include "common/recordset.h"
#include "common/report/preview.h"
#include "common/ui/dateedit.h"
#include "common/ui/flexgrid.h"
#include "tallyclock/reports/reportprints.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/settleddays.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/recordprints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tc::reports {

namespace {

// The box starts hidden because rangeClicked shows a pair only while its check box is on. NoInsert
// keeps a typed value out of the list.
QComboBox* listBox(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);  // a range end may be typed
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(140);
    c->hide();
    return c;
}

} // namespace

frmQuery::frmQuery(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QLatin1String(kQueryWindow));
    setWindowTitle(GetWord(501));

    // Today stays in both boxes when no valid settled range is known.
    DTSdate = kva::dateBox(this, "DTSdate", QDate::currentDate());
    DTEdate = kva::dateBox(this, "DTEdate", QDate::currentDate());
    // Settled days are what it lists: it opens on the range last settled.
    if (const SettledRange settled = lastSettledRange(); settled.isValid()) {
        DTSdate->setDate(settled.first);
        DTEdate->setDate(settled.last);
    }
    chkCard = new QCheckBox(GetWord(504), this);
    chkCard->setObjectName(QStringLiteral("chkCard"));
    chkDep = new QCheckBox(GetWord(505), this);
    chkDep->setObjectName(QStringLiteral("chkDep"));
    chkEmpID = new QCheckBox(GetWord(520), this);
    chkEmpID->setObjectName(QStringLiteral("chkEmpID"));
    DcCard = listBox(this, "DcCard");
    DcCardE = listBox(this, "DcCardE");
    DcDep = listBox(this, "DcDep");
    DcDepE = listBox(this, "DcDepE");
    DcEmpID = listBox(this, "DcEmpID");
    DcEmpIDE = listBox(this, "DcEmpIDE");
    Label6 = new QLabel(GetWord(503), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->hide();

    auto* Frame1 = new QGroupBox(GetWord(524), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* conds = new QGridLayout(Frame1);
    // The place in this list is the index choice() copies into conditions, so moving a word moves
    // its meaning in the query. Box i sits in row i / 3, column i % 3: box 4 is in row 1, column
    // 1.
    const int condWords[] = {506, 507, 508, 509, 241, 511};
    for (int i = 0; i < 6; ++i) {
        chkCondiation[i] = new QCheckBox(GetWord(condWords[i]), Frame1);
        chkCondiation[i]->setObjectName(QStringLiteral("chkCondiation%1").arg(i));
        conds->addWidget(chkCondiation[i], i / 3, i % 3);
    }
    auto* Frame2 = new QGroupBox(GetWord(521), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    cboSort = new QComboBox(Frame2);
    cboSort->setObjectName(QStringLiteral("cboSort"));
    cboSort->setEditable(true);
    cboSort->setInsertPolicy(QComboBox::NoInsert);
    // The position here is the sort number choice() hands to buildQuery, from 0 for word 155 to 4
    // for word 513; a new order of entries changes those numbers.
    for (int w : {155, 172, 162, 943, 513}) cboSort->addItem(GetWord(w));
    cboSort->setCurrentIndex(0);
    (new QVBoxLayout(Frame2))->addWidget(cboSort);
    cmdProccess = new QPushButton(GetWord(512), this);
    cmdProccess->setObjectName(QStringLiteral("cmdProccess"));
    cmdProccess->setMinimumSize(80, 48);
    FgQuery = new kva::FlexGrid(this);
    FgQuery->setObjectName(QStringLiteral("FgQuery"));
    FgQuery->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FgQuery->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* top = new QGridLayout;
    auto* l1 = new QLabel(GetWord(502), this);
    l1->setObjectName(QStringLiteral("Label1"));
    auto* l2 = new QLabel(GetWord(503), this);
    l2->setObjectName(QStringLiteral("Label2"));
    top->addWidget(l1, 0, 0);
    top->addWidget(DTSdate, 0, 1);
    top->addWidget(l2, 0, 2);
    top->addWidget(DTEdate, 0, 3);
    auto* ranges = new QHBoxLayout;
    ranges->addWidget(chkCard);
    ranges->addWidget(chkDep);
    ranges->addWidget(chkEmpID);
    top->addLayout(ranges, 1, 0, 1, 4);
    // The three pairs share two places; at most one pair shows.
    for (QComboBox* c : {DcCard, DcDep, DcEmpID}) top->addWidget(c, 2, 1);
    top->addWidget(Label6, 2, 2);
    for (QComboBox* c : {DcCardE, DcDepE, DcEmpIDE}) top->addWidget(c, 2, 3);
    auto* row = new QHBoxLayout;
    row->addLayout(top);
    row->addWidget(Frame1);
    row->addWidget(Frame2);
    row->addStretch(1);
    row->addWidget(cmdProccess);
    auto* v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(FgQuery, 1);

    fillList(DcCard, DcCardE, QStringLiteral("SELECT ID FROM Employee ORDER BY ID"));
    fillList(DcDep, DcDepE, QStringLiteral("SELECT DISTINCT Department FROM Employee ORDER BY Department"));
    fillList(DcEmpID, DcEmpIDE, QStringLiteral("SELECT EmpID FROM Employee ORDER BY EmpID"));
    chkCondiation[0]->setChecked(true);

    connect(chkCard, &QCheckBox::toggled, this, [this](bool on) { rangeClicked(chkCard, on); });
    connect(chkDep, &QCheckBox::toggled, this, [this](bool on) { rangeClicked(chkDep, on); });
    connect(chkEmpID, &QCheckBox::toggled, this, [this](bool on) { rangeClicked(chkEmpID, on); });
    connect(cmdProccess, &QPushButton::clicked, this, &frmQuery::cmdProccess_Click);
}

// A query still going is asked to stop; its rows reach nobody.
frmQuery::~frmQuery() { job_.requestStop(); }

// Gives both ends of a range the same values, in the order of the SQL. A failed read is told and
// leaves the two boxes empty, but the window still opens.
void frmQuery::fillList(QComboBox* a, QComboBox* b, const QString& sql) {
    kva::Recordset rs;
    if (!rs.Open(sql)) {
        ErrorBox(QStringLiteral("Form_Load"), QStringLiteral("Employee"), rs.lastError());
        return;
    }
    QStringList values;
    for (int r = 0; r < rs.RecordCount(); ++r) values << rs.valueAt(r, 0).toString();
    for (QComboBox* c : {a, b}) {
        c->addItems(values);
        // Each range starts as the first value alone.
        c->setCurrentIndex(values.isEmpty() ? -1 : 0);
    }
}

// Shows or hides the pair of boxes that belongs to the check box, and keeps the three ranges
// exclusive.
void frmQuery::rangeClicked(QCheckBox* box, bool on) {
    QComboBox* pair[2] = {nullptr, nullptr};
    if (box == chkCard) pair[0] = DcCard, pair[1] = DcCardE;
    else if (box == chkDep) pair[0] = DcDep, pair[1] = DcDepE;
    else pair[0] = DcEmpID, pair[1] = DcEmpIDE;
    if (!on) {
        for (QComboBox* c : pair) c->hide();
        Label6->hide();
        return;
    }
    for (QComboBox* c : pair) c->show();
    // Unchecking another box calls this method again with on false, which hides that box's pair
    // and Label6 before the loop goes on.
    for (QCheckBox* other : {chkCard, chkDep, chkEmpID})
        if (other != box) other->setChecked(false);
    // This has to follow the loop: going from cards to departments, the nested call for chkCard
    // has just hidden the label that the department pair needs.
    Label6->show();
}

// Reads the controls into one value, or gives nothing when a date box has no date. Range ends are
// the text in the boxes, typed or picked; with no range box checked, c.range keeps its default.
std::optional<QueryChoice> frmQuery::choice() {
    const std::optional<QDate> start = DTSdate->value();
    if (!start) return std::nullopt;
    const std::optional<QDate> end = DTEdate->value();
    if (!end) return std::nullopt;
    QueryChoice c;
    c.start = *start;
    c.end = *end;
    // The order of these tests decides nothing, since rangeClicked leaves at most one of the three
    // boxes checked.
    if (chkCard->isChecked()) c.range = QueryChoice::Card, c.from = DcCard->currentText(), c.to = DcCardE->currentText();
    else if (chkDep->isChecked())
        c.range = QueryChoice::Department, c.from = DcDep->currentText(), c.to = DcDepE->currentText();
    else if (chkEmpID->isChecked())
        c.range = QueryChoice::StaffNo, c.from = DcEmpID->currentText(), c.to = DcEmpIDE->currentText();
    for (int i = 0; i < 6; ++i) c.conditions[i] = chkCondiation[i]->isChecked();
    // Typed text that names no entry gives no order.
    c.sort = cboSort->findText(cboSort->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    return c;
}

// All the checks come before any state changes, so a click that is turned away, as with a start
// after the end, leaves the last result, the grid and the export as they were.
void frmQuery::cmdProccess_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    if (running_) return;
    const std::optional<QueryChoice> chosen = choice();
    if (!chosen) return;
    const QueryChoice& c = *chosen;
    if (c.start > c.end) return;
    const QueryText text = buildQuery(c, missingSwipeWords());
    // The lock is set before the fetch starts because the callback is what releases it; set
    // afterwards, it could undo a release that had already happened.
    running_ = true;
    cmdProccess->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The callback holds its own copy of the choice: c refers to a local that is gone once this
    // method returns, and the date boxes may show other days by the time the rows arrive.
    job_ = fetchSettledDays(
        text.sql, text.values, queryColumns(), this,
        [this, c](std::shared_ptr<kva::ResultTable> table, const QString& error) {
            // Released ahead of the error test, so the button works again after a failure as well.
            running_ = false;
            cmdProccess->setEnabled(true);
            unsetCursor();
            // Without a table the run has failed: result_, the grid and the export keep the
            // earlier run, and queried() is emitted here too, so that a listener hears of either
            // outcome.
            if (!table) {
                ErrorBox(QStringLiteral("cmdProccess_Click"), QStringLiteral("Process"), error);
                emit queried();
                return;
            }
            // The rows and their dates are replaced together, so PrintReport cannot pair the rows
            // of one run with the days of another.
            result_ = std::move(table);
            start_ = c.start;
            end_ = c.end;
            FgQuery->showResult(result_);
            layoutGrid();
            Shell& shell = main_.shell();
            shell.ExportName = QStringLiteral("Inquery");
            shell.ExportRs.OpenShared(result_);
            main_.enableButton(12, true);
            emit queried();
        });
}

void frmQuery::layoutGrid() {
    // The two lists run in parallel and start at grid column 1: word 943 heads column 1 at width
    // 2000, word 517 column 8 at width 1200. An entry added to one needs its partner in the other
    // and a higher loop limit.
    const int words[] = {943, 155, 117, 162, 513, 515, 516, 517};
    const int widths[] = {2000, 1400, 1400, 1400, 1400, 5000, 1200, 1200};
    for (int i = 0; i < 8; ++i) {
        FgQuery->setTextMatrix(0, i + 1, GetWord(words[i]));
        FgQuery->setColWidth(i + 1, widths[i]);
    }
    // Card number first, then department, staff number and name.
    QHeaderView* h = FgQuery->horizontalHeader();
    // moveSection takes places on screen, so column 1 is looked up first, and the move is skipped
    // when it already stands in front. Only the display order changes; the column numbers used
    // above stay valid.
    if (h->visualIndex(1) != 0) h->moveSection(h->visualIndex(1), 0);
    FgQuery->setFrozenCols(4);
}

void frmQuery::PrintReport() {
    // Nothing to print before the first run.
    if (!result_) return;
    // The rows come from the stored table rather than the grid.
    kva::report::Report report = RptQuery(reportTitle(QStringLiteral("rptQry"), 306), start_, end_,
                                          kva::report::tableData(result_));
    AddReportFormat(report);
    kva::report::showPreview(report, previewTexts(), this);
}

} // namespace tc::reports
