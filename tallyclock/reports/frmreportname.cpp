/*
 * Builds a window of seven labelled text boxes and a button from one table, kTitles, and writes
 * the edited texts back when the button is clicked. The constructor fills the boxes from the
 * shell's title members; cmdUpdate_Click stores the texts as settings and puts them back into the
 * same members. Both methods pair table rows with boxes by position alone.
 */
#include "tallyclock/reports/frmreportname.h"

#include "platform/settings.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tc::reports {

namespace {

struct TitleRow {
    const char* box;
    const char* key;
    int labelWord;
    QString Shell::*global;
};

// The row order is shared with the boxes arrays in the constructor and in cmdUpdate_Click: row 1
// is rptKind and its box is txtAkind. A row added or moved here must be matched in both arrays and
// in the 7 of the two loops, or a title ends up under another's key.
const TitleRow kTitles[] = {
    {"txtKeyin", "rptKeyin", 123, &Shell::TitleKeyin},         {"txtAkind", "rptKind", 126, &Shell::TitleKind},
    {"txtPatch", "rptPatch", 157, &Shell::TitlePatch},         {"txtClass", "rptClass", 159, &Shell::TitleClass},
    {"txtPersonal", "rptPersonal", 160, &Shell::TitlePersonal}, {"txtSummary", "rptSum", 203, &Shell::TitleSum},
    {"txtQuery", "rptQry", 501, &Shell::TitleQry},
};

} // namespace

frmReportName::frmReportName(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QLatin1String(kReportNameWindow));
    setWindowTitle(GetWord(317));
    QLineEdit** boxes[] = {&txtKeyin, &txtAkind, &txtPatch, &txtClass, &txtPersonal, &txtSummary, &txtQuery};
    auto* g = new QGridLayout(this);
    int row = 0;
    for (const TitleRow& t : kTitles) {
        auto* l = new QLabel(GetWord(t.labelWord), this);
        l->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        auto* e = new QLineEdit(main_.shell().*t.global, this);
        e->setObjectName(QLatin1String(t.box));
        e->setMinimumWidth(280);
        *boxes[row] = e;
        g->addWidget(l, row, 0);
        g->addWidget(e, row, 1);
        ++row;
    }
    cmdUpdate = new QPushButton(GetWord(603), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    g->addWidget(cmdUpdate, row, 1, Qt::AlignRight);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmReportName::cmdUpdate_Click);
}

void frmReportName::cmdUpdate_Click() {
    QLineEdit* boxes[] = {txtKeyin, txtAkind, txtPatch, txtClass, txtPersonal, txtSummary, txtQuery};
    for (int i = 0; i < 7; ++i)
        kva::SaveSetting(QStringLiteral("KVGatemind"), QStringLiteral("Startup"), QLatin1String(kTitles[i].key),
                         boxes[i]->text());
    // A window built later shows the new titles because the constructor reads these members, not
    // the settings store.
    for (int i = 0; i < 7; ++i) main_.shell().*kTitles[i].global = boxes[i]->text();
}

} // namespace tc::reports
