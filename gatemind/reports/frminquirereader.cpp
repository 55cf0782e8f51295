#include "gatemind/reports/frminquirereader.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/reports/inquirydialogs.h"
#include "gatemind/reports/inquirysql.h"
#include "gatemind/reports/reportwords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/inquiry.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

frmInquireReader::frmInquireReader(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmInquireReader"));
    setModal(true);
    sstab1 = named<QTabWidget>(this, "sstab1");
    auto* doorTab = new QWidget;
    auto* personTab = new QWidget;
    sstab1->addTab(doorTab, QString());
    sstab1->addTab(personTab, QString());
    Label1 = named<QLabel>(doorTab, "Label1");
    // Chosen from the lists only: a door or zone typed in would name none.
    cboReader = named<QComboBox>(doorTab, "cboReader");
    Label2 = named<QLabel>(doorTab, "Label2");
    cboTimeZone = named<QComboBox>(doorTab, "cboTimeZone");
    auto* doors = new QGridLayout(doorTab);
    doors->addWidget(Label1, 0, 0);
    doors->addWidget(cboReader, 0, 1);
    doors->addWidget(Label2, 1, 0);
    doors->addWidget(cboTimeZone, 1, 1);
    doors->setRowStretch(2, 1);
    auto* group = new QButtonGroup(this);
    auto* people = new QVBoxLayout(personTab);
    auto* options = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        OP[i] = new QRadioButton(personTab);
        OP[i]->setObjectName(QStringLiteral("OP%1").arg(i));
        group->addButton(OP[i], i);
        options->addWidget(OP[i]);
        connect(OP[i], &QRadioButton::clicked, this, [this, i] { LoadPerson(i); });
    }
    options->addStretch();
    cmbperson = named<QComboBox>(personTab, "cmbperson");
    cmbperson->setEditable(true);
    cmbperson->setInsertPolicy(QComboBox::NoInsert);
    people->addLayout(options);
    people->addWidget(cmbperson);
    people->addStretch();
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(sstab1, 1);
    lay->addLayout(row.layout);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 240);

    Module1::InitForm(this);
    Loadres();
    sstab1->setCurrentIndex(0);
    OP[0]->setChecked(true);
    LoadPerson(0);
    QSqlQuery q(kva::db::connection());
    QString err;
    // Elevator doors are not offered (a door without the flag is none).
    if (kva::db::exec(q,
                      QStringLiteral("SELECT DoorNo, Description FROM Door WHERE IsElevator = 0 OR IsElevator IS NULL "
                                     "ORDER BY DoorNo"),
                      {}, &err)) {
        while (q.next()) cboReader->addItem(q.value(1).toString(), q.value(0).toString());
    } else {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmInquireReader.Form_Load"));
    }
    if (cboReader->count() > 0) cboReader->setCurrentIndex(0);
    cboTimeZone->addItem(QString());
    for (int i = 1; i <= 8; ++i) cboTimeZone->addItem(GetWord(1539) + QString::number(i));
    cboTimeZone->setCurrentIndex(0);
}

void frmInquireReader::showModal(QWidget* parent) {
    frmInquireReader dlg(parent);
    dlg.exec();
}

void frmInquireReader::Loadres() {
    setWindowTitle(GetWord(1615));
    sstab1->setTabText(0, GetWord(1616));
    sstab1->setTabText(1, GetWord(1617));
    Label1->setText(GetWord(1618));
    Label2->setText(GetWord(1619));
    const int words[] = {214, 217, 215};
    for (int i = 0; i < 3; ++i) OP[i]->setText(GetWord(words[i]));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

void frmInquireReader::LoadPerson(int index) {
    static const char* const columns[] = {"Name", "ID", "EmpID"};
    personColumn_ = std::clamp(index, 0, 2);
    const QString col = QString::fromLatin1(columns[personColumn_]);
    cmbperson->clear();
    QSqlQuery q(kva::db::connection());
    q.setForwardOnly(true);
    QString err;
    if (!kva::db::exec(q, QStringLiteral("SELECT ") + col + QStringLiteral(" FROM Employee ORDER BY ") + col, {}, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmInquireReader.LoadPerson"));
        return;
    }
    while (q.next())
        if (!q.value(0).isNull() && !q.value(0).toString().trimmed().isEmpty()) cmbperson->addItem(q.value(0).toString());
}

bool frmInquireReader::cmdOK_Click() {
    if (cboReader->count() == 0) return false;
    const bool byCard = sstab1->currentIndex() == 1;
    const QSqlDatabase db = kva::db::connection();
    QString err;
    const std::optional<QuickInquiry> list =
        byCard ? groupDoors(db, groupOfCard(db, cardOfPerson(db, personColumn_, cmbperson->currentText())), &err)
               : doorPassList(db, cboReader->currentData().toString(), std::max(0, cboTimeZone->currentIndex()), &err);
    if (!list) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmInquireReader.cmdOK_Click"));
        kva::MsgBox(reportWord(kWordReportFailed) + err, kva::vbExclamation, windowTitle(), this);
        return false;
    }
    Module1::InquiryWindowOptions o;
    o.tag = QStringLiteral("door");
    o.readerTabIsSecond = byCard;
    o.mode = standardMode();
    Module1::ShowInquiry(list->sql, list->values, o, this);
    return true;
}

} // namespace gm::reports
