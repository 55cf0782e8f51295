/*
 * Asks the operator for a first and last card number and keeps the pair for the blocked-card
 * words. askBlockCardRange runs the dialog, whose OK button passes both boxes through
 * blockRangeRefusal. Only a range without a refusal reaches ViewJobs, which also supplies the
 * texts the boxes open with.
 */
#include "gatemind/windows/blockrange.h"

#include "gatemind/commands/calendarupload.h"
#include "gatemind/core/cardnumber.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/msgbox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm {

using Module1::GetWord;

namespace {
constexpr qint64 kMostApart = 32000;  // what one job loads into a controller
} // namespace

// Checks run from single numbers to the pair, and the first failure gives the message. The numeric
// comparisons therefore see only texts that PersonCardRefusal let through.
QString blockRangeRefusal(const QString& start, const QString& end) {
    const QString a = start.trimmed(), b = end.trimmed();
    if (!PersonCardRefusal(a).isEmpty()) return windowWord(kWordBlockCard).arg(GetWord(1347)).arg(kMaxCardDigits);
    if (!PersonCardRefusal(b).isEmpty()) return windowWord(kWordBlockCard).arg(GetWord(1348)).arg(kMaxCardDigits);
    // Equal length is required as well as order: 99 to 100 is refused although it ascends, while
    // 099 to 100 passes this test.
    if (a.size() != b.size() || a.toLongLong() > b.toLongLong()) return windowWord(kWordBlockOrder);
    // The difference is measured, not the count: 10000 to 42000 is exactly 32000 apart and passes,
    // 10000 to 42001 is refused.
    if (b.toLongLong() - a.toLongLong() > kMostApart) return GetWord(1712);
    return QString();
}

frmBlockRange::frmBlockRange(QWidget* parent) : QDialog(parent) {
    setObjectName("frmBlockRange");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    lblStart = kit::named<QLabel>(this, "lblStart");
    txtStart = kit::named<QLineEdit>(this, "txtStart");
    lblEnd = kit::named<QLabel>(this, "lblEnd");
    txtEnd = kit::named<QLineEdit>(this, "txtEnd");
    for (QLineEdit* box : {txtStart, txtEnd}) {
        box->setMaxLength(kMaxCardDigits);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    lblStart->setBuddy(txtStart);
    lblEnd->setBuddy(txtEnd);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;

    auto* grid = new QGridLayout;
    grid->addWidget(lblStart, 0, 0);
    grid->addWidget(txtStart, 0, 1);
    grid->addWidget(lblEnd, 1, 0);
    grid->addWidget(txtEnd, 1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(row.layout);

    setWindowTitle(GetWord(1346));
    lblStart->setText(GetWord(1347) + QStringLiteral(":"));
    lblEnd->setText(GetWord(1348) + QStringLiteral(":"));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    txtStart->setText(ViewJobs::blockCardStart());
    txtEnd->setText(ViewJobs::blockCardEnd());
    Module1::InitForm(this);
}

bool frmBlockRange::cmdOK_Click() {
    const QString why = blockRangeRefusal(txtStart->text(), txtEnd->text());
    if (!why.isEmpty()) {
        kva::MsgBox(why, kva::vbExclamation, windowTitle(), this);
        // Only a start number that fails by itself gets the focus; a bad end, a wrong order or too
        // wide a span all lead to the end box.
        QLineEdit* box = PersonCardRefusal(txtStart->text().trimmed()).isEmpty() ? txtEnd : txtStart;
        box->setFocus();
        box->selectAll();
        return false;
    }
    // Stored trimmed, as it was checked, and before accept(), so the range is in place once exec()
    // returns Accepted.
    ViewJobs::setBlockCardRange(txtStart->text().trimmed(), txtEnd->text().trimmed());
    accept();
    return true;
}

// Cancel leaves the earlier range untouched, because only an accepted OK stores one.
bool askBlockCardRange(QWidget* parent) {
    frmBlockRange dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace gm
