/*
 * Shows the rows of the last inquiry in a grid with a row counter, and exports or prints them. The
 * data is the shared DataKVA::instance().rsInquiry, which the counter and both exports read
 * directly, not through the grid. A toolbar key leads through Toolbar1_ButtonClick to a text
 * export, a spreadsheet export or a report. Exports first rule out an empty result, then ask for a
 * file, make sure the set is open, and write either later from shared rows or at once. The caller
 * sets Tag before showing the window, since activation adjusts headings and the print button by
 * it.
 */
#include "gatemind/windows/frmshowdata.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/export.h"
#include "common/ui/flexgrid.h"
#include "gatemind/windows/inquirymode.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"
#include "platform/ui/filedialog.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace gm {

namespace {

// Words of our own.
constexpr int kWordNothingToExport = 1911;
const OwnWord kTexts[] = {
    {kWordNothingToExport, "沒有資料可匯出。", "没有数据可导出。", "Nothing to export: the result holds no rows."},
};

// These keys build the toolbar, name its actions "tb_" plus the key, and drive enabling;
// toolButton and Toolbar1_ButtonClick depend on the same spelling.
const char* const kToolKeys[] = {"file", "csv", "xls", "print"};

} // namespace

// Turns "description|pattern" pairs into Qt's form: "Text|*.txt;*.log|All|*.*" becomes "Text
// (*.txt *.log);;All (*.*)". A description that already contains its pattern is kept as it is, and
// a last part without a partner is dropped.
QString qtFilterOf(const QString& vbFilter) {
    const QStringList parts = vbFilter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QString pattern = parts[i + 1].trimmed();
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (desc.contains(pattern) ? desc : desc + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

frmShowData::frmShowData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmShowData"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    for (const char* key : kToolKeys) {
        QAction* a = Toolbar1->addAction(QString::fromLatin1(key));
        a->setObjectName(QStringLiteral("tb_") + QLatin1String(key));
        // The lambda needs its own copy of the key, because it runs long after this loop.
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
    }
    lay->addWidget(Toolbar1);
    MSHFlexGrid1 = new FlexGrid(this);
    MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
    lay->addWidget(MSHFlexGrid1, 1);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    lay->addWidget(StatusBar1);
    connect(MSHFlexGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        // Model rows count from 0 and the counter from 1, so a click on model row 0 shows 1.
        current_ = i.row() + 1;
        StatusBar1->setText(counterText(current_));
    });
    // The total can change without a click, so the text is rebuilt whenever the grid's rows
    // change.
    connect(MSHFlexGrid1, &FlexGrid::rowsChanged, this, [this] { StatusBar1->setText(counterText(current_)); });
    resize(503, 407);  // 7545 x 6105 twips
    // Form_Load: centre, fonts, and the kind of the last inquiry.
    Module1::InitForm(this);
    Module1::LoadInquiryMode();
    SDRes();
}

// Callers use the result without a null check, so the key must be one of kToolKeys.
QAction* frmShowData::toolButton(const QString& key) const {
    return Toolbar1->findChild<QAction*>(QStringLiteral("tb_") + key);
}

void frmShowData::SDRes() {
    setWindowTitle(Module1::GetWord(199));
    toolButton(QStringLiteral("file"))->setToolTip(Module1::GetWord(269));
    toolButton(QStringLiteral("file"))->setText(Module1::GetWord(269));
    toolButton(QStringLiteral("csv"))->setText(QStringLiteral("CSV"));
    toolButton(QStringLiteral("xls"))->setText(QStringLiteral("XLSX"));
    toolButton(QStringLiteral("print"))->setToolTip(Module1::GetWord(268));
    toolButton(QStringLiteral("print"))->setText(Module1::GetWord(268));
}

// The total comes from the record set, not the grid; current is 0 until a row is clicked.
QString frmShowData::counterText(int current) const {
    return Module1::GetWord(340) + QStringLiteral(":") + QString::number(current) + QStringLiteral("     ") +
           Module1::GetWord(341) + QStringLiteral(":") +
           QString::number(DataKVA::instance().rsInquiry.RecordCount());
}

// Runs on every show and every activation, so it must bear repeating: it reloads the column
// widths, sets the counter back to 0 and renews the captions.
void frmShowData::Form_Activate() {
    for (int i = 0; i < MSHFlexGrid1->Cols(); ++i) {
        bool ok = false;
        const int w = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Startup"),
                                      QStringLiteral("showGridColWidth%1").arg(i), QStringLiteral("1440"))
                          .toInt(&ok);
        // A stored width that is not a number or is negative falls back to 1440; 0 is accepted.
        MSHFlexGrid1->setColWidth(i, ok && w >= 0 ? w : 1440);
    }
    current_ = 0;
    StatusBar1->setText(counterText(0));
    SDRes();
    // A card's doors and the login list are not printed.
    bool print = true;
    if (Tag == QLatin1String("door") && ReaderTabIsSecond) {
        MSHFlexGrid1->setTextMatrix(0, 1, Module1::GetWord(466));
        print = false;
    } else if (Tag == QLatin1String("login")) {
        MSHFlexGrid1->setTextMatrix(0, 1, Module1::GetWord(1613));
        MSHFlexGrid1->setTextMatrix(0, 2, Module1::GetWord(1614));
        print = false;
    }
    // Set both ways each time, so the button returns when the window is used again for a result
    // that may be printed.
    toolButton(QStringLiteral("print"))->setVisible(print);
}

void frmShowData::setResultLoading(bool loading) {
    for (const char* key : kToolKeys) toolButton(QString::fromLatin1(key))->setEnabled(!loading);
    StatusBar1->setText(counterText(current_));
}

// Widths are stored by column number, not by heading, so different results shown here share them.
void frmShowData::saveColumnWidths() const {
    for (int i = 0; i < MSHFlexGrid1->Cols(); ++i)
        kva::SaveSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Startup"), QStringLiteral("showGridColWidth%1").arg(i),
                         QString::number(MSHFlexGrid1->ColWidth(i)));
}

// Accepting, rejecting and closing a visible dialog all pass through done(), which makes this the
// one place to save the widths.
void frmShowData::done(int r) {
    saveColumnWidths();
    QDialog::done(r);
}

bool frmShowData::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return QDialog::event(e);
}

void frmShowData::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Form_Activate();
}

QString frmShowData::chooseFile(const QString& startFolder, const QString& proposedName, const QString& filter,
                                QString* selectedFilter) {
    // A chooseFile_ function, when set, replaces the dialog completely and receives the filter in
    // its original "|" form; only the dialog gets the converted one.
    if (chooseFile_) return chooseFile_(startFolder, proposedName, filter, selectedFilter);
    kva::ui::FileRequest request;
    request.action = kva::ui::FileAction::Save;
    request.kind = QStringLiteral("export");
    request.start = startFolder;
    // Folder "C:/out" and name "list" give "C:/out/list"; with an empty folder the name stands
    // alone, without a leading slash.
    if (!proposedName.isEmpty()) request.start += (startFolder.isEmpty() ? QString() : QStringLiteral("/")) + proposedName;
    request.filter = qtFilterOf(filter);
    request.confirmOverwrite = false;
    return kva::ui::chooseFile(this, request, selectedFilter);
}

void frmShowData::Toolbar1_ButtonClick(const QString& key) {
    if (key == QLatin1String("file") || key == QLatin1String("csv")) exportText(key);
    else if (key == QLatin1String("xls")) exportSpreadsheet();
    else if (key == QLatin1String("print")) printResult();
}

void frmShowData::printResult() {
    // The period inquiry prints its first and last swipes, any other the
    // swipe list; both read the rows the grid shows.
    const QString report =
        Module1::InquiryMode() == QLatin1String("Period") ? QStringLiteral("DataReport4") : QStringLiteral("DataReport1");
    // A report that cannot be opened is only logged; the user gets no message.
    if (!openReport(report, this))
        kva::logError(QStringLiteral("frmShowData.print"), QStringLiteral("no report layer for ") + report);
}

bool frmShowData::nothingToExport() {
    const kva::Recordset& rs = DataKVA::instance().rsInquiry;
    // A closed set is not reported as empty, because its count says nothing yet;
    // inquiryOpenForExport tries to open it afterwards.
    if (!rs.isOpen() || rs.RecordCount() > 0) return false;
    kva::MsgBox(wordOrOwn(kWordNothingToExport, kTexts), kva::vbInformation, windowTitle(), this);
    return true;
}

namespace {
// The result set an export reads; when it cannot be opened the export fails
// as any export failure is shown, naming the file it was meant for.
bool inquiryOpenForExport(const QString& path, QWidget* parent) {
    kva::Recordset& rs = DataKVA::instance().rsInquiry;
    // An open set is used as it stands, without reading it again, so the export works on the rows
    // already loaded.
    if (rs.isOpen() || rs.Open()) return true;
    ExportResult res;
    res.path = path;
    res.error = rs.lastError();
    Module1::ShowExportFailure(res, parent);
    return false;
}
} // namespace

void frmShowData::exportText(const QString& key) {
    if (nothingToExport()) return;
    const QString filter = key == QLatin1String("file") ? Module1::GetWord(270) : QStringLiteral(" *.csv(csv File)|*.csv");
    const QString start = kva::GetSetting(QStringLiteral("RDX240"), QStringLiteral("Startup"),
                                          QStringLiteral("DefaultSavePath"), kva::siteFolder());
    // The proposed name is the current time down to the second, so files exported at different
    // seconds get different names that sort by age.
    const QString proposed = kva::appClock().now().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString name = chooseFile(start, proposed, filter, nullptr);
    if (name.isEmpty()) return;
    // The CSV button names its files and announces them as the other export
    // formats do.
    const bool csv = key == QLatin1String("csv");
    // Has to come before the open check, which names the file in its failure message.
    if (csv) name = exportPath(name, 6);
    DataKVA& dk = DataKVA::instance();
    if (!inquiryOpenForExport(name, this)) return;
    // With shared rows the file is written later and this method returns at once. The window may
    // be deleted meanwhile, so the callback holds a QPointer: it turns null and the message then
    // simply has no parent.
    if (const auto rows = dk.rsInquiry.sharedRows()) {
        QPointer<QWidget> self(this);
        Module1::SaveCsvLater(*rows, name, [self, csv](const ExportResult& res) {
            if (res.ok) {
                if (csv) kva::MsgBox(Module1::GetWord(1000), kva::vbOKOnly, QString(), self.data());
            } else if (!res.error.isEmpty()) {
                Module1::ShowExportFailure(res, self.data());
            }
        });
        return;
    }
    const ExportResult res = Module1::SaveCsv(name, dk.rsInquiry, this);
    // Only the CSV button announces success; the "file" button finishes without a message.
    if (csv && res.ok) kva::MsgBox(Module1::GetWord(1000), kva::vbOKOnly, QString(), this);
}

void frmShowData::exportSpreadsheet() {
    if (nothingToExport()) return;
    const QString start = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Startup"),
                                          QStringLiteral("DefaultSavePath"), kva::siteFolder());
    QString selected;
    const QString name = chooseFile(start, QString(), exportFilter(), &selected);
    if (name.isEmpty()) return;
    // The file name decides the format first, the chosen filter second, and 43 is used when
    // neither gives a code. A known ending therefore wins over a different filter.
    int code = formatCodeOfFileName(name);
    if (code == 0) code = formatCodeOfFilter(selected);
    if (code == 0) code = 43;
    DataKVA& dk = DataKVA::instance();
    if (!inquiryOpenForExport(name, this)) return;
    // Same split as in exportText: later from shared rows, or at once through ExportAndReport. The
    // callback reports every outcome, success or failure.
    if (const auto rows = dk.rsInquiry.sharedRows()) {
        QPointer<QWidget> self(this);
        Module1::ExportLater(*rows, name, code, true, [self](const ExportResult& res) {
            if (res.ok) kva::MsgBox(Module1::GetWord(1000), kva::vbOKOnly, QString(), self.data());
            else Module1::ShowExportFailure(res, self.data());
        });
        return;
    }
    Module1::ExportAndReport(dk.rsInquiry, name, code, true, this);
}

} // namespace gm
