#include "tallyclock/reports/frmexport.h"

#include "common/export.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/sitefile.h"
#include "tallyclock/reports/exporttext.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/shell/writeexcel.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "platform/ui/filedialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

namespace tc::reports {

namespace {

frmExport::SaveChoice& saveChoice() {
    static frmExport::SaveChoice f;
    return f;
}

// The entries: text and CSV write the same lines; the workbook is .xlsx.
enum Entry { TextEntry, CsvEntry, WorkbookEntry };

// What a file is written as: what its name's ending asks for (".xlsx" or
// ".xls" a workbook, ".csv" and ".txt" lines), whatever entry is chosen;
// the chosen entry for any other name.
Entry entryOfName(const QString& path, int chosen) {
    switch (kva::formatCodeOfFileName(path)) {
    case 43: return WorkbookEntry;
    case 6: return CsvEntry;
    case 19: return TextEntry;
    default: return Entry(chosen);
    }
}

} // namespace

void frmExport::setSaveChoice(SaveChoice choice) { saveChoice() = std::move(choice); }

frmExport::frmExport(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QLatin1String(kExportWindow));
    setWindowTitle(GetWord(920));
    txtField0 = new QLineEdit(this);
    txtField0->setObjectName(QStringLiteral("txtField0"));
    txtField0->setMinimumWidth(260);
    cmbFileFormat = new QComboBox(this);
    cmbFileFormat->setObjectName(QStringLiteral("cmbFileFormat"));
    cmbFileFormat->addItem(QStringLiteral("Text"), 6);
    cmbFileFormat->addItem(QStringLiteral("CSV"), 6);
    cmbFileFormat->addItem(GetWord(3452), 43);
    cmbFileFormat->setCurrentIndex(TextEntry);
    cmdBrowse = new QPushButton(QStringLiteral("..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setToolTip(GetWord(3455));
    cmdOK = new QPushButton(GetWord(920), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(GetWord(604), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* g = new QGridLayout(this);
    auto* l0 = new QLabel(GetWord(938), this);
    l0->setObjectName(QStringLiteral("lblFieldLabel0"));
    auto* l1 = new QLabel(GetWord(939), this);
    l1->setObjectName(QStringLiteral("lblFieldLabel1"));
    g->addWidget(l0, 0, 0);
    g->addWidget(txtField0, 0, 1, 1, 2);
    g->addWidget(cmdBrowse, 0, 3);
    g->addWidget(l1, 1, 0);
    g->addWidget(cmbFileFormat, 1, 1, 1, 2);
    g->addWidget(cmdOK, 2, 1);
    g->addWidget(cmdCancel, 2, 2);
    connect(cmdOK, &QPushButton::clicked, this, &frmExport::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExport::cmdCancel_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmExport::cmdBrowse_Click);
}

void frmExport::closeForm() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

void frmExport::cmdCancel_Click() { closeForm(); }

QString frmExport::filter() const {
    const int entry = cmbFileFormat->currentIndex();
    return entry == TextEntry  ? QStringLiteral("txt (*.txt)")
           : entry == CsvEntry ? QStringLiteral("csv (*.csv)")
                               : QStringLiteral("xlsx (*.xlsx)");
}

QString frmExport::askName() {
    kva::ui::FileRequest request;
    request.action = kva::ui::FileAction::Save;
    request.kind = QStringLiteral("export");
    request.title = GetWord(920);
    request.start = txtField0->text().trimmed();
    request.filter = filter();
    // Export asks itself, about the very file it writes: the name chosen
    // here may still get the workbook's ending.
    request.confirmOverwrite = false;
    const QString path =
        saveChoice() ? saveChoice()(this, txtField0->text(), filter()) : kva::ui::chooseFile(this, request);
    if (!path.isEmpty()) {
        txtField0->setText(path);
        chosen_ = path;
    }
    return path;
}

void frmExport::cmdBrowse_Click() { askName(); }

void frmExport::cmdOK_Click() {
    QString path = txtField0->text().trimmed();
    if (path.isEmpty()) {
        path = askName();
        if (path.isEmpty()) return;  // cancelled: nothing is written, the form stays
    } else if (path != chosen_) {
        // A typed name: a bare one lands in the home folder, not wherever
        // the program happened to start.
        path = QDir::home().absoluteFilePath(path);
    }
    const Entry entry = entryOfName(path, cmbFileFormat->currentIndex());
    cmbFileFormat->setCurrentIndex(entry);
    // A workbook whose own name has no ending gets the type's; lines go to
    // the name as it is.
    if (entry == WorkbookEntry) path = kva::exportPathOfName(path, 43);
    txtField0->setText(path);
    // Lines and workbooks alike replace the file they are written to, so an
    // existing one is asked about, however its name came. The database's
    // files are left to the writer's refusal.
    if (QFileInfo(path).isFile() && !kva::isDatabaseFile(path) &&
        kva::MsgBox(GetWord(3454).arg(path), kva::vbYesNo | kva::vbQuestion, GetWord(920), this) != kva::vbYes)
        return;

    kva::Recordset& rs = main_.shell().ExportRs;
    if (!rs.isOpen()) OpenIt(rs);
    if (rs.isOpen() && rs.RecordCount() > 0) {
        if (entry == WorkbookEntry) {
            WriteExcel(rs, path, 43, true);  // tells its own outcome
        } else {
            const kva::ExportResult res = writeTextFile(rs, path, &FieldCaption);
            if (res.ok) {
                kva::MsgBox(GetWord(3451), kva::vbInformation, GetWord(920), this);
            } else {
                kva::logError(QStringLiteral("frmExport / %1").arg(path), res.error);
                kva::MsgBox(GetWord(299) + path + QStringLiteral("\r") + res.error, kva::vbCritical, GetWord(920),
                            this);
            }
        }
    }
    closeForm();
}

} // namespace tc::reports
