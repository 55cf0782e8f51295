/*
 * Builds a modal check-list of departments and turns its ticked texts into a DepartmentFilter for
 * the picker. setDepartments fills the list and keeps the no-department text, which cmdOK_Click
 * later hands to departmentFilter together with the ticks. OK, Cancel and reject store their
 * answer in the picker before the dialog goes away. The ticks live only in the list items, so they
 * survive hiding.
 */
#include "common/ui/frmselectdepartment.h"

#include "common/departmentfilter.h"
#include "common/ui/frmtgpropertybase.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace kva {

namespace {

// The list's "Dep" picture: a small folder-like tab.
QIcon depIcon() {
    // A QPixmap needs the running GUI application, so the icon is drawn on the first call rather
    // than at program start; later calls reuse it.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 70, 30), 1));
        p.setBrush(QColor(235, 195, 90));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
        p.drawRect(QRectF(1.5, 2.5, 6, 2));
        return QIcon(pm);
    }();
    return icon;
}

} // namespace

frmSelectDepartment::frmSelectDepartment(frmTGPropertyBase* picker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      picker_(picker) {
    setObjectName(QStringLiteral("frmSelectDepartment"));
    setModal(true);
    lvwDep = new QListWidget(this);
    lvwDep->setObjectName(QStringLiteral("lvwDep"));
    chkSelectAll = new QCheckBox(this);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkSelectAll);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lvwDep);
    lay->addLayout(buttons);
    setFixedSize(320, 360);

    // setChecked does not emit clicked, so setting the box from code leaves the items' ticks
    // alone.
    connect(chkSelectAll, &QCheckBox::clicked, this, [this] { chkSelectAll_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmSelectDepartment::setDepartments(const QStringList& items, const QString& noDepartment) {
    noDepartment_ = noDepartment;
    // Ticks are collected before clear() deletes the items, and matched by text: with A and B
    // ticked, a new list of B and C keeps only B ticked.
    QSet<QString> ticked;
    for (int i = 0; i < lvwDep->count(); ++i)
        if (lvwDep->item(i)->checkState() == Qt::Checked) ticked.insert(lvwDep->item(i)->text());
    lvwDep->clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(depIcon(), text, lvwDep);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(ticked.contains(text) ? Qt::Checked : Qt::Unchecked);
    }
}

void frmSelectDepartment::setCaptions(const QString& title, const QString& selectAll, const QString& ok,
                                      const QString& cancel) {
    setWindowTitle(title);
    chkSelectAll->setText(selectAll);
    cmdOK->setText(ok);
    cmdCancel->setText(cancel);
}

// Works one way only: changing a single item later, or refilling the list, does not update the
// box.
void frmSelectDepartment::chkSelectAll_Click() {
    const Qt::CheckState state = chkSelectAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < lvwDep->count(); ++i) lvwDep->item(i)->setCheckState(state);
}

void frmSelectDepartment::cmdOK_Click() {
    QStringList ticked;
    for (int i = 0; i < lvwDep->count(); ++i)
        if (lvwDep->item(i)->checkState() == Qt::Checked) ticked << lvwDep->item(i)->text();
    // With nothing ticked this passes an empty list. Without a picker the dialog just hides.
    if (picker_) picker_->setDepartmentFilter(departmentFilter(ticked, noDepartment_));
    hide();
}

// The ticks are not rolled back, so they still show when the dialog reopens.
void frmSelectDepartment::cmdCancel_Click() {
    if (picker_) picker_->setDepartmentFilter(cancelledDepartmentFilter());
    hide();
}

void frmSelectDepartment::reject() {
    // Escape and the close button are the cancel button.
    if (picker_) picker_->setDepartmentFilter(cancelledDepartmentFilter());
    // Comes last because it hides the dialog and emits rejected and finished; slots on those
    // already find the cancelled filter in the picker.
    QDialog::reject();
}

} // namespace kva
