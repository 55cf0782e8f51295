#pragma once
// The daily receive windows (table OnTimeRev): while the time of day lies in
// a window, every tick of the main loop polls the controllers. A window whose
// end lies before its start spans midnight; equal times make a one-minute
// window. The editor
// lists the windows and adds, edits and deletes them; its changes reach the
// database at once and act from the next tick.
#include "common/ui/dateedit.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolBar;
class QAction;

namespace gm {

// One row of OnTimeRev as stored (values kept as read, Null included, so the
// row can be found again exactly).
struct RevWindow {
    QVariant ScheduleNo;
    QVariant starttime;  // "HHmm"
    QVariant endtime;    // "HHmm"
};

// Every window in ScheduleNo order (then start and end).
QList<RevWindow> loadRevWindows(const QSqlDatabase& db, QString* error = nullptr);
// Adds a window numbered one above the highest number in use (1 for an empty
// table), in one statement. *number gets the number when given.
bool addRevWindow(const QSqlDatabase& db, const QString& start, const QString& end, int* number = nullptr,
                  QString* error = nullptr);
// Replaces exactly one row equal to `row` by `replacement` (nullptr: deletes
// it). Other rows that happen to carry the same values stay. False when no
// such row exists any more.
bool replaceRevWindow(const QSqlDatabase& db, const RevWindow& row, const RevWindow* replacement,
                      QString* error = nullptr);

class frmRevSchedule : public QDialog {
    Q_OBJECT
public:
    explicit frmRevSchedule(QWidget* parent = nullptr);

    // The menu command (mnuadjustRev): shows the editor modally.
    static void showModal(QWidget* parent = nullptr);

    QToolBar* Toolbar1 = nullptr;
    QTableWidget* MSHFlexGrid1 = nullptr;
    QGroupBox* frameSetup = nullptr;
    QLabel* lblStime = nullptr;
    kva::TimeEdit* DTPicker1 = nullptr;
    QLabel* lblEtime = nullptr;
    kva::TimeEdit* DTPicker2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // The panel's mode: "add", "edit" or, after a deletion, "delete".
    QString Tag;

    QAction* toolButton(const QString& key) const;
    // The windows the list shows, row for row.
    const QList<RevWindow>& rows() const { return rows_; }

    void ErrorScheduleRes();
    void ShowSetup(bool show);
    // Reads the table again into the list.
    void reopenList();
    void Toolbar1_ButtonClick(const QString& key);
    // Stores the panel's times; false (with a message) when refused or failed.
    bool cmdOK_Click();
    void cmdCancel_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Load();
    int chosenRow() const;
    void showFailure(const QString& why);
    QList<RevWindow> rows_;
    int editRow_ = -1;
};

} // namespace gm
