/*
 * Builds the duty schedule grid, fills it from the schedule file and writes it back on OK. The
 * constructor creates the widgets, remembers the path and passes the rows from readAutoClass to
 * setValues. On OK, cmdOK_Click collects the grid through values, has checkDuty judge it and only
 * then calls writeAutoClass with the same path. Between loading and saving the schedule lives in
 * the widgets alone, so Cancel just drops it.
 */
#include "gatemind/rights/frmautoclass.h"

#include "common/ui/dateedit.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm::rights {

using Module1::GetWord;
using kit::named;

frmAutoClass::frmAutoClass(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAutoClass"));
    setModal(true);
    lblNote = named<QLabel>(this, "lblNote");
    lblNote->setWordWrap(true);
    lblNote->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblNote->hide();
    auto* grid = new QGridLayout;
    lblStart = named<QLabel>(this, "lblStart");
    lblEnd = named<QLabel>(this, "lblEnd");
    lblDuty = named<QLabel>(this, "lblDuty");
    grid->addWidget(lblStart, 0, 1);
    grid->addWidget(lblEnd, 0, 2);
    for (int d = 0; d < 7; ++d) {
        lblDay[d] = new QLabel(this);
        lblDay[d]->setAlignment(Qt::AlignCenter);
        grid->addWidget(lblDay[d], 0, 3 + d);
    }
    grid->addWidget(lblDuty, 0, 10);
    for (int i = 0; i < kDutyRows; ++i) {
        // The leading 1 is literal text and only %1 is replaced, so row 0 is labelled 11 and row 1
        // is labelled 12.
        lblRow[i] = new QLabel(QStringLiteral("1%1").arg(i + 1), this);
        dtpStart[i] = new kva::TimeEdit(this);
        dtpStart[i]->setObjectName(QStringLiteral("dtpStart%1").arg(i));
        dtpEnd[i] = new kva::TimeEdit(this);
        dtpEnd[i]->setObjectName(QStringLiteral("dtpEnd%1").arg(i));
        for (kva::TimeEdit* t : {dtpStart[i], dtpEnd[i]}) t->setDisplayFormat(QStringLiteral("HH:mm"));
        grid->addWidget(lblRow[i], i + 1, 0);
        grid->addWidget(dtpStart[i], i + 1, 1);
        grid->addWidget(dtpEnd[i], i + 1, 2);
        for (int d = 0; d < 7; ++d) {
            chkWeek[i][d] = new QCheckBox(this);
            chkWeek[i][d]->setObjectName(QStringLiteral("chkWeek%1_%2").arg(i).arg(d));
            // Grid row 0 holds the headings, hence i + 1. The seven days take columns 3 to 9,
            // between the end time in column 2 and the duty code in column 10; the heading loop
            // above uses the same offsets.
            grid->addWidget(chkWeek[i][d], i + 1, 3 + d, Qt::AlignCenter);
        }
        cmbDuty[i] = new QComboBox(this);
        cmbDuty[i]->setObjectName(QStringLiteral("cmbDuty%1").arg(i));
        cmbDuty[i]->addItems(dutyCodes());
        grid->addWidget(cmbDuty[i], i + 1, 10);
    }
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lblNote);
    lay->addLayout(grid);
    lay->addStretch(1);
    lay->addLayout(row.layout);

    setWindowTitle(GetWord(569));
    lblStart->setText(GetWord(253));
    lblEnd->setText(GetWord(254));
    for (int d = 0; d < 7; ++d) lblDay[d]->setText(GetWord(255 + d));
    lblDuty->setText(GetWord(557));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    Module1::InitForm(this);

    // The path is fixed once here, so OK writes to the very file that was read.
    path_ = autoClassPath();
    QString err;
    const DutyFile file = readAutoClass(path_, &err);
    if (!err.isEmpty()) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmAutoClass.Load"));
        lblNote->setText(err);
        lblNote->show();
    }
    if (!file.unreadable.isEmpty()) {
        QStringList lines;
        for (int n : file.unreadable) lines << QString::number(n);
        lblNote->setText(rightsWord(kWordBadDutyLines).arg(lines.join(QStringLiteral(", "))));
        lblNote->show();
    }
    // The rows are shown even after a read error, so the controls then hold whatever readAutoClass
    // returned along with it.
    setValues(file.rows);
}

void frmAutoClass::showModal(QWidget* parent) {
    frmAutoClass dlg(parent);
    dlg.exec();
}

// Reads row by row and gives up at the first time box without a value, so a caller gets either a
// complete schedule or none, not a partly filled one.
std::optional<DutySchedule> frmAutoClass::values() {
    DutySchedule rows;
    for (int i = 0; i < kDutyRows; ++i) {
        const std::optional<QTime> start = dtpStart[i]->value();
        if (!start) return std::nullopt;
        const std::optional<QTime> end = dtpEnd[i]->value();
        if (!end) return std::nullopt;
        // Times are kept as four digits without a colon: 08:30 becomes "0830". setValues parses
        // the same pattern, so the two must change together.
        rows[i].start = start->toString(QStringLiteral("HHmm"));
        rows[i].end = end->toString(QStringLiteral("HHmm"));
        for (int d = 0; d < 7; ++d) rows[i].days[d] = chkWeek[i][d]->isChecked();
        rows[i].code = cmbDuty[i]->currentText();
    }
    return rows;
}

void frmAutoClass::setValues(const DutySchedule& rows) {
    for (int i = 0; i < kDutyRows; ++i) {
        const DutyRow& r = rows[i];
        // A text that does not fit the pattern, an empty one for example, parses to an invalid
        // QTime, which is passed to the box as it is.
        dtpStart[i]->setTime(QTime::fromString(r.start, QStringLiteral("HHmm")));
        dtpEnd[i]->setTime(QTime::fromString(r.end, QStringLiteral("HHmm")));
        for (int d = 0; d < 7; ++d) chkWeek[i][d]->setChecked(r.days[d]);
        // A stored code the list does not offer stays what it is.
        int at = cmbDuty[i]->findText(r.code);
        if (at < 0) {
            // The extra entry goes into this row's list only. Without it the box could not select
            // the code, and values, which reads the current text, would save a different one.
            cmbDuty[i]->addItem(r.code);
            at = cmbDuty[i]->count() - 1;
        }
        cmbDuty[i]->setCurrentIndex(at);
    }
}

bool frmAutoClass::cmdOK_Click() {
    // This must come before values: a true result ends the click while the dialog stays open with
    // its entries.
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<DutySchedule> read = values();
    if (!read) return false;
    const DutySchedule& rows = *read;
    const Check c = checkDuty(rows);
    // Both time problems share one message, and the focus goes to the end box of the row checkDuty
    // named. No other result of checkDuty stops the save.
    if (c.problem == Check::StartNotBeforeEnd || c.problem == Check::BadTime) {
        kva::MsgBox(GetWord(1562), kva::vbExclamation, windowTitle(), this);
        dtpEnd[c.row]->setFocus();
        return false;
    }
    QString err;
    // A failed write is logged and shown, and the dialog stays open so that the entries are kept
    // for another try.
    if (!writeAutoClass(path_, rows, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmAutoClass.cmdOK_Click"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    accept();
    return true;
}

} // namespace gm::rights
