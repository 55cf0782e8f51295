#pragma once
// Alarm time zones (table AlarmTZ): a named daily plan of up to six alarm
// minutes in each hour, and how long the alarm sounds. The plan is stored as
// two texts of 144 characters (hours 00-11 and 12-23, six two-character
// slots an hour, "xx" for an empty slot); the duration code (00-15) in
// AlarmTZ.Duration.
#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QAction;

namespace gm {

inline constexpr int kAlarmSlots = 144;  // 24 hours x 6 slots

struct AlarmPlan {
    QString code;      // TZno
    QString data1;     // tzData1: hours 00-11
    QString data2;     // tzData2: hours 12-23
    int duration = 0;  // 0..15
    bool hasDuration = false;  // false when the stored Duration is Null
};

// One slot as stored: "" or "xx" gives "xx"; one or two digits of 0..59, of
// any script (kva::readClockNumber), give the zero-padded minute in ASCII
// digits. False for anything else.
bool alarmSlotText(const QString& typed, QString* out);
// The duration code as the box shows it: trimmed, zero-padded to two
// characters (a longer text keeps its last two); valid when "00".."15".
bool alarmDurationOf(const QString& typed, int* out);

// Codes of every plan, in table order.
QStringList alarmCodes(const QSqlDatabase& db, QString* error = nullptr);
// The plan of a code: true and *plan when it exists; false otherwise
// (*error says why when the read failed).
bool loadAlarmPlan(const QSqlDatabase& db, const QString& code, AlarmPlan* plan, QString* error = nullptr);

enum class AlarmStore { Stored, Exists, Failed };
// A new plan; Exists when the code is taken (nothing stored).
AlarmStore insertAlarmPlan(const QSqlDatabase& db, const AlarmPlan& plan, QString* error = nullptr);
// Stores the plan under its code: an update, or a new row when the code has
// none (the property sheet opens the editor on a door's code that may not
// exist yet).
AlarmStore saveAlarmPlan(const QSqlDatabase& db, const AlarmPlan& plan, QString* error = nullptr);
bool deleteAlarmPlan(const QSqlDatabase& db, const QString& code, QString* error = nullptr);

class FrmAlarmTimer : public QDialog {
    Q_OBJECT
public:
    explicit FrmAlarmTimer(QWidget* parent = nullptr);

    // The menu command (mnuAutoAlarmTimer): the editor with no plan chosen.
    static void showModal(QWidget* parent = nullptr);
    // The property sheet's entry: the editor on one plan, in mode "edit".
    static void showModal(const QString& tzNo, QWidget* parent = nullptr);

    QToolBar* Toolbar1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtDuration = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2[24] = {};
    QLineEdit* txtmm[kAlarmSlots] = {};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QAction* toolButton(const QString& key) const;
    // The mode: "add", "edit", "del" or "" before any command.
    const QString& mode() const { return mode_; }

    void showAlarm(const QString& tzNo);
    void LoadCaptions();
    void SetEditable(bool enabled);
    // Fills the boxes and the duration from the stored plan of that code;
    // a code without a plan leaves them as they are.
    void LoadZone(const QString& tzNo);
    void Toolbar1_ButtonClick(const QString& key);
    // The duration box lost the focus: false (word 1575, box emptied) when it
    // holds no code 00..15.
    bool txtDuration_Validate();
    // Stores, changes or deletes the plan by the mode; false when nothing
    // was stored (a message said why, or the operator said no).
    bool cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    void showFailure(const QString& why);
    QString mode_;
    bool loading_ = false;
};

} // namespace gm
