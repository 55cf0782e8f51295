#pragma once
// The one picture loader of the menu: it goes by the file's content, not its
// name. BMP, JPEG, GIF and ICO through Qt's readers; WMF drawn in memory by
// libwmf; EMF, which nothing here can draw, as a grey placeholder that names
// the file.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kva::launchdeck {

// A null image when the file is missing, damaged or of no known kind.
QImage loadPicture(const QString& path);
QImage loadPictureData(const QByteArray& bytes, const QString& name);

bool isWmf(const QByteArray& bytes);
bool isEmf(const QByteArray& bytes);
QImage emfPlaceholder(const QByteArray& bytes, const QString& name);

} // namespace kva::launchdeck
