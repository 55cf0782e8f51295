#pragma once
// The designer's three small dialogs: the grid steps, the what's-new text
// (once per program version) and the About box.
#include <QDialog>
#include <QPixmap>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace kva::launchdeck {

// A grid step typed into the dialog: not a number reads as 2, and a number
// is brought into 2 to 99.
qint32 ReadGridValue(const QString& text);

class TGridSizeForm : public QDialog {
    Q_OBJECT
public:
    TGridSizeForm(qint32 x, qint32 y, QWidget* parent = nullptr);
    QSpinBox* SpinEdit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    bool Ok = false;
    qint32 X = 2, Y = 2; // what OK read
    // What a spin box's text reads as.
    static qint32 valueOf(QSpinBox* box);
};

// True when OK was pressed and a value changed; x and y then hold the new steps.
bool AskGridSize(qint32& x, qint32& y, QWidget* parent = nullptr);

class TTipsForm : public QDialog {
    Q_OBJECT
public:
    TTipsForm(QString ownVersion, QString iniPath, QString tipsPath, QWidget* parent = nullptr);
    QTextEdit* RichEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    bool TipsChanged = false;
    // Shows the dialog when the text can be loaded; nothing otherwise.
    void ShowTips();

private:
    QString ownVersion_, iniPath_, tipsPath_;
};

// At start: the what's-new text, unless it was dismissed for this version.
void ShowTipsOnStart(const QString& ownVersion, const QString& iniPath, const QString& tipsPath, QWidget* parent);
// The Help menu's command: the check box only while not dismissed.
void ShowWhatsNew(const QString& ownVersion, const QString& iniPath, const QString& tipsPath, QWidget* parent);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    struct Links {
        std::function<void()> homePage, supportMail, salesMail;
    };
    TAboutForm(const QString& ownVersion, const QPixmap& logo, Links links, QWidget* parent = nullptr);
    QLabel* Label6 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label11 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Links links_;
};

} // namespace kva::launchdeck
