#include "launchdeck/model/picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace kva::launchdeck {
namespace {

// Pictures of a menu are screen-sized at most; a file or drawing beyond
// these is refused rather than held in memory.
constexpr qint64 kMaxPictureFile = 64 * 1024 * 1024;
constexpr int kMaxSide = 8192;

// libwmf draws to a size in device units; the metafile's own size in
// points is taken at 96 dots per inch, within the bounds above.
QImage drawWmf(const QByteArray& bytes) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return QImage();
    }
    QImage result;
    // libwmf reads from a buffer it does not own and never writes to it.
    QByteArray copy = bytes;
    wmfD_Rect bbox;
    unsigned int width = 0, height = 0;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size())) == wmf_E_None) {
        if (wmf_scan(api, 0, &bbox) == wmf_E_None &&
            wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None && width > 0 && height > 0 &&
            width <= unsigned(kMaxSide) && height <= unsigned(kMaxSide)) {
            wmf_gd_t* gd = WMF_GD_GetData(api);
            gd->type = wmf_gd_image;
            gd->file = nullptr;
            gd->width = width;
            gd->height = height;
            gd->bbox = bbox;
            if (wmf_play(api, 0, &bbox) == wmf_E_None && gd->gd_image) {
                const int* pixels = wmf_gd_image_pixels(gd->gd_image);
                if (pixels) {
                    result = QImage(int(width), int(height), QImage::Format_ARGB32);
                    for (unsigned y = 0; y < height; ++y) {
                        auto* line = reinterpret_cast<QRgb*>(result.scanLine(int(y)));
                        for (unsigned x = 0; x < width; ++x) {
                            // gd keeps 7 bits of transparency above the colour.
                            const unsigned p = unsigned(pixels[y * width + x]);
                            const int alpha = 255 - int(((p >> 24) & 0x7F) * 255 / 127);
                            line[x] = qRgba(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), alpha);
                        }
                    }
                }
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return result;
}

} // namespace

bool isWmf(const QByteArray& b) {
    if (b.size() < 18) return false;
    if (qFromLittleEndian<quint32>(b.constData()) == 0x9AC6CDD7u) return true; // placeable header
    const quint16 type = qFromLittleEndian<quint16>(b.constData());
    const quint16 headerWords = qFromLittleEndian<quint16>(b.constData() + 2);
    return (type == 1 || type == 2) && headerWords == 9;
}

bool isEmf(const QByteArray& b) {
    return b.size() >= 44 && qFromLittleEndian<quint32>(b.constData()) == 1 && b.mid(40, 4) == " EMF";
}

QImage emfPlaceholder(const QByteArray& bytes, const QString& name) {
    // The picture frame of the header, in device units, sizes the placeholder.
    int w = 0, h = 0;
    if (bytes.size() >= 24) {
        const qint32 l = qFromLittleEndian<qint32>(bytes.constData() + 8);
        const qint32 t = qFromLittleEndian<qint32>(bytes.constData() + 12);
        const qint32 r = qFromLittleEndian<qint32>(bytes.constData() + 16);
        const qint32 btm = qFromLittleEndian<qint32>(bytes.constData() + 20);
        w = int(std::clamp<qint64>(qint64(r) - l + 1, 0, kMaxSide));
        h = int(std::clamp<qint64>(qint64(btm) - t + 1, 0, kMaxSide));
    }
    if (w < 32 || h < 32) w = 160, h = 120;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    // Text needs the fonts of a GUI application; without one the grey says enough.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QPainter p(&image);
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, w - 1, h - 1);
        p.setPen(Qt::black);
        p.drawText(image.rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, name);
    }
    return image;
}

QImage loadPictureData(const QByteArray& bytes, const QString& name) {
    if (bytes.isEmpty()) return QImage();
    if (isWmf(bytes)) return drawWmf(bytes);
    if (isEmf(bytes)) return emfPlaceholder(bytes, name);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    static const QList<QByteArray> known = {"bmp", "jpeg", "jpg", "gif", "ico", "cur", "png"};
    if (!known.contains(format.toLower())) return QImage();
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide)) return QImage();
    return reader.read();
}

QImage loadPicture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFile) return QImage();
    return loadPictureData(f.readAll(), QFileInfo(path).fileName());
}

} // namespace kva::launchdeck
