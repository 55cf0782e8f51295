/*
 * Builds two modal dialogs that turn the operator's choices into an SQL inquiry on employees.
 * frmPersonInqery gathers its controls in choice(), lets personInquiry() make the statement, loads
 * it into the shared QueryEmployee command of DataKVA, runs it and opens DataReport5. frmSearch
 * does not run its statement itself: it passes the text and its values to the callback its caller
 * supplied and then closes. Both click handlers begin with refuseUnsettledDates(), and each
 * showModal() keeps its dialog on the stack for as long as exec() runs.
 */
#include "gatemind/reports/employeedialogs.h"
#include "common/ui/dateedit.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/reports/reportwords.h"
#include "gatemind/reports/swipereports.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

namespace {
const Qt::WindowFlags kDialog = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The day starts as today by the application clock and disabled; dateCondition() opens it when its
// box is ticked. The start value matters, because choice() reads the day even when the condition
// is off.
kva::DateEdit* dayPicker(QWidget* parent, const char* name) {
    auto* p = named<kva::DateEdit>(parent, name);
    p->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    p->setCalendarPopup(true);
    p->setDate(kva::appClock().now().date());
    p->setEnabled(false);
    return p;
}

QComboBox* operators(QWidget* parent, const char* name) {
    auto* c = named<QComboBox>(parent, name);
    c->addItems(dateOperators());
    return c;
}

// A date condition: ticking its box opens the day and puts the operator back
// on its first entry.
void dateCondition(QGridLayout* grid, int row, QCheckBox* check, QComboBox* op, kva::DateEdit* day) {
    grid->addWidget(check, row, 0);
    grid->addWidget(op, row, 1);
    grid->addWidget(day, row, 2);
    // The picker is the context object, so the connection ends when it is destroyed. Unticking
    // only closes the day: the operator and the chosen day keep their values, and the next tick
    // resets the operator alone.
    QObject::connect(check, &QCheckBox::toggled, day, [op, day](bool on) {
        day->setEnabled(on);
        if (on) op->setCurrentIndex(0);
    });
}
} // namespace

// ---- frmPersonInqery -------------------------------------------------------

frmPersonInqery::frmPersonInqery(QWidget* parent) : QDialog(parent, kDialog) {
    setObjectName(QStringLiteral("frmPersonInqery"));
    setModal(true);
    chkDep = named<QCheckBox>(this, "chkDep");
    cmbDep = named<QComboBox>(this, "cmbDep");
    cmbDep->setEditable(true);
    // A typed department is used as text by choice() but is not added to the list.
    cmbDep->setInsertPolicy(QComboBox::NoInsert);
    cmbDep->setEnabled(false);
    chdEnableDate = named<QCheckBox>(this, "chdEnableDate");
    CmbEdateConut = operators(this, "CmbEdateConut");
    DTPicker1 = dayPicker(this, "DTPicker1");
    chkDisableDate = named<QCheckBox>(this, "chkDisableDate");
    CmbDdateConut = operators(this, "CmbDdateConut");
    DTPicker2 = dayPicker(this, "DTPicker2");
    auto* grid = new QGridLayout;
    grid->addWidget(chkDep, 0, 0);
    grid->addWidget(cmbDep, 0, 1, 1, 2);
    dateCondition(grid, 1, chdEnableDate, CmbEdateConut, DTPicker1);
    dateCondition(grid, 2, chkDisableDate, CmbDdateConut, DTPicker2);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(row.layout);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chkDep, &QCheckBox::toggled, this, [this](bool on) {
        cmbDep->setEnabled(on);
        // Ticking puts the box back on the first department; the count test covers a table without
        // departments and a query that failed.
        if (on && cmbDep->count() > 0) cmbDep->setCurrentIndex(0);
    });

    QSqlQuery q(kva::db::connection());
    QString err;
    // DISTINCT still returns one row for NULL, which is left out below. If the query fails the
    // error is reported, and the dialog opens with an empty list in which a department can still
    // be typed once the box is ticked.
    if (kva::db::exec(q, QStringLiteral("SELECT DISTINCT Department FROM Employee"), {}, &err)) {
        while (q.next())
            if (!q.value(0).isNull()) cmbDep->addItem(q.value(0).toString());
    } else {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmPersonInqery.Form_Load"));
    }
    chkDep->setText(GetWord(143));
    chdEnableDate->setText(GetWord(147));
    chkDisableDate->setText(GetWord(148));
    setWindowTitle(GetWord(1383));
    cmdOK->setText(QStringLiteral("OK"));
    cmdCancel->setText(QStringLiteral("Cancel"));
}

void frmPersonInqery::showModal(QWidget* parent) {
    frmPersonInqery dlg(parent);
    dlg.exec();
}

std::optional<PersonChoice> frmPersonInqery::choice() {
    // Both days must be readable even when their conditions are unticked, since PersonChoice
    // carries a plain day beside each flag and has no way to say that one is absent.
    const std::optional<QDate> enableDay = DTPicker1->value();
    if (!enableDay) return std::nullopt;
    const std::optional<QDate> disableDay = DTPicker2->value();
    if (!disableDay) return std::nullopt;
    PersonChoice c;
    c.department = chkDep->isChecked();
    c.departmentText = cmbDep->currentText();
    c.enable = chdEnableDate->isChecked();
    c.enableOperator = CmbEdateConut->currentText();
    c.enableDay = *enableDay;
    c.disable = chkDisableDate->isChecked();
    c.disableOperator = CmbDdateConut->currentText();
    c.disableDay = *disableDay;
    return c;
}

bool frmPersonInqery::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<PersonChoice> c = choice();
    if (!c) return false;
    QuickInquiry q;
    if (!personInquiry(*c, &q)) return false;  // the lists offer nothing else
    DataKVA& dk = DataKVA::instance();
    // The result of an earlier inquiry is closed before the command gets its new text, as this
    // dialog stays open and OK can be pressed repeatedly.
    dk.rsQueryEmployee.Close();
    DataKVA::Command* cmd = dk.Commands(QStringLiteral("QueryEmployee"));
    cmd->setCommandText(q.sql);
    cmd->setParameters(q.values);
    QString err;
    if (!cmd->Execute(&err)) {
        // The reason goes both to the error hook and to the operator; the dialog is not closed, so
        // the choices can be changed and tried again.
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmPersonInqery.cmdOK_Click"));
        kva::MsgBox(reportWord(kWordReportFailed) + err, kva::vbExclamation, windowTitle(), this);
        return false;
    }
    return openReport(QStringLiteral("DataReport5"), this);
}

// ---- frmSearch -------------------------------------------------------------

frmSearch::frmSearch(Refresh refresh, QWidget* parent) : QDialog(parent, kDialog), refresh_(std::move(refresh)) {
    setObjectName(QStringLiteral("frmSearch"));
    setModal(true);
    Frame1 = named<QGroupBox>(this, "Frame1");
    optID = named<QRadioButton>(Frame1, "optID");
    optEmpID = named<QRadioButton>(Frame1, "optEmpID");
    optName = named<QRadioButton>(Frame1, "optName");
    auto* options = new QVBoxLayout(Frame1);
    // The buttons share Frame1 as parent, which makes them exclude one another.
    for (QRadioButton* b : {optID, optEmpID, optName}) options->addWidget(b);
    Label1 = named<QLabel>(this, "Label1");
    txtCondition = named<QLineEdit>(this, "txtCondition");
    lblConditionCap = named<QLabel>(this, "lblConditionCap");
    kit::capSearchText(txtCondition, lblConditionCap);
    cmdSearch = named<QPushButton>(this, "cmdSearch");
    cmdSearch->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(txtCondition, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSearch);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame1);
    lay->addLayout(row);
    lay->addWidget(lblConditionCap);
    lay->addLayout(buttons);
    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    // One option is ticked from the start, so cmdSearch_Click() can take "neither of the first
    // two" to mean optName.
    optID->setChecked(true);
    Module1::InitForm(this);
    setWindowTitle(GetWord(1218));
    Frame1->setTitle(GetWord(1213));
    optID->setText(GetWord(1214));
    optEmpID->setText(GetWord(1215));
    optName->setText(GetWord(1216));
    Label1->setText(GetWord(1217));
    cmdSearch->setText(GetWord(1218));
}

void frmSearch::showModal(Refresh refresh, QWidget* parent) {
    frmSearch dlg(std::move(refresh), parent);
    dlg.exec();
}

void frmSearch::cmdSearch_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    // Columns are numbered in the order of the buttons: 0 for optID, 1 for optEmpID, 2 for what is
    // left, optName.
    const int column = optID->isChecked() ? 0 : optEmpID->isChecked() ? 1 : 2;
    // The text as typed: its blanks are part of what is looked for.
    const QuickInquiry q = employeeSearch(column, txtCondition->text());
    // An empty std::function throws when called, hence the test. The callback runs while the
    // dialog is still open; accept() then ends the exec() in showModal().
    if (refresh_) refresh_(q.sql, q.values);
    accept();
}

} // namespace gm::reports
