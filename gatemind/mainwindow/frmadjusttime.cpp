/*
 * Edits the automatic clock adjustment's schedule in a ConsoleSettings object. The constructor
 * builds and connects the widgets, and Form_Load then copies the settings into them. Choosing a
 * kind runs cmbSchedual_Click, which shows that kind's fields. cmdOK_Click makes its checks before
 * it touches a setting, so a refused OK or a Cancel leaves the schedule as it was. List positions
 * are what gets stored (kind from 0, week and weekday from 1), so the order of the lists must not
 * change.
 */
#include "gatemind/mainwindow/frmadjusttime.h"

#include "common/ui/dateedit.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/dialogwords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/updown.h"
#include "platform/msgbox.h"
#include "platform/walltime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gm {
namespace {

using Module1::GetWord;

// A whole number within [lo, hi] typed into a box; false for anything else.
bool wholeIn(const QString& text, int lo, int hi, int* out) {
    bool ok = false;
    // Blanks around the number are allowed: " 7 " gives 7, while an empty text or "7.5" fails.
    const int v = text.trimmed().toInt(&ok);
    // out is left alone on failure, so the caller's starting value stays.
    if (!ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

} // namespace

// s_ is a reference: OK changes the passed object itself, or the console's shared one when none is
// passed. That object must outlive the dialog.
frmAdjustTime::frmAdjustTime(QWidget* parent, ConsoleSettings* settings)
    : QDialog(parent), s_(settings ? *settings : consoleSettings()) {
    setObjectName(QStringLiteral("frmAdjustTime"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblatSchedual = new QLabel(this);
    cmbSchedual = kit::named<QComboBox>(this, "cmbSchedual");
    lblstarttime = new QLabel(this);
    DTPicker1 = kit::named<kva::TimeEdit>(this, "DTPicker1");
    DTPicker1->setDisplayFormat(QStringLiteral("HH:mm"));

    frame1 = new QGroupBox(this);
    lblevery = new QLabel(frame1);
    txtnum = kit::named<QLineEdit>(frame1, "txtnum");
    // The limits here and on UpDown2 are the ones cmdOK_Click checks; change them together.
    UpDown1 = new UpDown(txtnum, 1, 9999, frame1);
    lblday = new QLabel(frame1);
    for (int i = 0; i < 7; ++i) {
        chkWeek[i] = new QCheckBox(frame1);
        chkWeek[i]->setObjectName(QStringLiteral("chkWeek%1").arg(i));
    }
    opmday = kit::named<QRadioButton>(frame1, "opmday");
    txtday = kit::named<QLineEdit>(frame1, "txtday");
    UpDown2 = new UpDown(txtday, 1, 31, frame1);
    lbldate = new QLabel(frame1);
    Opmweek = kit::named<QRadioButton>(frame1, "Opmweek");
    cmbmonth = kit::named<QComboBox>(frame1, "cmbmonth");
    cmbmonweek = kit::named<QComboBox>(frame1, "cmbmonweek");
    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;

    // Layout: schedule and time on top, the kind's fields in the frame.
    auto* top = new QGridLayout;
    top->addWidget(lblatSchedual, 0, 0);
    top->addWidget(cmbSchedual, 0, 1);
    top->addWidget(lblstarttime, 1, 0);
    top->addWidget(DTPicker1, 1, 1);
    auto* f = new QGridLayout(frame1);
    auto* count = new QHBoxLayout;
    count->addWidget(lblevery);
    count->addWidget(txtnum);
    count->addWidget(UpDown1);
    count->addWidget(lblday);
    count->addStretch();
    f->addLayout(count, 0, 0, 1, 4);
    // Four boxes to a row: box 5 lands in row 2, column 1. The seven fill rows 1 and 2, so the
    // next group starts at row 3.
    for (int i = 0; i < 7; ++i) f->addWidget(chkWeek[i], 1 + i / 4, i % 4);
    auto* byDay = new QHBoxLayout;
    byDay->addWidget(opmday);
    byDay->addWidget(txtday);
    byDay->addWidget(UpDown2);
    byDay->addWidget(lbldate);
    byDay->addStretch();
    f->addLayout(byDay, 3, 0, 1, 4);
    auto* byWeek = new QHBoxLayout;
    byWeek->addWidget(Opmweek);
    byWeek->addWidget(cmbmonth);
    byWeek->addWidget(cmbmonweek);
    byWeek->addStretch();
    f->addLayout(byWeek, 4, 0, 1, 4);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(frame1);
    lay->addLayout(buttons.layout);
    // Ties the window to its size hint, so it shrinks and grows as ShowKindFields hides and shows
    // fields.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmbSchedual, &QComboBox::currentIndexChanged, this, [this] { cmbSchedual_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    Form_Load();
}

bool frmAdjustTime::showModal(QWidget* parent, ConsoleSettings* settings) {
    frmAdjustTime dlg(parent, settings);
    return dlg.exec() == QDialog::Accepted;
}

// Refilling the lists loses their current choice, so this must run before the stored values are
// selected.
void frmAdjustTime::LoadCaptions() {
    cmbSchedual->clear();
    for (int w : {496, 497, 498}) cmbSchedual->addItem(GetWord(w));
    cmbmonweek->clear();
    for (int i = 0; i < 7; ++i) {
        chkWeek[i]->setText(GetWord(255 + i));
        // Same words in the same order as the check boxes, so entry i and chkWeek[i] mean the same
        // weekday.
        cmbmonweek->addItem(GetWord(255 + i));
    }
    cmbmonth->clear();
    for (int w = 491; w <= 495; ++w) cmbmonth->addItem(GetWord(w));
    setWindowTitle(GetWord(485));
    lblatSchedual->setText(GetWord(487));
    lblstarttime->setText(GetWord(488));
    lblevery->setText(GetWord(489));
    opmday->setText(GetWord(490));
    Opmweek->setText(GetWord(490));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

void frmAdjustTime::Form_Load() {
    {
        // The lists are filled without running the kind rule for each entry.
        const QSignalBlocker block(cmbSchedual);
        LoadCaptions();
        // Adding to an empty list selects its first entry; this takes that choice back.
        cmbSchedual->setCurrentIndex(-1);
    }
    cmbSchedual->setCurrentIndex(s_.AdTimeStyle >= 0 && s_.AdTimeStyle <= 2 ? s_.AdTimeStyle : -1);
    // Called directly because a stored kind outside 0 to 2 leaves the index at -1 and no change
    // signal comes. For a valid kind it merely runs a second time.
    cmbSchedual_Click();
    DTPicker1->setTime(s_.AdStartTime.isValid() ? s_.AdStartTime.time() : QTime(0, 0));
    txtnum->setText(QString::number(s_.AdEveryday));
    txtday->setText(s_.AdMonthDate);
    // Stored from 1, listed from 0: week 3 selects entry 2. Anything outside 1 to 5 selects
    // nothing.
    cmbmonth->setCurrentIndex(s_.AdMonthWeek >= 1 && s_.AdMonthWeek <= 5 ? s_.AdMonthWeek - 1 : -1);
    int weekday = 0;
    cmbmonweek->setCurrentIndex(wholeIn(s_.AdMonthWeekday, 1, 7, &weekday) ? weekday - 1 : -1);
    // One character per weekday: "0100010" checks boxes 1 and 5. Where the text is too short,
    // mid() gives an empty string and the box stays unchecked.
    for (int i = 0; i < 7; ++i) chkWeek[i]->setChecked(s_.AdWWeek.mid(i, 1) == QLatin1String("1"));
    // Neither option shows as chosen until the operator picks one, unless
    // the schedule runs by day of the month.
    opmday->setAutoExclusive(false);
    // While buttons are exclusive, the checked one cannot be unchecked by code, so the rule is
    // lifted until both states are set.
    Opmweek->setAutoExclusive(false);
    opmday->setChecked(s_.AdMonthChoise);
    Opmweek->setChecked(false);
    opmday->setAutoExclusive(true);
    Opmweek->setAutoExclusive(true);
    Module1::InitForm(this);
}

// The count fields and the monthly fields exclude each other; the weekday boxes are switched
// separately, as only kind 1 uses them.
void frmAdjustTime::ShowKindFields(bool showCount, bool showWeekdays) {
    for (QWidget* w : std::initializer_list<QWidget*>{lblevery, lblday, UpDown1, txtnum}) w->setVisible(showCount);
    for (QWidget* w :
         std::initializer_list<QWidget*>{opmday, txtday, UpDown2, lbldate, Opmweek, cmbmonth, cmbmonweek})
        w->setVisible(!showCount);
    for (QCheckBox* c : chkWeek) c->setVisible(showWeekdays);
}

void frmAdjustTime::cmbSchedual_Click() {
    switch (cmbSchedual->currentIndex()) {
    case 0:
        lblday->setText(GetWord(499));
        ShowKindFields(true, false);
        break;
    case 1:
        lblday->setText(GetWord(500));
        ShowKindFields(true, true);
        break;
    case 2:
        lbldate->setText(GetWord(499));
        ShowKindFields(false, false);
        break;
    // With no kind chosen, the fields stay as they are.
    default:
        break;
    }
}

bool frmAdjustTime::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<QTime> start = DTPicker1->value();
    // Without a time the dialog stays open and no setting has been touched.
    if (!start) return false;
    const int kind = cmbSchedual->currentIndex();
    int count = 0;
    int day = 0;
    // Both numbers are read whatever the kind, since the results also decide further down which of
    // them are stored.
    const bool countOk = wholeIn(txtnum->text(), 1, 9999, &count);
    const bool dayOk = wholeIn(txtday->text(), 1, 31, &day);
    // The fields the chosen kind runs on must hold a value it can use.
    if ((kind == 0 || kind == 1) && !countOk) {
        kva::MsgBox(dialogWord(kWordValue1To9999), kva::vbExclamation, GetWord(485), this);
        txtnum->setFocus();
        txtnum->selectAll();
        return false;
    }
    // A bad day is refused only if the schedule runs by day; with Opmweek chosen it passes and the
    // stored day is kept.
    if (kind == 2 && opmday->isChecked() && !dayOk) {
        kva::MsgBox(dialogWord(kWordValue1To31), kva::vbExclamation, GetWord(485), this);
        txtday->setFocus();
        txtday->selectAll();
        return false;
    }

    if (kind >= 0 && kind <= 2) s_.AdTimeStyle = qint16(kind);
    // Only hour and minute are kept, on the fixed zero date: 14:30:45 is stored as 14:30.
    s_.AdStartTime = kva::wallTime(ConsoleSettings::zeroDate().date(), QTime(start->hour(), start->minute()));
    // A field the kind does not use keeps its value when what it shows is unusable.
    if (countOk) s_.AdEveryday = qint16(count);
    // The scheduler compares the day with the day of the month written
    // without a leading zero.
    if (dayOk) s_.AdMonthDate = QString::number(day);
    // No choice is index -1 and so is stored as 0, which Form_Load shows as no choice again. The
    // weekday works the same way.
    s_.AdMonthWeek = qint16(cmbmonth->currentIndex() + 1);
    s_.AdMonthWeekday = QString::number(cmbmonweek->currentIndex() + 1);
    QString flags;
    for (QCheckBox* c : chkWeek) flags += c->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    s_.AdWWeek = flags;
    // False stands for Opmweek and for neither option alike.
    s_.AdMonthChoise = opmday->isChecked();
    for (const char* key : {"adTimeStyle", "adstarttime", "adEveryday", "admonthdate", "admonthweek",
                            "admonthweekday", "adwweek", "admonthchoise"})
        s_.saveKey(QString::fromLatin1(key));
    // Closes with Accepted, which showModal reports as true.
    accept();
    return true;
}

void frmAdjustTime::cmdCancel_Click() { reject(); }

} // namespace gm
