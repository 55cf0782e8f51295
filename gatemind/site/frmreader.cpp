/*
 * Edits one row of the Reader table and carries out the tree's commands to add, change and delete
 * readers. The constructor tells from the tag whether the reader is new, builds the controls and
 * fills them once; cmdOK_Click checks the door position, gathers the fields into ReaderValues and
 * passes them to saveReader. Tag carries the outcome back: it turns to "ok" only after a
 * successful save, and the add and properties commands read it after exec() to decide whether to
 * refill the tree. Deleting opens no reader dialog, only a question.
 */
#include "gatemind/site/frmreader.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/site/readerrules.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/updown.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;

namespace {

QString text(const QVariant& v) { return Module1::StoredText(v); }

// The spin buttons of the two half-second boxes write two digits.
void twoDigitsOnSpin(UpDown* spin, QLineEdit* box) {
    // Only a click on a spin button pads the text, so 5 typed by hand stays as typed until
    // cmdOK_Click passes it to halfSeconds. box is the connection's context, so the connection
    // ends when the box is destroyed.
    for (QToolButton* b : spin->findChildren<QToolButton*>())
        QObject::connect(b, &QToolButton::clicked, box, [box] { box->setText(Module1::ZeroPad(box->text(), 2)); });
}

} // namespace

frmReader::frmReader(const SiteContext& ctx, const QString& tag, const QString& doorNo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Tag(tag), ctx_(ctx), doorNo_(doorNo) {
    setObjectName("frmReader");
    setModal(true);
    // A new reader's tag is a four-character number plus "add", seven characters in all: "0012add"
    // gives isNew_ true and rdsNo_ "0012", while "0012" is taken as an existing reader. Numbers of
    // another length would break this test.
    isNew_ = tag.trimmed().size() == 7;
    rdsNo_ = isNew_ ? tag.trimmed().left(4) : tag;

    LabDoor = named<QLabel>(this, "LabDoor");
    CmbDoor = named<QComboBox>(this, "CmbDoor");
    lblName = named<QLabel>(this, "lblName");
    txtName = named<QLineEdit>(this, "txtName");
    lblOpenDoorSec = named<QLabel>(this, "lblOpenDoorSec");
    txtSec = named<QLineEdit>(this, "txtSec");
    UpDown4 = new UpDown(txtSec, 0, 98, this);
    UpDown4->setObjectName("UpDown4");
    lblDoorMonitoring = named<QLabel>(this, "lblDoorMonitoring");
    txtDoorMoritoring = named<QLineEdit>(this, "txtDoorMoritoring");
    UpDown2 = new UpDown(txtDoorMoritoring, 0, 98, this);
    UpDown2->setObjectName("UpDown2");
    lblAlarm = named<QLabel>(this, "lblAlarm");
    txtAlarm = named<QLineEdit>(this, "txtAlarm");
    UpDown1 = new UpDown(txtAlarm, 0, 99, this);
    UpDown1->setObjectName("UpDown1");
    lblTrialErrorTimes = named<QLabel>(this, "lblTrialErrorTimes");
    cmbTrialErrorTimes = named<QComboBox>(this, "cmbTrialErrorTimes");
    // The list only suggests values: other text can be typed, and cmdOK_Click passes it on
    // trimmed, or "0" when the box is empty.
    cmbTrialErrorTimes->setEditable(true);
    cmbTrialErrorTimes->addItems({"0", "1", "2", "3"});
    chkSafety = named<QCheckBox>(this, "chkSafety");
    chkWatch = named<QCheckBox>(this, "chkWatch");
    chkFreeAccess = named<QCheckBox>(this, "chkFreeAccess");
    Label8 = named<QLabel>(this, "Label8");
    cmbTZ4 = named<QComboBox>(this, "cmbTZ4");
    cmbTZ4->setEditable(true);
    CmdView4 = named<QPushButton>(this, "CmdView4");
    opCardonly = named<QRadioButton>(this, "opCardonly");
    opWithPinCode = named<QRadioButton>(this, "opWithPinCode");
    opRealTime = named<QRadioButton>(this, "opRealTime");
    opBatchMode = named<QRadioButton>(this, "opBatchMode");
    // Radio buttons with the same parent exclude each other. Without the two groups, checking
    // opRealTime would uncheck opCardonly.
    auto* mode = new QButtonGroup(this);
    mode->addButton(opCardonly);
    mode->addButton(opWithPinCode);
    auto* batch = new QButtonGroup(this);
    batch->addButton(opRealTime);
    batch->addButton(opBatchMode);
    // Hidden, yet still in use: fillFields sets them from the row and cmdOK_Click reads them back,
    // so saving an existing reader carries its two modes through.
    for (QRadioButton* r : {opCardonly, opWithPinCode, opRealTime, opBatchMode}) r->hide();

    // Only digits (and the editing keys) reach the two half-second boxes.
    for (QLineEdit* box : {txtAlarm, txtDoorMoritoring}) {
        box->setMaxLength(2);
        box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
    }
    twoDigitsOnSpin(UpDown1, txtAlarm);
    twoDigitsOnSpin(UpDown2, txtDoorMoritoring);
    txtName->installEventFilter(this);

    auto* grid = new QGridLayout;
    int row = 0;
    auto line = [&](QLabel* label, QWidget* field, QWidget* extra = nullptr) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    line(LabDoor, CmbDoor);
    line(lblName, txtName);
    line(lblOpenDoorSec, txtSec, UpDown4);
    line(lblDoorMonitoring, txtDoorMoritoring, UpDown2);
    line(lblAlarm, txtAlarm, UpDown1);
    line(lblTrialErrorTimes, cmbTrialErrorTimes);
    grid->addWidget(chkSafety, row++, 0, 1, 3);
    grid->addWidget(chkWatch, row++, 0, 1, 3);
    grid->addWidget(chkFreeAccess, row++, 0, 1, 3);
    line(Label8, cmbTZ4, CmdView4);
    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons.layout);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdView4, &QPushButton::clicked, this, [this] { CmdView4_Click(); });

    Module1::InitForm(this);
    FillTimeZones();
    // SetCaptions also fills CmbDoor, so it has to run before fillFields selects a door position
    // there.
    SetCaptions();
    // Filled once per opening: coming back from the time-zone editor keeps
    // what the operator has typed.
    fillFields();
}

// The filter sees the release before the line edit does, so selectAll is put off with a zero timer
// until that event has been handled. The event itself is passed on, not consumed.
bool frmReader::eventFilter(QObject* watched, QEvent* e) {
    // A click in the name takes the whole name, ready to be typed over.
    if (watched == txtName && e->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, txtName, [box = txtName] { box->selectAll(); });
    return QDialog::eventFilter(watched, e);
}

void frmReader::SetCaptions() {
    setWindowTitle(QStringLiteral("Reader Setting"));
    LabDoor->setText(GetWord(1322));
    lblName->setText(GetWord(1017));
    lblOpenDoorSec->setText(GetWord(392));
    lblDoorMonitoring->setText(GetWord(1023));
    lblAlarm->setText(GetWord(1022));
    lblTrialErrorTimes->setText(GetWord(1024));
    chkSafety->setText(GetWord(1638));
    chkWatch->setText(GetWord(131));
    chkFreeAccess->setText(GetWord(1521));
    Label8->setText(GetWord(1534));
    CmdView4->setText(GetWord(455));
    opCardonly->setText(GetWord(1020));
    opWithPinCode->setText(GetWord(1021));
    opRealTime->setText(GetWord(1018));
    opBatchMode->setText(GetWord(1019));
    cmdOK->setText(QStringLiteral("OK"));
    cmdCancel->setText(QStringLiteral("Cancel"));
    // clear() drops the selection and adding the first item to an empty list selects it, so the
    // index is restored at the end; -1 brings back "no door chosen".
    const int chosen = CmbDoor->currentIndex();
    CmbDoor->clear();
    for (int d = 1; d <= 4; ++d) CmbDoor->addItem(GetWord(356) + QString::number(d));
    CmbDoor->setCurrentIndex(chosen);
}

void frmReader::FillTimeZones() {
    // Clearing and refilling the list changes the edit text, so what was typed is put back last.
    // If the query fails the list stays empty but the text is kept, whether or not it is one of
    // the listed zones.
    const QString typed = cmbTZ4->currentText();
    cmbTZ4->clear();
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT TimeZone FROM TimeZone ORDER BY TimeZone", {}, &err)) {
        Module1::ReportError("0", err, "frmReader.FillTimeZones");
    } else {
        while (q.next()) cmbTZ4->addItem(q.value(0).toString());
    }
    cmbTZ4->setCurrentIndex(-1);
    cmbTZ4->setEditText(typed);
}

void frmReader::fillFields() {
    CmbDoor->setCurrentIndex(-1);
    // No door is selected for a new reader, so OK refuses until the operator picks one.
    if (isNew_) {
        txtName->setText(kSystemDefault);
        return;
    }
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT * FROM Reader WHERE RdsNo = ?", {rdsNo_}, &err)) {
        Module1::ReportError("0", err, "frmReader.Form_Activate");
        return;
    }
    if (!q.next()) return;
    const QSqlRecord r = q.record();
    const QString position = text(r.value("Address")).trimmed();
    // The position is stored from 0 and shown from 1: Address "2" selects index 2, the third door.
    // Text outside these four gives -1, nothing selected, and OK then asks for a position.
    const int index = QStringList{"0", "1", "2", "3"}.indexOf(position);
    CmbDoor->setCurrentIndex(index);
    txtName->setText(text(r.value("Description")));
    txtAlarm->setText(text(r.value("Alarm")));
    txtDoorMoritoring->setText(text(r.value("DoorMonitor")));
    cmbTrialErrorTimes->setEditText(text(r.value("TrialErrorTimes")));
    // Only "1" turns a switch on; other text, also an empty one, leaves it off.
    chkWatch->setChecked(text(r.value("funWatch")).trimmed() == QLatin1String("1"));
    chkSafety->setChecked(text(r.value("SecurityZone")).trimmed() == QLatin1String("1"));
    (text(r.value("OpenDoorMode")).trimmed().toInt() == 0 ? opCardonly : opWithPinCode)->setChecked(true);
    (text(r.value("RealBatch")).trimmed().toInt() == 0 ? opBatchMode : opRealTime)->setChecked(true);
    txtSec->setText(r.value("OpenDoorSec").isNull() ? QStringLiteral("0") : text(r.value("OpenDoorSec")));
    chkFreeAccess->setChecked(text(r.value("FreeAccess")).trimmed() == QLatin1String("1"));
    cmbTZ4->setEditText(text(r.value("FreeAccessTZ")));
}

bool frmReader::cmdOK_Click() {
    ReaderValues v;
    v.position = CmbDoor->currentIndex();
    const QString title = GetWord(1322);
    if (v.position < 0 || v.position > 3) {
        kva::MsgBox(readerWord(kWordNoReaderDoor), kva::vbOKOnly | kva::vbExclamation, title, this);
        CmbDoor->setFocus();
        return false;
    }
    QString err;
    const PositionHolder holder = positionHolder(kva::db::connection(), doorNo_, v.position, rdsNo_, &err);
    // Tested before the holder: after a failed lookup an empty holder could be taken for a free
    // position.
    if (!err.isEmpty()) {
        Module1::ReportError("0", err, "frmReader.cmdOK_Click");
        kva::MsgBox(readerWord(kWordReaderNotStored) + err, kva::vbOKOnly | kva::vbCritical, title, this);
        return false;
    }
    if (!holder.rdsNo.isEmpty()) {
        kva::MsgBox(readerWord(kWordReaderDoorTaken).arg(CmbDoor->currentText(), holder.rdsNo, holder.name),
                    kva::vbOKOnly | kva::vbExclamation, title, this);
        CmbDoor->setFocus();
        return false;
    }
    v.name = readerName(txtName->text(), doorNo_, rdsNo_);
    v.alarm = halfSeconds(txtAlarm->text());
    v.monitor = halfSeconds(txtDoorMoritoring->text());
    v.release = txtSec->text();
    // fillFields checks opCardonly for a stored OpenDoorMode of 0 and opBatchMode for a RealBatch
    // of 0, and both read back here as "0". Any other number comes back as "1", so a stored 2 is
    // written as 1.
    v.openDoorMode = opCardonly->isChecked() ? "0" : "1";
    v.realBatch = opRealTime->isChecked() ? "1" : "0";
    v.trialErrors = cmbTrialErrorTimes->currentText().trimmed();
    if (v.trialErrors.isEmpty()) v.trialErrors = QStringLiteral("0");
    v.safety = chkSafety->isChecked();
    v.watch = chkWatch->isChecked();
    v.freeAccess = chkFreeAccess->isChecked();
    v.freeAccessTz = cmbTZ4->currentText().trimmed();
    if (!saveReader(kva::db::connection(), isNew_, doorNo_, rdsNo_, v, &err)) {
        Module1::ReportError("0", err, "frmReader.cmdOK_Click");
        kva::MsgBox(readerWord(kWordReaderNotStored) + err, kva::vbOKOnly | kva::vbCritical, title, this);
        return false;
    }
    Tag = QStringLiteral("ok");
    accept();
    return true;
}

void frmReader::CmdView4_Click() {
    const QString kept = cmbTZ4->currentText().trimmed();
    if (!openTimeZoneEditor(2, kept, this)) return;
    // Zones added meanwhile join the list; the rest of the dialog stays as it was.
    FillTimeZones();
    cmbTZ4->setEditText(kept);
}

// --- the tree's reader commands ---------------------------------------------------------

void addReaderCommand(const ReaderTree& tree, const SiteContext& ctx) {
    // Only the last three characters are used as the controller number, so a selection ending in
    // "017" gives "017". With nothing selected doorNo is empty and the command does nothing.
    const QString doorNo = tree.selectedDoor.right(3);
    if (doorNo.isEmpty()) return;
    QString err;
    const int count = readerCount(kva::db::connection(), doorNo, &err);
    if (!err.isEmpty()) {
        Module1::ReportError("0", err, "frmCtr.munAddRds_Click");
        return;
    }
    if (count >= kReadersPerController) {
        // The tree is closed before the message appears, so the message gets no parent window.
        tree.window->reject();
        kva::MsgBox(GetWord(1630), kva::vbOKOnly, QString(), nullptr);
        return;
    }
    // The number is worked out before the dialog opens and is not reserved: it enters the table
    // only when OK saves the row. If reading the numbers failed, the test of err below throws the
    // result away.
    const QString rdsNo = nextReaderNumber(readerNumbers(kva::db::connection(), &err));
    if (!err.isEmpty()) {
        Module1::ReportError("0", err, "frmCtr.munAddRds_Click");
        return;
    }
    frmReader dialog(ctx, rdsNo + "add", doorNo, tree.window);
    dialog.exec();
    if (dialog.Tag == QLatin1String("ok")) tree.refill();
}

void readerPropertiesCommand(const ReaderTree& tree, const SiteContext& ctx) {
    const QString rdsNo = SelReader();
    if (rdsNo.isEmpty()) return;
    // The door comes from the reader's own row, not from the tree's selection, so cmdOK_Click
    // checks positions on the controller the reader belongs to.
    frmReader dialog(ctx, rdsNo, Module1::GetReaderField(rdsNo, "DoorNo"), tree.window);
    dialog.exec();
    if (dialog.Tag == QLatin1String("ok")) tree.refill();
}

void deleteReaderCommand(const ReaderTree& tree, const SiteContext& ctx) {
    const QString rdsNo = SelReader();
    if (rdsNo.isEmpty()) return;
    // The name is read while the row still exists, for the question. Any answer but Yes ends the
    // command, and after a failed delete the tree is left as it was, because refill runs only on
    // success.
    const QString name = Module1::GetReaderField(rdsNo, "Description");
    if (kva::MsgBox(readerWord(kWordDeleteReader).arg(rdsNo, name), kva::vbYesNo | kva::vbQuestion, GetWord(123),
                    tree.window) != kva::vbYes)
        return;
    QString err;
    if (!deleteReader(kva::db::connection(), rdsNo, &err)) {
        Module1::ReportError("0", err, "frmCtr.mnuDelRds_Click");
        kva::MsgBox(readerWord(kWordReaderNotDeleted) + err, kva::vbOKOnly | kva::vbCritical, GetWord(123),
                    tree.window);
        return;
    }
    tree.refill();
}

} // namespace gm::site
