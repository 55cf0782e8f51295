#pragma once
// The export of the current result (the query's rows, the statistics view
// shown, or the settled rows): as text or CSV lines appended to a file, or
// as an .xlsx workbook. The save dialog's Cancel cancels; a failure is told,
// and success only once the file is written.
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

    QLineEdit* txtField0 = nullptr;
    QComboBox* cmbFileFormat = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The save dialog: proposed name and filter in, the chosen path out ("" =
    // cancelled). Replaceable for tests (empty: the file dialog).
    using SaveChoice = std::function<QString(QWidget* parent, const QString& proposed, const QString& filter)>;
    static void setSaveChoice(SaveChoice choice);

private:
    void closeForm();
    MDIMain& main_;
};

} // namespace reports
} // namespace tc
