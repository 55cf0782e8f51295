/*
 * Keeps alarm plans in table AlarmTZ and edits them in a dialog: a code, a duration and up to six
 * alarm minutes for each hour. Free functions check typed text and read or write rows; the form
 * calls them. A toolbar button or showAlarm sets mode_, which decides whether cmdOK_Click inserts,
 * saves or deletes. loading_ is raised while the code changes Combo1, so that its change signal
 * does not load a plan. Slots 0 to 71 (hours 00 to 11) live in tzData1, the later ones in tzData2.
 */
#include "gatemind/mainwindow/frmalarmtimer.h"

#include "common/clocktext.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/dialogwords.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace gm {
namespace {

using Module1::GetWord;

// As wide as a minute, so each slot takes two characters and can be found by its position alone.
const QString kEmptySlot = QStringLiteral("xx");

} // namespace

// "5" becomes "05", an empty box or "XX" becomes "xx". On false, out keeps its value.
bool alarmSlotText(const QString& typed, QString* out) {
    const QString t = typed.trimmed();
    if (t.isEmpty() || t.compare(kEmptySlot, Qt::CaseInsensitive) == 0) {
        *out = kEmptySlot;
        return true;
    }
    const std::optional<int> m = kva::readClockNumber(t, 59);
    if (!m) return false;
    *out = QStringLiteral("%1").arg(*m, 2, 10, QLatin1Char('0'));
    return true;
}

bool alarmDurationOf(const QString& typed, int* out) {
    const QString padded = Module1::ZeroPad(typed.trimmed(), 2);
    // toInt alone would also take a sign, as in "+5"; testing each character shuts that out.
    for (QChar c : padded)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int v = padded.toInt();
    // Accepts 0 to 15: "7" is padded to "07" and gives 7, "16" is refused.
    if (padded.size() != 2 || v > 15) return false;
    *out = v;
    return true;
}

// An empty list means either no plans or a failed query; only error tells which. The order is
// whatever the database returns.
QStringList alarmCodes(const QSqlDatabase& db, QString* error) {
    QStringList out;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT TZno FROM AlarmTZ"), {}, error)) return out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

// False means a failed query or an unknown code. error is cleared first, so a caller that passes
// one finds text in it only after a failure. plan is untouched on false.
bool loadAlarmPlan(const QSqlDatabase& db, const QString& code, AlarmPlan* plan, QString* error) {
    if (error) error->clear();
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT TZno, tzData1, tzData2, Duration FROM AlarmTZ WHERE TZno = ?"), {code},
                       error))
        return false;
    if (!q.next()) return false;
    plan->code = q.value(0).toString();
    plan->data1 = q.value(1).toString();
    plan->data2 = q.value(2).toString();
    // Keeps a missing duration apart from a stored 0, so the form can show an empty field instead
    // of "00".
    plan->hasDuration = !q.value(3).isNull();
    plan->duration = plan->hasDuration ? q.value(3).toInt() : 0;
    return true;
}

AlarmStore insertAlarmPlan(const QSqlDatabase& db, const AlarmPlan& plan, QString* error) {
    const QVariant n =
        kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM AlarmTZ WHERE TZno = ?"), {plan.code}, {}, error);
    // The count itself failed; without this test an invalid value would read as 0 and the insert
    // would go ahead.
    if (!n.isValid()) return AlarmStore::Failed;
    if (n.toInt() > 0) return AlarmStore::Exists;
    if (!kva::db::exec(db, QStringLiteral("INSERT INTO AlarmTZ (TZno, tzData1, tzData2, Duration) VALUES (?, ?, ?, ?)"),
                       {plan.code, plan.data1, plan.data2, plan.duration}, error)) {
        // Another console may have stored the same code in between.
        const QVariant again =
            kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM AlarmTZ WHERE TZno = ?"), {plan.code});
        // The second count was given no error pointer, so the text from the failed insert is still
        // there for the caller.
        return again.isValid() && again.toInt() > 0 ? AlarmStore::Exists : AlarmStore::Failed;
    }
    return AlarmStore::Stored;
}

// Updates first and inserts only if no row was touched, so saving under a code that has no plan
// yet creates one.
AlarmStore saveAlarmPlan(const QSqlDatabase& db, const AlarmPlan& plan, QString* error) {
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("UPDATE AlarmTZ SET tzData1 = ?, tzData2 = ?, Duration = ? WHERE TZno = ?"),
                       {plan.data1, plan.data2, plan.duration, plan.code}, error))
        return AlarmStore::Failed;
    if (q.numRowsAffected() > 0) return AlarmStore::Stored;
    const AlarmStore s = insertAlarmPlan(db, plan, error);
    // A save thus reports only Stored or Failed; Exists is left to the add command.
    return s == AlarmStore::Exists ? AlarmStore::Failed : s;
}

// A code without a row is no SQL error, so deleting it counts as done.
bool deleteAlarmPlan(const QSqlDatabase& db, const QString& code, QString* error) {
    return kva::db::exec(db, QStringLiteral("DELETE FROM AlarmTZ WHERE TZno = ?"), {code}, error);
}

// ------------------------------------------------------------------ form

FrmAlarmTimer::FrmAlarmTimer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmAlarmTimer"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Toolbar1 = new QToolBar(this);
    for (const char* key : {"add", "edit", "del"}) {
        QAction* a = Toolbar1->addAction(QString::fromLatin1(key));
        // toolButton finds the actions by this name, and the same key becomes mode_ on a click.
        a->setObjectName(QStringLiteral("tb_") + QLatin1String(key));
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
    }
    Label1 = new QLabel(this);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Enter in the code field must not add an unsaved code to the list; cmdOK_Click adds it once
    // the plan is stored.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Label3 = new QLabel(this);
    txtDuration = new QLineEdit(this);
    txtDuration->setObjectName(QStringLiteral("txtDuration"));
    txtDuration->setMaxLength(2);
    txtDuration->setFixedWidth(32);
    Label4 = new QLabel(this);
    Label4->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    for (int h = 0; h < 24; ++h) {
        Label2[h] = new QLabel(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')), this);
        grid->addWidget(Label2[h], h, 0);
        for (int k = 0; k < 6; ++k) {
            // Hour 13, third box: 6 * 13 + 2 = 80. The same number gives the slot's place in the
            // stored text.
            const int i = 6 * h + k;
            QLineEdit* box = new QLineEdit(this);
            box->setObjectName(QStringLiteral("txtmm%1").arg(i));
            box->setMaxLength(2);
            box->setFixedWidth(32);
            box->installEventFilter(this);
            // textEdited comes from typing only, so filling the boxes with setText does not move
            // the focus.
            connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                if (text.size() < 2) return;
                // The next box, or OK after the last one; a disabled one keeps the focus where it is.
                QWidget* next = i < kAlarmSlots - 1 ? static_cast<QWidget*>(txtmm[i + 1]) : cmdOK;
                if (next->isEnabled()) next->setFocus();
            });
            txtmm[i] = box;
            grid->addWidget(box, h, k + 1);
        }
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* head = new QGridLayout;
    head->addWidget(Label1, 0, 0);
    head->addWidget(Combo1, 0, 1);
    head->addWidget(Label3, 1, 0);
    auto* dur = new QHBoxLayout;
    dur->addWidget(txtDuration);
    dur->addWidget(Label4, 1);
    head->addLayout(dur, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Toolbar1);
    lay->addLayout(head);
    lay->addLayout(grid);
    lay->addLayout(buttons);

    connect(Combo1, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Choosing or typing a code shows its plan; a new plan being typed in
        // is left alone.
        if (!loading_ && mode_ != QLatin1String("add")) LoadZone(text);
    });
    // Disabling the field while it has the focus also ends its editing; the test keeps that from
    // bringing up the message.
    connect(txtDuration, &QLineEdit::editingFinished, this, [this] {
        if (txtDuration->isEnabled()) txtDuration_Validate();
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

void FrmAlarmTimer::showModal(QWidget* parent) {
    FrmAlarmTimer dlg(parent);
    dlg.exec();
}

void FrmAlarmTimer::showModal(const QString& tzNo, QWidget* parent) {
    FrmAlarmTimer dlg(parent);
    dlg.showAlarm(tzNo);
    dlg.exec();
}

// Gives null for a key without a button; LoadCaptions uses the result unchecked, so its keys must
// match those in the constructor.
QAction* FrmAlarmTimer::toolButton(const QString& key) const {
    return Toolbar1->findChild<QAction*>(QStringLiteral("tb_") + key);
}

void FrmAlarmTimer::Form_Load() {
    Module1::InitForm(this);
    LoadCaptions();
    // The fields stay locked until a toolbar button or showAlarm unlocks them.
    SetEditable(false);
}

void FrmAlarmTimer::LoadCaptions() {
    toolButton(QStringLiteral("add"))->setToolTip(GetWord(122));
    toolButton(QStringLiteral("edit"))->setToolTip(GetWord(124));
    toolButton(QStringLiteral("del"))->setToolTip(GetWord(123));
    toolButton(QStringLiteral("add"))->setText(GetWord(122));
    toolButton(QStringLiteral("edit"))->setText(GetWord(124));
    toolButton(QStringLiteral("del"))->setText(GetWord(123));
    Label1->setText(GetWord(1561));
    Label3->setText(GetWord(1573));
    Label4->setText(GetWord(1574));
}

// The toolbar, OK and Cancel are not covered, so a new command can be chosen while the fields are
// locked.
void FrmAlarmTimer::SetEditable(bool enabled) {
    for (QLineEdit* b : txtmm) b->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Combo1, txtDuration, Label3, Label4})
        w->setEnabled(enabled);
}

// Sets edit mode without a toolbar click. The text is set with loading_ raised, so the plan is
// read just once, by the call after it. If the code has no plan, the boxes stay empty and OK
// creates it.
void FrmAlarmTimer::showAlarm(const QString& tzNo) {
    mode_ = QStringLiteral("edit");
    loading_ = true;
    Combo1->setEditText(tzNo);
    loading_ = false;
    LoadZone(tzNo);
    SetEditable(true);
}

// Runs for each change of the typed code, so a code not found is normal: the boxes keep what they
// show. A failed query is only logged, without a message at every key.
void FrmAlarmTimer::LoadZone(const QString& tzNo) {
    AlarmPlan plan;
    QString err;
    if (!loadAlarmPlan(DataKVA::instance().Connection1(), tzNo, &plan, &err)) {
        if (!err.isEmpty()) kva::logError(QStringLiteral("FrmAlarmTimer.LoadZone"), err);
        return;
    }
    for (int i = 0; i < kAlarmSlots; ++i) {
        const QString& src = i < 72 ? plan.data1 : plan.data2;
        // Two characters per slot: box 80 is slot 8 of data2 and starts at character 16. Where the
        // stored text is too short, the box comes out empty.
        const int at = 2 * (i < 72 ? i : i - 72);
        const QString slot = src.mid(at, 2);
        // An empty slot shows as an empty box.
        txtmm[i]->setText(slot.compare(kEmptySlot, Qt::CaseInsensitive) == 0 ? QString() : slot);
    }
    txtDuration->setText(plan.hasDuration ? QStringLiteral("%1").arg(plan.duration, 2, 10, QLatin1Char('0'))
                                          : QString());
}

void FrmAlarmTimer::Toolbar1_ButtonClick(const QString& key) {
    mode_ = key;
    if (key == QLatin1String("add") || key == QLatin1String("edit")) SetEditable(true);
    // Deleting needs only the code, so the other fields are not unlocked here.
    if (key == QLatin1String("del")) Combo1->setEnabled(true);
    if (key == QLatin1String("add")) {
        for (QLineEdit* b : txtmm) b->clear();
        loading_ = true;
        Combo1->setEditText(QString());
        loading_ = false;
        txtDuration->clear();
        return;
    }
    if (key != QLatin1String("edit") && key != QLatin1String("del")) return;
    QString err;
    const QStringList codes = alarmCodes(DataKVA::instance().Connection1(), &err);
    if (!err.isEmpty()) {
        showFailure(err);
        return;
    }
    if (codes.isEmpty()) return;
    // Clearing and refilling the list changes its text more than once; with the signal ignored,
    // the one LoadZone below shows the first code's plan.
    loading_ = true;
    Combo1->clear();
    Combo1->addItems(codes);
    loading_ = false;
    LoadZone(Combo1->currentText());
}

bool FrmAlarmTimer::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            box->setToolTip(GetWord(1562));
            // Put off to the next turn of the event loop, because the mouse click that gives the
            // focus would otherwise drop the selection again. With box as the context, the call is
            // dropped if the box is gone by then.
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
        }
    }
    // The event is passed on, so the box still handles its focus as usual.
    return QDialog::eventFilter(watched, e);
}

// Runs when editing of the field ends and again from cmdOK_Click; a bad value is cleared and the
// focus goes back to the field.
bool FrmAlarmTimer::txtDuration_Validate() {
    int v = 0;
    if (alarmDurationOf(txtDuration->text(), &v)) return true;
    kva::MsgBox(GetWord(1575), kva::vbOKOnly, QString(), this);
    txtDuration->clear();
    txtDuration->setFocus();
    return false;
}

void FrmAlarmTimer::showFailure(const QString& why) {
    kva::logError(QStringLiteral("FrmAlarmTimer"), why);
    kva::MsgBox(GetWord(314) + QStringLiteral("\r") + why, kva::vbExclamation, QString(), this);
}

// True means a plan was stored or deleted. The dialog stays open even then, with its fields
// locked; only Cancel or the window's close button ends it.
bool FrmAlarmTimer::cmdOK_Click() {
    if (mode_ != QLatin1String("add") && mode_ != QLatin1String("edit") && mode_ != QLatin1String("del"))
        return false;  // no command chosen yet
    const QSqlDatabase db = DataKVA::instance().Connection1();
    AlarmPlan plan;
    plan.code = Combo1->currentText().trimmed();
    if (plan.code.isEmpty()) {
        kva::MsgBox(GetWord(279), kva::vbExclamation, QString(), this);
        Combo1->setFocus();
        return false;
    }
    QString err;
    if (mode_ == QLatin1String("del")) {
        if (kva::MsgBox(GetWord(522), kva::vbYesNo | kva::vbQuestion, QString(), this) != kva::vbYes) return false;
        if (!deleteAlarmPlan(db, plan.code, &err)) {
            showFailure(err);
            return false;
        }
        // Removing the current entry makes another one current, whose plan would otherwise be
        // loaded.
        loading_ = true;
        // This match ignores case and gives -1 for a typed code that is not in the list.
        const int at = Combo1->findText(plan.code, Qt::MatchFixedString);
        if (at >= 0) Combo1->removeItem(at);
        loading_ = false;
        kva::MsgBox(GetWord(377), kva::vbOKOnly, QString(), this);
        SetEditable(false);
        return true;
    }

    // Every minute is checked and padded; the first bad one is shown.
    for (int i = 0; i < kAlarmSlots; ++i) {
        QString slot;
        // Checking and normalising are one step, so each box adds exactly two characters and both
        // halves end up 72 * 2 = 144 long.
        if (!alarmSlotText(txtmm[i]->text(), &slot)) {
            kva::MsgBox(dialogWord(kWordMinutes0059), kva::vbExclamation, QString(), this);
            txtmm[i]->setFocus();
            txtmm[i]->selectAll();
            return false;
        }
        (i < 72 ? plan.data1 : plan.data2) += slot;
    }
    if (!alarmDurationOf(txtDuration->text(), &plan.duration)) {
        // Called for its message; it finds the same fault again, clears the field and returns the
        // focus to it.
        txtDuration_Validate();
        return false;
    }
    plan.hasDuration = true;

    // Adding refuses a code that exists, while editing overwrites it or creates it when missing.
    const AlarmStore s = mode_ == QLatin1String("add") ? insertAlarmPlan(db, plan, &err) : saveAlarmPlan(db, plan, &err);
    // Tested before Failed because error may hold the refused insert's text, which is not shown in
    // this case.
    if (s == AlarmStore::Exists) {
        kva::MsgBox(dialogWord(kWordCodeExists), kva::vbExclamation, QString(), this);
        Combo1->setFocus();
        return false;
    }
    if (s == AlarmStore::Failed) {
        showFailure(err);
        return false;
    }
    // The boxes show what was stored.
    for (int i = 0; i < kAlarmSlots; ++i) {
        const QString slot = (i < 72 ? plan.data1 : plan.data2).mid(2 * (i % 72), 2);
        // An exact comparison is enough here: alarmSlotText writes the empty slot in lower case
        // only.
        txtmm[i]->setText(slot == kEmptySlot ? QString() : slot);
    }
    txtDuration->setText(QStringLiteral("%1").arg(plan.duration, 2, 10, QLatin1Char('0')));
    if (mode_ == QLatin1String("add")) {
        loading_ = true;
        // Keeps a code that is already listed, in whatever case, from appearing twice.
        if (Combo1->findText(plan.code, Qt::MatchFixedString) < 0) Combo1->addItem(plan.code);
        Combo1->setEditText(plan.code);
        loading_ = false;
    }
    SetEditable(false);
    return true;
}

void FrmAlarmTimer::cmdCancel_Click() { reject(); }

} // namespace gm
