// Copied objects travel through the desktop's clipboard as bytes under a
// type of their own.
#include "launchdeck/model/menufile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace kva::launchdeck;

// Runs the whole copy and paste path in process: a label is encoded, put on the clipboard, fetched
// and decoded. The non-ASCII caption and the position must both survive.
TEST(Clipboard, ObjectsBlockRoundTripsUnderItsOwnType) {
    AutoObjectType label;
    label.Caption = QString::fromUtf8("標籤");
    label.Left = 10;
    QByteArray block;
    ASSERT_TRUE(EncodeObjectsBlock({&label}, &block, nullptr));
    ASSERT_TRUE(PutObjectsOnClipboard(block));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kObjectsMimeType));
    QByteArray back;
    ASSERT_TRUE(GetObjectsFromClipboard(&back));
    ObjectList objects;
    ASSERT_TRUE(DecodeObjectsBlock(back, &objects));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->Caption, label.Caption);
    EXPECT_EQ(objects[0]->Left, 10);

    // Setting text replaces the clipboard's contents, so the objects' type is gone and fetching
    // must fail.
    QGuiApplication::clipboard()->setText("plain text");
    EXPECT_FALSE(GetObjectsFromClipboard(&back));
}
