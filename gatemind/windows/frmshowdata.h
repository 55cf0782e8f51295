#pragma once
// The inquiry result window: the grid the inquiry runner fills, a record
// counter in the status line, the exports of the result (the data
// environment's rsInquiry) as CSV or as a spreadsheet, and its print (through
// the report layer's opener, gm::openReport). Shown only through
// Module1::ShowInquiry. The exports of a result read on a worker run on a
// worker too, from the same rows the grid shows.
//
// Column widths belong to the column position and live in the settings
// (DI-Roriz\Startup\showGridColWidth<n>, twips, default 1440): restored on
// every activation, stored when the window closes.
#include <QDialog>
#include <functional>

class QLabel;
class QToolBar;
class QAction;

namespace kva {
class FlexGrid;
}

namespace gm {

using kva::FlexGrid;

class frmShowData : public QDialog {
    Q_OBJECT
public:
    explicit frmShowData(QWidget* parent = nullptr);

    QToolBar* Toolbar1 = nullptr;
    FlexGrid* MSHFlexGrid1 = nullptr;
    QLabel* StatusBar1 = nullptr;  // panel 1: the record counter
    // Set by the caller before the window shows: "login" for the login list,
    // "door" for the reader pass list, anything else for swipe inquiries.
    QString Tag;
    // The reader inquiry dialog showed its second tab (with Tag "door").
    bool ReaderTabIsSecond = false;
    // A command text for the period print; the print reads the rows the
    // grid shows instead, so nothing needs to set it.
    QString TempSQLString;

    // A toolbar button by its key ("file", "csv", "xls", "print").
    QAction* toolButton(const QString& key) const;

    // The save dialog (tests replace it): returns the chosen path or "" when
    // cancelled; *selectedFilter gets the filter entry chosen.
    using FileChooser = std::function<QString(const QString& startFolder, const QString& proposedName,
                                              const QString& filter, QString* selectedFilter)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Restores the stored widths, writes the counter, the captions and the
    // tag's headings (what every activation does).
    void Form_Activate();
    // Caption and tool tips in the current language.
    void SDRes();
    // Stores the current column widths.
    void saveColumnWidths() const;
    // The counter text with `current` as the current record.
    QString counterText(int current) const;
    // While the result is still being read the exports wait (their buttons
    // are off) and the counter follows the rows coming in.
    void setResultLoading(bool loading);

    void Toolbar1_ButtonClick(const QString& key);

    void done(int r) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void exportText(const QString& key);
    void exportSpreadsheet();
    void printResult();
    // An empty result: says there is nothing to export (true then).
    bool nothingToExport();
    QString chooseFile(const QString& startFolder, const QString& proposedName, const QString& filter,
                       QString* selectedFilter);
    FileChooser chooseFile_;
    int current_ = 0;  // the record the counter names
};

// "desc|pattern|desc|pattern" (the console's filter form) as a Qt filter.
QString qtFilterOf(const QString& vbFilter);

} // namespace gm
