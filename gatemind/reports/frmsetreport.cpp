/*
 * Shows nine on/off report options and the title text, and writes them back on OK. One table ties
 * each check box to its settings field, its storage key and its caption, and both the filling and
 * the storing walk that table. An option is therefore added by one row, plus the box itself and
 * its place in the layout. The title text is no flag and is handled next to each loop. Until OK
 * the edits live only in the widgets, so Cancel has nothing to undo.
 */
#include "gatemind/reports/frmsetreport.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

namespace {

// Each box, the option it shows and the key it is stored under.
struct Option {
    // A pointer to member, not to a widget: the table is built before any dialog exists, and each
    // dialog applies it to itself with this->*box.
    QCheckBox* frmSetReport::*box;
    qint16 ConsoleValues::*flag;
    const char* key;
    int word;
};
// The key is spelled out in each row because it does not always match the field's name: PPage is
// stored under "Page" and PDate under "Pdate".
const Option kOptions[] = {
    {&frmSetReport::chkTitle, &ConsoleValues::PTitle, "pTitle", 196},
    {&frmSetReport::chkPdate, &ConsoleValues::PDate, "Pdate", 197},
    {&frmSetReport::chkpage, &ConsoleValues::PPage, "Page", 198},
    {&frmSetReport::chkname, &ConsoleValues::PName, "PName", 190},
    {&frmSetReport::chkID, &ConsoleValues::PID, "Pid", 191},
    {&frmSetReport::chkAccess, &ConsoleValues::PAccess, "PAccess", 192},
    {&frmSetReport::chkEID, &ConsoleValues::PEid, "Peid", 193},
    {&frmSetReport::chkCtr, &ConsoleValues::PCtr, "PCtr", 194},
    {&frmSetReport::chkdate, &ConsoleValues::SPDate, "sPDate", 195},
};

} // namespace

frmSetReport::frmSetReport(ConsoleSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings) {
    setObjectName(QStringLiteral("frmSetReport"));
    setModal(true);
    Frame1 = named<QGroupBox>(this, "Frame1");
    chkTitle = named<QCheckBox>(Frame1, "chkTitle");
    txtTitle = named<QLineEdit>(Frame1, "txtTitle");
    chkPdate = named<QCheckBox>(Frame1, "chkPdate");
    chkpage = named<QCheckBox>(Frame1, "chkpage");
    auto* items = new QGridLayout(Frame1);
    items->addWidget(chkTitle, 0, 0);
    items->addWidget(txtTitle, 0, 1, 1, 2);
    items->addWidget(chkPdate, 1, 0);
    items->addWidget(chkpage, 1, 1);
    Frame2 = named<QGroupBox>(this, "Frame2");
    chkname = named<QCheckBox>(Frame2, "chkname");
    chkID = named<QCheckBox>(Frame2, "chkID");
    chkAccess = named<QCheckBox>(Frame2, "chkAccess");
    chkEID = named<QCheckBox>(Frame2, "chkEID");
    chkCtr = named<QCheckBox>(Frame2, "chkCtr");
    chkdate = named<QCheckBox>(Frame2, "chkdate");
    auto* columns = new QGridLayout(Frame2);
    columns->addWidget(chkname, 0, 0);
    columns->addWidget(chkID, 0, 1);
    columns->addWidget(chkAccess, 0, 2);
    columns->addWidget(chkEID, 1, 0);
    columns->addWidget(chkCtr, 1, 1);
    columns->addWidget(chkdate, 1, 2);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame1);
    lay->addWidget(Frame2);
    lay->addLayout(row.layout);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    setWindowTitle(GetWord(187));
    Frame1->setTitle(GetWord(188));
    Frame2->setTitle(GetWord(189));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    // Every box named in the table must have been created by now, since the loop dereferences each
    // one.
    for (const Option& o : kOptions) {
        QCheckBox* box = this->*o.box;
        box->setText(GetWord(o.word));
        // Only 1 counts as on.
        box->setChecked(settings_.*o.flag == 1);
    }
    txtTitle->setText(settings_.TTitle);
}

void frmSetReport::showModal(ConsoleSettings& settings, QWidget* parent) {
    frmSetReport dlg(settings, parent);
    dlg.exec();
}

// Writes all nine flags, changed or not, as 1 or 0. A stored 2, for example, is shown unticked and
// becomes 0 on OK. Each field is set before saveKey, which receives only the key's name.
void frmSetReport::cmdOK_Click() {
    for (const Option& o : kOptions) {
        settings_.*o.flag = (this->*o.box)->isChecked() ? 1 : 0;
        settings_.saveKey(QString::fromLatin1(o.key));
    }
    settings_.TTitle = txtTitle->text();
    settings_.saveKey(QStringLiteral("tTitle"));
    accept();
}

} // namespace gm::reports
