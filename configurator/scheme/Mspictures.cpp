#include "configurator/scheme/Mspictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <emf2svg.h>
#include <gif_lib.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace Configurator {

namespace {

const char* RasterFormat(TMSPictureType type) {
    switch (type) {
        case mptBmp: return "bmp";
        case mptGif: return "gif";
        case mptPng: return "png";
        case mptJpeg: return "jpeg";
        default: return nullptr;
    }
}

// The SVG drawn at its own size on white, as a metafile shows on a page.
QImage RenderSvg(const QByteArray& svg, std::string& error) {
    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) {
        error = "метафайл не содержит изображения";
        return {};
    }
    // A metafile may claim any size: one larger than Qt reads a raster
    // picture of would take gigabytes for a background that shows its corner.
    // The bytes are weighed a line at a time, as each side may be any int.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    const auto tooLarge = [&] {
        error = "метафайл слишком велик: " + std::to_string(size.width()) + " × " + std::to_string(size.height()) +
                " точек";
        return QImage();
    };
    if (limit > 0 && qint64(size.width()) * 4 > limit / size.height()) return tooLarge();
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return tooLarge();  // more than there is memory for
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// libemf2svg reads the header's description, two strings it converts and
// drops, up to the first zero it meets, wherever the header says it lies:
// one that points into bytes without a zero reads past the file. The
// description is no part of the picture, so it is taken out of the header.
void DropEmfDescription(QByteArray& bytes) {
    constexpr quint32 HeaderType = 1;  // EMR_HEADER
    constexpr qsizetype DescriptionAt = 64, HeaderSize = 88;
    if (bytes.size() >= HeaderSize && qFromLittleEndian<quint32>(bytes.constData()) == HeaderType)
        qToLittleEndian<quint32>(0, bytes.data() + DescriptionAt);
}

QImage ReadEmf(QByteArray bytes, std::string& error) {
    DropEmfDescription(bytes);
    // libemf2svg reads the type and size of the record after the last one
    // before it sees that no bytes are left: a file whose records run to
    // its last byte without the closing record has eight bytes past its end
    // read. Here they are zeros, a record of no size, which it refuses.
    constexpr qsizetype RecordHeadSize = 8;
    const auto fileSize = static_cast<std::size_t>(bytes.size());
    bytes.append(RecordHeadSize, '\0');
    generatorOptions options{};
    options.svgDelimiter = true;
    char* svg = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(bytes.data(), fileSize, &svg, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(svg, &std::free);
    if (!ok || !svg) {
        error = "файл не является метафайлом EMF";
        return {};
    }
    return RenderSvg(QByteArray(svg, static_cast<qsizetype>(length)), error);
}

// libwmf takes a buffer of the largest record the header claims before it
// reads one: a claim beyond the whole file would have it ask for gigabytes.
// No record is larger than the file, so the claim is cut to that.
void CapWmfRecordSize(QByteArray& bytes) {
    constexpr quint32 PlaceableKey = 0x9AC6CDD7;
    constexpr qsizetype PlaceableSize = 22, HeaderSize = 18, MaxRecordAt = 12;
    const qsizetype header =
        bytes.size() >= 4 && qFromLittleEndian<quint32>(bytes.constData()) == PlaceableKey ? PlaceableSize : 0;
    if (bytes.size() < header + HeaderSize) return;  // libwmf refuses it
    const auto words = static_cast<quint32>(bytes.size() / 2);
    if (qFromLittleEndian<quint32>(bytes.constData() + header + MaxRecordAt) > words)
        qToLittleEndian(words, bytes.data() + header + MaxRecordAt);
}

QImage ReadWmf(QByteArray bytes, std::string& error) {
    CapWmfRecordSize(bytes);
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
                       &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        error = "не удалось подготовить чтение метафайла WMF";
        return {};
    }
    QByteArray svg;
    wmfD_Rect bbox{};
    bool read = wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) == wmf_E_None &&
                wmf_scan(api, 0, &bbox) == wmf_E_None;
    if (read) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, nullptr);
        device->bbox = bbox;
        unsigned width = 0, height = 0;
        wmf_display_size(api, &width, &height, 96, 96);
        device->width = width;
        device->height = height;
        read = wmf_play(api, 0, &bbox) == wmf_E_None;
        char* text = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api, device->out, &text, &length);
        // The text belongs to the library until the API is destroyed.
        if (read && text) svg = QByteArray(text, static_cast<qsizetype>(length));
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    if (!read || svg.isEmpty()) {
        error = "файл не является метафайлом WMF";
        return {};
    }
    return RenderSvg(svg, error);
}

bool WriteGif(const QImage& image, const QString& file, std::string& error) {
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() == 0 || image.colorCount() > 256) {
        error = "для GIF нужен рисунок с палитрой";
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(file).constData(), false, &code);
    if (!gif) {
        error = GifErrorString(code);
        return false;
    }
    // The table is padded to a power of two, as the format wants.
    int size = 2;
    while (size < image.colorCount()) size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    for (int i = 0; i < image.colorCount(); ++i) {
        const QRgb c = image.color(i);
        map->Colors[i] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                          static_cast<GifByteType>(qBlue(c))};
    }
    bool ok = EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.width()));
    for (int y = 0; ok && y < image.height(); ++y) {
        std::memcpy(line.data(), image.constScanLine(y), line.size());
        ok = EGifPutLine(gif, line.data(), image.width()) == GIF_OK;
    }
    if (!ok) error = GifErrorString(gif->Error);
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        error = GifErrorString(code);
        ok = false;
    }
    return ok;
}

}  // namespace

QImage ReadSchemePicture(const QString& file, TMSPictureType type, std::string& error) {
    // Read through the file stream, which opens no pipe or device.
    QByteArray bytes;
    try {
        const std::string read = rtl::ReadFileBytes(file.toStdString());
        bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
    } catch (const rtl::Exception& e) {
        error = e.Message();
        return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadSchemePicture(buffer, type, error);
}

QImage ReadSchemePicture(QIODevice& in, TMSPictureType type, std::string& error) {
    if (const char* format = RasterFormat(type)) {
        QImageReader reader(&in, format);
        QImage image = reader.read();
        if (image.isNull()) error = reader.errorString().toStdString();
        return image;
    }
    const QByteArray bytes = in.readAll();
    if (type == mptEmf) return ReadEmf(bytes, error);
    if (type == mptWmf) return ReadWmf(bytes, error);
    error = "формат не поддерживается";
    return {};
}

bool WriteSchemePicture(const QImage& image, const QString& file, TMSPictureType type, std::string& error) {
    if (type == mptGif) return WriteGif(image, file, error);
    const char* format = RasterFormat(type);
    if (!format) {
        error = "формат не поддерживается";
        return false;
    }
    QImageWriter writer(file, format);
    // JPEG takes no colour table.
    if (!writer.write(type == mptJpeg ? image.convertToFormat(QImage::Format_RGB32) : image)) {
        error = writer.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace Configurator
