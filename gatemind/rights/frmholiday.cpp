/*
 * Edits the yearly holidays as a list of "MMDD" texts held in days_, which the list box and the
 * red calendar days merely mirror. The constructor loads days_ from the database; addDay and
 * cmdDelete_Click change it in memory and call fillList, which rebuilds the list and repaints the
 * calendar through markCalendar. Nothing reaches the database until cmdOK_Click stores the whole
 * list, so Cancel discards the changes.
 */
#include "gatemind/rights/frmholiday.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace gm::rights {

using Module1::GetWord;
using kit::named;

frmHoliday::frmHoliday(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmHoliday"));
    setModal(true);
    MonthView1 = named<QCalendarWidget>(this, "MonthView1");
    MonthView1->setGridVisible(true);
    MonthView1->setSelectedDate(kva::appClock().now().date());
    lstHoliday = named<QListWidget>(this, "lstHoliday");
    lstHoliday->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list has no delete action of its own; its key presses are routed through eventFilter
    // below.
    lstHoliday->installEventFilter(this);
    lstHoliday->setMaximumWidth(140);
    cmdAdd = named<QPushButton>(this, "cmdAdd");
    cmdDelete = named<QPushButton>(this, "cmdDelete");
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    // Enter in the calendar adds its day; OK is a click, not the default.
    cmdOK->setDefault(false);
    // Push buttons in a dialog are auto-default unless told otherwise, so clearing the default
    // flag alone would still let OK take Enter.
    cmdOK->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(MonthView1, 0, 0, 2, 1);
    grid->addWidget(lstHoliday, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdDelete);
    grid->addLayout(buttons, 1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(row.layout);

    setWindowTitle(GetWord(165).trimmed());
    cmdAdd->setText(GetWord(122));
    cmdDelete->setText(GetWord(123));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(MonthView1, &QCalendarWidget::activated, this, [this](const QDate& d) { addDay(d); });
    // Formats belong to full dates, year included, so paging into another year needs the marks set
    // again.
    connect(MonthView1, &QCalendarWidget::currentPageChanged, this, [this] { markCalendar(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    Module1::InitForm(this);

    QString err;
    days_ = holidays(kva::db::connection(), &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmHoliday.Load"));
    fillList();
}

void frmHoliday::showModal(QWidget* parent) {
    frmHoliday dlg(parent);
    dlg.exec();
}

void frmHoliday::fillList() {
    lstHoliday->clear();
    for (const QString& d : days_) {
        // A stored text that is no day of the year is shown as it is and kept.
        auto* it = new QListWidgetItem(validMMDD(d) ? d.left(2) + QStringLiteral("/") + d.mid(2) : d, lstHoliday);
        // The raw key is stored beside the display text: "0501" shows as 05/01, yet deleting must
        // look for "0501" in days_.
        it->setData(Qt::UserRole, d);
    }
    markCalendar();
}

void frmHoliday::markCalendar() {
    // A null date clears the formats of all dates. Without this, a day just deleted would stay
    // red.
    MonthView1->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat holiday;
    holiday.setForeground(Qt::red);
    holiday.setFontWeight(QFont::Bold);
    const int year = MonthView1->yearShown();
    for (const QString& d : days_)
        if (validMMDD(d)) {
            // The stored text has no year, so the shown one is added: "1225" with 2024 on display
            // marks 25 December 2024.
            const QDate day(year, d.left(2).toInt(), d.mid(2).toInt());
            // A day such as "0229" makes no valid date in 2023 and is left unmarked there, while
            // it stays in days_.
            if (day.isValid()) MonthView1->setDateTextFormat(day, holiday);
        }
}

bool frmHoliday::addDay(const QDate& date) {
    const QString mmdd = date.toString(QStringLiteral("MMdd"));
    // addHoliday changes days_ itself, so the list is rebuilt only after Added. A day already
    // present counts as success, without a message.
    switch (addHoliday(days_, mmdd)) {
    case HolidayAdd::Added: fillList(); return true;
    case HolidayAdd::Already: return true;
    case HolidayAdd::MonthFull:
        kva::MsgBox(GetWord(418) + QStringLiteral("\r") + rightsWord(kWordMonthFull).arg(date.month()),
                    kva::vbExclamation, windowTitle(), this);
        return false;
    case HolidayAdd::Invalid: return false;
    }
    return false;
}

void frmHoliday::cmdAdd_Click() { addDay(MonthView1->selectedDate()); }

void frmHoliday::cmdDelete_Click() {
    // Rows are matched by their stored key, and every equal entry goes. The loop touches days_
    // only; the list items must survive until it ends, because fillList destroys them.
    for (QListWidgetItem* it : lstHoliday->selectedItems()) days_.removeAll(it->data(Qt::UserRole).toString());
    fillList();
}

bool frmHoliday::cmdOK_Click() {
    QString err;
    // addDay guards new days only, so a list that was already overfull when loaded is caught here.
    // The result is the month number, with 0 meaning that no month is over the limit.
    if (const int m = overfullMonth(days_)) {
        kva::MsgBox(GetWord(418) + QStringLiteral("\r") + rightsWord(kWordMonthFull).arg(m), kva::vbExclamation,
                    windowTitle(), this);
        return false;
    }
    // If storing fails, the dialog stays open and days_ is untouched, so OK can be tried again.
    if (!storeHolidays(kva::db::connection(), days_, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmHoliday.cmdOK_Click"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    accept();
    return true;
}

bool frmHoliday::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lstHoliday && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        cmdDelete_Click();
        // Returning true consumes the key, so the list does not process it as well; other events
        // go on to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace gm::rights
