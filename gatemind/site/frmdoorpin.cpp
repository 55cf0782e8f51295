/*
 * Shows eight masked PIN boxes for one controller, fills them from the database and stores them
 * again before the command window takes over. The upload path runs CheckPins, then savePins, then
 * handOver; a failure in either of the first two leaves the dialog open with the typed text. The
 * clear path goes straight to handOver, without checking or saving. Both pass on only a command
 * word and Tag, so Tag must name the right door before a button is pressed.
 */
#include "gatemind/site/frmdoorpin.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/site/readerrules.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

namespace gm::site {

using Module1::GetWord;
using kit::named;

frmDoorPin::frmDoorPin(const SiteContext& ctx, const QString& doorNo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Tag(doorNo), ctx_(ctx) {
    setObjectName("frmDoorPin");
    setModal(true);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
        lblpin[i] = new QLabel(this);
        lblpin[i]->setObjectName(QString("lblpin%1").arg(i));
        txtKey[i] = new QLineEdit(this);
        txtKey[i]->setObjectName(QString("txtKey%1").arg(i));
        txtKey[i]->setMaxLength(4);
        // Odd PINs on the left, even ones on the right, 1 and 2 first.
        const int row = i / 2, col = (i % 2) * 2;
        // For PIN 6, i is 5: row is 5 / 2 = 2 and col is 1 * 2 = 2, so its label goes to column 2
        // and its box to column 3.
        grid->addWidget(lblpin[i], row, col);
        grid->addWidget(txtKey[i], row, col + 1);
    }
    cmdClear = named<QPushButton>(this, "cmdClear");
    cmdPinUpload = named<QPushButton>(this, "cmdPinUpload");
    cmdCancel = named<QPushButton>(this, "cmdCancel");
    // Enter in a PIN box presses this button, so it checks, stores and uploads in one go.
    cmdPinUpload->setDefault(true);
    QCheckBox* showPins = kit::maskPins(this, QList<QLineEdit*>(std::begin(txtKey), std::end(txtKey)));
    // The eight boxes fill rows 0 to 3, so the check box goes into row 4, across all four columns.
    grid->addWidget(showPins, 4, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdClear);
    buttons->addStretch();
    buttons->addWidget(cmdPinUpload);
    buttons->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    connect(cmdPinUpload, &QPushButton::clicked, this, &frmDoorPin::cmdPinUpload_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmDoorPin::cmdClear_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    Module1::InitForm(this);
    // Has to follow the creation of the labels and buttons, since it writes to them.
    SetCaptions();
}

void frmDoorPin::SetCaptions() {
    setWindowTitle(GetWord(1647));
    for (int i = 0; i < 8; ++i) lblpin[i]->setText(GetWord(1714) + QString::number(i + 1));
    cmdClear->setText(GetWord(1715));
    cmdPinUpload->setText(GetWord(1581) + " + " + GetWord(1203));
    cmdCancel->setText(GetWord(113));
}

void frmDoorPin::LoadValue(const QString& doorNo) {
    if (Tag.isEmpty()) return;
    QString err;
    const QStringList pins = loadPins(kva::db::connection(), doorNo, &err);
    if (!err.isEmpty()) Module1::ReportError("0", err, "frmDoorPin.LoadValue");
    // value(i) gives an empty string past the end of the list, so a short list leaves the
    // remaining boxes blank.
    for (int i = 0; i < 8; ++i) txtKey[i]->setText(pins.value(i));
}

bool frmDoorPin::CheckPins() {
    QStringList boxes;
    for (QLineEdit* box : txtKey) boxes << box->text();
    const PinCheck check = checkPins(boxes);
    // bad is the index of a box, negative when all eight pass. With bad = 2 the focus goes to the
    // box labelled 3.
    if (check.bad < 0) return true;
    kva::MsgBox(GetWord(check.word), kva::vbOKOnly, QString(), this);
    txtKey[check.bad]->setFocus();
    return false;
}

void frmDoorPin::cmdPinUpload_Click() {
    if (!CheckPins()) return;
    QStringList pins;
    for (QLineEdit* box : txtKey) pins << box->text();
    QString err;
    // The save comes first because handOver carries no PINs, only the word and the door. If it
    // fails, no upload is started.
    if (!savePins(kva::db::connection(), Tag, pins, &err)) {
        Module1::ReportError("0", err, "frmDoorPin.cmdPinUpload_Click");
        kva::MsgBox(readerWord(kWordPinsNotStored) + err, kva::vbOKOnly | kva::vbCritical, GetWord(1647), this);
        return;
    }
    handOver(QStringLiteral("UploadPin"));
}

void frmDoorPin::cmdClear_Click() { handOver(QStringLiteral("ClearPin")); }

void frmDoorPin::handOver(const QString& word) {
    hide();
    // The sheet's own controller, whatever the tree has selected meanwhile.
    openCommandWindow(word, Tag, parentWidget());
    // The dialog ends as accepted after an upload and after a clear alike; the outcome in the
    // command window is not looked at here.
    accept();
}

} // namespace gm::site
