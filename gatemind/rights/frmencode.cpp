/*
 * Asks for confirmation and, on OK, passes the "EncodeAll" job to the command window. It reads no
 * input of its own: the context given to the constructor is kept as a member until the click needs
 * it.
 */
#include "gatemind/rights/frmencode.h"

#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm::rights {

using Module1::GetWord;

frmEncode::frmEncode(const WindowContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ctx_(ctx) {
    setObjectName(QStringLiteral("frmEncode"));
    setModal(true);
    Label1 = kit::named<QLabel>(this, "Label1");
    Label1->setWordWrap(true);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    lay->addLayout(row.layout);
    setWindowTitle(GetWord(1208));
    Label1->setText(GetWord(1622));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    Module1::InitForm(this);
}

void frmEncode::showModal(const WindowContext& ctx, QWidget* parent) {
    frmEncode dlg(ctx, parent);
    dlg.exec();
}

void frmEncode::cmdOK_Click() {
    // The dialog is closed before the job is handed over, so the parent, not this dialog, is
    // passed as the owner. Opened through showModal, the object outlives the click, which keeps
    // ctx_ and the title usable after accept.
    accept();
    handToCommandWindow(ctx_, QStringLiteral("EncodeAll"), windowTitle(), parentWidget());
}

} // namespace gm::rights
