// The slide show's rules over a folder of pictures with ticks of the test's
// own, and the widget that shows them.
#include "launchdeck/player/imageslider.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kva::launchdeck;

namespace {

// Runs the slide show rules over picture files in a temporary folder, with the test calling
// SliderTimerTick itself, so that no test has to wait for a timer. Folder writes the files,
// setWorkDir lists them and shows the first, and ticks and button clicks then move the position
// that positionText reports. Recorded is the receiving end: its answer tells the rules whether a
// picture loaded, and its list keeps what was shown, in order. The last test takes the same path
// through TImageSlider, whose boxes and buttons must follow the rules.
class Folder {
public:
    explicit Folder(const QStringList& names) {
        for (const QString& n : names) add(n);
    }
    void add(const QString& name) {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // These names get plain text instead of image data, for files that the listing must leave
        // out or that cannot be loaded as pictures.
        if (name.endsWith(".txt") || name.contains("bad")) {
            QFile f(path() + "/" + name);
            f.open(QIODevice::WriteOnly);
            f.write("no picture");
        } else {
            // The format is passed explicitly because Qt cannot write every extension used here:
            // "A.gif" and "d.WMF" hold BMP data. ASSERT_TRUE needs a function returning void, so
            // this check could not stand in the constructor itself.
            ASSERT_TRUE(image.save(path() + "/" + name, name.endsWith(".jpg") ? "JPEG" : "BMP"));
        }
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Rules whose picture sink notes what it showed; files with "bad" in their
// names fail to load.
struct Recorded {
    QStringList shown;
    // The lambda holds the address of this Recorded, so the object must stay where it was made;
    // the rules of a copy would still write to the first one's list.
    SlideShowRules rules{[this](const QString& p) {
        if (p.contains("bad")) return false;
        shown << QFileInfo(p).fileName();
        return true;
    }};
};

QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) out << QFileInfo(p).fileName();
    return out;
}

} // namespace

// Five files give three pictures: c.txt drops out by its extension, .hidden.jpg although its
// extension fits, and d.WMF stays although its extension is in capitals. The first picture is
// shown by setWorkDir, before any tick.
TEST(SlideShowRules, ListsMatchingPicturesByNameInAnyCase) {
    Folder f({"b.jpg", "A.gif", "c.txt", ".hidden.jpg", "d.WMF"});
    Recorded r;
    r.rules.setWorkDir(f.path());
    EXPECT_EQ(names(r.rules.pictures()), QStringList({"A.gif", "b.jpg", "d.WMF"}));
    EXPECT_EQ(r.shown, QStringList{"A.gif"});
    EXPECT_EQ(r.rules.positionText(), "1/3");
    EXPECT_EQ(r.rules.nameText(), "A");
}

TEST(SlideShowRules, OnePictureDisablesTheStepsAndRepeatShowsItAgain) {
    Folder f({"only.bmp"});
    Recorded r;
    r.rules.setWorkDir(f.path());
    EXPECT_TRUE(r.rules.enabled(1));
    for (int tag = 2; tag <= 5; ++tag) EXPECT_FALSE(r.rules.enabled(tag)) << tag;
    r.rules.SliderTimerTick();
    r.rules.SliderTimerTick();
    // One showing comes from setWorkDir and one from each tick, 1 + 2 = 3: the step after the last
    // picture leads to the first, which here is the same one.
    EXPECT_EQ(r.shown.size(), 3);
}

TEST(SlideShowRules, ThreePicturesWithAndWithoutRepeat) {
    Folder f({"1.bmp", "2.bmp", "3.bmp"});
    for (bool repeat : {true, false}) {
        // Each pass needs its own Recorded, since setting the same folder text again on the old
        // one would not start the show anew.
        Recorded r;
        r.rules.Repeat = repeat;
        r.rules.setWorkDir(f.path());
        QStringList positions{r.rules.positionText()};
        for (int i = 0; i < 4; ++i) {
            r.rules.SliderTimerTick();
            positions << r.rules.positionText();
        }
        if (repeat)
            EXPECT_EQ(positions, QStringList({"1/3", "2/3", "3/3", "1/3", "2/3"}));
        else
            EXPECT_EQ(positions, QStringList({"1/3", "2/3", "3/3", "3/3", "3/3"}));
        if (!repeat) { EXPECT_EQ(r.shown.size(), 3); } // the last stays, nothing more is shown
        if (!repeat) { EXPECT_EQ(r.rules.currentIndex(), 2); }
    }
}

TEST(SlideShowRules, ButtonsStepAndTheToggleStopsTheShow) {
    Folder f({"1.bmp", "2.bmp", "3.bmp"});
    Recorded r;
    r.rules.setWorkDir(f.path());
    // Buttons 2 and 3 lead backwards and are off at the first picture; 4 and 5 lead forwards and
    // are off at the last. Button 5 jumps from 1/3 straight to 3/3, button 3 goes back by one.
    EXPECT_FALSE(r.rules.enabled(2));
    EXPECT_FALSE(r.rules.enabled(3));
    EXPECT_TRUE(r.rules.enabled(4));
    r.rules.SliderButtonClick(5, false);
    EXPECT_EQ(r.rules.positionText(), "3/3");
    EXPECT_FALSE(r.rules.enabled(4));
    EXPECT_FALSE(r.rules.enabled(5));
    r.rules.SliderButtonClick(3, false);
    EXPECT_EQ(r.rules.positionText(), "2/3");
    r.rules.SliderButtonClick(2, false);
    EXPECT_EQ(r.rules.positionText(), "1/3");

    r.rules.SliderButtonClick(1, false); // released
    r.rules.SliderTimerTick();
    r.rules.SliderTimerTick();
    EXPECT_EQ(r.rules.positionText(), "1/3");
    r.rules.SliderButtonClick(1, true);
    r.rules.SliderTimerTick();
    EXPECT_EQ(r.rules.positionText(), "2/3");
}

TEST(SlideShowRules, SameFolderTextIsNotReadAgainOtherLetterCaseIs) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("Pics"));
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(root.path() + "/Pics/a.bmp"));
    Recorded r;
    r.rules.setWorkDir(root.path() + "/Pics");
    ASSERT_EQ(r.rules.pictures().size(), 1);
    ASSERT_TRUE(image.save(root.path() + "/Pics/b.bmp"));
    // The folder now holds two files, but the unchanged text keeps the old list of one. "/PICS"
    // differs as text, so the folder is read again, and it is found although its name on the disc
    // is "Pics".
    r.rules.setWorkDir(root.path() + "/Pics");
    EXPECT_EQ(r.rules.pictures().size(), 1);
    r.rules.setWorkDir(root.path() + "/PICS");
    EXPECT_EQ(r.rules.pictures().size(), 2);
}

TEST(SlideShowRules, APictureThatCannotBeLoadedIsSkippedAtTheNextTick) {
    Folder f({"1.bmp", "2bad.bmp", "3.bmp"});
    Recorded r;
    r.rules.setWorkDir(f.path());
    // This tick tries 2bad.bmp and gets false. The show still moves past it, so the next tick goes
    // to 3.bmp instead of trying the same file again.
    r.rules.SliderTimerTick();
    EXPECT_EQ(r.rules.positionText(), "1/3"); // the boxes stay as they were
    r.rules.SliderTimerTick();
    EXPECT_EQ(r.rules.positionText(), "3/3");
    EXPECT_EQ(r.shown, QStringList({"1.bmp", "3.bmp"}));
}

TEST(SlideShowRules, AMissingFolderShowsNothing) {
    Recorded r;
    r.rules.setWorkDir("/nonexistent/folder");
    EXPECT_TRUE(r.rules.pictures().isEmpty());
    // With no pictures even button 1, which stays enabled for a single picture, is off.
    for (int tag = 1; tag <= 5; ++tag) EXPECT_FALSE(r.rules.enabled(tag));
    r.rules.SliderTimerTick();
    EXPECT_TRUE(r.shown.isEmpty());
}

TEST(TImageSlider, ShowsTheFolderAndFollowsItsProperties) {
    Folder f({"a.b.bmp", "c.jpg"});
    TImageSlider slider;
    EXPECT_EQ(slider.size(), QSize(209, 185));
    // The show is switched on from the start, so button 1 is checked, but it stays disabled until
    // there is something to show.
    EXPECT_FALSE(slider.button(1)->isEnabled());
    EXPECT_TRUE(slider.button(1)->isChecked());
    slider.setWorkDir(f.path());
    EXPECT_EQ(slider.positionBox()->text(), "1/2");
    EXPECT_EQ(slider.nameBox()->text(), "a.b");
    EXPECT_FALSE(slider.picture()->pixmap().isNull());
    EXPECT_TRUE(slider.button(4)->isEnabled());
    // Qt ignores click() on a disabled button, so this step relies on button 4 being enabled, as
    // checked just before.
    slider.button(4)->click();
    EXPECT_EQ(slider.positionBox()->text(), "2/2");
    slider.button(1)->click();
    EXPECT_FALSE(slider.slideShow());

    slider.setInterval(5000);
    EXPECT_EQ(slider.timer()->interval(), 5000);
    slider.setDisplayStyle(dsStretch);
    EXPECT_TRUE(slider.picture()->hasScaledContents());
    slider.setDisplayStyle(dsCenter);
    EXPECT_FALSE(slider.picture()->hasScaledContents());
    EXPECT_EQ(slider.picture()->alignment(), Qt::AlignCenter);
    // QRect::right() is left + width - 1, so a box ending at width - 2 leaves one pixel free at
    // the right edge of the bar.
    EXPECT_EQ(slider.nameBox()->geometry().right(), slider.bar()->width() - 2);
    slider.setControlBar(false);
    EXPECT_EQ(slider.display()->geometry(), slider.contentsRect());
}
