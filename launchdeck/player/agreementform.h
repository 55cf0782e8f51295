#pragma once
// The agreement window and the menu's own login, asked before the menu
// opens. What their buttons decide lives in AgreementRules and LoginRules.
#include "launchdeck/model/menu.h"
#include "launchdeck/player/playerrules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QWidget;

namespace kva::launchdeck {

class TAgreementForm : public QDialog {
    Q_OBJECT
public:
    TAgreementForm(MenuModel& model, QWidget* parent = nullptr);
    bool Execute();

    QTextEdit* RichEdit1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

private:
    void finish(AgreementRules::Press press);
    MenuModel& model_;
    std::optional<AgreementRules> rules_;
};

class TSecurityForm : public QDialog {
    Q_OBJECT
public:
    TSecurityForm(const SecurityType& settings, QWidget* parent = nullptr);
    bool Execute();
    bool Passed = false;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;

private:
    void answer(const LoginRules::Answer& a);
    SecurityType s_;
    LoginRules rules_;
};

// True when the menu may go on.
bool RunAgreement(MenuModel& model, QWidget* parent = nullptr);
bool RunLogin(MenuModel& model, QWidget* parent = nullptr);

} // namespace kva::launchdeck
