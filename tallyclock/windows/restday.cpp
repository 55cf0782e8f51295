/*
 * Asks for confirmation before one of three rest-day fills and runs the chosen one on the given
 * calendar. The mode set at construction picks the fill when Yes is clicked, and its result is
 * kept in the dialog, where it decides between an error box and closing. Two free functions wrap
 * the modal run, the second also clearing the option buttons that led to it.
 */
#include "tallyclock/windows/restday.h"

#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tc {

Dialog::Dialog(int mode, QString calendar, QString code, int year, WordFn word, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mode_(mode), calendar_(std::move(calendar)), code_(std::move(code)), year_(year), word_(word) {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(word_(402));
    Label1 = new QLabel(word_(403), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    cmdYes = new QPushButton(word_(404), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdNo = new QPushButton(word_(405), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    auto* lay = new QGridLayout(this);
    lay->addWidget(Label1, 0, 0, 1, 2);
    lay->addWidget(cmdYes, 1, 0);
    lay->addWidget(cmdNo, 1, 1);
    connect(cmdYes, &QPushButton::clicked, this, [this] { cmdYes_Click(); });
    connect(cmdNo, &QPushButton::clicked, this, &QDialog::reject);
    resize(218, 97);
}

void Dialog::cmdYes_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (mode_) {
    case 1: outcome_ = fillWeekends(calendar_); break;
    case 2: outcome_ = fillAlternateSaturdays(calendar_, code_); break;
    case 3: outcome_ = fillHolidays(calendar_, year_); break;
    default: outcome_ = FillOutcome{}; outcome_.error = QStringLiteral("no fill chosen"); break;
    }
    // The wait cursor goes before any message box opens, so it does not hang over a box that waits
    // for a click.
    QApplication::restoreOverrideCursor();
    if (!outcome_.ok) {
        ErrorBox(QStringLiteral("cmdYes_Click"), QStringLiteral("ClassType"), outcome_.error);
        return;
    }
    // Skipped entries are listed one to a line but do not count as failure: the dialog still
    // accepts, and the caller gets true.
    if (!outcome_.skipped.isEmpty())
        kva::MsgBox(word_(1518) + QStringLiteral("\r\n") + outcome_.skipped.join(QStringLiteral("\r\n")),
                    kva::vbExclamation, word_(910), this);
    accept();
}

bool runRestDayFill(int mode, const QString& calendar, const QString& code, int year, WordFn word, QWidget* parent) {
    Dialog d(mode, calendar, code, year, word, parent);
    return d.exec() == QDialog::Accepted;
}

void runRestDayFill(int mode, const QString& calendar, const QString& code, int year, WordFn word, QWidget* parent,
                    QRadioButton* optionA, QRadioButton* optionB) {
    // After No or a closed dialog the options keep their state.
    if (!runRestDayFill(mode, calendar, code, year, word, parent)) return;
    for (QRadioButton* o : {optionA, optionB}) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked, so
        // exclusivity is lifted while the check is cleared and then put back.
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

} // namespace tc
