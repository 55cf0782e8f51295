#pragma once
// The colour picker: a honeycomb palette drawn by code, the named colour
// list and the platform's full colour dialog. Every way of choosing goes
// through the list, whose colour is the current choice.
#include <QDialog>
#include <QImage>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace kva::launchdeck {

class TSelectColorForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectColorForm(qint32 start, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QComboBox* ColorBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QFrame* Panel1 = nullptr; // new
    QFrame* Panel2 = nullptr; // current
    QLabel* Label2 = nullptr;
    QLabel* Image2 = nullptr; // honeycomb marker
    QLabel* Image3 = nullptr; // grey marker
    QLabel* Image4 = nullptr; // big white marker
    QLabel* Image5 = nullptr; // big black marker
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    bool Confirmed = false;

    void ShowColour(qint32 colour);
    qint32 current() const;
    // A press on the palette picture at p.
    void paletteClicked(QPoint p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QLabel* marker, QPoint at);
    QImage palette_;
    int customIndex_ = 0;
};

// True, with the colour replaced, when OK was pressed on another colour.
bool PickColour(qint32& colour, QWidget* parent = nullptr);

} // namespace kva::launchdeck
