/*
 * Asks about stored records in four ways: by combined filters, by department, by date or login
 * day, and by card or employee number. Each dialog fills its lists from the database, and its OK
 * turns the input into SQL text with separate values, which ShowInquiry receives along with window
 * options. Input that is refused keeps the dialog open. After a successful question the combined
 * and date dialogs also stay open, while the department and number dialogs pass a callback that
 * accepts them. The helpers at the top give all four the same pickers, editable lists and button
 * row.
 */
#include "common/ui/dateedit.h"
#include "gatemind/reports/inquirydialogs.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/reports/reportwords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/inquiry.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

#include <QButtonGroup>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace gm::reports {

namespace {

using Module1::GetWord;
using kit::named;

const Qt::WindowFlags kDialog = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Starts at the current time. A dialog with two pickers therefore opens with a start and an end at
// practically the same moment, and the operator has to move at least one of them to get a real
// range.
kva::DateTimeEdit* picker(QWidget* parent, const char* name) {
    auto* p = named<kva::DateTimeEdit>(parent, name);
    p->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    p->setCalendarPopup(true);
    p->setDateTime(kva::appClock().now());
    return p;
}

// Editable, so the operator may type a value that is not listed; NoInsert keeps such text from
// being added to the list.
QComboBox* editableList(QWidget* parent, const char* name) {
    auto* c = named<QComboBox>(parent, name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(200);
    return c;
}

// The values of one query's first column, Null left out, in the order read.
QStringList listOf(const QString& sql, const QString& place) {
    // Repeated and empty values are kept. A failed query is reported and returns an empty list, so
    // callers cannot tell it from a table without rows.
    QStringList out;
    QSqlQuery q(kva::db::connection());
    // Must be set before the query runs. The rows are read once from first to last, so the driver
    // need not keep them for going back.
    q.setForwardOnly(true);
    QString err;
    if (!kva::db::exec(q, sql, {}, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, place);
        return out;
    }
    while (q.next())
        if (!q.value(0).isNull()) out << q.value(0).toString();
    return out;
}

// Hands the two buttons back through the pointers and connects only Cancel; each dialog connects
// its own OK. The row is appended to lay, so call this after the rest of the content has been
// added.
void okCancel(QDialog* d, QVBoxLayout* lay, QPushButton** ok, QPushButton** cancel) {
    const kit::OkCancelRow row = kit::okCancelRow(d);
    *ok = row.ok;
    *cancel = row.cancel;
    (*ok)->setText(GetWord(112));
    (*cancel)->setText(GetWord(113));
    QObject::connect(*cancel, &QPushButton::clicked, d, &QDialog::reject);
    lay->addLayout(row.layout);
}

} // namespace

// Gives "Date" only for a stored "Period". Any other stored value, and the default "Date" used
// when nothing is stored, gives an empty mode. frmInquiryDate passes the stored mode itself for
// its date questions and uses this one only for the login list.
QString standardMode() {
    const QString stored = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Inquiry"),
                                           QStringLiteral("InquiryMode"), QStringLiteral("Date"));
    return stored == QLatin1String("Period") ? QStringLiteral("Date") : QString();
}

// ---- frmInquiry ------------------------------------------------------------

frmInquiry::frmInquiry(QWidget* parent) : QDialog(parent, kDialog) {
    setObjectName(QStringLiteral("frmInquiry"));
    setModal(true);
    chkCtr = named<QCheckBox>(this, "chkCtr");
    cmbCtr = editableList(this, "cmbCtr");
    chkdate = named<QCheckBox>(this, "chkdate");
    Label1 = named<QLabel>(this, "Label1");
    DTPicker1 = picker(this, "DTPicker1");
    Label2 = named<QLabel>(this, "Label2");
    DTPicker2 = picker(this, "DTPicker2");
    chkStatus = named<QCheckBox>(this, "chkStatus");
    cmbStatus = editableList(this, "cmbStatus");
    chkPerson = named<QCheckBox>(this, "chkPerson");
    auto* group = new QButtonGroup(this);
    // The loop index is the option's identity throughout: it is the button's id, the argument of
    // OP_Click and the personColumn that choice returns.
    for (int i = 0; i < 4; ++i) {
        OP[i] = new QRadioButton(this);
        OP[i]->setObjectName(QStringLiteral("OP%1").arg(i));
        group->addButton(OP[i], i);
        connect(OP[i], &QRadioButton::clicked, this, [this, i] { OP_Click(i); });
    }
    cmbperson = editableList(this, "cmbperson");

    auto* grid = new QGridLayout;
    grid->addWidget(chkCtr, 0, 0);
    grid->addWidget(cmbCtr, 0, 1, 1, 4);
    grid->addWidget(chkdate, 1, 0);
    grid->addWidget(Label1, 1, 1);
    grid->addWidget(DTPicker1, 1, 2);
    grid->addWidget(Label2, 1, 3);
    grid->addWidget(DTPicker2, 1, 4);
    grid->addWidget(chkStatus, 2, 0);
    grid->addWidget(cmbStatus, 2, 1, 1, 4);
    grid->addWidget(chkPerson, 3, 0);
    auto* options = new QHBoxLayout;
    for (QRadioButton* b : OP) options->addWidget(b);
    options->addStretch();
    grid->addLayout(options, 3, 1, 1, 4);
    grid->addWidget(cmbperson, 4, 1, 1, 4);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addStretch();
    okCancel(this, lay, &cmdOK, &cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    setWindowTitle(GetWord(152));
    chkCtr->setText(GetWord(150));
    chkdate->setText(GetWord(151));
    Label1->setText(GetWord(281));
    Label2->setText(GetWord(282));
    chkStatus->setText(GetWord(280));
    chkPerson->setText(GetWord(283));
    // The captions must stay in the order of the columns in OP_Click: 214 stands beside Name, 217
    // beside ID, 215 beside EmpID and 143 beside Department.
    const int personWords[] = {214, 217, 215, 143};
    for (int i = 0; i < 4; ++i) OP[i]->setText(GetWord(personWords[i]));
    for (int w : statusWords()) cmbStatus->addItem(GetWord(w));

    // The doors are read each time the box is ticked, not when the dialog opens. Ticking it again
    // therefore shows the current doors and drops any text typed before.
    connect(chkCtr, &QCheckBox::toggled, this, [this](bool on) {
        if (on) fillDoors();
        enableFilters();
    });
    connect(chkdate, &QCheckBox::toggled, this, [this] { enableFilters(); });
    connect(chkStatus, &QCheckBox::toggled, this, [this](bool on) {
        if (on && cmbStatus->count() > 0) cmbStatus->setCurrentIndex(0);
        enableFilters();
    });
    connect(chkPerson, &QCheckBox::toggled, this, [this] { enableFilters(); });
    // No filter is ticked yet, so this first call disables all the inputs.
    enableFilters();
    Module1::InitForm(this);
}

void frmInquiry::showModal(QWidget* parent) {
    frmInquiry dlg(parent);
    dlg.exec();
}

// Derives every enabled state from the four check boxes, so it can be called after any change and
// in any order. Disabling leaves the contents alone, which is why choice passes on each tick
// together with its value.
void frmInquiry::enableFilters() {
    cmbCtr->setEnabled(chkCtr->isChecked());
    // The casts give the braced list one element type; the pickers and labels have different
    // classes.
    for (QWidget* w : {static_cast<QWidget*>(DTPicker1), static_cast<QWidget*>(DTPicker2),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2)})
        w->setEnabled(chkdate->isChecked());
    cmbStatus->setEnabled(chkStatus->isChecked());
    for (QRadioButton* b : OP) b->setEnabled(chkPerson->isChecked());
    cmbperson->setEnabled(chkPerson->isChecked());
}

// The list holds descriptions only, in door number order. The text, not a door number, is what
// choice passes on.
void frmInquiry::fillDoors() {
    cmbCtr->clear();
    cmbCtr->addItems(
        listOf(QStringLiteral("SELECT Description FROM Door ORDER BY DoorNo"), QStringLiteral("frmInquiry.chkCtr")));
    if (cmbCtr->count() > 0) cmbCtr->setCurrentIndex(0);
}

// Refills the person list from the column the option stands for. A column name cannot be a bound
// value, so it is joined into the SQL text, taken from the fixed array and never from what the
// operator typed.
void frmInquiry::OP_Click(int i) {
    static const char* const columns[] = {"Name", "ID", "EmpID", "Department"};
    // Keeps the array access in bounds: -1 reads Name and 7 reads Department.
    const QString col = QString::fromLatin1(columns[std::clamp(i, 0, 3)]);
    cmbperson->clear();
    // One entry per employee, as the list has always been.
    cmbperson->addItems(listOf(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM Employee ORDER BY ") + col,
                               QStringLiteral("frmInquiry.OP_Click")));
    if (cmbperson->count() > 0 && chkPerson->isChecked()) cmbperson->setCurrentIndex(0);
}

// Collects the widgets' state without judging it; combinedInquiry does that. Both pickers must
// give a value even when the date filter is off, since from and to are filled in either case.
std::optional<CombinedChoice> frmInquiry::choice() {
    const std::optional<QDateTime> from = DTPicker1->value();
    if (!from) return std::nullopt;
    const std::optional<QDateTime> to = DTPicker2->value();
    if (!to) return std::nullopt;
    CombinedChoice c;
    c.door = chkCtr->isChecked();
    c.doorText = cmbCtr->currentText();
    c.range = chkdate->isChecked();
    c.from = *from;
    c.to = *to;
    c.status = chkStatus->isChecked();
    c.statusText = cmbStatus->currentText();
    c.person = chkPerson->isChecked();
    for (int i = 0; i < 4; ++i)
        if (OP[i]->isChecked()) c.personColumn = i;
    c.personText = cmbperson->currentText();
    return c;
}

// Returns true only once ShowInquiry has been called. Unsettled dates are dealt with first, so
// choice reads the pickers after that.
bool frmInquiry::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<CombinedChoice> c = choice();
    if (!c) return false;
    QuickInquiry q;
    int refusal = 0;
    if (!combinedInquiry(*c, &q, &refusal)) {
        // The refusal is a word number from one of two tables: 461 is looked up with GetWord, any
        // other with reportWord.
        kva::MsgBox(refusal == 461 ? GetWord(461) : reportWord(refusal), kva::vbOKOnly, windowTitle(), this);
        return false;
    }
    Module1::InquiryWindowOptions o;
    o.mode = standardMode();
    Module1::ShowInquiry(q.sql, q.values, o, this);
    return true;
}

// ---- frmInquiryDep ---------------------------------------------------------

frmInquiryDep::frmInquiryDep(QWidget* parent) : QDialog(parent, kDialog) {
    setObjectName(QStringLiteral("frmInquiryDep"));
    setModal(true);
    Frame2 = named<QGroupBox>(this, "Frame2");
    Label1 = named<QLabel>(Frame2, "Label1");
    Combo1 = editableList(Frame2, "Combo1");
    auto* row = new QHBoxLayout(Frame2);
    row->addWidget(Label1);
    row->addWidget(Combo1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame2);
    okCancel(this, lay, &cmdOK, &cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    setWindowTitle(GetWord(1223));
    Frame2->setTitle(GetWord(1223));
    Label1->setText(GetWord(469));
    // The departments are read once, on opening, and in whatever order the database returns them,
    // as the query has no ORDER BY.
    Combo1->addItems(listOf(QStringLiteral("SELECT Dep FROM Department"), QStringLiteral("frmInquiryDep.Form_Load")));
    Module1::InitForm(this);
}

void frmInquiryDep::showModal(QWidget* parent) {
    frmInquiryDep dlg(parent);
    dlg.exec();
}

bool frmInquiryDep::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    // Trimmed before the test, so a text of blanks alone is refused like an empty one.
    const QString v = Combo1->currentText().trimmed();
    if (v.isEmpty()) {
        kva::MsgBox(GetWord(279), kva::vbExclamation, windowTitle(), this);
        return false;
    }
    const QuickInquiry q = departmentInquiry(v);
    Module1::InquiryWindowOptions o;
    o.mode = standardMode();
    // The callback may outlive this dialog, which showModal keeps on its stack. QPointer turns
    // null when the dialog is destroyed, so a late call does nothing.
    QPointer<frmInquiryDep> self(this);
    o.closed = [self] {
        if (self) self->accept();
    };
    Module1::ShowInquiry(q.sql, q.values, o, this);
    return true;
}

// ---- frmInquiryDate --------------------------------------------------------

frmInquiryDate::frmInquiryDate(QWidget* parent) : QDialog(parent, kDialog) {
    setObjectName(QStringLiteral("frmInquiryDate"));
    setModal(true);
    lblstart = named<QLabel>(this, "lblstart");
    DTPicker1 = picker(this, "DTPicker1");
    lblend = named<QLabel>(this, "lblend");
    DTPicker2 = picker(this, "DTPicker2");
    auto* grid = new QGridLayout;
    grid->addWidget(lblstart, 0, 0);
    grid->addWidget(DTPicker1, 0, 1);
    grid->addWidget(lblend, 1, 0);
    grid->addWidget(DTPicker2, 1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    okCancel(this, lay, &cmdOK, &cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    setWindowTitle(GetWord(276));
    lblstart->setText(GetWord(277));
    lblend->setText(GetWord(278));
    // The stored mode is passed on to the inquiry window's state here, and on OK it decides
    // between the period and the date question.
    mode_ = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Inquiry"), QStringLiteral("InquiryMode"),
                            QStringLiteral("Date"));
    Module1::setInquiryModeState(mode_);
    Module1::InitForm(this);
}

void frmInquiryDate::showModal(QWidget* parent, const QString& tag) {
    frmInquiryDate dlg(parent);
    // The tag goes in before exec, so the dialog first appears with the right fields for its
    // question.
    dlg.setTag(tag);
    dlg.exec();
}

// Sets visibility and format for both cases, so a later call with another tag brings the end
// picker and the time of day back.
void frmInquiryDate::setTag(const QString& tag) {
    tag_ = tag;
    // The login list asks for a day only.
    const bool login = tag_ == QLatin1String("login");
    lblend->setVisible(!login);
    DTPicker2->setVisible(!login);
    DTPicker1->setDisplayFormat(login ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

void frmInquiryDate::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    const std::optional<QDateTime> from = DTPicker1->value();
    if (!from) return;
    QuickInquiry q;
    Module1::InquiryWindowOptions o;
    o.tag = tag_;
    // The login question takes only the day of the start picker: 14:20 on some day is passed as
    // that day without its time. The hidden end picker is not read.
    if (tag_ == QLatin1String("login")) {
        q = loginInquiry(from->date());
        o.mode = standardMode();
    } else {
        const std::optional<QDateTime> to = DTPicker2->value();
        if (!to) return;
        // Only "Period" selects the period question. "Date", and any other stored text, falls to
        // the date question.
        q = mode_ == QLatin1String("Period") ? periodInquiry(*from, *to) : dateInquiry(*from, *to);
        o.mode = mode_;
    }
    Module1::ShowInquiry(q.sql, q.values, o, this);
}

// ---- frmInquiryID ----------------------------------------------------------

frmInquiryID::frmInquiryID(QWidget* parent) : QDialog(parent, kDialog) {
    setObjectName(QStringLiteral("frmInquiryID"));
    setModal(true);
    Frame1 = named<QGroupBox>(this, "Frame1");
    opID = named<QRadioButton>(Frame1, "opID");
    opEmpID = named<QRadioButton>(Frame1, "opEmpID");
    auto* options = new QHBoxLayout(Frame1);
    options->addWidget(opID);
    options->addWidget(opEmpID);
    options->addStretch();
    Label1 = named<QLabel>(this, "Label1");
    Combo1 = editableList(this, "Combo1");
    Label2 = named<QLabel>(this, "Label2");
    lblname = named<QLabel>(this, "lblname");
    lblname->setStyleSheet(QStringLiteral("color: blue"));
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblname, 1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame1);
    lay->addLayout(grid);
    okCancel(this, lay, &cmdOK, &cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(opID, &QRadioButton::clicked, this, [this] { fillList(true); });
    connect(opEmpID, &QRadioButton::clicked, this, [this] { fillList(false); });
    // activated follows the operator's choice, not changes made by code, so refilling the list
    // does not look up a name.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });

    Frame1->setTitle(GetWord(271));
    opID->setText(GetWord(272));
    opEmpID->setText(GetWord(273));
    Label1->setText(GetWord(274));
    Label2->setText(GetWord(275));
    // setChecked does not emit clicked, so the list has to be filled by the call that follows.
    opID->setChecked(true);
    fillList(true);
    Module1::InitForm(this);
}

void frmInquiryID::showModal(QWidget* parent) {
    frmInquiryID dlg(parent);
    dlg.exec();
}

// byCard picks the column and must agree with opID, because Combo1_Click and cmdOK_Click read that
// button again to know what the listed values mean.
void frmInquiryID::fillList(bool byCard) {
    const QString col = byCard ? QStringLiteral("ID") : QStringLiteral("EmpID");
    Combo1->clear();
    Combo1->addItems(listOf(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM Employee ORDER BY ") + col,
                            QStringLiteral("frmInquiryID.fillList")));
}

// Looks up the name for the chosen value in the same column the list was filled from.
void frmInquiryID::Combo1_Click() {
    lblname->setText(
        Module1::GetEmpName(opID->isChecked() ? QStringLiteral("ID") : QStringLiteral("EmpID"), Combo1->currentText().trimmed()));
}

bool frmInquiryID::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const QString v = Combo1->currentText().trimmed();
    if (v.isEmpty()) {
        kva::MsgBox(GetWord(279), kva::vbExclamation, windowTitle(), this);
        return false;
    }
    // The text may have been typed and need not be in the list. The button state says whether it
    // is a card number or an employee number.
    const QuickInquiry q = idInquiry(opID->isChecked(), v);
    Module1::InquiryWindowOptions o;
    // Guarded as in the department dialog: the callback accepts this dialog only while it still
    // exists.
    QPointer<frmInquiryID> self(this);
    o.closed = [self] {
        if (self) self->accept();
    };
    Module1::ShowInquiry(q.sql, q.values, o, this);
    return true;
}

} // namespace gm::reports
