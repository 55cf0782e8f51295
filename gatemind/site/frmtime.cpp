/*
 * Lets the operator pick the time for the clock command in a modal dialog. While the computer's
 * clock is chosen, a one-second timer copies the application clock into the picker; choosing a
 * custom time stops the timer so the picker can be edited. OK hands the time on as text, empty for
 * the computer's clock, and saves the seconds choice. The static entry point runs the dialog to
 * its end and then opens the window that fits the word.
 */
#include "common/ui/dateedit.h"
#include "gatemind/site/frmtime.h"

#include "gatemind/commands/viewjobs.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/controllerpicker.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/clock.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;

namespace {
const char* const kTimeFormat = "yyyy/MM/dd HH:mm:ss";
}

frmTime::frmTime(const SiteContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setObjectName("frmTime");
    setModal(true);
    Frame1 = named<QGroupBox>(this, "Frame1");
    OpComputer = named<QRadioButton>(Frame1, "OpComputer");
    OpCustom = named<QRadioButton>(Frame1, "OpCustom");
    DTPicker1 = named<kva::DateTimeEdit>(Frame1, "DTPicker1");
    DTPicker1->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    auto* source = new QButtonGroup(this);
    source->addButton(OpComputer);
    source->addButton(OpCustom);
    auto* v1 = new QVBoxLayout(Frame1);
    v1->addWidget(OpComputer);
    v1->addWidget(OpCustom);
    v1->addWidget(DTPicker1);

    Frame2 = named<QGroupBox>(this, "Frame2");
    OpWithoutSec = named<QRadioButton>(Frame2, "OpWithoutSec");
    OpWithSec = named<QRadioButton>(Frame2, "OpWithSec");
    auto* seconds = new QButtonGroup(this);
    seconds->addButton(OpWithoutSec);
    seconds->addButton(OpWithSec);
    auto* h2 = new QHBoxLayout(Frame2);
    h2->addWidget(OpWithoutSec);
    h2->addWidget(OpWithSec);

    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame1);
    lay->addWidget(Frame2);
    lay->addLayout(buttons.layout);
    // The dialog follows its layout's size hint, so it fits the captions SetCaptions puts in
    // later, and the operator can't resize it.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmTime::Timer1_Timer);
    connect(OpComputer, &QRadioButton::clicked, this, &frmTime::OpComputer_Click);
    connect(OpCustom, &QRadioButton::clicked, this, &frmTime::OpCustom_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmTime::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTime::cmdCancel_Click);

    // Form_Load
    Module1::InitForm(this);
    SetCaptions();
    OpComputer->setChecked(true);
    // setChecked doesn't emit clicked, so the handler is called by hand; without it the picker
    // would open with no running clock.
    OpComputer_Click();
    (ctx_.values().CheckTime ? OpWithSec : OpWithoutSec)->setChecked(true);
}

void frmTime::SetCaptions() {
    setWindowTitle(GetWord(331));
    OpComputer->setText(GetWord(332));
    OpCustom->setText(GetWord(333));
    OpWithSec->setText(GetWord(1310));
    OpWithoutSec->setText(GetWord(1311));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

void frmTime::Timer1_Timer() { DTPicker1->setDateTime(kva::appClock().now()); }

void frmTime::OpComputer_Click() {
    // The picker shows the computer's clock running.
    Timer1_Timer();
    // The first timeout comes a full second after start, which is why the picker was already
    // filled by the direct call.
    Timer1->start();
}

// The picker keeps the last time shown as the starting value; a running timer would overwrite the
// operator's entry each second.
void frmTime::OpCustom_Click() { Timer1->stop(); }

void frmTime::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return;
    QString custom;
    if (!OpComputer->isChecked()) {
        const std::optional<QDateTime> when = DTPicker1->value();
        // Without a value the dialog stays open, and neither the time nor CheckTime has been
        // touched yet.
        if (!when) return;
        custom = when->toString(QString::fromLatin1(kTimeFormat));
    }
    // custom is still empty when OpComputer is checked, and that stands for the computer's clock;
    // the picker's text is passed just for a custom time.
    ViewJobs::setTimeToSet(custom);
    ConsoleSettings& settings = ctx_.values();
    settings.CheckTime = OpWithSec->isChecked();
    settings.saveKey(QStringLiteral("CheckTime"));
    Timer1->stop();
    accept();
}

void frmTime::cmdCancel_Click() { reject(); }

void frmTime::showModal(const SiteContext& ctx, const QString& word, const QString& doorNo, QWidget* parent) {
    bool ok = false;
    {
        frmTime dialog(ctx, parent);
        dialog.Tag = word;
        // exec blocks until accept or reject. The title bar's close button also ends in Rejected,
        // so nothing is handed on.
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok) return;
    // The dialog is gone before the next window opens.
    if (word == QLatin1String("Time")) {
        openCommandWindow(word, doorNo, parent);
        return;
    }
    // doorNo isn't used on this path: the picker gets the word alone.
    openControllerPicker(word, parent);
}

} // namespace gm::site
