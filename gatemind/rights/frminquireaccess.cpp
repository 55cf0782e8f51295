/*
 * Lets the user tick employees and starts a "DoorInquire" job for their cards. LoadEmployees fills
 * the tree once from the database, filter hides rows that do not match the search text, and
 * tickedCards collects the result from the check boxes. The tick state lives only in the tree
 * items. On OK the picks are stored first and the command window is called afterwards.
 */
#include "gatemind/rights/frminquireaccess.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gm::rights {

using Module1::GetWord;
using kit::named;

frmInquireAccess::frmInquireAccess(const WindowContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setObjectName(QStringLiteral("frmInquireAccess"));
    setModal(true);
    txtFind = named<QLineEdit>(this, "txtFind");
    txtFind->setClearButtonEnabled(true);
    lsvEmployee = named<QTreeWidget>(this, "lsvEmployee");
    lsvEmployee->setColumnCount(4);
    lsvEmployee->setRootIsDecorated(false);
    lsvEmployee->setSortingEnabled(true);
    chkSelectAll = named<QCheckBox>(this, "chkSelectAll");
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    row.layout->insertWidget(0, chkSelectAll);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(txtFind);
    lay->addWidget(lsvEmployee, 1);
    lay->addLayout(row.layout);

    setWindowTitle(GetWord(1210).trimmed());
    txtFind->setPlaceholderText(GetWord(1217));
    lsvEmployee->setHeaderLabels({GetWord(144), GetWord(141), GetWord(142), GetWord(143)});
    chkSelectAll->setText(GetWord(1231));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(txtFind, &QLineEdit::textChanged, this, [this](const QString& t) { filter(t); });
    // The clicked signal fires for user clicks only, not when code sets the box. Rows hidden by
    // the filter keep their ticks, so searching first and then using this box ticks just the
    // matches.
    connect(chkSelectAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < lsvEmployee->topLevelItemCount(); ++i)
            if (!lsvEmployee->topLevelItem(i)->isHidden())
                lsvEmployee->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    resize(560, 460);
    Module1::InitForm(this);
    LoadEmployees();
}

void frmInquireAccess::showModal(const WindowContext& ctx, QWidget* parent) {
    frmInquireAccess dlg(ctx, parent);
    dlg.exec();
}

void frmInquireAccess::LoadEmployees() {
    lsvEmployee->clear();
    QSqlQuery q(kva::db::connection());
    QString err;
    // The column order must match the header labels, and column 0 must stay the card number, since
    // tickedCards reads it from there.
    if (!kva::db::exec(q, QStringLiteral("SELECT ID, Name, EmpID, Department FROM Employee ORDER BY ID"), {}, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmInquireAccess.LoadEmployees"));
        // The tree is already cleared, so after a failed query it stays empty and OK finds nothing
        // ticked.
        return;
    }
    while (q.next()) {
        auto* it = new QTreeWidgetItem(lsvEmployee, {q.value(0).toString(), q.value(1).toString(),
                                                     q.value(2).toString(), q.value(3).toString()});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
    }
    // The cells hold text, so cards sort as strings: "10" comes before "9" unless the numbers are
    // padded with zeros.
    lsvEmployee->sortByColumn(0, Qt::AscendingOrder);
}

void frmInquireAccess::filter(const QString& text) {
    const QString t = text.trimmed();
    for (int i = 0; i < lsvEmployee->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = lsvEmployee->topLevelItem(i);
        // An empty search matches at once and skips the column loop. Otherwise the loop stops at
        // the first column containing the text, so "12" finds card 0123 as well as a department
        // named 12.
        bool match = t.isEmpty();
        for (int c = 0; c < it->columnCount() && !match; ++c) match = it->text(c).contains(t, Qt::CaseInsensitive);
        // Hiding a row does not clear its tick.
        it->setHidden(!match);
    }
}

QStringList frmInquireAccess::tickedCards() const {
    QStringList out;
    // Hidden rows are deliberately not skipped: cards ticked under one search still count after
    // the next search hides them.
    for (int i = 0; i < lsvEmployee->topLevelItemCount(); ++i)
        if (lsvEmployee->topLevelItem(i)->checkState(0) == Qt::Checked) out << lsvEmployee->topLevelItem(i)->text(0);
    return out;
}

bool frmInquireAccess::cmdOK_Click() {
    const QStringList cards = tickedCards();
    if (cards.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return false;
    }
    QList<Module1::PickedCard> picked;
    // Only the card number is known here, so the second field is left empty.
    for (const QString& id : cards) picked << Module1::PickedCard{id, QString()};
    // The picks have to be in place before the job is handed over, because the job name passed
    // below carries no cards.
    Module1::setPickedCards(picked);
    accept();
    handToCommandWindow(ctx_, QStringLiteral("DoorInquire"), windowTitle(), parentWidget());
    return true;
}

} // namespace gm::rights
