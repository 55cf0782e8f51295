#include "gatemind/reports/frmexporttxtfile.h"
#include "common/ui/dateedit.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/reports/rangecontrols.h"
#include "gatemind/reports/recordfilewords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

frmExportTxtFile::frmExportTxtFile(ConsoleSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
    setObjectName(QStringLiteral("frmExportTxtFile"));
    setModal(true);
    setWindowTitle(GetWord(1537));
    cmdSure = named<QPushButton>(this, "cmdSure");
    cmdSure->setText(QStringLiteral("OK"));
    cmdSure->setDefault(true);
    cmdNotSure = named<QPushButton>(this, "cmdNotSure");
    cmdNotSure->setText(QStringLiteral("Cancel"));
    cmdstop = named<QPushButton>(this, "cmdstop");
    cmdstop->setText(QStringLiteral("Stop"));
    ProgressBar1 = named<QProgressBar>(this, "ProgressBar1");

    auto* grid = new QGridLayout;
    const RangeControls range = RangeControls::build(this, grid);
    opDate = range.opDate;
    DTPDate = range.DTPDate;
    opPeriod = range.opPeriod;
    DTPStart = range.DTPStart;
    DTPEnd = range.DTPEnd;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(cmdstop);
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdNotSure);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    job_ = std::make_unique<RecordJob>(this, ProgressBar1, cmdstop);

    connect(opDate, &QRadioButton::clicked, this, [this] {
        DTPDate->setEnabled(true);
        DTPStart->setEnabled(false);
        DTPEnd->setEnabled(false);
    });
    connect(opPeriod, &QRadioButton::clicked, this, [this] {
        DTPDate->setEnabled(false);
        DTPStart->setEnabled(true);
        DTPEnd->setEnabled(true);
    });
    connect(cmdSure, &QPushButton::clicked, this, [this] { cmdSure_Click(); });
    connect(cmdNotSure, &QPushButton::clicked, this, &QDialog::reject);
    Module1::InitForm(this);
}

void frmExportTxtFile::showModal(ConsoleSettings& settings, QWidget* parent) {
    frmExportTxtFile dlg(settings, parent);
    dlg.exec();
}

void frmExportTxtFile::reject() {
    // A running export ends first; the window closes once it has.
    if (job_->running()) {
        job_->requestStop();
        return;
    }
    QDialog::reject();
}

void frmExportTxtFile::cmdSure_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    if (job_->running()) return;
    RangeControls controls{opDate, DTPDate, opPeriod, DTPStart, DTPEnd};
    if (!controls.ticked()) {
        kva::MsgBox(recordWord(kWordChooseRange), kva::vbOKOnly);
        return;
    }
    const std::optional<RecordRange> chosen = controls.chosen();
    if (!chosen) return;
    const RecordRange range = *chosen;
    const RecordFileSettings files = RecordFileSettings::fromSettings(settings_);
    cmdSure->setEnabled(false);
    job_->start(
        [files, range](kva::QueryTask& task) {
            return ExportRecordsToText(
                task.db(), files, range, [&task] { return task.stopRequested(); },
                [&task](qint64 v, qint64 m) { task.progress(v, m); });
        },
        [this](ExportOutcome o) {
            cmdSure->setEnabled(true);
            if (!o.ok) {
                Module1::ReportError(QString(), o.error, QStringLiteral("frmExportTxtFile"));
                kva::MsgBox(recordWord(kWordNotDone) + o.error + "\n" +
                                recordWord(kWordRowsWritten).arg(GetWord(1537)).arg(o.rows),
                            kva::vbOKOnly);
                return;
            }
            if (o.stopped) {
                kva::MsgBox(recordWord(kWordStopped) + "\n" + recordWord(kWordRowsWritten).arg(GetWord(1537)).arg(o.rows),
                            kva::vbOKOnly);
                return;
            }
            accept();
        });
}

} // namespace gm::reports
