#pragma once
// The designer's modal dialogs that edit in place: general settings, the
// link editor and the property dialog of each object kind. Each keeps a
// confirmed flag (OK) and a changed flag (any edit) and writes back only
// when both are set; the load and store rules live in objectrules.h.
#include "launchdeck/designer/objectrules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kva::launchdeck {

// The flags and buttons every dialog shares.
class EditDialog : public QDialog {
    Q_OBJECT
public:
    EditDialog(const QString& name, const QString& title, QWidget* parent);
    bool Confirmed = false;
    bool Changed = false;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // Runs the dialog with both flags cleared; true when both are set after.
    bool run();

protected:
    // Asked when OK is pressed: false keeps the dialog open, having said why.
    virtual bool acceptable() { return true; }
    // Filling the controls is not a change: connect after it.
    void watch(QWidget* control);
    QWidget* buttonRow();
};

// A font shown on a panel with its sample text.
struct FontPanel {
    QLabel* panel = nullptr;
    QPushButton* button = nullptr;
    FontValue font;
    void show();
};

class TFormPropertyForm : public EditDialog {
    Q_OBJECT
public:
    TFormPropertyForm(const MenuModel& model, QWidget* parent = nullptr);
    QTabWidget* PageControl1 = nullptr;
    // Page 1
    QLineEdit *Edit4, *Edit1, *Edit2;
    QPushButton *Button6, *Button7, *Button1, *Button2, *Button3;
    QFrame *Panel2, *Panel1, *Panel3;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox11, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox3;
    QSpinBox *SpinEdit5, *SpinEdit6, *SpinEdit1, *SpinEdit2;
    QCheckBox* CheckBox1;
    // Page 2
    QLineEdit *Edit3, *Edit5;
    QPushButton *Button8, *Button9;
    QComboBox *ComboBox7, *ComboBox8;
    QSpinBox *SpinEdit3, *SpinEdit4;
    QCheckBox* CheckBox3;
    // Page 3
    QCheckBox* CheckBox2;
    QFrame *Panel4, *Panel5;
    QPushButton *Button10, *Button11, *Button12;
    QComboBox *ComboBox9, *ComboBox10;
    QLineEdit* Edit6;
    QSpinBox *SpinEdit8, *SpinEdit7;
    // Page 4
    QLineEdit *Edit7, *Edit8, *Edit9, *Edit10, *Edit11;
    QPushButton* Button14;
    QComboBox *ComboBox12, *ComboBox13, *ComboBox14;
    QSpinBox *SpinEdit11, *SpinEdit10;
    // Page 5
    QComboBox *ComboBox15, *ComboBox16;
    QLineEdit *Edit24, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21, *Edit22,
        *Edit23;
    QSpinBox* SpinEdit9;

    GeneralFields fields() const;

protected:
    // Refuses a line break in a box whose text the settings or splash file
    // keeps on one line, naming the box and showing it.
    bool acceptable() override;

private:
    void fill(const GeneralFields& f);
    QString disc_;
    std::map<QFrame*, qint32> colours_;
};

// True when OK was pressed after a change; then the model holds the new settings.
bool EditGeneralSettings(MenuModel* model, QWidget* parent = nullptr);

class TLinkForm : public EditDialog {
    Q_OBJECT
public:
    TLinkForm(const TCommand& link, const QString& discFolder, QWidget* parent = nullptr);
    QComboBox* ComboBox1;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QPushButton* Button3;
    QCheckBox* CheckBox1;
    void UpdateLinkFields();
    LinkFields fields() const;

private:
    QString disc_;
};

bool EditLink(TCommand* command, const QString& discFolder, QWidget* parent = nullptr);

class TLabelPropertyForm : public EditDialog {
    Q_OBJECT
public:
    TLabelPropertyForm(const AutoObjectType& o, QWidget* parent = nullptr);
    QLineEdit* Edit1;
    QComboBox *ComboBox1, *ComboBox2;
    QFrame* Panel1;
    QPushButton* Button1;
    FontPanel Font, HoverFont;
    QCheckBox* CheckBox1;
    qint32 Colour = 0;
};

class TButtonPropertyForm : public EditDialog {
    Q_OBJECT
public:
    TButtonPropertyForm(const AutoObjectType& o, const QString& discFolder, QWidget* parent = nullptr);
    QLineEdit *Edit1, *Edit2, *Edit3;
    QComboBox* ComboBox1;
    FontPanel Font, HoverFont;
    QPushButton *Button1, *Button3;
    QSpinBox *SpinEdit1, *SpinEdit2;
    QCheckBox *CheckBox1, *CheckBox2;
};

class TImagePropertyForm : public EditDialog {
    Q_OBJECT
public:
    TImagePropertyForm(const AutoObjectType& o, const QString& discFolder, QWidget* parent = nullptr);
    QComboBox* ComboBox1;
    QLineEdit *Edit1, *Edit2;
    QPushButton *Button3, *Button4;
    QCheckBox* CheckBox1;
};

class TGetFileForm : public EditDialog {
    Q_OBJECT
public:
    TGetFileForm(const QString& fileName, bool orAddress, const QString& filter, const QString& discFolder,
                 QWidget* parent = nullptr);
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
};

class TMediaPropertyForm : public EditDialog {
    Q_OBJECT
public:
    TMediaPropertyForm(const AutoObjectType& o, const QString& discFolder, QWidget* parent = nullptr);
    QLineEdit* Edit1;
    QPushButton* Button1;
    QCheckBox *CheckBox2, *CheckBox1, *CheckBox3;
};

class TSlideShowPropertyForm : public EditDialog {
    Q_OBJECT
public:
    TSlideShowPropertyForm(const AutoObjectType& o, const QString& discFolder, QWidget* parent = nullptr);
    QLineEdit* Edit1;
    QPushButton* Button1;
    QComboBox* ComboBox1;
    QSpinBox* SpinEdit1;
    QCheckBox *CheckBox2, *CheckBox1, *CheckBox3;
};

bool EditLabel(AutoObjectType* o, QWidget* parent = nullptr);
bool EditButton(AutoObjectType* o, const QString& discFolder, QWidget* parent = nullptr);
bool EditImage(AutoObjectType* o, const QString& discFolder, QWidget* parent = nullptr);
// The file of a clip, page or document; a page may be a web address.
bool EditObjectFile(QString& fileName, bool orAddress, const QString& filter, const QString& discFolder,
                    QWidget* parent = nullptr);
bool EditMediaPanel(AutoObjectType* o, const QString& discFolder, QWidget* parent = nullptr);
bool EditSlideShow(AutoObjectType* o, const QString& discFolder, QWidget* parent = nullptr);

} // namespace kva::launchdeck
