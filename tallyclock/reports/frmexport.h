#pragma once
// The export of the current result (the query's rows, the statistics view
// shown, or the settled rows): as text or CSV lines, or as an .xlsx
// workbook, each written whole to a new file that replaces the target only
// once complete (nothing is added to a file). A name ending in ".xlsx",
// ".xls", ".csv" or ".txt" is written as what it names, whatever type is
// chosen, and a workbook whose file's name has no ending gets ".xlsx". The
// name is asked once: Export writes to the name in the box, typed or chosen
// with the button beside it, and shows the save dialog only while the box is
// empty. The dialog's Cancel cancels; an existing file is replaced only on
// Yes to a question that names the file written, asked once whichever way
// the name came; a failure is told, and success only once the file is
// written.
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tc {

class MDIMain;

namespace reports {

class frmExport : public QWidget {
    Q_OBJECT
public:
    explicit frmExport(MDIMain& main, QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdBrowse_Click();

    QLineEdit* txtField0 = nullptr;
    QPushButton* cmdBrowse = nullptr;  // the save dialog, to fill the box
    QComboBox* cmbFileFormat = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The save dialog: proposed name and filter in, the chosen path out ("" =
    // cancelled). Replaceable for tests (empty: the file dialog).
    using SaveChoice = std::function<QString(QWidget* parent, const QString& proposed, const QString& filter)>;
    static void setSaveChoice(SaveChoice choice);

private:
    void closeForm();
    QString filter() const;
    // The save dialog on the box's name; "" when cancelled.
    QString askName();
    QString chosen_;  // the name the dialog gave last (a whole path, taken as it is)
    MDIMain& main_;
};

} // namespace reports
} // namespace tc
