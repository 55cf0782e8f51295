#pragma once
// frmHoliday: the holiday calendar (table Holiday, one "MMDD" row a day, the
// same days every year). A day is added from the calendar (Add, Enter or a
// double click) and removed from the list (Delete); a month takes at most
// six (word 418). OK stores the list in one transaction.
#include <QDialog>
#include <QStringList>

class QCalendarWidget;
class QListWidget;
class QPushButton;

namespace gm::rights {

class frmHoliday : public QDialog {
    Q_OBJECT
public:
    explicit frmHoliday(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QCalendarWidget* MonthView1 = nullptr;
    QListWidget* lstHoliday = nullptr;  // "MM/DD", item data "MMDD"
    QPushButton *cmdAdd = nullptr, *cmdDelete = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;

    // The days as the list holds them ("MMDD", in order).
    QStringList days() const { return days_; }
    // Adds the day of a date; false (and a message) when it is refused.
    bool addDay(const QDate& date);
    void cmdAdd_Click();
    void cmdDelete_Click();
    bool cmdOK_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fillList();
    void markCalendar();
    QStringList days_;
};

} // namespace gm::rights
