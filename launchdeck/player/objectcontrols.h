#pragma once
// The controls of the eight object kinds. Each mirrors the stored values of
// its object (the model keeps them; the control only shows them) and offers
// the model what loading the object's files needs of it.
#include "launchdeck/model/menu.h"

#include <QColor>
#include <QPixmap>
#include <memory>

class QWidget;

namespace kva::launchdeck {

// A stored colour: 0x00BBGGRR, or a system colour when the top bit is set.
QColor colorFromValue(qint32 value);
QFont fontFromValue(const FontValue& font);

class ObjectControl : public ObjectView {
public:
    // The control for the object's kind on `panel` (the menu window's inner
    // panel); nothing for an unknown kind. The designer gets a white panel in
    // place of a page. The control is never larger than `limit` (the menu
    // window's, BoundedControlSize), so nothing it scales to its size is.
    static std::unique_ptr<ObjectControl> create(const AutoObjectType& object, QWidget* panel, bool designer,
                                                 QSize limit = QSize(kMaxWindowSide, kMaxWindowSide));
    ~ObjectControl() override;

    QWidget* widget() const { return widget_; }
    quint8 kind() const { return kind_; }
    // Shows the object's stored properties.
    void mirror(const AutoObjectType& object);
    // What a button shows when it has no glyph of its own, and the slide
    // show's five button pictures (both pictures of the menu window).
    void setDefaultGlyph(const QPixmap& glyph) { defaultGlyph_ = glyph; }
    void setSlideButtonPictures(const QList<QPixmap>& pictures) { slidePictures_ = pictures; }

    FontValue controlFont() const override;
    void showDefaultGlyph() override;
    void showGlyph(const QImage& picture) override;
    void showPicture(const QImage& picture) override;
    void playClip(const QString& path) override;
    void navigate(const QString& path) override;
    void loadDocument(const QString& path) override;
    void attachTrackBar() override;
    void openMedia(const QString& path, bool play) override;
    void giveSlideButtonPictures() override;
    void openSlideFolder(const QString& path, bool slideShow) override;

private:
    ObjectControl(quint8 kind, QWidget* widget, QSize limit);
    struct Clip;

    quint8 kind_;
    QWidget* widget_;
    QSize limit_;
    FontValue font_;
    QPixmap defaultGlyph_;
    QList<QPixmap> slidePictures_;
    std::unique_ptr<Clip> clip_;
};

} // namespace kva::launchdeck
