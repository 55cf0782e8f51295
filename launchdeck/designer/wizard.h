#pragma once
// The menu wizard: five pages that walk a new author through the designer's
// own commands, and one behaviour of its own, the standard objects.
#include "launchdeck/designer/objectrules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace kva::launchdeck {

class DesignerHost;

class TWizardForm : public QDialog {
    Q_OBJECT
public:
    TWizardForm(DesignerHost& main, MenuModel& model, QWidget* parent = nullptr);
    QTabWidget* PageControl1 = nullptr;
    QLabel* DiscFolderPanel = nullptr;
    QTextEdit* RichEdit[5] = {};
    QComboBox* KindBox = nullptr;
    QCheckBox* Ticks[7] = {};
    QLineEdit* Captions[7] = {};
    QLineEdit* Targets[7] = {};
    QPushButton* Browse[7] = {};
    QPushButton* Button7 = nullptr; // create objects
    QPushButton* BackButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* FinishButton = nullptr;

    // Reads the five page texts from `folder`; false (with the error shown) when one cannot be read.
    bool LoadPages(const QString& folder);
    void CreateObjects();
    void UpdateButtons();

private:
    DesignerHost& main_;
    MenuModel& model_;
};

// Opens the wizard modally; nothing shows when a page text is missing.
void RunMenuWizard(DesignerHost& main, MenuModel& model, QWidget* parent);

} // namespace kva::launchdeck
