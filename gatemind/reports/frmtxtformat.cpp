/*
 * Edits the layout of the custom record line on a working copy, with a preview that is redrawn
 * after each change. The copy is taken from the settings at construction, and the handlers for the
 * boxes, formats, separator, width and column write into it. Ticking a box also rebuilds the list
 * of fields, where choosing a row decides which field the position box edits. OK takes the copy,
 * reads the widgets once more, checks the result and only then stores it. One field index runs
 * through the boxes, the ticks, the positions and the list rows, so their order must agree.
 */
#include "gatemind/reports/frmtxtformat.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/reports/recordfilewords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

namespace {

// These become the boxes' object names. Entry i belongs to TxtField(i), so a new field must take
// the same place here as in that enumeration.
const char* const kBoxNames[kTxtFieldCount] = {"chkStart", "chkCardNo", "chkDuty", "chkAdr",  "chkDataNum", "chkDate",
                                               "chkTime",  "chkEnd",    "chkName", "ChkEmpID", "ChkDoorName"};

// Enter in the position box applies the column; the box keeps the key.
class PositionBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // A plain function member is enough to report Enter, so the class needs no signal of its own
    // and no Q_OBJECT.
    std::function<void()> onEnter;

protected:
    // Returning without calling QLineEdit leaves the event accepted, so QDialog never gets the
    // Enter it would use to press a default button. With no onEnter set, Enter is handled as in
    // any line edit.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onEnter) {
            onEnter();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

frmTxtFormat::frmTxtFormat(ConsoleSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings), work_(TxtLayoutForm::fromSettings(settings)) {
    setObjectName(QStringLiteral("frmTxtFormat"));
    setModal(true);

    Frame1 = named<QGroupBox>(this, "Frame1");
    auto* fields = new QGridLayout(Frame1);
    // Two boxes to a row: the eleven names above fill rows 0 to 5, the last one at row 5, column
    // 0. The width and separator below sit at fixed rows 6 and 7, so a field with index 12 would
    // land on row 6 and collide with them.
    for (int i = 0; i < kTxtFieldCount; ++i) {
        boxes[size_t(i)] = named<QCheckBox>(Frame1, kBoxNames[i]);
        boxes[size_t(i)]->setText(GetWord(txtFieldWord(TxtField(i))));
        fields->addWidget(boxes[size_t(i)], i / 2, i % 2);
    }
    Combo1 = named<QComboBox>(Frame1, "Combo1");
    Combo1->setEditable(true);
    Combo1->addItems({"4", "6", "8", "10", "PID"});
    cboSeparate = named<QComboBox>(Frame1, "cboSeparate");
    cboSeparate->setEditable(true);
    cboSeparate->addItems({GetWord(1316), ",", ".", ":", ";", "*", "|"});
    fields->addWidget(new QLabel(GetWord(472), Frame1), 6, 0);
    fields->addWidget(Combo1, 6, 1);
    fields->addWidget(new QLabel(GetWord(1324), Frame1), 7, 0);
    fields->addWidget(cboSeparate, 7, 1);

    auto* frame2 = named<QGroupBox>(this, "Frame2");
    frame2->setTitle(GetWord(1325));
    CmbDate = named<QComboBox>(frame2, "CmbDate");
    CmbDate->setEditable(true);
    CmbDate->addItems({"YYYYMMDD", "CC/MM/DD", "YYYY/MM/DD", "YY-MM-DD", "MM-DD-YYYY"});
    CmbDate->setToolTip(GetWord(1335));
    CmbTime = named<QComboBox>(frame2, "CmbTime");
    CmbTime->setEditable(true);
    CmbTime->addItems({"HH:mm:ss", "HHmmss", "HH:mm", "HHmm", "AMPM HH:mm:ss"});
    CmbTime->setToolTip(GetWord(1336));
    lblDate = named<QLabel>(frame2, "lblDate");
    lblTime = named<QLabel>(frame2, "lblTime");
    auto* dt = new QGridLayout(frame2);
    dt->addWidget(new QLabel(GetWord(1326), frame2), 0, 0);
    dt->addWidget(CmbDate, 0, 1);
    dt->addWidget(lblDate, 0, 2);
    dt->addWidget(new QLabel(GetWord(1326), frame2), 1, 0);
    dt->addWidget(CmbTime, 1, 1);
    dt->addWidget(lblTime, 1, 2);

    auto* frame3 = named<QGroupBox>(this, "Frame3");
    frame3->setTitle(GetWord(1329));
    lsvSerial = named<QTreeWidget>(frame3, "lsvSerial");
    lsvSerial->setRootIsDecorated(false);
    lsvSerial->setHeaderLabels({GetWord(1332), GetWord(1333), GetWord(1330)});
    auto* pos = new PositionBox(frame3);
    pos->setObjectName(QStringLiteral("txtPosition"));
    // At most three digits, so 0 to 999 can be typed and no sign. The empty text also passes and
    // is turned away in ApplyPosition.
    pos->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), pos));
    pos->onEnter = [this] { ApplyPosition(); };
    txtPosition = pos;
    txtShow = named<QPlainTextEdit>(frame3, "txtShow");
    txtShow->setReadOnly(true);
    txtShow->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));
    txtShow->setFont(QFont(QStringLiteral("Monospace")));
    auto* sort = new QGridLayout(frame3);
    sort->addWidget(lsvSerial, 0, 0, 1, 2);
    sort->addWidget(new QLabel(GetWord(1330), frame3), 1, 0);
    sort->addWidget(txtPosition, 1, 1);
    sort->addWidget(txtShow, 2, 0, 1, 2);

    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    // Enter belongs to the position box, not to OK.
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(false);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(frame2);
    top->addLayout(left);
    top->addWidget(frame3, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(row.layout);

    setWindowTitle(GetWord(1315));
    Frame1->setTitle(GetWord(1331));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));

    // The shown values, then the handlers (so filling the boxes runs none).
    Combo1->setCurrentText(work_.idLen == 11 ? QStringLiteral("PID") : QString::number(work_.idLen));
    CmbDate->setCurrentText(work_.dateFormat);
    CmbTime->setCurrentText(work_.timeFormat);
    cboSeparate->setCurrentText(work_.separator);
    for (int i = 0; i < kTxtFieldCount; ++i) boxes[size_t(i)]->setChecked(work_.ticked[size_t(i)]);

    // Any tick rebuilds the whole list instead of adding or removing one row, which keeps the rows
    // in field order and numbered without gaps.
    for (QCheckBox* b : boxes) connect(b, &QCheckBox::toggled, this, [this] { RebuildFieldList(); });
    connect(CmbDate, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        work_.dateFormat = t.trimmed();
        BuildPreview();
    });
    connect(CmbTime, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        work_.timeFormat = t.trimmed();
        BuildPreview();
    });
    // The list's first entry is a word, not a separator, and is kept as an empty string. Text made
    // only of blanks is trimmed to the same empty string.
    connect(cboSeparate, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        work_.separator = words().matches(t, 1316) ? QString() : t.trimmed();
        BuildPreview();
    });
    connect(Combo1, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        // A text that is no width yet (being typed) keeps the last one.
        int w = 0;
        if (parseCardWidth(t, &w)) work_.idLen = w;
        BuildPreview();
    });
    // Both signals are needed: currentItemChanged follows the arrow keys, while itemClicked also
    // answers a click on the row that is already current.
    connect(lsvSerial, &QTreeWidget::itemClicked, this, [this] { selectRow(); });
    connect(lsvSerial, &QTreeWidget::currentItemChanged, this, [this] { selectRow(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Filling the widgets ran no handler, so this call makes the first list and the first preview.
    RebuildFieldList();
    Module1::InitForm(this);
}

void frmTxtFormat::showModal(ConsoleSettings& settings, QWidget* parent) {
    frmTxtFormat dlg(settings, parent);
    dlg.exec();
}

// Copies every tick into the working layout and lists the ticked fields. The row number is not the
// field index: with only fields 1 and 5 ticked, the rows read "01" and "02" but carry 1 and 5 as
// user data, which selectRow and ApplyPosition rely on.
void frmTxtFormat::RebuildFieldList() {
    const TxtLayoutForm stored = TxtLayoutForm::fromSettings(settings_);
    lsvSerial->clear();
    // Reset after the clear, so the position box cannot go on editing a field whose row is gone; a
    // row must be chosen again.
    row_ = -1;
    int n = 0;
    for (int i = 0; i < kTxtFieldCount; ++i) {
        work_.ticked[size_t(i)] = boxes[size_t(i)]->isChecked();
        if (!work_.ticked[size_t(i)]) continue;
        auto* item = new QTreeWidgetItem(lsvSerial, {QString::number(++n).rightJustified(2, u'0'),
                                                     boxes[size_t(i)]->text(), QString::number(stored.pos[size_t(i)])});
        item->setData(0, Qt::UserRole, i);
    }
    BuildPreview();
}

// The clock is read once, so both labels and the sample line show the same moment.
void frmTxtFormat::BuildPreview() {
    const QDateTime now = kva::appClock().now();
    QDate today = now.date();
    lblDate->setText(Module1::FormatDate(work_.dateFormat, today));
    lblTime->setText(Module1::FormatTime(work_.timeFormat, now.time()));
    // The gm:: prefix is required: inside the class the bare name finds this member, which takes
    // no arguments.
    txtShow->setPlainText(gm::BuildPreview(work_, now.date(), now.time()));
}

// Emptying the list can leave no current item, hence the early return. Otherwise the row's user
// data gives the field, and its working column goes into the position box.
void frmTxtFormat::selectRow() {
    QTreeWidgetItem* item = lsvSerial->currentItem();
    if (!item) return;
    row_ = item->data(0, Qt::UserRole).toInt();
    txtPosition->setText(QString::number(work_.pos[size_t(row_)]));
}

void frmTxtFormat::ApplyPosition() {
    // toInt reads decimal and drops leading zeros, so "012" becomes column 12. Whether a column
    // fits the line is not judged here but by checkTxtLayout on OK.
    const QString t = txtPosition->text().trimmed();
    bool ok = false;
    const int col = t.toInt(&ok);
    // Before a row is chosen, or once its box was unticked, Enter does nothing.
    if (!ok || row_ < 0 || !work_.ticked[size_t(row_)]) return;
    work_.pos[size_t(row_)] = col;
    // Finds the row by the field index it carries, because the row's place depends on which boxes
    // are ticked.
    for (int i = 0; i < lsvSerial->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lsvSerial->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == row_) item->setText(2, QString::number(col));
    }
    BuildPreview();
}

void frmTxtFormat::cmdOK_Click() {
    // Everything is checked before anything is stored.
    int width = 0;
    // Parsed again because the edit handler ignores a text that is no width: idLen may still hold
    // an earlier width while the box shows something else.
    if (!parseCardWidth(Combo1->currentText(), &width)) {
        kva::MsgBox(GetWord(1552), kva::vbOKOnly);
        return;
    }
    // The copy keeps work_ unchanged if a check fails. Its columns come from work_ alone, so a
    // number typed in the position box without Enter is not part of what is stored.
    TxtLayoutForm f = work_;
    f.idLen = width;
    f.dateFormat = CmbDate->currentText().trimmed();
    f.timeFormat = CmbTime->currentText().trimmed();
    f.separator = words().matches(cboSeparate->currentText(), 1316) ? QString() : cboSeparate->currentText().trimmed();
    for (int i = 0; i < kTxtFieldCount; ++i) f.ticked[size_t(i)] = boxes[size_t(i)]->isChecked();
    const QString fault = checkTxtLayout(f);
    if (!fault.isEmpty()) {
        kva::MsgBox(recordWord(kWordColumnOutside).arg(fault), kva::vbOKOnly);
        return;
    }
    storeTxtLayout(settings_, f);
    accept();
}

} // namespace gm::reports
