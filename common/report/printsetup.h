#pragma once
// The print dialog of the report preview: which printer, how many copies,
// which pages. Nothing else.
//
// It offers no output to a file, and it is our own for that reason: the
// print dialog Qt ships builds a file chooser and a path completer over a
// file-system model, which open the files of whatever folder they list, the
// site database's among them, and a process that closes any descriptor of
// the database loses its locks on it. A report goes to a file through the
// preview's PDF button, which asks through the one file dialog.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kva::report {

// The dialog's words; the defaults are in the user's language.
struct PrintTexts {
    QString printer;
    QString noPrinter;  // shown instead of a printer when the computer has none
    QString copies;
    QString allPages;
    QString pages;      // before the first page of a range
    QString to;         // between the range's first and last page
    QString ok;
    QString cancel;
};
PrintTexts defaultPrintTexts();

// The object name of the dialog, for tests that find it on screen.
inline constexpr const char* kPrintDialogName = "kvaPrintDialog";

class PrintSetup : public QDialog {
    Q_OBJECT
public:
    // printers: the names to offer, the first one chosen unless `current`
    // is among them; pageCount: the document's pages.
    PrintSetup(const QStringList& printers, const QString& current, int pageCount, const QString& title,
               const PrintTexts& texts, QWidget* parent = nullptr);

    // Puts the choice on printer: the printer by name (never a file), the
    // copies and the pages (every page, or the range chosen).
    void apply(QPrinter& printer) const;

    QComboBox* cboPrinter = nullptr;
    QLabel* lblNoPrinter = nullptr;
    QSpinBox* txtCopies = nullptr;
    QRadioButton* optAll = nullptr;
    QRadioButton* optRange = nullptr;
    QSpinBox* txtFrom = nullptr;
    QSpinBox* txtTo = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

// Shows the dialog with the computer's printers (the system's default one
// chosen) and, when accepted, puts the choice on printer. False when
// cancelled; with no printer at all it can only be cancelled.
bool choosePrinter(QPrinter& printer, int pageCount, const QString& title, const PrintTexts& texts,
                   QWidget* parent = nullptr);

} // namespace kva::report
